// CD-ROM controller: the four byte registers, the parameter and response
// FIFOs, interrupt posting and delivery, the command queue, the lid, stepping
// and start-up.
#include <algorithm>
#include <cstring>

#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/cdrom_internal.h"
#include "runtime/devices/iso_reader_c.h"
#include "runtime/devices/spu.h"

namespace cdrom_internal {

Drive g_drive;
void* iso_handle = nullptr;

void post_irq(uint8_t code, const uint8_t* bytes, int n) {
  n = std::clamp(n, 0, 16);
  if (n) std::memcpy(g_drive.response_fifo, bytes, static_cast<size_t>(n));
  g_drive.response_count = n;
  g_drive.irq_flag = code;
  g_drive.cdrom_irq_generation++;
  g_drive.cdrom_intc_request_latched = 0;
  g_drive.cdrom_irq_present_due = now() + kPresentDelay;
  trace_cdrom('I', 0, code);
  g_psx_hooks.event_ring_record_aux(10, 19, code);
  fire_cdrom_irq();
}

namespace {

void raise_line() {
  psx_irq_raise(PSX_IRQ_CDROM, g_drive.irq_flag);
  g_drive.cdrom_intc_request_latched = 1;
  g_drive.cdrom_intc_latched_generation = g_drive.cdrom_irq_generation;
  g_psx_hooks.event_ring_record(3, 2);
  trace_cdrom('F', 0, g_drive.irq_flag);
  if (g_drive.irq_flag == 1) timing_mark_exposed();
}

void present_cdrom_irq() {
  if (g_drive.irq_flag == 0) return;
  if (g_drive.cdrom_irq_present_due != 0 && now() < g_drive.cdrom_irq_present_due) return;
  if ((g_drive.irq_flag & g_drive.irq_enable & 7) == 0) return;
  if (g_drive.cdrom_intc_request_latched) return;
  raise_line();
}

void process_lid_state() {
  if (g_drive.s_lid_irq_pending) {
    if (g_drive.irq_flag) return;
    post_lid_error();
    fire_cdrom_irq();
    g_drive.s_lid_irq_pending = 0;
  }
  if (g_drive.s_lid.open && now() >= g_drive.s_lid.reinsert_due) {
    g_drive.s_lid.open = 0;
    g_drive.s_lid.reinsert_due = 0;
    g_drive.stat_reg = static_cast<uint8_t>((g_drive.stat_reg & 0x1E) | (iso_handle ? 0x12 : 0x10));
    trace_cdrom('w', 0, iso_handle ? 1 : 0);
  }
}

void run_queued_command() {
  const int n = std::clamp(g_drive.queued_cmd.count, 0, 16);
  std::memcpy(g_drive.param_fifo, g_drive.queued_cmd.params, static_cast<size_t>(n));
  g_drive.param_count = n;
  const uint8_t cmd = g_drive.queued_cmd.cmd;
  g_drive.queued_cmd = Queued{};
  exec_command(cmd);
}

void queue_command(uint8_t cmd) {
  g_drive.queued_cmd.cmd = cmd;
  g_drive.queued_cmd.count = std::clamp(g_drive.param_count, 0, 16);
  std::memset(g_drive.queued_cmd.params, 0, sizeof g_drive.queued_cmd.params);
  std::memcpy(g_drive.queued_cmd.params, g_drive.param_fifo, static_cast<size_t>(g_drive.queued_cmd.count));
  g_drive.queued_cmd.busy = 1;
  g_drive.param_count = 0;
  trace_cdrom('Q', 0, cmd);
  history_command('Q', cmd, g_drive.queued_cmd.params, g_drive.queued_cmd.count);
  bisect_log("QUEUE", cmd, g_drive.queued_cmd.params, g_drive.queued_cmd.count);
}

void acknowledge(uint8_t value) {
  const uint8_t old = g_drive.irq_flag;
  g_drive.irq_flag = static_cast<uint8_t>(g_drive.irq_flag & ~(value & 0x1F));
  if ((old & 0x1F) && !(g_drive.irq_flag & 0x1F)) {
    g_drive.cdrom_intc_request_latched = 0;
    if (g_drive.s_lid_irq_pending && g_drive.irq_flag == 0) {
      post_lid_error();
      fire_cdrom_irq();
      g_drive.s_lid_irq_pending = 0;
    }
  }
  if (value & 0x40) g_drive.param_count = 0;
  if (g_drive.pending_dataready && g_drive.pending_present_due == 0) g_drive.pending_present_due = now() + 500;
  if (g_drive.pending.active && now() >= g_drive.pending.due) {
    if (g_drive.irq_flag) return;
    process_pending();
  }
  if (g_drive.queued_cmd.busy && g_drive.irq_flag == 0) run_queued_command();
}

}  // namespace

void fire_cdrom_irq() {
  if (g_drive.irq_flag == 0) return;
  if ((g_drive.irq_flag & g_drive.irq_enable & 7) == 0) {
    trace_cdrom('f', 0, g_drive.irq_flag);
    return;
  }
  if (g_drive.cdrom_irq_present_due != 0 && now() < g_drive.cdrom_irq_present_due) return;
  if (g_drive.cdrom_intc_request_latched) return;
  raise_line();
}

void post_lid_error() {
  const uint8_t r[2] = {0x11, 0x08};
  g_drive.response_read = 0;
  g_drive.stat_reg = 0x11;
  post_irq(5, r, 2);
}

void reset_state_for_init() {
  g_drive = Drive{};
  spu_cd_audio_reset();
  warm_routes_forget();
  g_disc_speed_divisor = 1;
  s_cd_timing_next_due = 0;
  s_cd_timing_pending_seq = -1;
  s_cd_timing_irq_seq = -1;
}

}  // namespace cdrom_internal

