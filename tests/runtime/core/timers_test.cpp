// Root counters: clock sources, target and wrap, reset, one-shot and repeat,
// pulse and toggle, the mode flags and the next-interrupt distance.
#include <gtest/gtest.h>

#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/timers.h"
#include "tests/support/core_machine.h"

namespace {

constexpr uint32_t kBase = 0x1F801100u;
uint32_t reg(int n, int k) { return kBase + 16u * n + k; }

class Timers : public ::testing::Test {
 protected:
  void SetUp() override { test_support::reset_core(&ctx_); }
  void TearDown() override { test_support::reset_core(); }
  bool raised(int n) { return PSX_LOAD(i_stat) & (1u << (PSX_IRQ_TIMER0 + n)); }
  void ack() { PSX_STORE(i_stat, 0u); }
  uint16_t count(int n) {
    uint16_t c = 0;
    timers_get_debug(n, &c, nullptr, nullptr, nullptr);
    return c;
  }
  uint64_t fired(int n) {
    uint64_t f = 0;
    timers_get_debug(n, nullptr, nullptr, nullptr, &f);
    return f;
  }
  uint32_t mode(int n) {
    uint32_t m = 0;
    timers_get_debug(n, nullptr, nullptr, &m, nullptr);
    return m;
  }
  CPUState ctx_;
};

TEST_F(Timers, RegistersReadBackAndModeWritesRestart) {
  timers_write(reg(1, 0), 0x12345u);
  timers_write(reg(1, 8), 0xABCDEu);
  EXPECT_EQ(timers_read(reg(1, 0)), 0x2345u);
  EXPECT_EQ(timers_read(reg(1, 8)), 0xBCDEu);
  timers_write(reg(1, 4), 0xFFFFu);
  EXPECT_EQ(timers_read(reg(1, 4)), 0x3FFu | 0x400u) << "mode keeps bits 0-9 and sets bit 10";
  EXPECT_EQ(timers_read(reg(1, 0)), 0u) << "a mode write zeroes the count";
  EXPECT_EQ(timers_read(reg(1, 12)), 0u);
  EXPECT_EQ(timers_read(reg(3, 0)), 0u);
  EXPECT_EQ(mode(0), 0u) << "bit 10 is clear until the first mode write";
}

TEST_F(Timers, ModesAndTargetsTable) {
  struct Case {
    const char* what;
    int n;
    uint32_t mode;
    uint16_t target;
    uint16_t start;
    std::vector<uint32_t> chunks;  // cycles advanced, then checked
    std::vector<bool> irq;         // raised during that chunk
    std::vector<uint16_t> counts;  // count after it
  } cases[] = {
      {"reset at target with repeat: every 100 cycles", 0, 0x58, 100, 0,
       {99, 1, 100, 50}, {false, true, true, false}, {99, 0, 0, 50}},
      {"free-running past the target", 0, 0x50, 100, 0, {100, 100}, {true, false}, {100, 200}},
      {"one-shot fires once", 0, 0x18, 100, 0, {100, 100, 100}, {true, false, false}, {0, 0, 0}},
      {"wrap interrupt", 2, 0x60, 0, 0xFFF0, {15, 1}, {false, true}, {0xFFFF, 0}},
      {"counter 0 divided by 5", 0, 0x158, 10, 0, {49, 1}, {false, true}, {9, 0}},
      {"counter 1 divided by 2146 carries the fraction", 1, 0x150, 1, 0, {1073, 1073}, {false, true}, {0, 1}},
      {"counter 2 divided by 8", 2, 0x258, 4, 0, {31, 1}, {false, true}, {3, 0}},
      {"counter 2 bit 8 selects nothing", 2, 0x158, 4, 0, {4}, {true}, {0}},
      {"a target equal to the count waits a full wrap", 1, 0x50, 0, 0, {65535, 1}, {false, true}, {65535, 0}},
  };
  for (const auto& c : cases) {
    timers_init();
    ack();
    timers_write(reg(c.n, 8), c.target);
    timers_write(reg(c.n, 4), c.mode);
    timers_write(reg(c.n, 0), c.start);
    for (size_t i = 0; i < c.chunks.size(); i++) {
      ack();
      timers_advance(c.chunks[i]);
      EXPECT_EQ(raised(c.n), c.irq[i]) << c.what << ", chunk " << i;
      EXPECT_EQ(count(c.n), c.counts[i]) << c.what << ", chunk " << i;
    }
  }
}

TEST_F(Timers, OneShotClearsItsInterruptEnables) {
  timers_write(reg(0, 8), 100);
  timers_write(reg(0, 4), 0x18);
  timers_advance(100);
  EXPECT_EQ(timers_read(reg(0, 4)) & 0x30u, 0u);
}

TEST_F(Timers, ToggleModeRaisesEveryOtherFire) {
  timers_write(reg(0, 8), 10);
  timers_write(reg(0, 4), 0xD8);  // toggle, repeat, irq at target, reset at target
  for (int fire = 1; fire <= 6; fire++) {
    ack();
    timers_advance(10);
    EXPECT_EQ(raised(0), fire % 2 == 1) << "fire " << fire;
    EXPECT_EQ((timers_read(reg(0, 4)) >> 10) & 1u, fire % 2 == 1 ? 0u : 1u) << "fire " << fire;
  }
  EXPECT_EQ(fired(0), 6u);
}

TEST_F(Timers, PulseModeLeavesTheRequestBitSet) {
  timers_write(reg(0, 8), 10);
  timers_write(reg(0, 4), 0x58);
  timers_advance(10);
  EXPECT_TRUE(raised(0));
  EXPECT_TRUE(timers_read(reg(0, 4)) & 0x400u);
}

TEST_F(Timers, ReadingTheModeClearsTheReachedFlags) {
  timers_write(reg(2, 8), 5);
  timers_write(reg(2, 4), 0);
  timers_advance(0x10000);
  const uint32_t m = timers_read(reg(2, 4));
  EXPECT_EQ(m & 0x1800u, 0x1800u) << "reached target and wrapped";
  EXPECT_EQ(timers_read(reg(2, 4)) & 0x1800u, 0u);
  EXPECT_FALSE(raised(2)) << "no interrupt bit enabled";
}

TEST_F(Timers, TargetZeroWithBothInterruptsFiresTwicePerWrap) {
  timers_write(reg(1, 8), 0);
  timers_write(reg(1, 4), 0x70);
  timers_write(reg(1, 0), 0xFFFE);
  timers_advance(2);
  EXPECT_EQ(fired(1), 2u);
  EXPECT_TRUE(raised(1));
}

TEST_F(Timers, ByteStoresMergeThroughTheMemoryMap) {
  timers_write(reg(0, 8), 0x1234);
  psx_write_byte(reg(0, 8) + 1, 0xAB);
  EXPECT_EQ(timers_read(reg(0, 8)), 0xAB34u);
  EXPECT_EQ(psx_read_byte(reg(0, 8)), 0u) << "byte reads of the counters are open bus";
}

TEST_F(Timers, DistanceToTheNextInterrupt) {
  struct Case {
    const char* what;
    int n;
    uint32_t mode;
    uint16_t target, start;
    uint32_t pre;  // cycles advanced before asking (for the fraction)
    uint32_t mask;
    uint32_t expect;
  } cases[] = {
      {"target on the system clock", 0, 0x10, 100, 10, 0, 0xFF, 90},
      {"line not in the mask", 0, 0x10, 100, 10, 0, 0x20, 0xFFFFFFFFu},
      {"no interrupt enabled", 0, 0x08, 100, 10, 0, 0xFF, 0xFFFFFFFFu},
      {"wrap only", 1, 0x20, 100, 0xFFF0, 0, 0xFF, 16},
      {"nearer of target and wrap", 1, 0x30, 0xFFFE, 0xFFF0, 0, 0xFF, 14},
      {"divided by 2146 minus the fraction", 1, 0x110, 1, 0, 1073, 0xFF, 1073},
      {"divided by 8", 2, 0x210, 3, 0, 5, 0xFF, 19},
  };
  for (const auto& c : cases) {
    timers_init();
    timers_write(reg(c.n, 8), c.target);
    timers_write(reg(c.n, 4), c.mode);
    timers_write(reg(c.n, 0), c.start);
    timers_advance(c.pre);
    EXPECT_EQ(timers_cycles_to_irq(c.mask), c.expect) << c.what;
  }
}

TEST_F(Timers, AnInterruptSetUpByStoresIsRaisedOnTimeWithoutFurtherIo) {
  // The guest programs the counter and then spins in RAM: no later I/O access
  // pulls the devices forward, so only the deadline can bring the fire in.
  struct Case {
    const char* what;
    bool unmask_last;  // the mask write (not the mode write) is the one that enables it
  } cases[] = {{"mode written last", false}, {"line unmasked last", true}};
  for (const auto& c : cases) {
    test_support::reset_core(&ctx_);
    psx_cyc_step(&ctx_, 0);  // the first charge services the devices at cycle 0
    if (!c.unmask_last) psx_write_word(0x1F801074u, 1u << PSX_IRQ_TIMER0);
    psx_write_word(reg(0, 8), 3000);
    psx_write_word(reg(0, 4), 0x10);
    if (c.unmask_last) psx_write_word(0x1F801074u, 1u << PSX_IRQ_TIMER0);
    const uint64_t start = psx_get_cycle_count();
    uint64_t seen = 0;
    for (int i = 0; i < 40000 && !seen; i++) {
      psx_cyc_step(&ctx_, 0);
      if (raised(0)) seen = psx_get_cycle_count() - start;
    }
    ASSERT_NE(seen, 0u) << c.what;
    EXPECT_GE(seen, 3000u) << c.what;
    EXPECT_LE(seen, 3000u + 64u) << c.what << ": raised within one batch of its cycle";
  }
}

TEST_F(Timers, SnapshotRoundTrip) {
  timers_write(reg(1, 8), 7);
  timers_write(reg(1, 4), 0x1D0);
  timers_write(reg(1, 0), 3);
  timers_advance(5000);
  uint16_t counts[3], targets[3];
  uint32_t modes[3], toggles[3], fractions[3];
  timers_get_snapshot(counts, modes, targets, toggles, fractions);
  timers_init();
  timers_set_snapshot(counts, modes, targets, toggles, fractions);
  uint16_t c2[3], t2[3];
  uint32_t m2[3], g2[3], f2[3];
  timers_get_snapshot(c2, m2, t2, g2, f2);
  for (int n = 0; n < 3; n++) {
    EXPECT_EQ(c2[n], counts[n]);
    EXPECT_EQ(m2[n], modes[n]);
    EXPECT_EQ(t2[n], targets[n]);
    EXPECT_EQ(g2[n], toggles[n]);
    EXPECT_EQ(f2[n], fractions[n]);
  }
  EXPECT_EQ(fractions[1], 5000u % 2146u);
}

// A state no counter can be in is refused and changes nothing. The fuzzer's
// finding: a remainder past the divider, restored, made the next step count
// up to 2^29 ticks at once, each an interrupt when the target is one tick
// away (a record's restore took 23 s under the sanitizers).
TEST_F(Timers, SnapshotOfAStateNoCounterReachesIsRefused) {
  struct Bad {
    const char* what;
    int counter;
    uint32_t mode, toggle, fraction;
  };
  const Bad cases[] = {
      {"remainder 2^32 - 1 at one eighth of the clock", 2, 0x218u, 0, 0xFFFFFFFFu},
      {"remainder equal to the divider of 8", 2, 0x200u, 0, 8},
      {"remainder equal to the divider of 5", 0, 0x100u, 0, 5},
      {"remainder equal to the horizontal-blank divider", 1, 0x100u, 0, 2146},
      {"a remainder without a divider", 1, 0x000u, 0, 1},
      {"mode bits past the status flags", 0, 0x2000u, 0, 0},
      {"toggle past one", 2, 0x80u, 2, 0},
  };
  timers_write(reg(2, 8), 1);
  timers_write(reg(2, 4), 0x218);
  timers_advance(12345);
  uint16_t counts[3], targets[3];
  uint32_t modes[3], toggles[3], fractions[3];
  timers_get_snapshot(counts, modes, targets, toggles, fractions);
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.what);
    uint16_t c[3] = {counts[0], counts[1], counts[2]}, t[3] = {targets[0], targets[1], targets[2]};
    uint32_t m[3] = {modes[0], modes[1], modes[2]}, g[3] = {toggles[0], toggles[1], toggles[2]},
             f[3] = {fractions[0], fractions[1], fractions[2]};
    m[b.counter] = b.mode;
    g[b.counter] = b.toggle;
    f[b.counter] = b.fraction;
    EXPECT_EQ(timers_set_snapshot(c, m, t, g, f), 0);
    uint16_t c2[3], t2[3];
    uint32_t m2[3], g2[3], f2[3];
    timers_get_snapshot(c2, m2, t2, g2, f2);
    for (int n = 0; n < 3; n++) {
      EXPECT_EQ(c2[n], counts[n]);
      EXPECT_EQ(m2[n], modes[n]);
      EXPECT_EQ(t2[n], targets[n]);
      EXPECT_EQ(g2[n], toggles[n]);
      EXPECT_EQ(f2[n], fractions[n]);
    }
  }
  // The largest remainder each divider leaves is taken.
  modes[0] = 0x100u, fractions[0] = 4;
  modes[1] = 0x100u, fractions[1] = 2145;
  modes[2] = 0x200u, fractions[2] = 7;
  EXPECT_EQ(timers_set_snapshot(counts, modes, targets, toggles, fractions), 1);
}

}  // namespace

