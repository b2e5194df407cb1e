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

Sio g_sio;
SioCounters g_sio_counters;

namespace {

constexpr uint32_t kRegData = 0x1F801040;
constexpr uint32_t kRegStat = 0x1F801044;
constexpr uint32_t kRegMode = 0x1F801048;
constexpr uint32_t kRegCtrl = 0x1F80104A;
constexpr uint32_t kRegBaud = 0x1F80104E;

bool card_streaming_data() { return g_sio.mc_state >= 10 && g_sio.mc_state <= 12; }

bool in_flight() { return g_sio.sio_shift_active || g_sio.sio_tx_buffered || g_sio.sio_pending_ack; }

void cancel_transfer() {
  g_sio.sio_shift_active = 0;
  g_sio.sio_shift_remaining = 0;
  g_sio.sio_shift_ack_irq_en = 0;
  g_sio.sio_tx_buffered = 0;
  g_sio.sio_tx_buffer_ack_irq_en = 0;
  g_sio.sio_pending_ack = 0;
  g_sio.sio_ack_remaining = 0;
  g_sio.sio_pending_ack_irq_en = 0;
}

int32_t ctrl_port() { return (g_sio.sio_ctrl & kCtrlPort) ? 1 : 0; }

void note_pending_irq(uint8_t source) {
  g_sio.sio_irq_pending_source = source;
  g_sio.sio_irq_pending_slot = static_cast<uint8_t>(g_sio.selected_slot);
  g_sio.sio_irq_pending_delay = static_cast<uint8_t>(kSioAckDelay);
  g_sio.sio_irq_pending_mc_state = static_cast<uint8_t>(g_sio.mc_state);
  g_sio.sio_irq_pending_byte_seq = static_cast<int32_t>(sio_trace_seq);
}

bool pad_sync_rx() { return psx_switches().sio_pad_sync_rx; }

void log_handoff_byte(uint8_t b) {
  if (b == 0x81 && (g_sio.sio_ctrl & kCtrlSelect)) s_card_handoff_armed = 1;
  if (s_card_handoff_armed && (b == 0x81 || b == 0x52 || b == 0x53 || b == 0x57))
    card_handoff_push(4, b);
}

void sync_controller_byte(uint8_t b) {
  g_sio.g_sio_timing_active = 0;
  g_sio.sio_bus_byte_index += 1;
  cancel_transfer();
  g_sio.sio_bus_owner = 2;
  const uint16_t before = g_sio.sio_stat;
  sio_process_byte(b);
  int scheduled = 0;
  if ((g_sio.sio_stat & kStatAck) && (g_sio.sio_ctrl & kCtrlAckIrqEnable)) {
    g_sio.sio_stat &= static_cast<uint16_t>(~(kStatTxReady | kStatTxDone | kStatAck));
    g_sio.sio_pending_ack = 1;
    g_sio.sio_ack_remaining = kSioSyncAckDelay;
    g_sio.sio_pending_ack_irq_en = 1;
    g_sio.g_sio_timing_active = 1;
    g_psx_hooks.event_ring_record_aux(9, 28, kSioSyncAckDelay);
    note_pending_irq(2);
    scheduled = 1;
  } else {
    g_sio.sio_stat |= kStatTxReady | kStatTxDone;
  }
  sio_card_arm_audit_record(g_sio.active_device, g_sio.sio_ctrl, before, g_sio.sio_stat, scheduled,
                            g_sio.sio_irq_countdown);
}

void data_write(uint8_t b) {
  g_sio_counters.sio_tx_writes += 1;
  g_sio.sio_tx_data = b;
  g_sio_counters.sio_last_ctrl_on_tx = g_sio.sio_ctrl;
  log_handoff_byte(b);
  if (!(g_sio.sio_ctrl & kCtrlTxEnable)) {
    g_sio_counters.sio_tx_gated += 1;
    return;
  }
  if (pad_sync_rx() && g_sio.active_device != 2 &&
      (g_sio.active_device == 1 || b == 0x01 || g_sio.sio_bus_owner == 2)) {
    sync_controller_byte(b);
    return;
  }
  if (g_sio.sio_bus_byte_index == 0) g_sio.sio_bus_owner = (b == 0x81) ? 1 : (b == 0x01) ? 2 : 3;
  g_sio.sio_bus_byte_index += 1;
  if (!g_sio.sio_shift_active) {
    g_sio.sio_shift_byte = b;
    g_sio.sio_stat &= static_cast<uint16_t>(~(kStatTxReady | kStatTxDone));
    g_sio.sio_shift_ack_irq_en = (g_sio.sio_ctrl & kCtrlAckIrqEnable) ? 1 : 0;
    g_sio.g_sio_timing_active = 1;
    g_sio.sio_shift_active = 1;
    g_sio.sio_shift_remaining = kSioByteCycles;
  } else if (!g_sio.sio_tx_buffered) {
    g_sio.sio_tx_buffer = b;
    g_sio.sio_stat &= static_cast<uint16_t>(~kStatTxDone);
    g_sio.sio_tx_buffer_ack_irq_en = (g_sio.sio_ctrl & kCtrlAckIrqEnable) ? 1 : 0;
    g_sio_counters.s_pace_tx_writes_buffered += 1;
    g_sio.sio_tx_buffered = 1;
  } else {
    g_sio_counters.s_pace_tx_writes_dropped_busy += 1;  // the one-byte buffer is full: the byte is lost
  }
}

void port_reset(uint16_t value) {
  if (g_sio.mc_state != 0) {
    g_sio_counters.sio_mc_abort_count += 1;
    g_sio_counters.sio_mc_abort_state = static_cast<uint32_t>(g_sio.mc_state);
    g_sio_counters.sio_mc_abort_ctrl = value;
  }
  if (sio_txn_open) txn_close(3, g_sio.mc_state, g_debug_current_func_addr);
  g_sio.sio_stat = 0x0005;
  g_sio.g_sio_timing_active = 0;
  g_sio.sio_mode = 0;
  g_sio.sio_ctrl = 0;
  g_sio.sio_baud = 0;
  pad_reset_exchange();
  g_sio.mc_state = 0;
  for (McSlotRecord& r : g_sio.mc_slots) r.state = 0;
  g_sio.active_device = 0;
  g_sio.sio_irq_pending = 0;
  g_sio.sio_irq_countdown = 0;
  g_sio.sio_ack_visible_reads = 0;
  cancel_transfer();
  g_sio.sio_bus_owner = 0;
  g_sio.sio_bus_byte_index = 0;
}

void deselect() {
  int kept = 0;
  int32_t kept_remaining = 0;
  if (g_sio.active_device == 2) {
    if (g_sio.sio_shift_active && g_sio.sio_shift_remaining <= 0) sio_handle_shift_complete();
    if (g_sio.sio_pending_ack) {
      g_sio.sio_pending_ack = 0;
      g_sio.sio_ack_remaining = 0;
      card_handoff_push(7, 0);
      sio_fire_ack_irq();
      if (g_sio.sio_pending_ack) {  // held back by the interrupt controller: it outlives the selection
        kept = 1;
        kept_remaining = g_sio.sio_ack_remaining;
      }
    }
    if (g_sio.active_device == 2) {
      if (g_sio.mc_state != 0 && sio_txn_open) txn_close(6, g_sio.mc_state, g_debug_current_func_addr);
      if (g_sio.mc_slot == 0 || g_sio.mc_slot == 1) g_sio.mc_slots[g_sio.mc_slot].flag = g_sio.mc_flag;
    }
  }
  g_sio.mc_state = 0;
  mc_clear_saved_commands();
  pad_reset_exchange();
  g_sio.active_device = 0;
  cancel_transfer();
  g_sio.sio_bus_owner = 0;
  g_sio.sio_bus_byte_index = 0;
  g_sio.g_sio_timing_active = 0;
  if (kept) {
    g_sio.sio_pending_ack = 1;
    g_sio.sio_pending_ack_irq_en = 1;
    g_sio.sio_irq_pending_source = 1;
    g_sio.sio_ack_remaining = kept_remaining > 0 ? kept_remaining : kSioCardRetryDelay;
    g_sio.g_sio_timing_active = 1;
  }
  g_sio.sio_stat |= kStatTxReady | kStatTxDone;
  sio_card_unstick_pending_check();
}

void ctrl_write(uint16_t now) {
  const uint16_t old = g_sio.sio_ctrl;
  g_sio.sio_ctrl = now;
  if (now & kCtrlAckIrq) {
    g_sio.sio_stat &= 0xFD7F;
    g_sio.sio_ack_visible_reads = 0;
  }
  if (now & kCtrlReset) port_reset(now);
  const bool tx_dropped = (old & kCtrlTxEnable) && !(now & kCtrlTxEnable);
  const auto stop_in_flight = [] {
    cancel_transfer();
    g_sio.sio_stat |= kStatTxReady | kStatTxDone;
    g_sio.g_sio_timing_active = 0;
  };
  if (old & kCtrlSelect) {
    if (tx_dropped && in_flight()) {
      stop_in_flight();
      if (now & kCtrlSelect) return;
      g_sio.sio_bus_owner = 0;
      g_sio.sio_bus_byte_index = 0;
    } else if (now & kCtrlSelect) {
      return;
    }
    deselect();
  } else if (now & kCtrlSelect) {
    g_sio.sio_bus_owner = 0;
    g_sio.sio_bus_byte_index = 0;
    if (tx_dropped && in_flight()) stop_in_flight();
  } else if (tx_dropped && in_flight()) {
    cancel_transfer();
    g_sio.sio_bus_owner = 0;
    g_sio.sio_bus_byte_index = 0;
    g_sio.sio_stat |= kStatTxReady | kStatTxDone;
    g_sio.g_sio_timing_active = 0;
  }
}

uint8_t txn_close_code(int32_t state_before) {
  if (state_before == 1) return 5;
  if (state_before == 12 || state_before == 18 || state_before == 22) return 1;
  return 6;
}

}  // namespace

