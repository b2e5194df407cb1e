// Title-specific workaround for card reads the guest abandons after three
// bytes: while three words of the game's RAM show that it still waits for the
// port, interrupt 7 is re-raised in short pulses and the guest is kept from
// masking it. Also keeps a small log of the hand-off between the port and the
// interrupt controller.
#include <string>

#include "platform/switches.h"
#include "runtime/devices/sio_core_link.h"
#include "runtime/devices/sio_internal.h"

int32_t s_card_handoff_armed;
uint64_t s_card_ct_defer_until_cyc;

namespace {

constexpr uint32_t kW1 = 0x800A6C10;  // negative: the guest is not waiting
constexpr uint32_t kW2 = 0x800B4E30;  // a pulse is given only while it is not 0
constexpr uint32_t kW3 = 0x800B4E38;  // not 0: the guest has finished
constexpr uint64_t kPulseSpacing = 17640;
constexpr int32_t kMaxPulses = 128;
constexpr uint64_t kPresentHoldLimit = 5644800;

// zav: the card-read unstick workaround (unstick wanted, pulses since the last
// torn read, no pulse before this cycle).
int32_t s_zav_unstick_pending;
int32_t s_zav_torn_pulses;
uint64_t s_zav_unstick_cool_cyc;
SioCardHandoff s_card_handoff[kSioHandoffCap];
int32_t s_card_handoff_idx;
int32_t s_card_handoff_count;
int32_t s_hold_left = -1;
int32_t s_hold_armed;
uint32_t s_hold_seq;
uint64_t s_hold_progress_cyc;

bool card_unstick_enabled() { return psx_switches().zav_card_unstick; }

// Unmasks line 7 and clears its status bit so that the raise is seen as new.
void open_line7() {
  const uint32_t mask = PSX_LOAD(i_mask);
  if (!(mask & 0x80)) PSX_STORE(i_mask, mask | 0x80u);
  PSX_STORE(i_stat, PSX_LOAD(i_stat) & ~0x80u);
}

void pulse_irq7() {
  open_line7();
  psx_irq_raise(7, 0);
}

// zav: the card-read unstick step; pulses line 7 while the guest still waits.
void zav_card_unstick_maybe() {
  const uint64_t now = psx_get_cycle_count();
  if (now < s_zav_unstick_cool_cyc) return;
  const uint32_t w1 = psx_read_word(kW1);
  const uint32_t w2 = psx_read_word(kW2);
  const uint32_t w3 = psx_read_word(kW3);
  if (w3 != 0 || static_cast<int32_t>(w1) < 0) {
    s_zav_unstick_pending = 0;
    s_zav_torn_pulses = 0;
    return;
  }
  if (w2 != 0) {
    pulse_irq7();
    s_zav_unstick_cool_cyc = now + kPulseSpacing;
    card_handoff_push(6, w1 & 0xFF);
    s_zav_torn_pulses += 1;
    if (s_zav_torn_pulses < kMaxPulses) return;
  }
  s_zav_unstick_pending = 0;
}

}  // namespace

void card_handoff_push(int kind, int value) {
  if (!s_card_handoff_armed) return;
  SioCardHandoff& r = s_card_handoff[s_card_handoff_idx];
  r.kind = static_cast<uint8_t>(kind);
  r.value = static_cast<uint8_t>(value);
  r.imask = static_cast<uint16_t>(PSX_LOAD(i_mask) & 0x7FF);
  r.last_store_pc = g_debug_last_store_pc;
  r.func = g_debug_current_func_addr;
  r.w1 = psx_read_word(kW1);
  r.w2 = psx_read_word(kW2);
  r.w3 = psx_read_word(kW3);
  r.cycle = psx_get_cycle_count();
  s_card_handoff_count += 1;
  s_card_handoff_idx = (s_card_handoff_idx + 1) % kSioHandoffCap;
}

void sio_card_unstick_pending_check() {
  if (s_zav_unstick_pending && card_unstick_enabled() && !sio_txn_open) zav_card_unstick_maybe();
}

