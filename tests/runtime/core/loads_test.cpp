// Timed loads and the load-delay model, through the inline helpers (the path
// generated code takes for RAM) and the slow paths (every other region).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "clock_fakes.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "tests/support/core_machine.h"

namespace {

constexpr uint32_t kRam = 0x80000100u;
constexpr uint32_t kT0 = 8, kT1 = 9, kSp = 29;
constexpr uint32_t kBase = 1u << kSp;  // mask of a load's base register

class Loads : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    clock_fakes::install();
    psx_write_word(kRam, 0xA1B2C3D4u);
  }
  void TearDown() override {
    clock_fakes::uninstall();
    test_support::reset_core();
  }
  // Cycles that `op` adds to the guest clock (batch included).
  uint64_t cost(const std::function<void()>& op) {
    const uint64_t before = psx_get_cycle_count();
    op();
    return psx_get_cycle_count() - before;
  }
  uint64_t alu() { return cost([&] { psx_cyc_step(&ctx_, 1u << 2 | 1u << 3); }); }
  // Enough instructions for every window to close and no load to be pending.
  void settle() {
    for (int i = 0; i < 8; i++) alu();
  }
  CPUState ctx_;
};

TEST_F(Loads, RamLoadWindowHidesFiveFollowingInstructions) {
  EXPECT_EQ(alu(), 1u);
  uint32_t v = 0;
  EXPECT_EQ(cost([&] { v = psx_cyc_load_word(&ctx_, kRam, kT0, kBase); }), 8u) << "1 + 7 after an ALU instruction";
  EXPECT_EQ(v, 0xA1B2C3D4u);
  EXPECT_EQ(alu(), 1u) << "the window opens at this instruction's commit";
  for (int i = 0; i < 5; i++) EXPECT_EQ(alu(), 0u) << "instruction " << i << " overlaps the load";
  EXPECT_EQ(alu(), 1u);
}

TEST_F(Loads, ReadingTheLoadedRegisterRunsFreeButClosesTheWindow) {
  psx_cyc_load_word(&ctx_, kRam, kT0, kBase);
  alu();
  EXPECT_EQ(cost([&] { psx_cyc_step(&ctx_, 1u << kT0); }), 0u);
  EXPECT_EQ(alu(), 1u);
}

TEST_F(Loads, BusCostByRegionAndWidth) {
  struct Case {
    const char* what;
    uint32_t addr;
    int width;
    const char* mmio_wait;
    uint64_t expect;
  } cases[] = {
      {"RAM word (slow path)", kRam, 4, nullptr, 1 + 7},
      {"RAM byte", kRam, 1, nullptr, 1 + 7},
      {"SPU word", 0x1F801C00u, 4, nullptr, 1 + 40},
      {"SPU half", 0x1F801C00u, 2, nullptr, 1 + 20},
      {"CD-ROM byte", 0x1F801800u, 1, nullptr, 1 + 10},
      {"CD-ROM word", 0x1F801800u, 4, nullptr, 1 + 28},
      {"GPU word", 0x1F801814u, 4, nullptr, 1 + 5},
      {"timer half", 0x1F801100u, 2, nullptr, 1 + 5},
      {"interrupt status word", 0x1F801070u, 4, nullptr, 1 + 5},
      {"unlisted I/O", 0x1F801400u, 4, nullptr, 1 + 4},
      {"BIOS ROM word", 0xBFC00000u, 4, nullptr, 1 + 4},
      {"scratchpad word", 0x1F800000u, 4, nullptr, 1},
      {"SPU word, MMIO wait off", 0x1F801C00u, 4, "0", 1 + 4},
      {"SPU half, MMIO wait off", 0x1F801C00u, 2, "0", 1 + 4},
      {"CD-ROM byte, MMIO wait off", 0x1F801800u, 1, "0", 1 + 4},
  };
  for (const auto& c : cases) {
    test_support::ScopedEnv env("PSX_MMIO_WAIT", c.mmio_wait);
    test_support::reset_core(&ctx_);
    clock_fakes::install();
    alu();
    uint64_t got = cost([&] {
      switch (c.width) {
        case 4: psx_cyc_load_word_slow(&ctx_, c.addr, kT0, kBase); break;
        case 2: psx_cyc_load_half_slow(&ctx_, c.addr, kT0, kBase); break;
        default: psx_cyc_load_byte(&ctx_, c.addr, kT0, kBase); break;
      }
    });
    EXPECT_EQ(got, c.expect) << c.what;
  }
}

