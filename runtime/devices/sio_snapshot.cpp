// SIO0 save-state block (557 bytes, little-endian, field by field) and the
// port's diagnostics: byte trace, interrupt ring, arm audit and getters.
#include <cstring>
#include <memory>

#include "runtime/core/hooks.h"
#include "runtime/core/record_codec.h"
#include "runtime/devices/sio_core_link.h"
#include "runtime/devices/sio_internal.h"

uint32_t sio_trace_seq;

namespace {

// ---- snapshot ------------------------------------------------------------------------

struct SnapFields {
  uint8_t tx_data, rx_data;
  uint16_t stat, mode, ctrl, baud;
  uint8_t pad_analog[2];
  uint8_t pad_connected;
  int32_t pad_state;
  int32_t selected_slot;
  uint8_t pad_response[8];
  uint8_t pad_response_len, pad_response_idx, pad_current_cmd;
  uint8_t pad_in_config[2];
  int16_t pad_type_req[2];
  McSlotRecord mc;  // the live card engine
  int32_t mc_slot;
  McSlotRecord slots[2];
  int32_t active_device, timing_active, shift_active;
  uint8_t shift_byte;
  int32_t shift_remaining, tx_buffered;
  uint8_t tx_buffer;
  int32_t shift_ack_irq_en, tx_buffer_ack_irq_en, pending_ack, ack_remaining, pending_ack_irq_en;
  int32_t bus_owner, bus_byte_index, irq_pending, irq_countdown, ack_visible_reads;
  uint8_t irq_src, irq_slot, irq_delay, irq_mc_state;
  int32_t irq_byte_seq;
  uint8_t rumble_map[2][6];
  uint8_t rumble_small[2], rumble_large[2];
};

// A card engine's fields; the live engine's block carries the selected card
// between its state and its command.
template <class IO>
void card_fields(IO& io, McSlotRecord& r, int32_t* slot) {
  io.i32(r.state);
  if (slot) io.i32(*slot);
  io.u8(r.cmd);
  io.u16(r.sector);
  io.u8(r.sector_msb);
  io.u8(r.sector_lsb);
  io.bytes(r.data, 128);
  io.i32(r.data_idx);
  io.u8(r.checksum);
  io.u8(r.flag);
}

// One description of the block serves both directions. Older blocks end
// before the rumble fields.
template <class IO, class F>
void visit(IO& io, F& f, bool with_rumble) {
  io.u8(f.tx_data);
  io.u8(f.rx_data);
  io.u16(f.stat);
  io.u16(f.mode);
  io.u16(f.ctrl);
  io.u16(f.baud);
  io.u8(f.pad_analog[0]);
  io.u8(f.pad_analog[1]);
  io.u8(f.pad_connected);
  io.i32(f.pad_state);
  io.i32(f.selected_slot);
  io.bytes(f.pad_response, 8);
  io.u8(f.pad_response_len);
  io.u8(f.pad_response_idx);
  io.u8(f.pad_current_cmd);
  io.u8(f.pad_in_config[0]);
  io.u8(f.pad_in_config[1]);
  io.i16(f.pad_type_req[0]);
  io.i16(f.pad_type_req[1]);
  card_fields(io, f.mc, &f.mc_slot);
  for (McSlotRecord& r : f.slots) card_fields(io, r, nullptr);
  io.i32(f.active_device);
  io.i32(f.timing_active);
  io.i32(f.shift_active);
  io.u8(f.shift_byte);
  io.i32(f.shift_remaining);
  io.i32(f.tx_buffered);
  io.u8(f.tx_buffer);
  io.i32(f.shift_ack_irq_en);
  io.i32(f.tx_buffer_ack_irq_en);
  io.i32(f.pending_ack);
  io.i32(f.ack_remaining);
  io.i32(f.pending_ack_irq_en);
  io.i32(f.bus_owner);
  io.i32(f.bus_byte_index);
  io.i32(f.irq_pending);
  io.i32(f.irq_countdown);
  io.i32(f.ack_visible_reads);
  io.u8(f.irq_src);
  io.u8(f.irq_slot);
  io.u8(f.irq_delay);
  io.u8(f.irq_mc_state);
  io.i32(f.irq_byte_seq);
  if (!with_rumble) return;
  io.bytes(&f.rumble_map[0][0], 12);
  io.u8(f.rumble_small[0]);
  io.u8(f.rumble_small[1]);
  io.u8(f.rumble_large[0]);
  io.u8(f.rumble_large[1]);
}

void gather(const Sio& s, SnapFields& f) {
  std::memset(&f, 0, sizeof(f));
  f.tx_data = s.sio_tx_data;
  f.rx_data = s.sio_rx_data;
  f.stat = s.sio_stat;
  f.mode = s.sio_mode;
  f.ctrl = s.sio_ctrl;
  f.baud = s.sio_baud;
  f.pad_analog[0] = s.pad_analog[0];
  f.pad_analog[1] = s.pad_analog[1];
  f.pad_connected = s.pad_connected;
  f.pad_state = s.pad_state;
  f.selected_slot = s.selected_slot;
  std::memcpy(f.pad_response, s.pad_response, 8);
  f.pad_response_len = s.pad_response_len;
  f.pad_response_idx = s.pad_response_idx;
  f.pad_current_cmd = s.pad_current_cmd;
  f.pad_in_config[0] = s.pad_in_config[0];
  f.pad_in_config[1] = s.pad_in_config[1];
  f.pad_type_req[0] = s.pad_type_req[0];
  f.pad_type_req[1] = s.pad_type_req[1];
  f.mc.state = s.mc_state;
  f.mc_slot = s.mc_slot;
  f.mc.cmd = s.mc_cmd;
  f.mc.sector = s.mc_sector;
  f.mc.sector_msb = s.mc_sector_msb;
  f.mc.sector_lsb = s.mc_sector_lsb;
  std::memcpy(f.mc.data, s.mc_data, 128);
  f.mc.data_idx = s.mc_data_idx;
  f.mc.checksum = s.mc_checksum;
  f.mc.flag = s.mc_flag;
  f.slots[0] = s.mc_slots[0];
  f.slots[1] = s.mc_slots[1];
  f.active_device = s.active_device;
  f.timing_active = s.g_sio_timing_active;
  f.shift_active = s.sio_shift_active;
  f.shift_byte = s.sio_shift_byte;
  f.shift_remaining = s.sio_shift_remaining;
  f.tx_buffered = s.sio_tx_buffered;
  f.tx_buffer = s.sio_tx_buffer;
  f.shift_ack_irq_en = s.sio_shift_ack_irq_en;
  f.tx_buffer_ack_irq_en = s.sio_tx_buffer_ack_irq_en;
  f.pending_ack = s.sio_pending_ack;
  f.ack_remaining = s.sio_ack_remaining;
  f.pending_ack_irq_en = s.sio_pending_ack_irq_en;
  f.bus_owner = s.sio_bus_owner;
  f.bus_byte_index = s.sio_bus_byte_index;
  f.irq_pending = s.sio_irq_pending;
  f.irq_countdown = s.sio_irq_countdown;
  f.ack_visible_reads = s.sio_ack_visible_reads;
  f.irq_src = s.sio_irq_pending_source;
  f.irq_slot = s.sio_irq_pending_slot;
  f.irq_delay = s.sio_irq_pending_delay;
  f.irq_mc_state = s.sio_irq_pending_mc_state;
  f.irq_byte_seq = s.sio_irq_pending_byte_seq;
  std::memcpy(f.rumble_map, s.pad_rumble_map, sizeof(f.rumble_map));
  std::memcpy(f.rumble_small, s.pad_rumble_small, 2);
  std::memcpy(f.rumble_large, s.pad_rumble_large, 2);
}

bool valid_card_state(int32_t s) { return s >= 0 && s <= kMcStateMax; }
// The data index addresses the 128-byte sector; 128 means the data phase is over.
bool valid_data_idx(int32_t i) { return i >= 0 && i <= 128; }

// Everything that later indexes a buffer or selects a device must be in range;
// a record that fails is refused whole.
bool validate(const SnapFields& f) {
  if (f.selected_slot != 0 && f.selected_slot != 1) return false;
  if (f.mc_slot != 0 && f.mc_slot != 1) return false;
  if (f.active_device < 0 || f.active_device > 2) return false;
  for (const McSlotRecord* r : {&f.mc, &f.slots[0], &f.slots[1]}) {
    if (!valid_card_state(r->state) || !valid_data_idx(r->data_idx)) return false;
    // The data states read the index before moving it on: it must still point into the sector.
    if ((r->state == 10 || r->state == 14) && r->data_idx >= 128) return false;
  }
  for (int16_t t : f.pad_type_req)
    if (t < -1 || t > 1) return false;
  return true;
}

void apply(const SnapFields& f, bool with_rumble) {
  g_sio.sio_tx_data = f.tx_data;
  g_sio.sio_rx_data = f.rx_data;
  g_sio.sio_stat = f.stat;
  g_sio.sio_mode = f.mode;
  g_sio.sio_ctrl = f.ctrl;
  g_sio.sio_baud = f.baud;
  g_sio.pad_analog[0] = f.pad_analog[0];
  g_sio.pad_analog[1] = f.pad_analog[1];
  g_sio.pad_connected = f.pad_connected;
  g_sio.pad_state = f.pad_state;
  g_sio.selected_slot = f.selected_slot;
  g_sio.pad_active_logical = (f.selected_slot == 0 || f.selected_slot == 1) ? f.selected_slot : -1;
  std::memcpy(g_sio.pad_response, f.pad_response, 8);
  g_sio.pad_response_len = f.pad_response_len;
  g_sio.pad_response_idx = f.pad_response_idx;
  g_sio.pad_current_cmd = f.pad_current_cmd;
  if (g_sio.pad_response_len > kPadResponseCap) pad_reset_exchange();
  g_sio.pad_in_config[0] = f.pad_in_config[0];
  g_sio.pad_in_config[1] = f.pad_in_config[1];
  g_sio.pad_type_req[0] = static_cast<int8_t>(f.pad_type_req[0]);
  g_sio.pad_type_req[1] = static_cast<int8_t>(f.pad_type_req[1]);
  g_sio.mc_state = f.mc.state;
  g_sio.mc_slot = f.mc_slot;
  g_sio.mc_cmd = f.mc.cmd;
  g_sio.mc_sector = f.mc.sector;
  g_sio.mc_sector_msb = f.mc.sector_msb;
  g_sio.mc_sector_lsb = f.mc.sector_lsb;
  std::memcpy(g_sio.mc_data, f.mc.data, 128);
  g_sio.mc_data_idx = f.mc.data_idx;
  g_sio.mc_checksum = f.mc.checksum;
  g_sio.mc_flag = f.mc.flag;
  g_sio.mc_slots[0] = f.slots[0];
  g_sio.mc_slots[1] = f.slots[1];
  g_sio.active_device = f.active_device;
  g_sio.g_sio_timing_active = f.timing_active;
  g_sio.sio_shift_active = f.shift_active;
  g_sio.sio_shift_byte = f.shift_byte;
  g_sio.sio_shift_remaining = f.shift_remaining;
  g_sio.sio_tx_buffered = f.tx_buffered;
  g_sio.sio_tx_buffer = f.tx_buffer;
  g_sio.sio_shift_ack_irq_en = f.shift_ack_irq_en;
  g_sio.sio_tx_buffer_ack_irq_en = f.tx_buffer_ack_irq_en;
  g_sio.sio_pending_ack = f.pending_ack;
  g_sio.sio_ack_remaining = f.ack_remaining;
  g_sio.sio_pending_ack_irq_en = f.pending_ack_irq_en;
  g_sio.sio_bus_owner = f.bus_owner;
  g_sio.sio_bus_byte_index = f.bus_byte_index;
  g_sio.sio_irq_pending = f.irq_pending;
  g_sio.sio_irq_countdown = f.irq_countdown;
  g_sio.sio_ack_visible_reads = f.ack_visible_reads;
  g_sio.sio_irq_pending_source = f.irq_src;
  g_sio.sio_irq_pending_slot = f.irq_slot;
  g_sio.sio_irq_pending_delay = f.irq_delay;
  g_sio.sio_irq_pending_mc_state = f.irq_mc_state;
  g_sio.sio_irq_pending_byte_seq = f.irq_byte_seq;
  sio_trace_seq = static_cast<uint32_t>(f.irq_byte_seq);
  if (with_rumble) {
    std::memcpy(g_sio.pad_rumble_map, f.rumble_map, sizeof(g_sio.pad_rumble_map));
    std::memcpy(g_sio.pad_rumble_small, f.rumble_small, 2);
    std::memcpy(g_sio.pad_rumble_large, f.rumble_large, 2);
  } else {
    // Older blocks carry no rumble state: bytes 2 and 3 drive the small and large motor.
    for (int p = 0; p < 2; ++p) {
      std::memset(g_sio.pad_rumble_map[p], 0xFF, 6);
      g_sio.pad_rumble_map[p][0] = 0x00;
      g_sio.pad_rumble_map[p][1] = 0x01;
      g_sio.pad_rumble_small[p] = 0;
      g_sio.pad_rumble_large[p] = 0;
    }
  }
}

// ---- diagnostic rings ----------------------------------------------------------------

std::unique_ptr<SioTraceRecord[]> s_trace_buf;
uint32_t s_trace_idx;
std::unique_ptr<SioIrqRecord[]> s_irq_buf;
uint32_t s_irq_idx;
uint32_t s_irq_seq;

SioArmAudit& audit_for(int device) {
  if (device == 2) return g_sio_counters.s_card_arm_audit_card;
  if (device == 1) return g_sio_counters.s_card_arm_audit_pad;
  return g_sio_counters.s_card_arm_audit_none;
}

}  // namespace