void sio_init() {
  // A reset leaves the selected slot, the last bytes shifted, the notes of the
  // next interrupt and the card engine's live command data as they are.
  const Sio was = g_sio;
  g_sio = Sio{};
  g_sio.selected_slot = was.selected_slot;
  g_sio.sio_shift_byte = was.sio_shift_byte;
  g_sio.sio_tx_buffer = was.sio_tx_buffer;
  g_sio.sio_irq_pending_source = was.sio_irq_pending_source;
  g_sio.sio_irq_pending_slot = was.sio_irq_pending_slot;
  g_sio.sio_irq_pending_delay = was.sio_irq_pending_delay;
  g_sio.sio_irq_pending_mc_state = was.sio_irq_pending_mc_state;
  g_sio.sio_irq_pending_byte_seq = was.sio_irq_pending_byte_seq;
  g_sio.mc_cmd = was.mc_cmd;
  g_sio.mc_slot = was.mc_slot;
  g_sio.mc_sector_msb = was.mc_sector_msb;
  g_sio.mc_sector_lsb = was.mc_sector_lsb;
  g_sio.mc_sector = was.mc_sector;
  std::memcpy(g_sio.mc_data, was.mc_data, sizeof(g_sio.mc_data));
  g_sio.mc_data_idx = was.mc_data_idx;
  g_sio.mc_checksum = was.mc_checksum;
  g_sio.mc_flag = was.mc_flag;
  sio_txn_open = 0;
}

