// SIO0 port: register file, data path into the byte shifter with its one-byte
// transmit buffer, routing of each byte to the controller or card engine,
// selection and deselection, and the timed half (shift completion, the
// acknowledge timer and interrupt 7, the pacing step and the stepping entries).
#include <cstring>
#include <string>

#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/devices/card_data_writes.h"
#include "runtime/devices/sio_core_link.h"
#include "runtime/devices/sio_internal.h"

uint8_t sio_tx_data;
uint8_t sio_rx_data = 0xFF;
uint16_t sio_stat = 0x0005;
uint16_t sio_mode;
uint16_t sio_ctrl;
uint16_t sio_baud;

int32_t active_device;
int32_t selected_slot;
int32_t sio_bus_owner;
int32_t sio_bus_byte_index;

int32_t sio_shift_active;
uint8_t sio_shift_byte;
int32_t sio_shift_remaining;
int32_t sio_shift_ack_irq_en;
int32_t sio_tx_buffered;
uint8_t sio_tx_buffer;
int32_t sio_tx_buffer_ack_irq_en;
int32_t sio_pending_ack;
int32_t sio_ack_remaining;
int32_t sio_pending_ack_irq_en;
int32_t sio_ack_visible_reads;
int32_t g_sio_timing_active;

uint8_t sio_irq_pending_source;
uint8_t sio_irq_pending_slot;
uint8_t sio_irq_pending_delay;
uint8_t sio_irq_pending_mc_state;
int32_t sio_irq_pending_byte_seq;

int32_t sio_irq_pending;
int32_t sio_irq_countdown;

uint32_t sio_tx_writes;
uint32_t sio_tx_gated;
uint16_t sio_last_ctrl_on_tx;
uint64_t s_pace_ack_fires;
uint64_t s_pace_shift_completes;
uint64_t s_pace_pad_byte_processed_in_card_data;
uint64_t s_pace_tx_buffer_promoted;
uint64_t s_pace_tx_buffer_promoted_during_card;
uint64_t s_pace_tx_writes_dropped_busy;
uint64_t s_pace_tx_writes_buffered;
uint64_t s_sio_advance_called;
uint64_t s_sio_advance_with_work;
uint32_t sio_mc_abort_count;
uint32_t sio_mc_abort_state;
uint32_t sio_mc_abort_ctrl;
uint32_t sio_mc_probe_count;
uint32_t sio_mc_last_caller;
uint32_t sio_debug_poll_counter;

uint16_t s_last_stat_observed = 0xFFFF;

