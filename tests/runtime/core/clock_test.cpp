// The guest clock: batching and its limit, the advance procedures, device
// service chunking against scripted devices, conservative stepping, cycle
// replay, idle-loop skipping and the clock record.
#include <gtest/gtest.h>

#include <random>

#include "clock_fakes.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "tests/support/core_machine.h"

namespace {

using clock_fakes::state;
using clock_fakes::Step;

uint64_t clock_now() { return PSX_LOAD(psx_cycle_count); }

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    clock_fakes::install();
  }
  void TearDown() override {
    clock_fakes::uninstall();
    g_ls_replay_active = 0;
    g_psx_cyc_local_acc = nullptr;
    test_support::reset_core();
  }
  // Brings the devices in step with the clock at `c` (no events scripted yet).
  void sync_at(uint64_t c) {
    psx_advance_cycles(static_cast<uint32_t>(c - clock_now()));
    psx_devices_mmio_sync();
    state().log.clear();
  }
  CPUState ctx_;
};

TEST_F(Clock, ChargesBatchUpToTheLimitOrTheDeadline) {
  struct Case {
    const char* what;
    uint64_t clock, deadline;
    uint32_t batch, limit;
    int32_t defer;
    uint32_t charge;
    uint64_t clock_after;
    uint32_t batch_after, limit_after;
  } cases[] = {
      {"empty batch far from the deadline", 1000, 5000, 0, 0, 0, 10, 1000, 10, 64},
      {"a charge above 64 still waits in a fresh batch", 1000, 5000, 0, 0, 0, 70, 1000, 70, 64},
      {"below the limit", 1000, 5000, 60, 64, 0, 3, 1000, 63, 64},
      {"reaching the limit commits", 1000, 5000, 60, 64, 0, 4, 1064, 0, 0},
      {"near the deadline the limit is the distance", 1000, 1020, 0, 0, 0, 5, 1000, 5, 20},
      {"reaching the deadline commits", 1000, 1020, 0, 0, 0, 20, 1020, 0, 20},
      {"past the deadline: limit 1, commit at once", 1000, 1000, 0, 0, 0, 3, 1003, 0, 1},
      {"inside compiled code the limit is not tested", 1000, 1010, 60, 64, 1, 10, 1000, 70, 64},
  };
  for (const auto& c : cases) {
    test_support::reset_core(&ctx_);
    clock_fakes::install();
    sync_at(c.clock);
    psx_next_service_cycle = c.deadline;
    PSX_STORE(g_psx_cyc_batch, c.batch);
    g_psx_cyc_batch_limit = c.limit;
    g_psx_cyc_bb_defer = c.defer;
    psx_cyc_charge(c.charge);
    EXPECT_EQ(clock_now(), c.clock_after) << c.what;
    EXPECT_EQ(PSX_LOAD(g_psx_cyc_batch), c.batch_after) << c.what;
    EXPECT_EQ(g_psx_cyc_batch_limit, c.limit_after) << c.what;
    EXPECT_EQ(psx_get_cycle_count(), c.clock_after + c.batch_after) << c.what;
  }
}

TEST_F(Clock, AdvanceFoldsTheBatchInAndSurvivesCarry) {
  sync_at(1000);
  psx_next_service_cycle = 1ull << 40;
  PSX_STORE(g_psx_cyc_batch, 0xFFFFFFF0u);
  g_psx_cyc_batch_limit = 64;
  psx_advance_cycles(0x20);
  EXPECT_EQ(clock_now(), 1000ull + 0xFFFFFFF0ull + 0x20);
  EXPECT_EQ(PSX_LOAD(g_psx_cyc_batch), 0u);
  EXPECT_EQ(g_psx_cyc_batch_limit, 0u);

  PSX_STORE(g_psx_cyc_batch, 0xFFFFFFFFu);
  const uint64_t before = clock_now();
  psx_cyc_charge(2);  // the batch sum carries: the charge becomes an advance
  EXPECT_EQ(clock_now(), before + 0xFFFFFFFFull + 2);
}

