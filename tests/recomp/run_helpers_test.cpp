// The inline helpers of generated code against the runtime procedures they
// stand in for. A run of steps counted in locals, written back and added to
// the batch the way the recompiler composes them, ends like psx_cyc_step step
// by step (and, at a block end, like the steps and the flush); the byte load's
// inline case ends like the timed byte load. Same clock, batch, limit, timing
// fields, value and device steps, from states at the edges.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/core/psx_run_helpers.h"
#include "tests/runtime/core/clock_fakes.h"
#include "tests/support/core_machine.h"

namespace {

struct Snapshot {
  uint64_t clock, deadline;
  uint32_t batch, limit;
  uint32_t value;
  size_t device_steps;
  uint8_t timing[40];  // the load slots, absorb_reg, last and pending load, pending count
  bool operator==(const Snapshot& o) const {
    return clock == o.clock && deadline == o.deadline && batch == o.batch && limit == o.limit && value == o.value &&
           device_steps == o.device_steps && std::memcmp(timing, o.timing, sizeof timing) == 0;
  }
};

Snapshot snapshot(const CPUState& ctx, uint32_t value) {
  Snapshot s{};
  s.clock = PSX_LOAD(psx_cycle_count);
  s.deadline = psx_next_service_cycle;
  s.batch = PSX_LOAD(g_psx_cyc_batch);
  s.limit = g_psx_cyc_batch_limit;
  s.value = value;
  s.device_steps = clock_fakes::state().log.size();
  std::memcpy(s.timing, &ctx.load_absorb, sizeof s.timing);
  return s;
}

// The clock state both sides start from.
struct Clock {
  int32_t defer;
  uint32_t batch, limit;
  uint64_t to_deadline;
};

void arrange(const Clock& c) {
  const uint64_t clock = 100000;
  // A batch near the carry moves the clock by about 2^32: no event in reach
  // then, so the service steps in few chunks.
  clock_fakes::state().timer_distance = c.batch > 0xFFFF0000u ? 0xFFFFFFFFu : 500;
  PSX_STORE(psx_cycle_count, clock);
  psx_cycles_resync_after_restore(nullptr);  // devices synced at the start clock
  psx_next_service_cycle = clock + c.to_deadline;
  g_psx_cyc_bb_defer = c.defer;
  PSX_STORE(g_psx_cyc_batch, c.batch);
  g_psx_cyc_batch_limit = c.limit;
  clock_fakes::state().log.clear();
}

// A load-delay state: the open window's register and count, the pending load.
struct Timing {
  uint8_t absorb_reg, hidden, pending, last;
  uint32_t pending_absorb;
};
constexpr uint8_t kT0 = 8, kT1 = 9;
const Timing kTimings[] = {
    {0, 0, PSX_NO_REG, PSX_NO_REG, 5}, {kT1, 3, PSX_NO_REG, kT1, 5}, {0, 0, kT0, kT0, 5},
    {0, 0, kT1, kT1, 0x105},           {kT1, 1, kT0, kT1, 38},       {kT0, 2, kT0, 0, 5},
    {0, 4, kT1, PSX_NO_REG, 0},        {0, 1, kT1, kT1, 5},          {kT1, 1, PSX_NO_REG, kT1, 5},
    {kT0, 5, kT1, kT1, 5},
};

CPUState start_state(const CPUState& base, const Timing& t) {
  CPUState s = base;
  s.absorb_reg = t.absorb_reg;
  s.load_absorb[t.absorb_reg] = t.hidden;
  s.load_absorb[3] = 2;  // a stale count elsewhere, which only a cleared slot loses
  s.pending_load_reg = t.pending;
  s.last_load_reg = t.last;
  s.pending_absorb = t.pending_absorb;
  return s;
}

// One run of steps with these masks, composed as the recompiler writes it: the
// first step, the later steps on the locals, the write-back of the slots they
// clear, then the count into the batch, or into the clock at a block end.
void run_of_steps(CPUState* ctx, const std::vector<uint32_t>& masks, bool block_end) {
  uint32_t n = 0, a = 0, h = 0;
  int f = rc_run_fast(ctx);
  if (f) f = rc_step_first(ctx, masks[0], &n, &a, &h);
  else rc_step_slow(ctx, masks[0]);
  uint32_t cleared = 0;
  for (size_t i = 1; i < masks.size(); i++) {
    cleared |= masks[i] & ~1u;
    if (f) rc_step_next(masks[i], a, &h, &n);
    else rc_step_slow(ctx, masks[i]);
  }
  const uint32_t first = masks[0] & ~1u;
  const bool later = masks.size() > 1;
  if (f) {
    for (uint32_t r = 1; r < 32; r++)
      if (cleared & (1u << r)) ctx->load_absorb[r] = 0;
    if (f == 1) {
      for (uint32_t r = 1; r < 32; r++)
        if (first & ~cleared & (1u << r)) ctx->load_absorb[r] = 0;
    }
    if (f == 1 || later) rc_settle(ctx, a, h);
  }
  if (block_end) {
    rc_run_end_flush(f, &n);
  } else {
    rc_run_end(&n);
  }
  EXPECT_EQ(n, 0u);
}

void step_by_step(CPUState* ctx, const std::vector<uint32_t>& masks, bool block_end) {
  for (uint32_t m : masks) psx_cyc_step(ctx, m);
  if (block_end) psx_cyc_batch_flush();
}

class RunHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&base_);
    clock_fakes::install();
    g_psx_load_delay = 1;
    g_psx_poll_proof = 0;
  }
  void TearDown() override {
    g_psx_cyc_bb_defer = 0;
    clock_fakes::uninstall();
    test_support::reset_core();
  }
  CPUState base_;
};

