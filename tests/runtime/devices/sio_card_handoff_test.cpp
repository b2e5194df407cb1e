// Card interrupt hand-off workaround: torn-read detection, unstick pulses,
// interrupt-mask holds, the presentation hold and the hand-off log.
#include "sio_fixture.h"

using namespace sio_test;

namespace {

class SioHandoffTest : public SioTest {
 protected:
  void SetUp() override {
    SioTest::SetUp();
    memcard_init_slots(test_support::temp_dir().c_str(), nullptr);
  }

  // Guest words: W1 (waiting when not negative), W2 (pulse wanted), W3 (finished).
  void words(uint32_t w1, uint32_t w2, uint32_t w3) {
    poke_word(kW1, w1);
    poke_word(kW2, w2);
    poke_word(kW3, w3);
  }

  // A card command cut off by deselection after `bytes`.
  void cut_off(const std::vector<uint8_t>& bytes) {
    select(0x1003);
    exchange(bytes);
    i_stat = 0;
    deselect();
  }

  std::vector<int> kinds() {
    const SioCardHandoff* ring = nullptr;
    int idx = 0, count = 0;
    sio_get_card_handoff(&ring, &idx, &count);
    std::vector<int> out;
    for (int i = 0; i < count && i < kSioHandoffCap; ++i) out.push_back(ring[i].kind);
    return out;
  }
  static int count_of(const std::vector<int>& k, int kind) {
    int n = 0;
    for (int x : k) n += x == kind;
    return n;
  }

  // Advances the guest clock and runs the vertical-blank pump; true when it raised interrupt 7.
  bool pump_after(uint32_t cycles) {
    i_stat = 0;
    sio_core_harness_advance_clock(cycles);
    sio_zav_card_unstick_pump();
    return (i_stat & 0x80) != 0;
  }
};

}  // namespace

TEST_F(SioHandoffTest, TornReadPulsesUntilGuestFinishes) {
  words(0, 1, 0);
  cut_off({0x81, 0x52, 0x00});
  EXPECT_EQ(i_stat & 0x80, 0x80u) << "raised at once";
  EXPECT_EQ(i_mask & 0x80, 0x80u) << "unmasked for the guest";
  auto k = kinds();
  EXPECT_EQ(count_of(k, 1), 1) << "torn read logged";
  EXPECT_EQ(count_of(k, 9), 1) << "immediate pulse";
  EXPECT_EQ(count_of(k, 6), 1) << "first unstick pulse after the close";
  EXPECT_TRUE(sio_card_handoff_armed());
  EXPECT_EQ(sio_should_defer_thread_switch(), 1) << "inside the hold-off window";

  EXPECT_FALSE(pump_after(17639)) << "pulses are spaced";
  EXPECT_TRUE(pump_after(1));
  EXPECT_TRUE(pump_after(17640));
  poke_word(kW3, 1);
  EXPECT_FALSE(pump_after(17640));
  EXPECT_EQ(card_unstick_pending(), 0);
  poke_word(kW3, 0);
  EXPECT_FALSE(pump_after(17640)) << "no longer pending";
}

TEST_F(SioHandoffTest, PulsesStopAfter128) {
  words(0, 1, 0);
  cut_off({0x81, 0x52, 0x00});
  int pulses = 1;  // the one given at the close
  for (int i = 0; i < 200; ++i) pulses += pump_after(17640);
  EXPECT_EQ(pulses, 128);
  EXPECT_EQ(card_unstick_pending(), 0);
}

TEST_F(SioHandoffTest, GuestNotWaitingGetsNoPulse) {
  words(0xFFFFFFFF, 1, 0);
  cut_off({0x81, 0x52, 0x00});
  EXPECT_EQ(i_stat & 0x80, 0u);
  EXPECT_EQ(i_mask & 0x80, 0u);
  EXPECT_EQ(card_unstick_pending(), 0);
  EXPECT_EQ(count_of(kinds(), 1), 1) << "the torn read is still logged";
}

TEST_F(SioHandoffTest, SwitchedOffChangesNoInterruptState) {
  ::setenv("PSX_ZAV_CARD_UNSTICK", "0", 1);
  psx_switches_reload();
  card_handoff_reset_state();
  words(0, 1, 0);
  cut_off({0x81, 0x52, 0x00});
  EXPECT_EQ(i_stat & 0x80, 0u);
  EXPECT_EQ(i_mask, 0u);
  EXPECT_FALSE(pump_after(17640));
  EXPECT_EQ(count_of(kinds(), 1), 1) << "the log is still written";
  EXPECT_EQ(sio_card_should_hold_imask_bit7(), 0);
}

TEST_F(SioHandoffTest, OnlyAReadCutAfterThreeBytesIsTorn) {
  words(0, 1, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"read cut after 4 bytes", {0x81, 0x52, 0x00, 0x00}},
      {"write cut after 3 bytes", {0x81, 0x57, 0x00}},
      {"identify cut after 3 bytes", {0x81, 0x53, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    words(0, 0, 0);
    cut_off(c.bytes);
    EXPECT_EQ(count_of(kinds(), 1), 0);
    EXPECT_EQ(i_stat & 0x80, 0u);
  }
}

TEST_F(SioHandoffTest, MaskHoldSeriesGrants32) {
  words(0, 0, 0);
  EXPECT_EQ(sio_card_should_hold_imask_bit7(), 0) << "nothing armed yet";
  select(0x1003);
  sio_write(kData, 0x81);  // arms the log
  deselect();
  int granted = 0;
  for (int i = 0; i < 40; ++i) granted += sio_card_should_hold_imask_bit7();
  EXPECT_EQ(granted, 32);
  EXPECT_EQ(count_of(kinds(), 10), 32);
  // The series restarts only after the condition failed once.
  poke_word(kW3, 1);
  EXPECT_EQ(sio_card_should_hold_imask_bit7(), 0);
  poke_word(kW3, 0);
  EXPECT_EQ(sio_card_should_hold_imask_bit7(), 1);

  // Mask writes are logged while armed.
  sio_card_handoff_on_imask(0x80, 0x00);
  sio_card_handoff_on_imask(0x00, 0x80);
  auto k = kinds();
  EXPECT_EQ(count_of(k, 3), 1);
  EXPECT_EQ(count_of(k, 2), 1);
}

TEST_F(SioHandoffTest, PresentationHoldLimit) {
  words(0xFFFFFFFF, 0, 0);
  EXPECT_EQ(sio_hold_present_for_card(), 0) << "no card command";
  select(0x1003);
  exchange({0x81, 0x52, 0x00});
  EXPECT_EQ(sio_hold_present_for_card(), 1);
  sio_core_harness_advance_clock(5644799);
  EXPECT_EQ(sio_hold_present_for_card(), 1);
  sio_core_harness_advance_clock(1);
  EXPECT_EQ(sio_hold_present_for_card(), 0) << "no byte moved for too long";
  exchange({0x00});
  EXPECT_EQ(sio_hold_present_for_card(), 1) << "progress restarts the limit";
  deselect();
  EXPECT_EQ(sio_hold_present_for_card(), 0);
}