namespace {

constexpr uint32_t kRegData = 0x1F801040;
constexpr uint32_t kRegStat = 0x1F801044;
constexpr uint32_t kRegMode = 0x1F801048;
constexpr uint32_t kRegCtrl = 0x1F80104A;
constexpr uint32_t kRegBaud = 0x1F80104E;

bool card_streaming_data() { return mc_state >= 10 && mc_state <= 12; }

bool in_flight() { return sio_shift_active || sio_tx_buffered || sio_pending_ack; }

void cancel_transfer() {
  sio_shift_active = 0;
  sio_shift_remaining = 0;
  sio_shift_ack_irq_en = 0;
  sio_tx_buffered = 0;
  sio_tx_buffer_ack_irq_en = 0;
  sio_pending_ack = 0;
  sio_ack_remaining = 0;
  sio_pending_ack_irq_en = 0;
}

int32_t ctrl_port() { return (sio_ctrl & kCtrlPort) ? 1 : 0; }

void note_pending_irq(uint8_t source) {
  sio_irq_pending_source = source;
  sio_irq_pending_slot = static_cast<uint8_t>(selected_slot);
  sio_irq_pending_delay = static_cast<uint8_t>(kSioAckDelay);
  sio_irq_pending_mc_state = static_cast<uint8_t>(mc_state);
  sio_irq_pending_byte_seq = static_cast<int32_t>(sio_trace_seq);
}

bool pad_sync_rx() { return psx_switches().sio_pad_sync_rx; }

void log_handoff_byte(uint8_t b) {
  if (b == 0x81 && (sio_ctrl & kCtrlSelect)) s_card_handoff_armed = 1;
  if (s_card_handoff_armed && (b == 0x81 || b == 0x52 || b == 0x53 || b == 0x57))
    card_handoff_push(4, b);
}

void sync_controller_byte(uint8_t b) {
  g_sio_timing_active = 0;
  sio_bus_byte_index += 1;
  cancel_transfer();
  sio_bus_owner = 2;
  const uint16_t before = sio_stat;
  sio_process_byte(b);
  int scheduled = 0;
  if ((sio_stat & kStatAck) && (sio_ctrl & kCtrlAckIrqEnable)) {
    sio_stat &= static_cast<uint16_t>(~(kStatTxReady | kStatTxDone | kStatAck));
    sio_pending_ack = 1;
    sio_ack_remaining = kSioSyncAckDelay;
    sio_pending_ack_irq_en = 1;
    g_sio_timing_active = 1;
    g_psx_hooks.event_ring_record_aux(9, 28, kSioSyncAckDelay);
    note_pending_irq(2);
    scheduled = 1;
  } else {
    sio_stat |= kStatTxReady | kStatTxDone;
  }
  sio_card_arm_audit_record(active_device, sio_ctrl, before, sio_stat, scheduled, sio_irq_countdown);
}

void data_write(uint8_t b) {
  sio_tx_writes += 1;
  sio_tx_data = b;
  sio_last_ctrl_on_tx = sio_ctrl;
  log_handoff_byte(b);
  if (!(sio_ctrl & kCtrlTxEnable)) {
    sio_tx_gated += 1;
    return;
  }
  if (pad_sync_rx() && active_device != 2 &&
      (active_device == 1 || b == 0x01 || sio_bus_owner == 2)) {
    sync_controller_byte(b);
    return;
  }
  if (sio_bus_byte_index == 0) sio_bus_owner = (b == 0x81) ? 1 : (b == 0x01) ? 2 : 3;
  sio_bus_byte_index += 1;
  if (!sio_shift_active) {
    sio_shift_byte = b;
    sio_stat &= static_cast<uint16_t>(~(kStatTxReady | kStatTxDone));
    sio_shift_ack_irq_en = (sio_ctrl & kCtrlAckIrqEnable) ? 1 : 0;
    g_sio_timing_active = 1;
    sio_shift_active = 1;
    sio_shift_remaining = kSioByteCycles;
  } else if (!sio_tx_buffered) {
    sio_tx_buffer = b;
    sio_stat &= static_cast<uint16_t>(~kStatTxDone);
    sio_tx_buffer_ack_irq_en = (sio_ctrl & kCtrlAckIrqEnable) ? 1 : 0;
    s_pace_tx_writes_buffered += 1;
    sio_tx_buffered = 1;
  } else {
    s_pace_tx_writes_dropped_busy += 1;  // the one-byte buffer is full: the byte is lost
  }
}

void port_reset(uint16_t value) {
  if (mc_state != 0) {
    sio_mc_abort_count += 1;
    sio_mc_abort_state = static_cast<uint32_t>(mc_state);
    sio_mc_abort_ctrl = value;
  }
  if (sio_txn_open) txn_close(3, mc_state, g_debug_current_func_addr);
  sio_stat = 0x0005;
  g_sio_timing_active = 0;
  sio_mode = 0;
  sio_ctrl = 0;
  sio_baud = 0;
  pad_reset_exchange();
  mc_state = 0;
  for (McSlotRecord& r : mc_slots) r.state = 0;
  active_device = 0;
  sio_irq_pending = 0;
  sio_irq_countdown = 0;
  sio_ack_visible_reads = 0;
  cancel_transfer();
  sio_bus_owner = 0;
  sio_bus_byte_index = 0;
}

void deselect() {
  int kept = 0;
  int32_t kept_remaining = 0;
  if (active_device == 2) {
    if (sio_shift_active && sio_shift_remaining <= 0) sio_handle_shift_complete();
    if (sio_pending_ack) {
      sio_pending_ack = 0;
      sio_ack_remaining = 0;
      card_handoff_push(7, 0);
      sio_fire_ack_irq();
      if (sio_pending_ack) {  // held back by the interrupt controller: it outlives the selection
        kept = 1;
        kept_remaining = sio_ack_remaining;
      }
    }
    if (active_device == 2) {
      if (mc_state != 0 && sio_txn_open) txn_close(6, mc_state, g_debug_current_func_addr);
      if (mc_slot == 0 || mc_slot == 1) mc_slots[mc_slot].flag = mc_flag;
    }
  }
  mc_state = 0;
  mc_clear_saved_commands();
  pad_reset_exchange();
  active_device = 0;
  cancel_transfer();
  sio_bus_owner = 0;
  sio_bus_byte_index = 0;
  g_sio_timing_active = 0;
  if (kept) {
    sio_pending_ack = 1;
    sio_pending_ack_irq_en = 1;
    sio_irq_pending_source = 1;
    sio_ack_remaining = kept_remaining > 0 ? kept_remaining : kSioCardRetryDelay;
    g_sio_timing_active = 1;
  }
  sio_stat |= kStatTxReady | kStatTxDone;
  sio_card_unstick_pending_check();
}

void ctrl_write(uint16_t now) {
  const uint16_t old = sio_ctrl;
  sio_ctrl = now;
  if (now & kCtrlAckIrq) {
    sio_stat &= 0xFD7F;
    sio_ack_visible_reads = 0;
  }
  if (now & kCtrlReset) port_reset(now);
  const bool tx_dropped = (old & kCtrlTxEnable) && !(now & kCtrlTxEnable);
  const auto stop_in_flight = [] {
    cancel_transfer();
    sio_stat |= kStatTxReady | kStatTxDone;
    g_sio_timing_active = 0;
  };
  if (old & kCtrlSelect) {
    if (tx_dropped && in_flight()) {
      stop_in_flight();
      if (now & kCtrlSelect) return;
      sio_bus_owner = 0;
      sio_bus_byte_index = 0;
    } else if (now & kCtrlSelect) {
      return;
    }
    deselect();
  } else if (now & kCtrlSelect) {
    sio_bus_owner = 0;
    sio_bus_byte_index = 0;
    if (tx_dropped && in_flight()) stop_in_flight();
  } else if (tx_dropped && in_flight()) {
    cancel_transfer();
    sio_bus_owner = 0;
    sio_bus_byte_index = 0;
    sio_stat |= kStatTxReady | kStatTxDone;
    g_sio_timing_active = 0;
  }
}

uint8_t txn_close_code(int32_t state_before) {
  if (state_before == 1) return 5;
  if (state_before == 12 || state_before == 18 || state_before == 22) return 1;
  return 6;
}

}  // namespace