using namespace cdrom_internal;

uint32_t cdrom_read(uint32_t address) {
  uint32_t v = 0;
  switch (address) {
    case 0x1F801800: {
      RingSlot& s = cur_slot();
      v = g_drive.index_reg & 3u;
      if (g_drive.param_count == 0) v |= 0x08;
      if (g_drive.param_count < 16) v |= 0x10;
      if (g_drive.response_read < g_drive.response_count) v |= 0x20;
      if (g_drive.request_reg & 0x80) {
        if (slot_has_unread(s)) v |= 0x40;
        else if (g_drive.s_ring_read != g_drive.s_ring_write) g_cd_counters.s_ring_starved++;
      }
      if (g_drive.queued_cmd.busy == 1) v |= 0x80;
      break;
    }
    case 0x1F801801:
      if (g_drive.response_read >= 0 && g_drive.response_read < g_drive.response_count && g_drive.response_read < 16)
        v = g_drive.response_fifo[g_drive.response_read++];
      break;
    case 0x1F801802: {
      RingSlot& s = cur_slot();
      if (g_drive.request_reg & 0x80) {
        if (slot_has_unread(s)) v = s.data[s.pos++];
        else if (g_drive.s_ring_read != g_drive.s_ring_write) g_cd_counters.s_ring_starved++;
      }
      break;
    }
    case 0x1F801803:
      v = (g_drive.index_reg & 1) ? (g_drive.irq_flag | 0xE0u) : g_drive.irq_enable;
      break;
    default:
      return 0;
  }
  trace_cdrom('R', address, v, 1);
  return v;
}

void cdrom_write(uint32_t address, uint32_t value) {
  if (address < 0x1F801800 || address > 0x1F801803) return;
  const uint8_t b = static_cast<uint8_t>(value);
  trace_cdrom('W', address, b, 1);
  const int idx = g_drive.index_reg & 3;
  switch (address) {
    case 0x1F801800:
      g_drive.index_reg = b & 3;
      break;
    case 0x1F801801:
      if (idx == 0) {
        if (g_drive.irq_flag == 0) exec_command(b);
        else queue_command(b);
      } else if (idx == 3) {
        cd_pending_vol[3] = b;
      }
      break;
    case 0x1F801802:
      if (idx == 0) {
        if (g_drive.param_count < 16) g_drive.param_fifo[g_drive.param_count++] = b;
      } else if (idx == 1) {
        g_drive.irq_enable = b & 0x1F;
      } else if (idx == 2) {
        cd_pending_vol[0] = b;
      } else {
        cd_pending_vol[2] = b;
      }
      break;
    case 0x1F801803:
      if (idx == 0) {
        g_drive.request_reg = b;
        if (!(b & 0x80)) cur_slot().pos = 0;
      } else if (idx == 1) {
        acknowledge(b);
      } else if (idx == 2) {
        cd_pending_vol[1] = b;
      } else if (b & 0x20) {
        std::memcpy(cd_decode_vol, cd_pending_vol, 4);
      }
      break;
  }
}

