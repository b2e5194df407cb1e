#pragma once
// SIO0: the controller and memory-card serial port (registers 0x1F801040-0x1F80104E),
// its byte timing and acknowledge interrupt (line 7), the controller and card
// engines behind it, its save-state snapshot and its diagnostics.
#include <cstddef>
#include <cstdint>

// ---- port ----------------------------------------------------------------
void sio_init();
uint32_t sio_read(uint32_t addr);
void sio_write(uint32_t addr, uint32_t value);

// Stepping, driven by the execution core's device service.
void sio_advance(int32_t cycles);
void sio_tick(int32_t cycles);
void sio_tick_quantum();
uint32_t sio_cycles_to_irq(uint32_t mask);
// 1 when no byte is in flight: stepping the port does nothing, now or later.
int sio_steps_deferrable();
// 1 when a read of I_STAT ticks nothing here (no read-counted interrupt is
// pending and no card hand-off waits to be unstuck).
int sio_istat_read_quiet();

int32_t sio_card_protocol_active();
uint32_t sio_get_seq();

// ---- controllers (front end, between frames) ------------------------------
void sio_set_pad_state_slot(int port, uint32_t buttons);
void sio_set_pad_state(uint32_t buttons);
void sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void sio_set_pad_analog(int port, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void sio_request_pad_type(int port, int analog);
void sio_set_pad_connected(int port, int connected);
void sio_connect_pad(int port);
void sio_set_pad_config_capable(int port, int capable);
void sio_set_legacy_cfg(int legacy);
int sio_get_legacy_cfg();
int sio_get_pad_rumble(int port, uint8_t* small_out, uint8_t* large_out);
uint32_t sio_get_pad_buttons();
uint32_t sio_get_pad_buttons_slot(int port);
int sio_get_pad_connected(int port);
int sio_get_pad_analog(int port);
void sio_get_pad_sticks(int port, uint8_t* out4);
void sio_set_multitap(int value);
void sio_set_multitap_port(int value);
int sio_get_multitap();
int sio_get_multitap_port();
void sio_set_multitap_analog(int on);
int sio_get_multitap_analog();
int sio_pad_on_multitap(int player);
void sio_netplay_canonicalize_session_pads();

// ---- card interrupt hand-off workaround ------------------------------------
// "zav" tags this title-specific card-read unstick workaround: the pump runs its
// pending check while no card transaction is open.
void sio_zav_card_unstick_pump();
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
int sio_card_should_hold_imask_bit7();
int sio_hold_present_for_card();
int sio_should_defer_thread_switch();

// ---- snapshot ---------------------------------------------------------------
constexpr size_t kSioSnapshotBytes = 557;
constexpr size_t kSioSnapshotBytesNoRumble = 541;
size_t sio_snapshot_bytes();
int sio_snapshot_write(uint8_t* buf);
int sio_snapshot_read(const uint8_t* buf, size_t size);
void sio_snapshot_section_ends(uint32_t out[5]);

// ---- diagnostics ------------------------------------------------------------
struct SioTraceRecord {
  uint32_t seq;
  uint8_t sent, answer;
  uint8_t mc_state_before, mc_state_after;
  uint8_t device_before, device_after;
  uint16_t ctrl;
  uint32_t func;
  uint8_t abort_flag;
  uint8_t countdown;
  uint8_t in_exception;
  uint8_t guest_7514;
  uint32_t sr;
  uint8_t slot0_state, slot1_state;
};

struct SioIrqRecord {
  uint32_t seq;
  uint32_t byte_seq;
  uint32_t istat_before, istat_after;
  uint32_t mc_state;
  uint32_t device;
  uint32_t ctrl;
  uint32_t func;
  uint32_t guest_7514;
  uint8_t source, slot, delay;
};

struct SioCardTxn {
  uint32_t id;
  uint32_t first_seq, last_seq;
  uint32_t opener, closer;
  uint8_t slot;
  uint8_t cmd;
  int16_t sector;
  uint16_t acks;
  uint8_t close_state;
  uint8_t close_code;
  uint16_t byte_count;
  uint8_t sent[256];
  uint8_t answered[256];
};

struct SioCardHandoff {
  uint8_t kind, value;
  uint16_t imask;
  uint32_t last_store_pc;
  uint32_t func;
  uint32_t w1, w2, w3;
  uint64_t cycle;
};

// Ring capacities (the rings are allocated on first use).
constexpr uint32_t kSioTraceCap = 65536;
constexpr uint32_t kSioIrqCap = 65536;
constexpr uint32_t kSioTxnCap = 1024;
constexpr int kSioHandoffCap = 256;

uint32_t sio_get_trace(const SioTraceRecord** ring, uint32_t* next_idx);
uint32_t sio_get_irq_ring(const SioIrqRecord** ring, uint32_t* next_idx);
uint32_t sio_get_card_txns(const SioCardTxn** ring, uint32_t* next_idx, int* open);
const SioCardTxn* sio_get_card_txn_live();
void sio_get_card_handoff(const SioCardHandoff** ring, int* next_idx, int* count);
int sio_card_handoff_cap();
int sio_card_handoff_armed();
void sio_get_card_arm_audit(uint32_t out[21]);
int32_t sio_get_card_arm_countdown_after();
void sio_card_arm_audit_record(int device, uint16_t ctrl, uint16_t stat_before,
                               uint16_t stat_after, int ack_scheduled, int32_t countdown);
uint32_t sio_get_mc_probe_count();
uint32_t sio_get_mc_ack_count();
uint32_t sio_get_mc_cmd_count();
uint32_t sio_get_mc_read_count();
uint32_t sio_get_mc_read_done();
uint32_t sio_get_mc_last_caller();
uint32_t sio_get_mc_abort_count();
uint32_t sio_get_mc_abort_state();
uint32_t sio_get_mc_abort_ctrl();
uint32_t sio_get_mc_max_state();
uint32_t sio_get_tx_writes();
uint32_t sio_get_tx_gated();
uint16_t sio_get_last_ctrl_on_tx();
uint16_t sio_peek_stat();
uint16_t sio_peek_ctrl();
uint8_t sio_peek_rx_data();
void sio_get_freeze_diag(int32_t* irq_pending, int32_t* irq_countdown, uint16_t* stat,
                         uint16_t* ctrl, int32_t* card_mid_command);
constexpr size_t kSioBurstStatsBytes = 80;
void sio_get_burst_stats(uint8_t* out80);
uint64_t sio_get_advance_called();
uint64_t sio_get_advance_with_work();
void sio_get_pace_state(int64_t out[16]);
// 1 while a transfer's timing is being paced.
int sio_timing_active();
