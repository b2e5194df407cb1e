#pragma once
// State and helpers shared by the SIO0 files (port, timing, controller engine,
// card engine, hand-off workaround, snapshot and diagnostics). One port per
// process, touched only by the emulation thread.
#include <cstdint>

#include "runtime/devices/sio.h"

// ---- constants --------------------------------------------------------------
constexpr int32_t kSioByteCycles = 1088;
constexpr int32_t kSioAckDelay = 170;
constexpr int32_t kSioSyncAckDelay = 1258;
constexpr int32_t kSioCardRetryDelay = 16;
constexpr uint64_t kSioCardHoldoffCycles = 1128960;

// Status bits.
constexpr uint16_t kStatTxReady = 0x0001;
constexpr uint16_t kStatRxReady = 0x0002;
constexpr uint16_t kStatTxDone = 0x0004;
constexpr uint16_t kStatAck = 0x0080;
constexpr uint16_t kStatIrq = 0x0200;
// Control bits.
constexpr uint16_t kCtrlTxEnable = 0x0001;
constexpr uint16_t kCtrlSelect = 0x0002;
constexpr uint16_t kCtrlAckIrq = 0x0010;
constexpr uint16_t kCtrlReset = 0x0040;
constexpr uint16_t kCtrlAckIrqEnable = 0x1000;
constexpr uint16_t kCtrlPort = 0x2000;

// ---- device state ---------------------------------------------------------------
constexpr int kPadResponseCap = 8;
constexpr int kMcStateMax = 22;

struct McSlotRecord {
  int32_t state;
  uint8_t cmd;
  uint16_t sector;
  uint8_t sector_msb, sector_lsb;
  uint8_t data[128];
  int32_t data_idx;
  uint8_t checksum;
  uint8_t flag;
};

// The port and both device engines: everything the save record carries and
// sio_init sets. The defaults are the power-on values.
struct Sio {
  // registers and bus
  uint8_t sio_tx_data = 0, sio_rx_data = 0xFF;
  uint16_t sio_stat = 0x0005, sio_mode = 0, sio_ctrl = 0, sio_baud = 0;
  int32_t active_device = 0;  // 0 none, 1 controller, 2 memory card
  int32_t selected_slot = 0;
  int32_t sio_bus_owner = 0, sio_bus_byte_index = 0;
  // byte shifter, transmit buffer and acknowledge timer
  int32_t sio_shift_active = 0;
  uint8_t sio_shift_byte = 0;
  int32_t sio_shift_remaining = 0, sio_shift_ack_irq_en = 0, sio_tx_buffered = 0;
  uint8_t sio_tx_buffer = 0;
  int32_t sio_tx_buffer_ack_irq_en = 0, sio_pending_ack = 0, sio_ack_remaining = 0;
  int32_t sio_pending_ack_irq_en = 0, sio_ack_visible_reads = 0, g_sio_timing_active = 0;
  // what the next port interrupt reports
  uint8_t sio_irq_pending_source = 0, sio_irq_pending_slot = 0, sio_irq_pending_delay = 0;
  uint8_t sio_irq_pending_mc_state = 0;
  int32_t sio_irq_pending_byte_seq = 0;
  // legacy interrupt countdown
  int32_t sio_irq_pending = 0, sio_irq_countdown = 0;
  // controller engine
  uint16_t pad_buttons[2] = {0xFFFF, 0xFFFF};
  uint8_t pad_stick[2][4] = {{0x80, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80, 0x80}};
  uint8_t pad_analog[2] = {}, pad_in_config[2] = {}, analog_mode_locked[2] = {};
  uint8_t pad_supports_config[2] = {1, 1};
  int8_t pad_type_req[2] = {-1, -1};
  uint8_t pad_rumble_map[2][6] = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  uint8_t pad_rumble_small[2] = {}, pad_rumble_large[2] = {};
  uint8_t pad_connected = 0;
  int32_t pad_state = 0, pad_active_logical = 0;
  uint8_t pad_current_cmd = 0;
  uint8_t pad_response[kPadResponseCap] = {};
  uint8_t pad_response_len = 0, pad_response_idx = 0;
  // card engine: the live command and each slot's saved one
  int32_t mc_state = 0;
  uint8_t mc_cmd = 0;
  int32_t mc_slot = 0;
  uint8_t mc_sector_msb = 0, mc_sector_lsb = 0;
  uint16_t mc_sector = 0;
  uint8_t mc_data[128] = {};
  int32_t mc_data_idx = 0;
  uint8_t mc_checksum = 0, mc_flag = 0x08;
  McSlotRecord mc_slots[2] = {{0, 0, 0, 0, 0, {}, 0, 0, 0x08}, {0, 0, 0, 0, 0, {}, 0, 0, 0x08}};
};