size_t sio_snapshot_bytes() { return kSioSnapshotBytes; }

int sio_snapshot_write(uint8_t* buf) {
  if (!buf) return 1;
  SnapFields f;
  gather(g_sio, f);
  PstCursor cur{buf, buf + kSioSnapshotBytes, 0};
  PstWriter w{cur};
  visit(w, f, true);
  return w.ok && cur.size == kSioSnapshotBytes ? 1 : 0;
}

int sio_snapshot_read(const uint8_t* buf, size_t size) {
  if (!buf || (size != kSioSnapshotBytes && size != kSioSnapshotBytesNoRumble)) return 0;
  const bool with_rumble = size == kSioSnapshotBytes;
  SnapFields f;
  gather(g_sio, f);  // anything the block does not carry keeps its live value
  PstCursor cur = pst_reading(buf, size);
  PstReader r{cur};
  visit(r, f, with_rumble);
  if (!r.done() || !validate(f)) return 0;
  apply(f, with_rumble);
  return 1;
}

void sio_snapshot_section_ends(uint32_t out[5]) {
  out[0] = 10;
  out[1] = 38;
  out[2] = 475;
  out[3] = 533;
  out[4] = 557;
}

void sio_trace_append(const SioTraceRecord& r) {
  if (!s_trace_buf) s_trace_buf.reset(new SioTraceRecord[kSioTraceCap]());
  s_trace_buf[s_trace_idx] = r;
  sio_trace_seq += 1;
  s_trace_idx = (s_trace_idx + 1) % kSioTraceCap;
}

