// MULT/DIV latency and stalls, GTE command latency and waits.
#include <gtest/gtest.h>

#include "clock_fakes.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "tests/support/core_machine.h"

namespace {

class MulDivGte : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    clock_fakes::install();
    psx_advance_cycles(1000);
  }
  void TearDown() override {
    clock_fakes::uninstall();
    test_support::reset_core();
  }
  uint64_t now() { return PSX_LOAD(psx_cycle_count); }
  CPUState ctx_;
};

TEST(MultLatency, DependsOnTheOperandsHighestSignificantBit) {
  struct Case {
    uint32_t x;
    uint32_t s, u;
  } cases[] = {
      {0x000007FFu, 7, 7},   {0x00000800u, 10, 10}, {0x000FFFFFu, 10, 10}, {0x00100000u, 14, 14},
      {0xFFFFFFFFu, 7, 14},  // -1 counts as 0 when signed
      {0xFFFFF800u, 7, 14},  // -0x800 counts as 0x7FF
      {0xFFFFF7FFu, 10, 14}, // -0x801
      {0x00000000u, 7, 7},   {0x80000000u, 14, 14}, {0x7FFFFFFFu, 14, 14},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(psx_mult_latency_s(c.x), c.s) << std::hex << c.x;
    EXPECT_EQ(psx_mult_latency_u(c.x), c.u) << std::hex << c.x;
  }
}

TEST_F(MulDivGte, MfloWaitsForTheRestOfTheLatency) {
  struct Case {
    uint32_t latency;
    uint32_t committed_gap;  // cycles committed to the clock before MFLO
    uint64_t charged;
  } cases[] = {
      {14, 14, 0}, {14, 13, 0} /* a one-cycle remainder is forgiven */, {14, 10, 4}, {37, 0, 37}, {37, 30, 7},
  };
  for (const auto& c : cases) {
    psx_muldiv_set(&ctx_, c.latency);
    psx_advance_cycles(c.committed_gap);
    const uint64_t before = now();
    psx_muldiv_stall(&ctx_);
    EXPECT_EQ(now() - before, c.charged) << c.latency << " after " << c.committed_gap;
    psx_muldiv_stall(&ctx_);
    EXPECT_EQ(now() - before, c.charged) << "a second MFHI waits no more";
  }
}

// Cycles still in the batch count toward the latency like committed ones, so
// a wait does not depend on where the batch was last flushed (interpreted and
// compiled code flush it at different points).
TEST_F(MulDivGte, BatchedCyclesCountTowardTheWait) {
  psx_muldiv_set(&ctx_, 14);
  for (int i = 0; i < 10; i++) psx_cyc_charge(1);  // still in the batch
  const uint64_t before = psx_get_cycle_count();
  psx_muldiv_stall(&ctx_);
  EXPECT_EQ(psx_get_cycle_count() - before, 4u);
  // Flushed first, the same wait.
  psx_muldiv_set(&ctx_, 14);
  for (int i = 0; i < 10; i++) psx_cyc_charge(1);
  psx_cyc_batch_flush();
  const uint64_t flushed = psx_get_cycle_count();
  psx_muldiv_stall(&ctx_);
  EXPECT_EQ(psx_get_cycle_count() - flushed, 4u);
}

TEST_F(MulDivGte, StallConsumesTheOpenLoadWindow) {
  struct Case {
    uint8_t window;
    uint8_t left;
  } cases[] = {{5, 1}, {3, 0}, {4, 0}};
  for (const auto& c : cases) {
    ctx_.absorb_reg = 8;
    ctx_.load_absorb[8] = c.window;
    psx_muldiv_set(&ctx_, 4 + 0);
    psx_muldiv_stall(&ctx_);  // waits 4
    EXPECT_EQ(ctx_.load_absorb[8], c.left) << int(c.window);
  }
}

TEST(GteLatency, TableByCommand) {
  struct Case {
    uint32_t cmd;
    uint32_t lat;
  } cases[] = {
      {0x0180001u, 14} /* RTPS */, {0x1400006u, 7} /* NCLIP */, {0x170000Cu, 5} /* OP */, {0x0780010u, 7},
      {0x0980011u, 7}, {0x0400012u, 7}, {0x0E80013u, 18}, {0x1280014u, 12}, {0x0F80016u, 43},
      {0x108041Bu, 16}, {0x138041Cu, 10}, {0x0C8041Eu, 13}, {0x0D80420u, 29}, {0x0A00428u, 4},
      {0x0680029u, 7}, {0x0F8002Au, 16}, {0x158002Du, 4}, {0x168002Eu, 4}, {0x0280030u, 22},
      {0x190003Du, 4}, {0x1A0003Eu, 4}, {0x0F8003Fu, 38}, {0x00u, 14}, {0x1Au, 7},
      {0x02u, 0}, {0x3Cu, 0}, {0x31u, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(psx_gte_cmd_latency(c.cmd), c.lat) << std::hex << c.cmd;
}

TEST_F(MulDivGte, CommandWaitsForThePreviousOne) {
  const uint64_t t0 = now();
  EXPECT_EQ(psx_gte_set(&ctx_, 22), t0 + 22);
  psx_advance_cycles(12);  // issued 10 cycles before the ready cycle
  EXPECT_EQ(psx_gte_set(&ctx_, 5), t0 + 22 + 5) << "waits 10, then its own latency";
  EXPECT_EQ(now(), t0 + 22);
  EXPECT_EQ(psx_gte_set(&ctx_, 0), t0 + 27);
  EXPECT_EQ(now(), t0 + 27);
  psx_gte_stall(&ctx_);
  EXPECT_EQ(now(), t0 + 27) << "an unlisted command leaves the GTE ready";
}

TEST_F(MulDivGte, GteReadBehavesLikeALoadOfTheRemainingTime) {
  psx_gte_set(&ctx_, 14);
  psx_advance_cycles(4);
  const uint64_t before = now();
  psx_gte_read(&ctx_, 9);
  EXPECT_EQ(now() - before, 10u);
  EXPECT_EQ(ctx_.pending_absorb, 10u);
  EXPECT_EQ(ctx_.pending_load_reg, 9);
  psx_cyc_step(&ctx_, 0);
  EXPECT_EQ(ctx_.load_absorb[9], 10) << "the next commit opens a window of the same length";
  psx_gte_read(&ctx_, 10);
  EXPECT_EQ(ctx_.pending_absorb, 0u) << "ready: no wait";
}

}  // namespace