void sio_init() {
  sio_ctrl = 0;
  sio_baud = 0;
  sio_mode = 0;
  sio_stat = 0x0005;
  sio_tx_data = 0;
  sio_rx_data = 0xFF;
  active_device = 0;
  sio_irq_pending = 0;
  sio_irq_countdown = 0;
  sio_ack_visible_reads = 0;
  cancel_transfer();
  sio_bus_owner = 0;
  sio_bus_byte_index = 0;
  g_sio_timing_active = 0;
  sio_txn_open = 0;
  pad_init();
  mc_state = 0;
  mc_init_slots();
}

// ---- byte routing ---------------------------------------------------------------------

void sio_process_byte(uint8_t b) {
  const int32_t dev_before = active_device;
  const int32_t mc_before = mc_state;
  const uint32_t aborts_before = sio_mc_abort_count;
  const uint32_t acks_before = sio_mc_ack_count;
  bool card_took = false;
  int32_t card_state_before = 0;

  const auto card_take = [&](uint8_t byte) {
    card_state_before = mc_state;
    mc_process_byte(byte);
    card_took = true;
  };
  const auto nobody = [] {
    sio_stat |= kStatTxReady | kStatTxDone;
    sio_rx_data = 0xFF;
  };

  if (active_device == 1) {
    pad_process_byte(b);
  } else if (active_device == 2) {
    if (mc_state != 0) {
      card_take(b);
    } else if (b == 0x81) {
      if (!sio_txn_open) txn_open();
      card_take(b);
    } else {
      active_device = 0;
      selected_slot = ctrl_port();
      if (b == 0x01) {
        active_device = 1;
        pad_process_byte(b);
      } else {
        nobody();
      }
    }
  } else {
    selected_slot = ctrl_port();
    if (b == 0x01) {
      if (mc_state != 0) {  // a card command cut off without deselection waits in its slot
        mc_save_slot();
        mc_state = 0;
      }
      active_device = 1;
      pad_process_byte(b);
    } else {
      mc_load_slot(selected_slot);
      if (b == 0x81) {
        if (mc_state != 0) {
          sio_mc_abort_state = static_cast<uint32_t>(mc_state);
          sio_mc_abort_count += 1;
          sio_mc_abort_ctrl = sio_ctrl;
          if (sio_txn_open) txn_close(2, mc_state, g_debug_current_func_addr);
          mc_state = 0;
        }
        sio_mc_probe_count += 1;
        active_device = 2;
        mc_slot = selected_slot;
        sio_mc_last_caller = g_debug_current_func_addr;
        if (!sio_txn_open) txn_open();
        card_take(b);
      } else if (mc_state != 0 && mc_slot == selected_slot) {
        active_device = 2;
        if (!sio_txn_open) txn_open();
        card_take(b);
      } else {
        if (mc_state != 0 && sio_txn_open) txn_close(4, mc_state, g_debug_current_func_addr);
        nobody();
        mc_state = 0;
      }
    }
  }

  if (card_took && sio_txn_open) {
    txn_log_byte(b, sio_rx_data, sio_mc_ack_count != acks_before);
    if (mc_state == 0 && card_state_before != 0)
      txn_close(txn_close_code(card_state_before), card_state_before, g_debug_current_func_addr);
  }

  SioTraceRecord r{};
  r.seq = sio_trace_seq;
  r.sent = b;
  r.answer = sio_rx_data;
  r.mc_state_before = static_cast<uint8_t>(mc_before);
  r.mc_state_after = static_cast<uint8_t>(mc_state);
  r.device_before = static_cast<uint8_t>(dev_before);
  r.device_after = static_cast<uint8_t>(active_device);
  r.ctrl = sio_ctrl;
  r.func = g_debug_current_func_addr;
  r.abort_flag = sio_mc_abort_count != aborts_before ? 1 : 0;
  r.countdown = static_cast<uint8_t>(sio_irq_countdown < 0 ? 0 : sio_irq_countdown > 255 ? 255 : sio_irq_countdown);
  r.in_exception = psx_get_in_exception() ? 1 : 0;
  r.guest_7514 = psx_read_byte(0x00007514);
  r.sr = memory_get_sr();
  r.slot0_state = static_cast<uint8_t>(mc_slots[0].state);
  r.slot1_state = static_cast<uint8_t>(mc_slots[1].state);
  sio_trace_append(r);
}

