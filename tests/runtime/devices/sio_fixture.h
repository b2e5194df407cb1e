#pragma once
// Drives the SIO0 port the way the guest and the execution core do: register
// writes and reads, device stepping by the port's own next-event answer, and
// the guest's acknowledge of interrupt 7.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/switches.h"
#include "runtime/devices/card_data_writes.h"
#include "runtime/devices/card_read_summary.h"
#include "runtime/devices/memcard.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/sio_core_link.h"
#include "runtime/devices/sio_internal.h"
#include "tests/support/test_paths.h"

namespace sio_test {

constexpr uint32_t kData = 0x1F801040;
constexpr uint32_t kStat = 0x1F801044;
constexpr uint32_t kMode = 0x1F801048;
constexpr uint32_t kCtrl = 0x1F80104A;
constexpr uint32_t kBaud = 0x1F80104E;

// Guest words the card hand-off workaround watches.
constexpr uint32_t kW1 = 0x800A6C10;
constexpr uint32_t kW2 = 0x800B4E30;
constexpr uint32_t kW3 = 0x800B4E38;

// ---- what the tests need of the execution core ------------------------------
// Interrupt controller cleared, guest RAM zeroed, clock at 0.
void sio_core_harness_reset();
void sio_core_harness_advance_clock(uint32_t cycles);
void poke_word(uint32_t guest_addr, uint32_t value);

struct Answer {
  uint8_t byte;
  bool ack;
};

class SioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sio_core_harness_reset();
    ::unsetenv("PSX_SIO_PAD_SYNC_RX");
    ::unsetenv("PSX_ZAV_CARD_UNSTICK");
    psx_switches_reload();
    card_handoff_reset_state();
    memcard_init_slots(nullptr, nullptr);
    sio_init();
    sio_set_legacy_cfg(0);
    card_read_summary_reset();
    card_data_writes_reset();
  }

  // Moves the port on by `cycles`, in steps bounded by its next event, as the
  // core's device service does.
  void step(uint32_t cycles) {
    while (cycles > 0) {
      uint32_t next = sio_cycles_to_irq(255);
      uint32_t n = next < cycles ? next : cycles;
      sio_core_harness_advance_clock(n);
      sio_advance(static_cast<int32_t>(n));
      cycles -= n;
    }
  }

  uint16_t stat() { return static_cast<uint16_t>(sio_read(kStat)); }

  void select(uint16_t ctrl) { sio_write(kCtrl, ctrl); }
  void deselect() { sio_write(kCtrl, 0); }

  // One byte the way a polling guest sends it: write, wait for the shift, read
  // the answer, then see whether an acknowledge follows 170 cycles later; an
  // acknowledge (and its interrupt) is taken as the BIOS does.
  Answer xfer(uint8_t b) {
    sio_write(kData, b);
    step(1088);
    Answer a{static_cast<uint8_t>(sio_read(kData)), false};
    if (g_sio.sio_pending_ack) {
      step(170);
      a.ack = (sio_peek_stat() & 0x80) != 0;
      i_stat &= ~0x80u;
      sio_write(kCtrl, sio_peek_ctrl() | 0x0010);
    }
    return a;
  }

  std::vector<Answer> exchange(const std::vector<uint8_t>& bytes) {
    std::vector<Answer> out;
    for (uint8_t b : bytes) out.push_back(xfer(b));
    return out;
  }

  static std::vector<uint8_t> bytes_of(const std::vector<Answer>& a) {
    std::vector<uint8_t> out;
    for (const Answer& x : a) out.push_back(x.byte);
    return out;
  }
  static std::vector<bool> acks_of(const std::vector<Answer>& a) {
    std::vector<bool> out;
    for (const Answer& x : a) out.push_back(x.ack);
    return out;
  }
};

}  // namespace sio_test