// ---- byte routing ---------------------------------------------------------------------

void sio_process_byte(uint8_t b) {
  const int32_t dev_before = g_sio.active_device;
  const int32_t mc_before = g_sio.mc_state;
  const uint32_t aborts_before = g_sio_counters.sio_mc_abort_count;
  const uint32_t acks_before = g_sio_counters.sio_mc_ack_count;
  bool card_took = false;
  int32_t card_state_before = 0;

  const auto card_take = [&](uint8_t byte) {
    card_state_before = g_sio.mc_state;
    mc_process_byte(byte);
    card_took = true;
  };
  const auto nobody = [] {
    g_sio.sio_stat |= kStatTxReady | kStatTxDone;
    g_sio.sio_rx_data = 0xFF;
  };

  if (g_sio.active_device == 1) {
    pad_process_byte(b);
  } else if (g_sio.active_device == 2) {
    if (g_sio.mc_state != 0) {
      card_take(b);
    } else if (b == 0x81) {
      if (!sio_txn_open) txn_open();
      card_take(b);
    } else {
      g_sio.active_device = 0;
      g_sio.selected_slot = ctrl_port();
      if (b == 0x01) {
        g_sio.active_device = 1;
        pad_process_byte(b);
      } else {
        nobody();
      }
    }
  } else {
    g_sio.selected_slot = ctrl_port();
    if (b == 0x01) {
      if (g_sio.mc_state != 0) {  // a card command cut off without deselection waits in its slot
        mc_save_slot();
        g_sio.mc_state = 0;
      }
      g_sio.active_device = 1;
      pad_process_byte(b);
    } else {
      mc_load_slot(g_sio.selected_slot);
      if (b == 0x81) {
        if (g_sio.mc_state != 0) {
          g_sio_counters.sio_mc_abort_state = static_cast<uint32_t>(g_sio.mc_state);
          g_sio_counters.sio_mc_abort_count += 1;
          g_sio_counters.sio_mc_abort_ctrl = g_sio.sio_ctrl;
          if (sio_txn_open) txn_close(2, g_sio.mc_state, g_debug_current_func_addr);
          g_sio.mc_state = 0;
        }
        g_sio_counters.sio_mc_probe_count += 1;
        g_sio.active_device = 2;
        g_sio.mc_slot = g_sio.selected_slot;
        g_sio_counters.sio_mc_last_caller = g_debug_current_func_addr;
        if (!sio_txn_open) txn_open();
        card_take(b);
      } else if (g_sio.mc_state != 0 && g_sio.mc_slot == g_sio.selected_slot) {
        g_sio.active_device = 2;
        if (!sio_txn_open) txn_open();
        card_take(b);
      } else {
        if (g_sio.mc_state != 0 && sio_txn_open) txn_close(4, g_sio.mc_state, g_debug_current_func_addr);
        nobody();
        g_sio.mc_state = 0;
      }
    }
  }

  if (card_took && sio_txn_open) {
    txn_log_byte(b, g_sio.sio_rx_data, g_sio_counters.sio_mc_ack_count != acks_before);
    if (g_sio.mc_state == 0 && card_state_before != 0)
      txn_close(txn_close_code(card_state_before), card_state_before, g_debug_current_func_addr);
  }

  SioTraceRecord r{};
  r.seq = sio_trace_seq;
  r.sent = b;
  r.answer = g_sio.sio_rx_data;
  r.mc_state_before = static_cast<uint8_t>(mc_before);
  r.mc_state_after = static_cast<uint8_t>(g_sio.mc_state);
  r.device_before = static_cast<uint8_t>(dev_before);
  r.device_after = static_cast<uint8_t>(g_sio.active_device);
  r.ctrl = g_sio.sio_ctrl;
  r.func = g_debug_current_func_addr;
  r.abort_flag = g_sio_counters.sio_mc_abort_count != aborts_before ? 1 : 0;
  const int32_t countdown = g_sio.sio_irq_countdown;
  r.countdown = static_cast<uint8_t>(countdown < 0 ? 0 : countdown > 255 ? 255 : countdown);
  r.in_exception = psx_get_in_exception() ? 1 : 0;
  r.guest_7514 = psx_read_byte(0x00007514);
  r.sr = memory_get_sr();
  r.slot0_state = static_cast<uint8_t>(g_sio.mc_slots[0].state);
  r.slot1_state = static_cast<uint8_t>(g_sio.mc_slots[1].state);
  sio_trace_append(r);
}