TEST_F(Loads, BackToBackLoads) {
  EXPECT_EQ(cost([&] { psx_cyc_load_word(&ctx_, kRam, kT0, kBase); }), 8u);
  EXPECT_EQ(cost([&] { psx_cyc_load_word(&ctx_, kRam + 4, kT1, kBase); }), 6u) << "1 + 5: a load was pending";
  // The first load's window never opened: only the second's does.
  EXPECT_EQ(alu(), 1u);
  for (int i = 0; i < 5; i++) EXPECT_EQ(alu(), 0u);
  EXPECT_EQ(alu(), 1u);
}

TEST_F(Loads, ALoadOfTheSameRegisterOpensOnlyItsOwnWindow) {
  psx_cyc_load_word(&ctx_, kRam, kT0, kBase);
  EXPECT_EQ(cost([&] { psx_cyc_load_word(&ctx_, kRam, kT0, kBase); }), 6u);
  // The superseded window goes to slot 0, which the open-window slot (also 0
  // right after a load) then closes.
  EXPECT_EQ(ctx_.load_absorb[0], 0);
  EXPECT_EQ(ctx_.last_load_reg, 0);
  EXPECT_EQ(ctx_.pending_load_reg, kT0);
  EXPECT_EQ(alu(), 1u);
  for (int i = 0; i < 5; i++) EXPECT_EQ(alu(), 0u);
  EXPECT_EQ(alu(), 1u);
}

TEST_F(Loads, ScratchpadLoadCostsOnlyItsCycleButClosesTheWindow) {
  psx_cyc_load_word(&ctx_, kRam, kT0, kBase);
  alu();  // window of 5 open for t0
  EXPECT_EQ(cost([&] { psx_cyc_load_word(&ctx_, 0x1F800000u, kT1, kBase); }), 0u)
      << "its own cycle still overlaps the open window";
  EXPECT_EQ(ctx_.load_absorb[kT0], 0) << "the load closed the earlier window";
  EXPECT_EQ(alu(), 1u);
  EXPECT_EQ(alu(), 1u) << "no window of its own";
}

TEST_F(Loads, LoadDelayOffChargesNothing) {
  test_support::ScopedEnv env("PSX_LOAD_DELAY", "0");
  const CPUState before = ctx_;
  uint64_t c = cost([&] {
    EXPECT_EQ(psx_cyc_load_word(&ctx_, kRam, kT0, kBase), 0xA1B2C3D4u);
    EXPECT_EQ(psx_cyc_load_half(&ctx_, kRam + 2, kT0, kBase), 0xA1B2u);
    psx_cyc_load_byte(&ctx_, kRam, kT0, kBase);
    psx_cyc_load_word_slow(&ctx_, 0x1F801C00u, kT0, kBase);
    psx_cyc_load_word_timing_only(&ctx_, kRam, kT0, kBase);
  });
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof ctx_), 0) << "no bookkeeping either";
}

TEST_F(Loads, PollProofChargesSlowRamLoadsOnly) {
  test_support::ScopedEnv env("PSX_POLL_PROOF", "3");
  settle();
  EXPECT_EQ(cost([&] { psx_cyc_load_byte(&ctx_, kRam, kT0, kBase); }), 8u + 3);
  settle();
  EXPECT_EQ(cost([&] { psx_cyc_load_word(&ctx_, kRam, kT1, kBase); }), 8u) << "the inline path has no poll-proof";
  settle();
  EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&ctx_, 0xBFC00000u, kT1, kBase); }), 5u) << "not RAM";
}

TEST_F(Loads, Lwc2ReadChargesItsColumnAndClosesTheWindow) {
  psx_cyc_load_word(&ctx_, kRam, kT0, kBase);
  alu();
  alu();  // the window is open and no load is pending any more
  ASSERT_EQ(ctx_.load_absorb[kT0], 4);
  ASSERT_EQ(ctx_.last_load_reg, PSX_NO_REG);
  uint32_t v = 0;
  EXPECT_EQ(cost([&] { v = psx_cyc_lwc2_read(&ctx_, kRam); }), 6u) << "4 + 2 when no load was pending";
  EXPECT_EQ(v, 0xA1B2C3D4u);
  EXPECT_EQ(ctx_.load_absorb[kT0], 0);
  EXPECT_EQ(ctx_.pending_load_reg, PSX_NO_REG) << "no register window opens";
  EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&ctx_, 0x1F801C00u); }), 39u) << "SPU column: 37 + 2";
  EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&ctx_, 0x1F800000u); }), 0u) << "scratchpad: free";
}