extern Sio g_sio;

// ---- counters and diagnostics (never saved; sio_init keeps them) -------------------
// Tally of the bytes sent while each device (card, controller, none) was selected.
struct SioArmAudit {
  int32_t bytes;
  int32_t acks_scheduled;
  int32_t no_device_ack;
  int32_t acked_irq_disabled;
  uint16_t last_ctrl;
  uint16_t stat_before;
  uint16_t stat_after;
  int32_t countdown;
};

struct SioCounters {
  // data writes, pacing and stepping
  uint32_t sio_tx_writes = 0, sio_tx_gated = 0;
  uint16_t sio_last_ctrl_on_tx = 0;
  uint64_t s_pace_ack_fires = 0, s_pace_shift_completes = 0, s_pace_pad_byte_processed_in_card_data = 0;
  uint64_t s_pace_tx_buffer_promoted = 0, s_pace_tx_buffer_promoted_during_card = 0;
  uint64_t s_pace_tx_writes_dropped_busy = 0, s_pace_tx_writes_buffered = 0;
  uint64_t s_sio_advance_called = 0, s_sio_advance_with_work = 0;
  uint32_t sio_debug_poll_counter = 0;
  uint16_t s_last_stat_observed = 0xFFFF;
  // card commands
  uint32_t sio_mc_abort_count = 0, sio_mc_abort_state = 0, sio_mc_abort_ctrl = 0;
  uint32_t sio_mc_probe_count = 0, sio_mc_last_caller = 0;
  uint32_t sio_mc_max_state = 0, sio_mc_ack_count = 0, sio_mc_cmd_count = 0;
  uint32_t sio_mc_read_count = 0, sio_mc_read_done = 0;
  SioArmAudit s_card_arm_audit_card{}, s_card_arm_audit_pad{}, s_card_arm_audit_none{};
};
extern SioCounters g_sio_counters;

// ---- controller engine --------------------------------------------------------
void pad_process_byte(uint8_t b);
void pad_reset_exchange();

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.

// ---- card engine ------------------------------------------------------------------
extern int32_t sio_txn_open;

void mc_process_byte(uint8_t b);
void mc_load_slot(int slot);
void mc_save_slot();
// Deselection and reset: every saved record's command state cleared, data and FLAG kept.
void mc_clear_saved_commands();
void txn_open();
void txn_log_byte(uint8_t sent, uint8_t answer, int acked_selection);
void txn_close(int code, int32_t state, uint32_t func);

// ---- port internals -------------------------------------------------------------------
void sio_process_byte(uint8_t b);
void sio_handle_shift_complete();
void sio_fire_ack_irq();
void sio_pace_walk(int32_t n);
void sio_legacy_countdown_step();
// Raises interrupt 7 with the ring record and the event record of a port interrupt.
void sio_raise_port_irq(int32_t detail);
void sio_trace_append(const SioTraceRecord& r);
extern uint32_t sio_trace_seq;

// ---- hand-off workaround ------------------------------------------------------------
extern int32_t s_card_handoff_armed;
extern uint64_t s_card_ct_defer_until_cyc;
void card_handoff_push(int kind, int value);
void sio_card_unstick_pending_check();
// Called by txn_close with the record about to be stored (torn-read detection).
void card_unstick_inspect_closed_txn(const SioCardTxn& t);
void card_unstick_after_close();
int card_unstick_pending();
// Back to the power-on state with the environment switch read again (tests).
void card_handoff_reset_state();