// ---- registers -------------------------------------------------------------------------

uint32_t sio_read(uint32_t addr) {
  g_sio_counters.sio_debug_poll_counter += 1;
  sio_legacy_countdown_step();
  sio_card_unstick_pending_check();
  switch (addr & 0x1FFFFFFF) {
    case kRegData: {
      g_sio.sio_stat &= static_cast<uint16_t>(~kStatRxReady);
      const uint8_t v = g_sio.sio_rx_data;
      if (g_sio.active_device == 2 && card_streaming_data())
        card_data_writes_arm(v, g_sio.mc_state, g_sio.mc_data_idx, g_sio.mc_slot);
      return v;
    }
    case kRegStat: {
      const uint16_t v = g_sio.sio_stat;
      if (v != g_sio_counters.s_last_stat_observed) g_sio_counters.s_last_stat_observed = v;
      // An acknowledge stays visible for exactly two status reads.
      if (g_sio.sio_ack_visible_reads > 0 && --g_sio.sio_ack_visible_reads == 0)
        g_sio.sio_stat &= static_cast<uint16_t>(~kStatAck);
      return v;
    }
    case kRegMode: return g_sio.sio_mode;
    case kRegCtrl: return g_sio.sio_ctrl;
    case kRegBaud: return g_sio.sio_baud;
    default: return 0;
  }
}