void sio_zav_card_unstick_pump() { sio_card_unstick_pending_check(); }

void card_unstick_inspect_closed_txn(const SioCardTxn& t) {
  if (t.close_code != 6 || t.byte_count != 3 || t.sent[0] != 0x81 || t.sent[1] != 0x52) return;
  s_card_handoff_armed = 1;
  s_zav_torn_pulses = 0;
  card_handoff_push(1, 0x52);
  const uint64_t mark = psx_get_cycle_count() + kSioCardHoldoffCycles;
  if (mark > s_card_ct_defer_until_cyc) s_card_ct_defer_until_cyc = mark;
  if (!card_unstick_enabled()) return;
  const uint32_t w1 = psx_read_word(kW1);
  const uint32_t w3 = psx_read_word(kW3);
  if (static_cast<int32_t>(w1) >= 0 && w3 == 0) {
    open_line7();
    card_handoff_push(9, w1 & 0xFF);
    psx_irq_raise(7, 0);
  }
}

void card_unstick_after_close() {
  if (!card_unstick_enabled()) return;
  s_zav_unstick_pending = 1;
  zav_card_unstick_maybe();
}

void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask) {
  if (!s_card_handoff_armed) return;
  if ((old_mask & 0x80) && !(new_mask & 0x80)) {
    card_handoff_push(3, 0);
    if (card_unstick_enabled()) sio_card_unstick_pending_check();
  } else if (!(old_mask & 0x80) && (new_mask & 0x80)) {
    card_handoff_push(2, 0);
  }
}

int sio_card_should_hold_imask_bit7() {
  if (!card_unstick_enabled()) {
    s_hold_left = -1;
    return 0;
  }
  if (s_card_handoff_armed || s_zav_unstick_pending) {
    const uint32_t w1 = psx_read_word(kW1);
    const uint32_t w3 = psx_read_word(kW3);
    if (static_cast<int32_t>(w1) >= 0 && w3 == 0) {
      if (s_hold_left == -1) s_hold_left = 31;
      else if (s_hold_left > 0) s_hold_left -= 1;
      else return 0;  // this series is used up until the condition fails once
      card_handoff_push(10, w1 & 0xFF);
      return 1;
    }
  }
  s_hold_left = -1;
  return 0;
}

int sio_hold_present_for_card() {
  if (g_sio.mc_state == 0 && g_sio.mc_slots[0].state == 0 && g_sio.mc_slots[1].state == 0) {
    s_hold_armed = 0;
    return 0;
  }
  const uint64_t now = psx_get_cycle_count();
  if (s_hold_armed && sio_trace_seq == s_hold_seq)
    return (now - s_hold_progress_cyc < kPresentHoldLimit) ? 1 : 0;
  s_hold_progress_cyc = now;
  s_hold_seq = sio_trace_seq;
  s_hold_armed = 1;
  return 1;
}

int sio_should_defer_thread_switch() {
  if (sio_card_protocol_active() || sio_txn_open) return 1;
  return psx_get_cycle_count() < s_card_ct_defer_until_cyc ? 1 : 0;
}

void sio_get_card_handoff(const SioCardHandoff** ring, int* next_idx, int* count) {
  if (ring) *ring = s_card_handoff;
  if (next_idx) *next_idx = s_card_handoff_idx;
  if (count) *count = s_card_handoff_count;
}

int sio_card_handoff_cap() { return kSioHandoffCap; }
int sio_card_handoff_armed() { return s_card_handoff_armed; }

void card_handoff_reset_state() {
  psx_switches_reload();
  s_zav_unstick_pending = 0;
  s_zav_torn_pulses = 0;
  s_zav_unstick_cool_cyc = 0;
  s_card_handoff_armed = 0;
  s_card_handoff_idx = 0;
  s_card_handoff_count = 0;
  s_card_ct_defer_until_cyc = 0;
  s_hold_left = -1;
  s_hold_armed = 0;
  s_hold_seq = 0;
  s_hold_progress_cyc = 0;
}

int card_unstick_pending() { return s_zav_unstick_pending; }