void sio_raise_port_irq(int32_t detail) {
  const uint32_t before = PSX_LOAD(i_stat);
  psx_irq_raise(7, detail);
  g_psx_hooks.event_ring_record_aux(10, 28, static_cast<uint32_t>(detail));
  if (!s_irq_buf) s_irq_buf.reset(new SioIrqRecord[kSioIrqCap]());
  SioIrqRecord& r = s_irq_buf[s_irq_idx];
  r.seq = s_irq_seq;
  r.byte_seq = static_cast<uint32_t>(g_sio.sio_irq_pending_byte_seq);
  r.istat_before = before;
  r.istat_after = PSX_LOAD(i_stat);
  r.mc_state = g_sio.sio_irq_pending_mc_state;
  r.device = static_cast<uint32_t>(g_sio.active_device);
  r.ctrl = g_sio.sio_ctrl;
  r.func = g_debug_current_func_addr;
  r.guest_7514 = psx_read_byte(0x00007514);
  r.source = g_sio.sio_irq_pending_source;
  r.slot = g_sio.sio_irq_pending_slot;
  r.delay = g_sio.sio_irq_pending_delay;
  s_irq_seq += 1;
  s_irq_idx = (s_irq_idx + 1) % kSioIrqCap;
}

void sio_card_arm_audit_record(int device, uint16_t ctrl, uint16_t stat_before,
                               uint16_t stat_after, int ack_scheduled, int32_t countdown) {
  SioArmAudit& a = audit_for(device);
  a.bytes += 1;
  if (ack_scheduled) a.acks_scheduled += 1;
  if (!(stat_after & kStatAck) && !ack_scheduled) a.no_device_ack += 1;
  if ((stat_after & kStatAck) && !(ctrl & kCtrlAckIrqEnable)) a.acked_irq_disabled += 1;
  a.last_ctrl = ctrl;
  a.stat_before = stat_before;
  a.stat_after = stat_after;
  a.countdown = countdown;
}