void sio_write(uint32_t addr, uint32_t value) {
  g_sio_counters.sio_debug_poll_counter += 1;
  switch (addr & 0x1FFFFFFF) {
    case kRegData: data_write(static_cast<uint8_t>(value)); break;
    case kRegMode: g_sio.sio_mode = static_cast<uint16_t>(value); break;
    case kRegCtrl: ctrl_write(static_cast<uint16_t>(value)); break;
    case kRegBaud: g_sio.sio_baud = static_cast<uint16_t>(value); break;
    default: break;
  }
  sio_tick(0);
}

// ---- timing ----------------------------------------------------------------------------

void sio_handle_shift_complete() {
  const uint8_t b = g_sio.sio_shift_byte;
  if (b == 0x01 && card_streaming_data()) g_sio_counters.s_pace_pad_byte_processed_in_card_data += 1;
  sio_process_byte(b);
  uint16_t s = g_sio.sio_stat;
  g_sio_counters.s_pace_shift_completes += 1;
  g_sio.sio_shift_active = 0;
  note_pending_irq(g_sio.active_device == 2 ? 1 : 2);
  if (s & kStatAck) {
    g_sio.sio_pending_ack = 1;
    g_sio.sio_ack_remaining = kSioAckDelay;
    g_sio.sio_pending_ack_irq_en = g_sio.sio_shift_ack_irq_en;
  }
  s &= static_cast<uint16_t>(~kStatAck);
  if (g_sio.sio_tx_buffered) {
    g_sio.sio_bus_byte_index += 1;
    g_sio_counters.s_pace_tx_buffer_promoted += 1;
    g_sio.sio_shift_byte = g_sio.sio_tx_buffer;
    g_sio.sio_shift_active = 1;
    g_sio.sio_shift_remaining = kSioByteCycles;
    g_sio.sio_shift_ack_irq_en = g_sio.sio_tx_buffer_ack_irq_en;
    g_sio.sio_tx_buffered = 0;
    g_sio.sio_tx_buffer_ack_irq_en = 0;
    g_sio.sio_stat = s | 0x0006;
    if (g_sio.sio_bus_owner == 1) g_sio_counters.s_pace_tx_buffer_promoted_during_card += 1;
  } else {
    g_sio.sio_stat = s | 0x0007;
    if (!g_sio.sio_pending_ack) g_sio.g_sio_timing_active = 0;
  }
}

void sio_fire_ack_irq() {
  g_sio.sio_ack_visible_reads = 2;
  g_sio.sio_stat |= kStatAck;
  if (!g_sio.sio_pending_ack_irq_en && !(g_sio.sio_ctrl & kCtrlAckIrqEnable)) return;
  if (g_sio.sio_irq_pending_source == 1 || g_sio.active_device == 2) {
    if (PSX_LOAD(i_stat) & 0x80) {
      // The guest has not yet taken the port's previous interrupt: try again shortly.
      g_sio.sio_pending_ack = 1;
      g_sio.sio_ack_remaining = kSioCardRetryDelay;
      g_sio.sio_pending_ack_irq_en = 1;
      g_sio.g_sio_timing_active = 1;
      card_handoff_push(8, 0);
      return;
    }
    g_sio.sio_stat |= kStatIrq;
    g_sio.sio_pending_ack_irq_en = 0;
    sio_raise_port_irq(0);
    const uint64_t mark = psx_get_cycle_count() + kSioCardHoldoffCycles;
    if (mark > s_card_ct_defer_until_cyc) s_card_ct_defer_until_cyc = mark;
    card_handoff_push(5, 0);
  } else {
    g_sio.sio_stat |= kStatIrq;
    g_sio.sio_pending_ack_irq_en = 0;
    sio_raise_port_irq(0);
  }
  g_sio_counters.s_pace_ack_fires += 1;
  if (!in_flight()) g_sio.g_sio_timing_active = 0;
}