TEST_F(Clock, BlockNestingHoldsTheBatchUntilTheOutermostExit) {
  sync_at(1000);
  psx_next_service_cycle = 100000;
  g_psx_cyc_bb_defer = 2;
  for (int i = 0; i < 100; i++) psx_cyc_step(&ctx_, 0);
  EXPECT_EQ(PSX_LOAD(g_psx_cyc_batch), 100u) << "grows past 64 inside compiled code";
  EXPECT_EQ(clock_now(), 1000u);
  psx_cyc_bb_defer_end();
  EXPECT_EQ(g_psx_cyc_bb_defer, 1);
  EXPECT_EQ(clock_now(), 1000u) << "an inner exit does not flush";
  psx_cyc_bb_defer_end();
  EXPECT_EQ(g_psx_cyc_bb_defer, 0);
  EXPECT_EQ(clock_now(), 1100u);
  EXPECT_EQ(PSX_LOAD(g_psx_cyc_batch), 0u);

  PSX_STORE(g_psx_cyc_batch, 5u);
  psx_cyc_bb_defer_end();
  EXPECT_EQ(clock_now(), 1105u) << "at depth 0 the exit still flushes";
  g_psx_cyc_bb_defer = -1;
  PSX_STORE(g_psx_cyc_batch, 5u);
  psx_cyc_bb_defer_end();
  EXPECT_EQ(g_psx_cyc_bb_defer, -1);
  EXPECT_EQ(clock_now(), 1105u) << "a negative depth flushes nothing";
}

TEST_F(Clock, LocalAccumulatorTakesChargesAndEmptiesBeforeOverflow) {
  sync_at(1000);
  psx_next_service_cycle = 1ull << 40;
  uint32_t acc = 0x0FFFFFF0u;
  g_psx_cyc_local_acc = &acc;
  psx_cyc_charge(8);
  EXPECT_EQ(acc, 0x0FFFFFF8u);
  EXPECT_EQ(psx_get_cycle_count(), 1000u + 0x0FFFFFF8u);
  psx_cyc_charge(0x10);
  EXPECT_EQ(acc, 0x10u) << "emptied into the clock first, then holds only the new charge";
  EXPECT_EQ(clock_now(), 1000u + 0x0FFFFFF8u);
  EXPECT_EQ(g_psx_cyc_local_acc, &acc);
  psx_cyc_batch_flush();
  EXPECT_EQ(acc, 0u);
  EXPECT_EQ(clock_now(), 1000u + 0x0FFFFFF8u + 0x10u);
  g_psx_cyc_local_acc = nullptr;
}

TEST_F(Clock, DeadlineIsNeverMoreThan16384CyclesAhead) {
  sync_at(1000);
  state().timer_event_at = 21000;  // nearest event 20,000 cycles away
  psx_devices_mmio_sync();
  EXPECT_EQ(psx_next_service_cycle, 1000u + 16384u);
  state().timer_event_at = 1000;  // due now
  psx_devices_mmio_sync();
  EXPECT_EQ(psx_next_service_cycle, 1001u);
}

TEST_F(Clock, ServiceEndsEachChunkOnTheNearestEvent) {
  sync_at(100);
  state().cdrom_events = {130};
  psx_devices_mmio_sync();  // the deadline now reflects the new event
  EXPECT_EQ(psx_next_service_cycle, 130u);
  psx_advance_cycles(60);
  const std::vector<Step> expect = {
      {"sched", 0, 100}, {"step", 29, 129}, {"step", 1, 130}, {"sched", 0, 130},
      {"step", 30, 160}, {"sched", 0, 160},
  };
  ASSERT_EQ(state().log.size(), expect.size());
  for (size_t i = 0; i < expect.size(); i++) {
    EXPECT_EQ(state().log[i].what, expect[i].what) << i;
    EXPECT_EQ(state().log[i].n, expect[i].n) << i;
    EXPECT_EQ(state().log[i].clock, expect[i].clock) << i;
  }
  EXPECT_EQ(state().cdrom_fired, std::vector<uint64_t>{130});
  EXPECT_EQ(psx_cycles_devices_synced_cycle(), 160u);
}

