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

// ---- port registers and bus -------------------------------------------------
extern uint8_t sio_tx_data;
extern uint8_t sio_rx_data;
extern uint16_t sio_stat;
extern uint16_t sio_mode;
extern uint16_t sio_ctrl;
extern uint16_t sio_baud;

extern int32_t active_device;  // 0 none, 1 controller, 2 memory card
extern int32_t selected_slot;
extern int32_t sio_bus_owner;
extern int32_t sio_bus_byte_index;

extern int32_t sio_shift_active;
extern uint8_t sio_shift_byte;
extern int32_t sio_shift_remaining;
extern int32_t sio_shift_ack_irq_en;
extern int32_t sio_tx_buffered;
extern uint8_t sio_tx_buffer;
extern int32_t sio_tx_buffer_ack_irq_en;
extern int32_t sio_pending_ack;
extern int32_t sio_ack_remaining;
extern int32_t sio_pending_ack_irq_en;
extern int32_t sio_ack_visible_reads;
extern int32_t g_sio_timing_active;

extern uint8_t sio_irq_pending_source;
extern uint8_t sio_irq_pending_slot;
extern uint8_t sio_irq_pending_delay;
extern uint8_t sio_irq_pending_mc_state;
extern int32_t sio_irq_pending_byte_seq;

extern int32_t sio_irq_pending;
extern int32_t sio_irq_countdown;

extern uint32_t sio_tx_writes;
extern uint32_t sio_tx_gated;
extern uint16_t sio_last_ctrl_on_tx;
extern uint64_t s_pace_ack_fires;
extern uint64_t s_pace_shift_completes;
extern uint64_t s_pace_pad_byte_processed_in_card_data;
extern uint64_t s_pace_tx_buffer_promoted;
extern uint64_t s_pace_tx_buffer_promoted_during_card;
extern uint64_t s_pace_tx_writes_dropped_busy;
extern uint64_t s_pace_tx_writes_buffered;
extern uint64_t s_sio_advance_called;
extern uint64_t s_sio_advance_with_work;
extern uint32_t sio_mc_abort_count;
extern uint32_t sio_mc_abort_state;
extern uint32_t sio_mc_abort_ctrl;
extern uint32_t sio_mc_probe_count;
extern uint32_t sio_mc_last_caller;
extern uint32_t sio_debug_poll_counter;

extern uint16_t s_last_stat_observed;

// ---- controller engine --------------------------------------------------------
extern uint16_t pad_buttons[2];
extern uint8_t pad_stick[2][4];
extern uint8_t pad_analog[2];
extern uint8_t pad_in_config[2];
extern uint8_t analog_mode_locked[2];
extern uint8_t pad_supports_config[2];
extern int8_t pad_type_req[2];
extern uint8_t pad_rumble_map[2][6];
extern uint8_t pad_rumble_small[2];
extern uint8_t pad_rumble_large[2];
extern uint8_t pad_connected;

extern int32_t pad_state;
extern int32_t pad_active_logical;
extern uint8_t pad_current_cmd;
constexpr int kPadResponseCap = 8;
extern uint8_t pad_response[kPadResponseCap];
extern uint8_t pad_response_len;
extern uint8_t pad_response_idx;

extern int32_t g_pad_legacy_cfg;
extern int32_t sio_multitap_analog_hack;

void pad_process_byte(uint8_t b);
void pad_reset_exchange();
// Power-on values of every controller field.
void pad_init();

// ---- card engine ------------------------------------------------------------------
constexpr int kMcStateMax = 22;
extern int32_t mc_state;
extern uint8_t mc_cmd;
extern int32_t mc_slot;
extern uint8_t mc_sector_msb;
extern uint8_t mc_sector_lsb;
extern uint16_t mc_sector;
extern uint8_t mc_data[128];
extern int32_t mc_data_idx;
extern uint8_t mc_checksum;
extern uint8_t mc_flag;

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
extern McSlotRecord mc_slots[2];

extern uint32_t sio_mc_max_state;
extern uint32_t sio_mc_ack_count;
extern uint32_t sio_mc_cmd_count;
extern uint32_t sio_mc_read_count;
extern uint32_t sio_mc_read_done;

extern SioCardTxn sio_txn_cur;
extern int32_t sio_txn_open;
extern uint32_t sio_txn_idx;
extern uint32_t sio_txn_seq;

void mc_process_byte(uint8_t b);
void mc_load_slot(int slot);
void mc_save_slot();
// Both saved records back to power-on (everything 0, FLAG 0x08).
void mc_init_slots();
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

// ---- arm audit ------------------------------------------------------------------------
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
extern SioArmAudit s_card_arm_audit_card;
extern SioArmAudit s_card_arm_audit_pad;
extern SioArmAudit s_card_arm_audit_none;