// ---- getters ---------------------------------------------------------------------------

uint32_t sio_get_seq() { return sio_trace_seq; }

uint32_t sio_get_trace(const SioTraceRecord** ring, uint32_t* next_idx) {
  if (ring) *ring = s_trace_buf.get();
  if (next_idx) *next_idx = s_trace_idx;
  return sio_trace_seq;
}

uint32_t sio_get_irq_ring(const SioIrqRecord** ring, uint32_t* next_idx) {
  if (ring) *ring = s_irq_buf.get();
  if (next_idx) *next_idx = s_irq_idx;
  return s_irq_seq;
}

void sio_get_card_arm_audit(uint32_t out[21]) {
  const SioArmAudit* all[3] = {&g_sio_counters.s_card_arm_audit_card, &g_sio_counters.s_card_arm_audit_pad,
                               &g_sio_counters.s_card_arm_audit_none};
  for (int i = 0; i < 3; ++i) {
    const SioArmAudit& a = *all[i];
    uint32_t* o = out + 7 * i;
    o[0] = static_cast<uint32_t>(a.bytes);
    o[1] = static_cast<uint32_t>(a.acks_scheduled);
    o[2] = static_cast<uint32_t>(a.no_device_ack);
    o[3] = static_cast<uint32_t>(a.acked_irq_disabled);
    o[4] = a.last_ctrl;
    o[5] = a.stat_before;
    o[6] = a.stat_after;
  }
}