TEST_F(Loads, FastPathIsTakenOnlyForPlainRam) {
  struct Case {
    const char* what;
    uint32_t addr;
    int ls_mode, ds_recording;
    bool fast;
  } cases[] = {
      {"RAM", kRam, 0, 0, true},
      {"RAM mirror in KSEG1", 0xA0600100u, 0, 0, true},
      {"scratchpad", 0x1F800000u, 0, 0, false},
      {"I/O", 0x1F801070u, 0, 0, false},
      {"BIOS ROM", 0xBFC00000u, 0, 0, false},
      {"lockstep recording", kRam, 1, 0, false},
      {"data-shard recording", kRam, 0, 1, false},
  };
  for (const auto& c : cases) {
    test_support::reset_core(&ctx_);
    clock_fakes::install();
    psx_devices_mmio_sync();
    psx_next_service_cycle = 1u << 30;
    ls_set_mode(c.ls_mode);
    ds_set_recording(c.ds_recording);
    psx_cyc_load_word(&ctx_, c.addr, kT0, kBase);
    // The inline path batches its RAM latency with a window of 5; the slow
    // paths advance the clock at once (or open another window).
    EXPECT_EQ(PSX_LOAD(g_psx_cyc_batch) != 0 && ctx_.pending_absorb == 5, c.fast) << c.what;
    ls_set_mode(0);
    ds_set_recording(0);
  }
}

TEST_F(Loads, LockstepReplayLoadsReturnRecordedValues) {
  ls_set_mode(2);
  // The stand-in lockstep hook has no recording and answers 0.
  EXPECT_EQ(psx_cyc_load_word(&ctx_, kRam, kT0, kBase), 0u);
  ls_set_mode(0);
  EXPECT_EQ(psx_cyc_load_word(&ctx_, kRam, kT0, kBase), 0xA1B2C3D4u);
}

TEST_F(Loads, EmptyMaskClearsTheNoRegisterSlot) {
  ctx_.load_absorb[PSX_NO_REG] = 3;
  psx_cyc_load_word(&ctx_, kRam, kT0, 0);
  EXPECT_EQ(ctx_.load_absorb[PSX_NO_REG], 0);
  ctx_.load_absorb[0] = 3;
  psx_cyc_load_word(&ctx_, kRam, kT1, 1);
  EXPECT_EQ(ctx_.load_absorb[0], 0) << "bit 0 counts in the inline load's mask";
}

TEST_F(Loads, UnalignedLoadsMergeLittleEndian) {
  psx_write_word(0x80000200u, 0x44332211u);
  const uint32_t old = 0xAABBCCDDu;
  struct Case {
    uint32_t k;
    uint32_t lwl, lwr;
  } cases[] = {
      {0, 0x11BBCCDDu, 0x44332211u},
      {1, 0x2211CCDDu, 0xAA443322u},
      {2, 0x332211DDu, 0xAABB4433u},
      {3, 0x44332211u, 0xAABBCC44u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(psx_lwl(&ctx_, 0x80000200u + c.k, old, kT0, kBase), c.lwl) << c.k;
    EXPECT_EQ(psx_lwr(&ctx_, 0x80000200u + c.k, old, kT0, kBase), c.lwr) << c.k;
  }
}

TEST_F(Loads, UnalignedStoresMergeThroughTheMemoryMap) {
  const uint32_t v = 0x44332211u;
  struct Case {
    uint32_t k;
    uint32_t swl, swr;
  } cases[] = {
      {0, 0xAABBCC44u, 0x44332211u},
      {1, 0xAABB4433u, 0x332211DDu},
      {2, 0xAA443322u, 0x2211CCDDu},
      {3, 0x44332211u, 0x11BBCCDDu},
  };
  for (const auto& c : cases) {
    psx_write_word(0x80000300u, 0xAABBCCDDu);
    psx_swl(&ctx_, 0x80000300u + c.k, v);
    EXPECT_EQ(psx_read_word(0x80000300u), c.swl) << c.k;
    psx_write_word(0x80000300u, 0xAABBCCDDu);
    psx_swr(&ctx_, 0x80000300u + c.k, v);
    EXPECT_EQ(psx_read_word(0x80000300u), c.swr) << c.k;
  }
}

}  // namespace