TEST_F(Clock, PostLoadProbeCountsServicesAndChunks) {
  sync_at(100);
  state().cdrom_events = {130};
  psx_devices_mmio_sync();
  g_plp_cycle_diag = 1;
  g_plp_svc_calls = 0;
  g_plp_adv_calls = g_plp_adv_sum = g_plp_adv_max_chunk = 0;
  psx_advance_cycles(60);
  g_plp_cycle_diag = 0;
  EXPECT_EQ(g_plp_svc_calls, 1u);
  EXPECT_EQ(g_plp_adv_calls, 3u) << "29, 1 and 30";
  EXPECT_EQ(g_plp_adv_sum, 60u);
  EXPECT_EQ(g_plp_adv_max_chunk, 30u);
  psx_advance_cycles(20000);
  EXPECT_EQ(g_plp_svc_calls, 1u) << "nothing counted once the probe is off";
}

TEST_F(Clock, TwoIoAccessesAtOneCycleStepTheDevicesOnce) {
  sync_at(500);
  psx_cyc_charge(10);  // waits in the batch
  psx_devices_mmio_sync();
  const size_t steps = state().log.size();
  EXPECT_GT(steps, 0u);
  const uint64_t queries = state().queries;
  psx_devices_mmio_sync();
  EXPECT_EQ(state().log.size(), steps) << "nothing stepped the second time";
  EXPECT_GT(state().queries, queries) << "the deadline was recomputed";
  EXPECT_EQ(clock_now(), 510u);
}

TEST_F(Clock, EveryScriptedEventLandsOnItsExactCycle) {
  std::mt19937 rng(12345);
  std::vector<uint64_t> events;
  uint64_t t = 0;
  for (int i = 0; i < 200; i++) {
    t += 1 + rng() % 30000;
    events.push_back(t);
  }
  state().cdrom_events = events;
  psx_devices_mmio_sync();
  while (clock_now() < t + 10) {
    switch (rng() % 4) {
      case 0: psx_cyc_charge(1 + rng() % 200); break;
      case 1: psx_advance_cycles(rng() % 5000); break;
      case 2: psx_cyc_step(&ctx_, 0); break;
      default: psx_devices_mmio_sync(); break;
    }
    if (psx_cycles_devices_synced_cycle() == clock_now()) {
      ASSERT_LE(psx_next_service_cycle - clock_now(), 16384u);
      ASSERT_GE(psx_next_service_cycle, clock_now() + 1);
    }
  }
  EXPECT_EQ(state().cdrom_fired, events);
}

TEST_F(Clock, ConservativeSteppingStepsCycleByCycle) {
  test_support::ScopedEnv env("PSX_EVENT_STEP_CONSERVATIVE", "1");
  EXPECT_EQ(g_event_step_conservative, 1);
  state().log.clear();
  psx_cyc_charge(5);
  int steps = 0, scheds = 0;
  for (const auto& s : state().log) {
    if (s.what == "step") {
      EXPECT_EQ(s.n, 1u);
      steps++;
    } else {
      scheds++;
    }
  }
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(scheds, 6);
  EXPECT_EQ(clock_now(), 5u);
}

TEST_F(Clock, CycleReplayRunsOnASavedClockWithoutDevices) {
  sync_at(1000);
  EXPECT_EQ(psx_cycle_replay_begin(50), 0u) << "only under lockstep replay";
  EXPECT_EQ(clock_now(), 1000u);
  g_ls_replay_active = 1;
  ASSERT_EQ(psx_cycle_replay_begin(50), 1u);
  EXPECT_EQ(psx_cycle_replay_begin(60), 0u) << "one replay at a time";
  state().log.clear();
  psx_cyc_charge(7);
  psx_advance_cycles(3);
  EXPECT_TRUE(state().log.empty()) << "devices are not stepped during a replay";
  EXPECT_EQ(psx_cycle_replay_end(), 60u);
  EXPECT_EQ(clock_now(), 1000u);
  psx_advance_cycles(5);
  EXPECT_EQ(clock_now(), 1000u) << "outside a cycle replay, lockstep replay drops charges";
  g_ls_replay_active = 0;
}

