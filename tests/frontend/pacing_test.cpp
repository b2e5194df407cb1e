// The deadline pacer on a fake clock (phase kept or restarted, sleep then
// spin), its sleep rule, and fast forward's multiplier and present pattern.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/frame_pacing.h"
#include "frontend/host_frame.h"

namespace {

// A clock that moves by `step` ticks at every read; sleeps move it too.
uint64_t s_now = 0;
uint64_t s_step = 1;
uint64_t s_freq = 1000000;  // 1 tick = 1 us
std::vector<uint32_t> s_sleeps;

uint64_t fake_counter() { return s_now += s_step; }
void fake_sleep(uint32_t ms) {
  s_sleeps.push_back(ms);
  s_now += uint64_t(ms) * s_freq / 1000;
}

class Pacer : public ::testing::Test {
 protected:
  void SetUp() override {
    s_now = 1000000;
    s_step = 1;
    s_freq = 1000000;
    s_sleeps.clear();
    use_clock();
  }
  void TearDown() override { frame_pacing_set_clock(nullptr); }
  void use_clock() {
    const FramePacingClock c{fake_counter, s_freq, fake_sleep};
    frame_pacing_set_clock(&c);
  }
};

TEST_F(Pacer, TheFirstCallStartsOnePeriodAhead) {
  FramePacer p{0};
  frame_pacer_wait(&p, 10.0);
  EXPECT_EQ(p.next, 1000001u + 10000u);
  EXPECT_TRUE(s_sleeps.empty());
}

TEST_F(Pacer, AnEarlyFrameSleepsAllButTheLastMillisecondThenSpins) {
  FramePacer p{s_now + 10000};  // due in 10 ms
  frame_pacer_wait(&p, 10.0);
  ASSERT_FALSE(s_sleeps.empty());
  EXPECT_EQ(s_sleeps[0], 8u);  // 9.999 ms left: 9 whole, minus one
  EXPECT_GE(s_now, 1000000u + 10000u);
  EXPECT_LT(s_now, 1000000u + 10000u + 50u) << "the spin ends at the deadline";
  EXPECT_EQ(p.next, 1000000u + 20000u) << "exactly one period on";
}

TEST_F(Pacer, LateFramesKeepThePhaseUnlessTwelvePeriodsLate) {
  struct Case {
    uint64_t late_periods;
    bool restart;
  } cases[] = {{0, false}, {1, false}, {11, false}, {12, true}, {100, true}};
  for (const Case& c : cases) {
    const uint64_t deadline = s_now;
    FramePacer p{deadline};
    s_now = deadline + c.late_periods * 10000;
    frame_pacer_wait(&p, 10.0);
    const uint64_t want = c.restart ? s_now + 10000 : deadline + 10000;
    EXPECT_EQ(p.next, want) << c.late_periods;
    EXPECT_TRUE(s_sleeps.empty()) << "a late frame returns at once";
  }
}

TEST_F(Pacer, ZeroFrequencyAndShortPeriodsOnlySpin) {
  s_freq = 0;
  use_clock();
  FramePacer p{s_now + 500};
  frame_pacer_wait(&p, 10.0);  // a zero frequency gives a period of 0 ticks
  EXPECT_TRUE(s_sleeps.empty());
  EXPECT_GE(s_now, p.next);
  s_freq = 1000000;
  use_clock();
  FramePacer q{s_now + 1500};
  frame_pacer_wait(&q, 1.5);
  EXPECT_TRUE(s_sleeps.empty()) << "a period under 2 ms never sleeps";
}

TEST(PacingSleepRule, WholeMillisecondsLessOne) {
  struct Case {
    uint64_t now, deadline, freq, cap, ms;
  } cases[] = {
      {0, 10000, 1000000, 1000000, 9},
      {0, 10000, 1000000, 5000, 4},  // capped at one period
      {0, 1999, 1000000, 1000000, 0},
      {0, 2000, 1000000, 1000000, 1},
      {500, 400, 1000000, 1000000, 0},
      {0, 10000, 0, 1000000, 0},
      {0, 1000000000, 1000000000, 2000000000, 999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_pacing_sleep_ms(c.now, c.deadline, c.freq, c.cap), c.ms) << c.now << ".." << c.deadline;
}

TEST(FastForward, MultiplierFromTheSwitchText) {
  struct Case {
    const char* text;
    int m;
  } cases[] = {{nullptr, 4}, {"", 4}, {"max", -1}, {"MAX", -1}, {"0", -1}, {"2", 2},   {"8", 8},
               {"16", 16},   {"1", 4}, {"20", 4},   {"8x", 4},   {"Max", 4}, {"-3", 4}};
  for (const Case& c : cases) EXPECT_EQ(fast_forward_multiplier_for(c.text), c.m) << (c.text ? c.text : "(unset)");
}

TEST(FastForward, EverySecondOrFourthFrameIsPresentedFirstOneSkipped) {
  struct Case {
    int m;
    std::vector<bool> pattern;
  } cases[] = {
      {4, {false, true, false, true}},
      {2, {false, true, false, true}},
      {8, {false, false, false, true, false, false, false, true}},
      {-1, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    int counter = 0;  // released Turbo resets it
    for (size_t i = 0; i < c.pattern.size(); ++i)
      EXPECT_EQ(fast_forward_frame_presented(c.m, &counter), c.pattern[i]) << "m=" << c.m << " frame " << i;
  }
}

}  // namespace