// ---- registers -------------------------------------------------------------------------

uint32_t sio_read(uint32_t addr) {
  sio_debug_poll_counter += 1;
  sio_legacy_countdown_step();
  sio_card_unstick_pending_check();
  switch (addr & 0x1FFFFFFF) {
    case kRegData: {
      sio_stat &= static_cast<uint16_t>(~kStatRxReady);
      const uint8_t v = sio_rx_data;
      if (active_device == 2 && card_streaming_data())
        card_data_writes_arm(v, mc_state, mc_data_idx, mc_slot);
      return v;
    }
    case kRegStat: {
      const uint16_t v = sio_stat;
      if (v != s_last_stat_observed) s_last_stat_observed = v;
      // An acknowledge stays visible for exactly two status reads.
      if (sio_ack_visible_reads > 0 && --sio_ack_visible_reads == 0)
        sio_stat &= static_cast<uint16_t>(~kStatAck);
      return v;
    }
    case kRegMode: return sio_mode;
    case kRegCtrl: return sio_ctrl;
    case kRegBaud: return sio_baud;
    default: return 0;
  }
}

void sio_write(uint32_t addr, uint32_t value) {
  sio_debug_poll_counter += 1;
  switch (addr & 0x1FFFFFFF) {
    case kRegData: data_write(static_cast<uint8_t>(value)); break;
    case kRegMode: sio_mode = static_cast<uint16_t>(value); break;
    case kRegCtrl: ctrl_write(static_cast<uint16_t>(value)); break;
    case kRegBaud: sio_baud = static_cast<uint16_t>(value); break;
    default: break;
  }
  sio_tick(0);
}

// ---- timing ----------------------------------------------------------------------------

void sio_handle_shift_complete() {
  const uint8_t b = sio_shift_byte;
  if (b == 0x01 && card_streaming_data()) s_pace_pad_byte_processed_in_card_data += 1;
  sio_process_byte(b);
  uint16_t s = sio_stat;
  s_pace_shift_completes += 1;
  sio_shift_active = 0;
  note_pending_irq(active_device == 2 ? 1 : 2);
  if (s & kStatAck) {
    sio_pending_ack = 1;
    sio_ack_remaining = kSioAckDelay;
    sio_pending_ack_irq_en = sio_shift_ack_irq_en;
  }
  s &= static_cast<uint16_t>(~kStatAck);
  if (sio_tx_buffered) {
    sio_bus_byte_index += 1;
    s_pace_tx_buffer_promoted += 1;
    sio_shift_byte = sio_tx_buffer;
    sio_shift_active = 1;
    sio_shift_remaining = kSioByteCycles;
    sio_shift_ack_irq_en = sio_tx_buffer_ack_irq_en;
    sio_tx_buffered = 0;
    sio_tx_buffer_ack_irq_en = 0;
    sio_stat = s | 0x0006;
    if (sio_bus_owner == 1) s_pace_tx_buffer_promoted_during_card += 1;
  } else {
    sio_stat = s | 0x0007;
    if (!sio_pending_ack) g_sio_timing_active = 0;
  }
}