namespace {

// What a count or target read gives some cycles ahead, without stepping, is
// what it gives once the counters have been stepped that far: the system and
// divided clocks, the reset at the target with or without its interrupt, the
// wrap, and a count already past the target.
TEST_F(Timers, ReadingAheadGivesWhatSteppingGives) {
  struct Case {
    const char* what;
    int n;
    uint32_t mode;
    uint16_t target, start;
    uint32_t fraction_cycles;  // stepped first, to leave a remainder in a divided clock
  };
  const Case cases[] = {
      {"system clock, no target use", 0, 0x000, 0, 0xFFF0, 0},
      {"reset at target 1000", 0, 0x008, 1000, 990, 0},
      {"reset and interrupt at target", 2, 0x058, 300, 0, 0},
      {"clock / 5, reset at 77", 0, 0x108, 77, 0, 3},
      {"clock / 8, reset at 3000, past the target", 2, 0x208, 3000, 4000, 5},
      {"clock / 2146", 1, 0x100, 0, 65000, 2000},
      {"target 0 with reset", 1, 0x008, 0, 5, 0},
      {"count equal to the target", 2, 0x008, 40, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t ahead : {0u, 1u, 7u, 39u, 640u, 5000u, 70000u, 3000000u}) {
      test_support::reset_core(&ctx_);
      timers_write(reg(c.n, 8), c.target);
      timers_write(reg(c.n, 4), c.mode);
      timers_write(reg(c.n, 0), c.start);
      timers_advance(c.fraction_cycles);
      const uint32_t predicted = timers_read_ahead(reg(c.n, 0), ahead);
      const uint32_t target = timers_read_ahead(reg(c.n, 8), ahead);
      timers_advance(ahead);
      EXPECT_EQ(predicted, timers_read(reg(c.n, 0))) << ahead << " cycles ahead";
      EXPECT_EQ(target, timers_read(reg(c.n, 8)));
      EXPECT_EQ(timers_read_ahead(reg(c.n, 2), ahead), 0u) << "the count word's upper half";
    }
  }
}

}  // namespace