TEST_F(Clock, IdleLoopsAreSkippedToTheNextObservableEvent) {
  test_support::ScopedEnv env("PSX_IDLE_SKIP", "1");
  struct Case {
    uint32_t r2;
    bool stores;
    uint32_t expect_r2;
    uint64_t expect_skip;
  } cases[] = {
      // r2 counts down once per iteration; it holds r2 - 5 at the sixth check.
      {1005, false, 1000 - 250, 10000},  // 250 iterations reach the event
      {105, false, 1, 3960},             // keeps one iteration to run for real
      {1005, true, 1000, 0},             // a loop that stores is never skipped
  };
  for (const auto& c : cases) {
    test_support::reset_core(&ctx_);
    clock_fakes::install();
    sync_at(5000);
    PSX_STORE(i_mask, 1u << PSX_IRQ_TIMER0);
    // Check 1 at 5000, check 6 at 5200: the enabled interrupt is then 10,000 away.
    state().timer_event_at = 5200 + 10000;
    ctx_.gpr[2] = c.r2;
    const uint64_t skipped_before = g_idle_skip_cycles;
    for (int check = 0; check < 6; check++) {
      if (check > 0) {
        psx_advance_cycles(40);
        ctx_.gpr[2]--;
        if (c.stores) psx_write_word(0x80001000u, check);
      }
      psx_idle_note_check(&ctx_, 0x80012340u);
    }
    EXPECT_EQ(ctx_.gpr[2], c.expect_r2) << c.r2;
    EXPECT_EQ(g_idle_skip_cycles - skipped_before, c.expect_skip) << c.r2;
    EXPECT_EQ(clock_now(), 5200u + c.expect_skip) << c.r2;
  }
}

TEST_F(Clock, IdleSkippingIsOffByDefault) {
  sync_at(5000);
  state().timer_event_at = 20000;
  PSX_STORE(i_mask, 0x7FFu);
  for (int check = 0; check < 10; check++) {
    psx_advance_cycles(40);
    psx_idle_note_check(&ctx_, 0x80012340u);
  }
  EXPECT_EQ(clock_now(), 5400u);
}

TEST_F(Clock, RestoreResyncResetsTheTimingState) {
  sync_at(1000);
  PSX_STORE(g_psx_cyc_batch, 9u);
  g_psx_cyc_bb_defer = 3;
  ctx_.load_absorb[5] = 4;
  ctx_.absorb_reg = 5;
  ctx_.pending_load_reg = 7;
  ctx_.pending_absorb = 5;
  uint8_t rec[8];
  psx_cycles_snapshot_write(rec);
  EXPECT_EQ(rec[0] | rec[1] << 8, 1009) << "the batch is flushed before the clock is written";
  EXPECT_EQ(psx_cycles_snapshot_read(rec, 7), 0);
  const uint8_t restored[8] = {0x40, 0x42, 0x0F, 0, 0, 0, 0, 0};  // 1,000,000
  ASSERT_EQ(psx_cycles_snapshot_read(restored, 8), 1);
  psx_cycles_resync_after_restore(&ctx_);
  EXPECT_EQ(clock_now(), 1000000u);
  EXPECT_EQ(g_psx_cyc_bb_defer, 0);
  EXPECT_EQ(PSX_LOAD(g_psx_cyc_batch), 0u);
  EXPECT_EQ(psx_next_service_cycle, 0u);
  EXPECT_EQ(psx_cycles_devices_synced_cycle(), 1000000u);
  EXPECT_EQ(ctx_.load_absorb[5], 0);
  EXPECT_EQ(ctx_.absorb_reg, 0);
  EXPECT_EQ(ctx_.last_load_reg, PSX_NO_REG);
  EXPECT_EQ(ctx_.pending_load_reg, PSX_NO_REG);
  EXPECT_EQ(ctx_.muldiv_ready_cycle, 1000000u);
  EXPECT_EQ(ctx_.gte_ready_cycle, 1000000u);
}

}  // namespace