int cdrom_is_idle(void) {
  const Drive& d = g_drive;
  if (d.reading || d.pending.active || d.cdda_playing) return 0;  // the busy drive, first
  const bool irq_quiet = d.irq_flag == 0 || d.cdrom_intc_request_latched || (d.irq_flag & d.irq_enable & 7) == 0;
  return irq_quiet && !d.s_lid_irq_pending && !d.s_lid.open && !d.queued_cmd.busy && d.pending_present_due == 0 &&
                 !d.cdda_data_end_pending
             ? 1
             : 0;
}

void cdrom_advance(uint32_t n) {
  if (cdrom_is_idle()) return;
  process_lid_state();
  present_cdrom_irq();
  bool skip_queue = false;
  if (g_drive.pending.active && now() >= g_drive.pending.due) {
    if (g_drive.irq_flag) skip_queue = true;
    else process_pending();
  }
  if (!skip_queue && g_drive.queued_cmd.busy && g_drive.irq_flag == 0) run_queued_command();
  pended_dataready_step();
  read_stream_step(n);
  process_cdda_stream(n);
  process_lid_state();
  present_cdrom_irq();
}

uint32_t cdrom_cycles_to_irq(uint32_t mask) {
  if (!(mask & 4)) return 0xFFFFFFFFu;
  const uint64_t t = now();
  uint32_t r = 0xFFFFFFFFu;
  if (g_drive.irq_flag & g_drive.irq_enable & 7) {
    // Once the line is raised for this code there is nothing left to present:
    // answering 0 then would make the core step the drive cycle by cycle
    // until the guest acknowledges.
    if (!g_drive.cdrom_intc_request_latched) r = t >= g_drive.cdrom_irq_present_due ? 0 : dist(t, g_drive.cdrom_irq_present_due);
    if (g_drive.pending.active && g_drive.pending.due > t) r = std::min(r, dist(t, g_drive.pending.due));
  } else if (g_drive.pending.active) {
    if (g_drive.pending.due <= t) {
      if (g_drive.irq_flag == 0) r = 0;
    } else {
      r = dist(t, g_drive.pending.due);
    }
  }
  if (g_drive.pending_present_due) r = g_drive.pending_present_due <= t ? 0 : std::min(r, dist(t, g_drive.pending_present_due));
  if (g_drive.reading && !stream_held_by_warm_route() && g_drive.read_delay > 0 && static_cast<uint32_t>(g_drive.read_delay) < r)
    r = static_cast<uint32_t>(g_drive.read_delay);
  return r;
}

void cdrom_tick() { cdrom_advance(33868); }

int cdrom_has_disc(void) { return iso_handle && !g_drive.s_lid.open ? 1 : 0; }

void cdrom_init(const char* path) {
  reset_state_for_init();
  if (path) {
    iso_close(iso_handle);
    iso_handle = iso_open(path);
  }
  g_drive.stat_reg = cdrom_has_disc() ? 0x02 : 0x10;
  diag_clear_on_init();
  trace_cdrom('N', 0, cdrom_has_disc());
}

void debug_force_cd_reinsert() {
  g_drive.stat_reg &= 0x7F;
  stop_read_stream();
  stop_audio_play();
  reset_xa_stream();
  spu_cd_audio_reset();
  g_drive.stat_reg = 0x11;
  g_drive.s_lid.open = 1;
  g_drive.s_lid.shell_latch = 1;
  g_drive.s_lid.reinsert_due = now() + kLidCycles;
  g_drive.s_lid_irq_pending = 1;
  if (g_drive.irq_flag == 0) {
    post_lid_error();
    fire_cdrom_irq();
    g_drive.s_lid_irq_pending = 0;
  }
  trace_cdrom('O', 0, static_cast<uint32_t>(kLidCycles));
}