void sio_fire_ack_irq() {
  sio_ack_visible_reads = 2;
  sio_stat |= kStatAck;
  if (!sio_pending_ack_irq_en && !(sio_ctrl & kCtrlAckIrqEnable)) return;
  if (sio_irq_pending_source == 1 || active_device == 2) {
    if (PSX_LOAD(i_stat) & 0x80) {
      // The guest has not yet taken the port's previous interrupt: try again shortly.
      sio_pending_ack = 1;
      sio_ack_remaining = kSioCardRetryDelay;
      sio_pending_ack_irq_en = 1;
      g_sio_timing_active = 1;
      card_handoff_push(8, 0);
      return;
    }
    sio_stat |= kStatIrq;
    sio_pending_ack_irq_en = 0;
    sio_raise_port_irq(0);
    const uint64_t mark = psx_get_cycle_count() + kSioCardHoldoffCycles;
    if (mark > s_card_ct_defer_until_cyc) s_card_ct_defer_until_cyc = mark;
    card_handoff_push(5, 0);
  } else {
    sio_stat |= kStatIrq;
    sio_pending_ack_irq_en = 0;
    sio_raise_port_irq(0);
  }
  s_pace_ack_fires += 1;
  if (!in_flight()) g_sio_timing_active = 0;
}

void sio_legacy_countdown_step() {
  if (!sio_irq_pending || sio_irq_countdown <= 0) return;
  if (--sio_irq_countdown != 0) return;
  sio_stat |= 0x0285;
  sio_irq_pending = 0;
  sio_ack_visible_reads = 2;
  sio_raise_port_irq(1);
}

namespace {

void fire_due_ack() {
  sio_pending_ack = 0;
  sio_fire_ack_irq();
}

}  // namespace

void sio_pace_walk(int32_t n) {
  if (n <= 0) {
    if (sio_shift_active && sio_shift_remaining <= 0) sio_handle_shift_complete();
    else if (sio_pending_ack && sio_ack_remaining <= 0) fire_due_ack();
    return;
  }
  if (!sio_shift_active) {
    if (!sio_pending_ack) return;
    if (sio_ack_remaining <= n) {
      sio_ack_remaining = 0;
      fire_due_ack();
    } else {
      sio_ack_remaining -= n;
    }
    return;
  }
  if (!sio_pending_ack) {
    if (sio_shift_remaining <= n) {
      sio_shift_remaining = 0;
      sio_handle_shift_complete();
    } else {
      sio_shift_remaining -= n;
    }
    return;
  }
  // A shift and an acknowledge both run: only the earlier event is handled.
  if (sio_shift_remaining <= 0) {
    sio_handle_shift_complete();
    return;
  }
  const int32_t t = n < sio_shift_remaining ? n : sio_shift_remaining;
  const int32_t a = sio_ack_remaining;
  if (a <= 0) {
    fire_due_ack();
  } else if (a < t) {
    sio_shift_remaining -= a;
    sio_ack_remaining = 0;
    fire_due_ack();
  } else if (a > t) {
    const bool shift_ends = (t == sio_shift_remaining);
    sio_shift_remaining -= t;
    sio_ack_remaining -= t;
    if (shift_ends) sio_handle_shift_complete();
  } else if (n < sio_shift_remaining) {
    sio_shift_remaining -= t;
    sio_ack_remaining = 0;
    fire_due_ack();
  } else {
    sio_shift_remaining = 0;
    sio_ack_remaining = 0;
    sio_handle_shift_complete();
  }
}

void sio_advance(int32_t cycles) {
  if (cycles == 0) return;
  s_sio_advance_called += 1;
  if (!g_sio_timing_active) return;
  s_sio_advance_with_work += 1;
  sio_pace_walk(cycles);
}

void sio_tick(int32_t cycles) {
  if (cycles > 0) sio_pace_walk(cycles);
  sio_legacy_countdown_step();
  sio_card_unstick_pending_check();
}

void sio_tick_quantum() { sio_tick(64); }

int sio_steps_deferrable() { return g_sio_timing_active ? 0 : 1; }

int sio_istat_read_quiet() { return (sio_irq_pending && sio_irq_countdown > 0) || card_unstick_pending() ? 0 : 1; }

uint32_t sio_cycles_to_irq(uint32_t mask) {
  if (!(mask & 0x80)) return 0xFFFFFFFFu;
  uint32_t best = 0xFFFFFFFFu;
  const auto consider = [&best](int32_t v) {
    if (v > 0 && static_cast<uint32_t>(v) < best) best = static_cast<uint32_t>(v);
  };
  if (sio_irq_pending) consider(sio_irq_countdown);
  if (g_sio_timing_active) {
    if (sio_pending_ack) consider(sio_ack_remaining);
    if (sio_shift_active) consider(sio_shift_remaining);
  }
  return best;
}