int32_t sio_get_card_arm_countdown_after() { return g_sio_counters.s_card_arm_audit_card.countdown; }

uint32_t sio_get_mc_probe_count() { return g_sio_counters.sio_mc_probe_count; }
uint32_t sio_get_mc_ack_count() { return g_sio_counters.sio_mc_ack_count; }
uint32_t sio_get_mc_cmd_count() { return g_sio_counters.sio_mc_cmd_count; }
uint32_t sio_get_mc_read_count() { return g_sio_counters.sio_mc_read_count; }
uint32_t sio_get_mc_read_done() { return g_sio_counters.sio_mc_read_done; }
uint32_t sio_get_mc_last_caller() { return g_sio_counters.sio_mc_last_caller; }
uint32_t sio_get_mc_abort_count() { return g_sio_counters.sio_mc_abort_count; }
uint32_t sio_get_mc_abort_state() { return g_sio_counters.sio_mc_abort_state; }
uint32_t sio_get_mc_abort_ctrl() { return g_sio_counters.sio_mc_abort_ctrl; }
uint32_t sio_get_mc_max_state() { return g_sio_counters.sio_mc_max_state; }
uint32_t sio_get_tx_writes() { return g_sio_counters.sio_tx_writes; }
uint32_t sio_get_tx_gated() { return g_sio_counters.sio_tx_gated; }
uint16_t sio_get_last_ctrl_on_tx() { return g_sio_counters.sio_last_ctrl_on_tx; }
uint16_t sio_peek_stat() { return g_sio.sio_stat; }
uint16_t sio_peek_ctrl() { return g_sio.sio_ctrl; }
uint8_t sio_peek_rx_data() { return g_sio.sio_rx_data; }

void sio_get_freeze_diag(int32_t* irq_pending, int32_t* irq_countdown, uint16_t* stat,
                         uint16_t* ctrl, int32_t* card_mid_command) {
  if (irq_pending) *irq_pending = g_sio.sio_irq_pending;
  if (irq_countdown) *irq_countdown = g_sio.sio_irq_countdown;
  if (stat) *stat = g_sio.sio_stat;
  if (ctrl) *ctrl = g_sio.sio_ctrl;
  if (card_mid_command) *card_mid_command = sio_card_protocol_active();
}

void sio_get_burst_stats(uint8_t* out80) {
  if (out80) std::memset(out80, 0, kSioBurstStatsBytes);
}

uint64_t sio_get_advance_called() { return g_sio_counters.s_sio_advance_called; }
uint64_t sio_get_advance_with_work() { return g_sio_counters.s_sio_advance_with_work; }

int sio_timing_active() { return g_sio.g_sio_timing_active ? 1 : 0; }

void sio_get_pace_state(int64_t out[16]) {
  const int64_t v[16] = {1,
                         64,
                         g_sio.sio_shift_active,
                         g_sio.sio_shift_remaining,
                         g_sio.sio_tx_buffered,
                         g_sio.sio_pending_ack,
                         g_sio.sio_ack_remaining,
                         g_sio.sio_bus_owner,
                         g_sio.sio_bus_byte_index,
                         static_cast<int64_t>(g_sio_counters.s_pace_tx_writes_buffered),
                         static_cast<int64_t>(g_sio_counters.s_pace_tx_writes_dropped_busy),
                         0,
                         static_cast<int64_t>(g_sio_counters.s_pace_tx_buffer_promoted),
                         static_cast<int64_t>(g_sio_counters.s_pace_tx_buffer_promoted_during_card),
                         static_cast<int64_t>(g_sio_counters.s_pace_pad_byte_processed_in_card_data),
                         0};
  std::memcpy(out, v, sizeof(v));
}