void sio_legacy_countdown_step() {
  if (!g_sio.sio_irq_pending || g_sio.sio_irq_countdown <= 0) return;
  if (--g_sio.sio_irq_countdown != 0) return;
  g_sio.sio_stat |= 0x0285;
  g_sio.sio_irq_pending = 0;
  g_sio.sio_ack_visible_reads = 2;
  sio_raise_port_irq(1);
}

namespace {

void fire_due_ack() {
  g_sio.sio_pending_ack = 0;
  sio_fire_ack_irq();
}

}  // namespace

void sio_pace_walk(int32_t n) {
  if (n <= 0) {
    if (g_sio.sio_shift_active && g_sio.sio_shift_remaining <= 0) sio_handle_shift_complete();
    else if (g_sio.sio_pending_ack && g_sio.sio_ack_remaining <= 0) fire_due_ack();
    return;
  }
  if (!g_sio.sio_shift_active) {
    if (!g_sio.sio_pending_ack) return;
    if (g_sio.sio_ack_remaining <= n) {
      g_sio.sio_ack_remaining = 0;
      fire_due_ack();
    } else {
      g_sio.sio_ack_remaining -= n;
    }
    return;
  }
  if (!g_sio.sio_pending_ack) {
    if (g_sio.sio_shift_remaining <= n) {
      g_sio.sio_shift_remaining = 0;
      sio_handle_shift_complete();
    } else {
      g_sio.sio_shift_remaining -= n;
    }
    return;
  }
  // A shift and an acknowledge both run: only the earlier event is handled.
  if (g_sio.sio_shift_remaining <= 0) {
    sio_handle_shift_complete();
    return;
  }
  const int32_t t = n < g_sio.sio_shift_remaining ? n : g_sio.sio_shift_remaining;
  const int32_t a = g_sio.sio_ack_remaining;
  if (a <= 0) {
    fire_due_ack();
  } else if (a < t) {
    g_sio.sio_shift_remaining -= a;
    g_sio.sio_ack_remaining = 0;
    fire_due_ack();
  } else if (a > t) {
    const bool shift_ends = (t == g_sio.sio_shift_remaining);
    g_sio.sio_shift_remaining -= t;
    g_sio.sio_ack_remaining -= t;
    if (shift_ends) sio_handle_shift_complete();
  } else if (n < g_sio.sio_shift_remaining) {
    g_sio.sio_shift_remaining -= t;
    g_sio.sio_ack_remaining = 0;
    fire_due_ack();
  } else {
    g_sio.sio_shift_remaining = 0;
    g_sio.sio_ack_remaining = 0;
    sio_handle_shift_complete();
  }
}

void sio_advance(int32_t cycles) {
  if (cycles == 0) return;
  g_sio_counters.s_sio_advance_called += 1;
  if (!g_sio.g_sio_timing_active) return;
  g_sio_counters.s_sio_advance_with_work += 1;
  sio_pace_walk(cycles);
}

void sio_tick(int32_t cycles) {
  if (cycles > 0) sio_pace_walk(cycles);
  sio_legacy_countdown_step();
  sio_card_unstick_pending_check();
}

void sio_tick_quantum() { sio_tick(64); }

int sio_steps_deferrable() { return g_sio.g_sio_timing_active ? 0 : 1; }

int sio_istat_read_quiet() {
  return (g_sio.sio_irq_pending && g_sio.sio_irq_countdown > 0) || card_unstick_pending() ? 0 : 1;
}

uint32_t sio_cycles_to_irq(uint32_t mask) {
  if (!(mask & 0x80)) return 0xFFFFFFFFu;
  uint32_t best = 0xFFFFFFFFu;
  const auto consider = [&best](int32_t v) {
    if (v > 0 && static_cast<uint32_t>(v) < best) best = static_cast<uint32_t>(v);
  };
  if (g_sio.sio_irq_pending) consider(g_sio.sio_irq_countdown);
  if (g_sio.g_sio_timing_active) {
    if (g_sio.sio_pending_ack) consider(g_sio.sio_ack_remaining);
    if (g_sio.sio_shift_active) consider(g_sio.sio_shift_remaining);
  }
  return best;
}