TEST_F(RunHelpers, RunsEndLikeStepByStep) {
  // Compiled code running (the run's own case), outside it (every step takes
  // the out-of-line step), near the deadline and with no room for a run.
  const Clock clocks[] = {{1, 0, 0, 1000}, {1, 40, 64, 1000}, {2, 7, 8, 3},           {1, 0, 1, 0},
                          {0, 0, 0, 1000}, {0, 5, 64, 1000},  {1, 0xFFFFEFFFu, 64, 1000}, {1, 0xFFFFF000u, 64, 1000}};
  std::mt19937 rng(7);
  int counted_in_locals = 0, serviced = 0;
  for (const Clock& c : clocks) {
    for (const Timing& t : kTimings) {
      for (int i = 0; i < 40; i++) {
        std::vector<uint32_t> masks(1 + rng() % 6);
        for (uint32_t& m : masks) {
          // Mostly the registers the timing states use, sometimes r0 or none.
          m = (rng() % 3 ? 1u << kT0 : 0) | (rng() % 3 ? 1u << kT1 : 0) | (rng() % 4 ? 1u << 3 : 0) | (rng() & 1);
          if (rng() % 5 == 0) m = 0;
        }
        const bool block_end = rng() & 1;
        CPUState want_ctx = start_state(base_, t);
        CPUState got_ctx = want_ctx;
        arrange(c);
        counted_in_locals += rc_run_fast(&got_ctx);
        step_by_step(&want_ctx, masks, block_end);
        const Snapshot want = snapshot(want_ctx, 0);
        arrange(c);
        run_of_steps(&got_ctx, masks, block_end);
        SCOPED_TRACE(testing::Message() << "defer " << c.defer << " batch " << c.batch << " to deadline "
                                        << c.to_deadline << " absorb_reg " << int(t.absorb_reg) << " hidden "
                                        << int(t.hidden) << " pending " << int(t.pending) << " steps "
                                        << masks.size() << " block end " << block_end);
        ASSERT_TRUE(want == snapshot(got_ctx, 0));
        serviced += want.device_steps > 0;
      }
    }
  }
  EXPECT_GT(counted_in_locals, 1000) << "most runs must count in locals";
  EXPECT_GT(serviced, 0) << "a block end must reach the device service";
}

TEST_F(RunHelpers, ByteLoadEndsLikeTheTimedLoad) {
  const Clock clocks[] = {{1, 0, 0, 1000},      {1, 0, 1, 1000},      {1, 30, 64, 1000},   {2, 30, 64, 38},
                          {1, 30, 64, 37},      {1, 0, 64, 7},        {1, 0, 64, 6},       {1, 200, 64, 0},
                          {1, 0xFFFFFF00u, 64, 1000}, {1, 0xFFFFFF01u, 64, 1000}, {0, 0, 0, 1000}, {0, 30, 64, 1000}};
  // RAM through each segment, the scratchpad; the byte sits at an odd offset.
  const uint32_t addrs[] = {0x80000101u, 0x00000101u, 0xA0000101u, 0x1F800011u};
  const uint32_t masks[] = {1, 1u << kT0, 1u << kT1, (1u << kT1) | (1u << 3) | 1};
  struct Switches {
    int32_t load_delay, poll_proof;
  };
  const Switches switches[] = {{1, 0}, {0, 0}, {1, 2}};
  psx_write_word(0x80000100u, 0xA1B2C3D4u);
  psx_write_word(0x1F800010u, 0x5566E788u);
  int inline_case = 0, serviced = 0;
  for (const Switches& sw : switches) {
    for (const Clock& c : clocks) {
      for (const Timing& t : kTimings) {
        for (uint32_t addr : addrs) {
          for (uint32_t mask : masks) {
            for (uint32_t rt : {uint32_t{kT0}, uint32_t{kT1}}) {
              g_psx_load_delay = sw.load_delay;
              g_psx_poll_proof = sw.poll_proof;
              CPUState want_ctx = start_state(base_, t);
              CPUState got_ctx = want_ctx;
              arrange(c);
              const uint32_t want_value = psx_cyc_load_byte(&want_ctx, addr, rt, mask);
              const Snapshot want = snapshot(want_ctx, want_value);
              arrange(c);
              inline_case += sw.load_delay == 1 && sw.poll_proof == 0 && c.defer > 0 && c.batch <= 0xFFFFFF00u &&
                             (addr & 0x1F800000u) == 0;
              const uint32_t got_value = rc_load_byte(&got_ctx, addr, rt, mask);
              SCOPED_TRACE(testing::Message() << "load delay " << sw.load_delay << " poll proof " << sw.poll_proof
                                              << " defer " << c.defer << " batch " << c.batch << " limit " << c.limit
                                              << " to deadline " << c.to_deadline << " absorb_reg "
                                              << int(t.absorb_reg) << " hidden " << int(t.hidden) << " pending "
                                              << int(t.pending) << std::hex << " addr " << addr << " mask " << mask
                                              << " rt " << rt);
              ASSERT_TRUE(want == snapshot(got_ctx, got_value));
              serviced += want.device_steps > 0;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(inline_case, 1000) << "the table must reach the inline case";
  EXPECT_GT(serviced, 0) << "the table must reach the device service";
}

}  // namespace
