// The inline RAM loads take a one-piece path (one charge for the instruction's
// cycle and the latency, the batch flushed in place at its limit) and fall back
// to the charge-by-charge procedure otherwise; the charge and the flush test
// their common case first. From every state, each must end like the procedure
// it shortcuts: the same clock, batch, limit, timing fields, value and device
// steps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "clock_fakes.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "tests/support/core_machine.h"

namespace {

// The load as the charge-by-charge procedure does it.
uint32_t ordered_load(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask, int width) {
  if (!psx_cyc_load_fast_ok(addr)) {
    return width == 4 ? psx_cyc_load_word_slow(ctx, addr, rt, mask) : psx_cyc_load_half_slow(ctx, addr, rt, mask);
  }
  if (psx_cyc_load_delay_on()) psx_cyc_ram_load_timing(ctx, rt, mask);
  if (width == 4) {
    uint32_t w;
    std::memcpy(&w, g_psx_ram + (addr & 0x1FFFFCu), 4);
    return w;
  }
  uint16_t h;
  std::memcpy(&h, g_psx_ram + (addr & 0x1FFFFEu), 2);
  return h;
}

// The flush as the procedure writes it, every case tested in turn.
void ordered_flush() {
  uint32_t* acc = g_psx_cyc_local_acc;
  if (acc && *acc) {
    const uint32_t v = *acc;
    *acc = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_advance_cycles(v);
    g_psx_cyc_local_acc = acc;
  }
  const uint32_t b = PSX_LOAD(g_psx_cyc_batch);
  if (b == 0) return;
  PSX_STORE(g_psx_cyc_batch, 0u);
  g_psx_cyc_batch_limit = 0;
  if (psx_slow_stepping()) {
    psx_advance_cycles_slow(b);
    return;
  }
  const uint64_t c = PSX_LOAD(psx_cycle_count) + b;
  PSX_STORE(psx_cycle_count, c);
  if (!psx_in_device_service && c >= psx_next_service_cycle) psx_devices_service_to_now();
}

uint32_t inline_load(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask, int width) {
  return width == 4 ? psx_cyc_load_word(ctx, addr, rt, mask) : psx_cyc_load_half(ctx, addr, rt, mask);
}

struct Snapshot {
  uint64_t clock;
  uint32_t batch, limit, acc;
  int32_t defer;
  uint32_t value;
  size_t device_steps;
  uint8_t timing[40];
  bool operator==(const Snapshot& o) const {
    return clock == o.clock && batch == o.batch && limit == o.limit && acc == o.acc && defer == o.defer &&
           value == o.value &&
           device_steps == o.device_steps && std::memcmp(timing, o.timing, sizeof timing) == 0;
  }
};

Snapshot snapshot(const CPUState& ctx, uint32_t value) {
  Snapshot s{};
  s.clock = PSX_LOAD(psx_cycle_count);
  s.batch = PSX_LOAD(g_psx_cyc_batch);
  s.limit = g_psx_cyc_batch_limit;
  s.acc = g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0xFFFFFFFFu;
  s.defer = g_psx_cyc_bb_defer;
  s.value = value;
  s.device_steps = clock_fakes::state().log.size();
  std::memcpy(s.timing, &ctx.load_absorb, sizeof s.timing);
  return s;
}

// Which case of the one-piece path a RAM load meets in the present state.
enum Case { kInCompiledCode, kOpenBatch, kEmptyBatchFar, kFlushAtLimit, kOtherCase, kCaseCount };

Case classify(const CPUState& ctx, uint32_t addr) {
  if ((g_ls_mode | g_ds_recording | g_event_step_conservative | (addr & 0x1F800000u)) || g_psx_cyc_local_acc) {
    return kOtherCase;
  }
  const uint32_t hidden = ctx.load_absorb[ctx.absorb_reg];
  const uint32_t n = (ctx.pending_load_reg == PSX_NO_REG ? 7 : 5) + (hidden == 0);
  const uint32_t b = PSX_LOAD(g_psx_cyc_batch), v = b + n;
  if (v < b) return kOtherCase;
  if (g_psx_cyc_bb_defer > 0) return kInCompiledCode;
  if (b == 0) {
    const uint64_t clock = PSX_LOAD(psx_cycle_count);
    return clock < psx_next_service_cycle && psx_next_service_cycle - clock > 63 ? kEmptyBatchFar : kOtherCase;
  }
  if (v < g_psx_cyc_batch_limit) return kOpenBatch;
  return hidden == 0 && b + 1 >= g_psx_cyc_batch_limit ? kOtherCase : kFlushAtLimit;
}

// A random stream of steps, loads, charges, flushes, function entries and
// exits and switch changes; `inline_path` picks the header's loads, charge
// and flush, else the procedures they shortcut.
// Deadlines come every 150 cycles, so batches often start near one.
std::vector<Snapshot> run(bool inline_path, uint32_t seed, int (&cases)[kCaseCount]) {
  CPUState ctx;
  test_support::reset_core(&ctx);
  clock_fakes::install();
  clock_fakes::state().cdrom_events = {300, 1000, 1001, 1040, 1100, 5000, 5003, 9000, 20000, 20050};
  clock_fakes::state().timer_distance = 150;
  for (uint32_t a = 0; a < 0x1000; a += 4) psx_write_word(0x80000000u + a, a * 0x9E3779B9u + 7);
  std::mt19937 rng(seed);
  uint32_t acc = 0;
  std::vector<Snapshot> trace;
  for (int i = 0; i < 30000; i++) {
    const uint32_t op = rng() % 16;
    const uint32_t mask = rng() % 5 == 0 ? 0 : rng() & (rng() & 1 ? 0xFFFFFFFFu : 0x00000F0Fu);
    const uint32_t rt = rng() % 4 + 8;
    const uint32_t addr = 0x80000000u + (rng() & 0xFFCu) + (rng() % 16 == 0 ? 0x1F800000u : 0);
    uint32_t v = 0;
    switch (op) {
      case 0:
      case 1:
      case 2:
      case 3: psx_cyc_step(&ctx, mask); break;
      case 4:
      case 5:
      case 6:
      case 7:
      case 8: {
        const int width = op == 8 ? 2 : 4;
        if (!inline_path) cases[classify(ctx, addr)]++;
        v = inline_path ? inline_load(&ctx, addr, rt, mask, width) : ordered_load(&ctx, addr, rt, mask, width);
        break;
      }
      case 9: {
        const uint32_t n = rng() % 70;
        inline_path ? psx_cyc_charge(n) : psx_cyc_charge_full(n);
        break;
      }
      case 10: psx_advance_cycles(rng() % 300); break;
      case 11: inline_path ? psx_cyc_batch_flush() : ordered_flush(); break;
      case 12:
        if (rng() % 3) g_psx_cyc_bb_defer++;
        else psx_cyc_bb_defer_end();
        break;
      case 13:
        // Leave compiled code entirely now and then, so both regimes run long.
        if (rng() % 4 == 0) {
          while (g_psx_cyc_bb_defer > 0) psx_cyc_bb_defer_end();
        }
        break;
      case 14:
        // Conservative stepping or an accumulator for a short while: every
        // load falls back.
        g_event_step_conservative = rng() % 8 == 0;
        g_psx_cyc_local_acc = rng() % 8 == 0 ? &acc : nullptr;
        break;
      default:
        // A batch right below its limit (the carry is in the edge table).
        if (g_psx_cyc_batch_limit > 2) PSX_STORE(g_psx_cyc_batch, g_psx_cyc_batch_limit - 1 - rng() % 2);
        break;
    }
    trace.push_back(snapshot(ctx, v));
  }
  g_event_step_conservative = 0;
  g_psx_cyc_local_acc = nullptr;
  clock_fakes::uninstall();
  test_support::reset_core();
  return trace;
}

TEST(RamLoadPaths, RandomStreamEndsLikeTheOrderedProcedure) {
  for (uint32_t seed : {11u, 12u, 13u}) {
    int cases[kCaseCount] = {};
    const auto ordered = run(false, seed, cases);
    int unused[kCaseCount] = {};
    const auto inlined = run(true, seed, unused);
    ASSERT_EQ(ordered.size(), inlined.size());
    for (size_t i = 0; i < ordered.size(); i++) {
      ASSERT_TRUE(ordered[i] == inlined[i]) << "seed " << seed << " operation " << i;
    }
    for (int c = 0; c < kCaseCount; c++) EXPECT_GT(cases[c], 20) << "seed " << seed << " never reached case " << c;
    EXPECT_GT(ordered.back().clock, 20050u) << "the stream got past the scripted events";
  }
}

// Start states at the edges of the one-piece path: the batch just below, at
// and past its limit, empty at 63 and 64 cycles from the deadline or at it,
// at the carry, inside and outside compiled code; each with the timing states
// that change the charge (instruction cycle hidden or not, a load pending of
// another or the same register, none).
TEST(RamLoadPaths, EdgeStatesEndLikeTheOrderedProcedure) {
  struct Batch {
    int32_t defer;
    uint32_t batch, limit;
    uint64_t to_deadline;
  };
  // A carry adds 2^32 cycles to the clock: those rows have no device event in
  // reach, so the service steps in few chunks.
  const Batch batches[] = {
      {0, 0, 0, 1000},   {0, 0, 0, 64},         {0, 0, 0, 63},         {0, 0, 0, 0},   {0, 0, 0, 8},
      {0, 1, 64, 1000},  {0, 50, 64, 1000},     {0, 56, 64, 1000},     {0, 57, 64, 1000}, {0, 58, 64, 1000},
      {0, 62, 64, 1000}, {0, 63, 64, 1000},     {0, 56, 64, 6},        {0, 3, 9, 9},   {0, 1, 9, 9},
      {0, 10, 0, 1000},  {-1, 5, 64, 1000},     {1, 0, 0, 3},          {1, 200, 64, 0}, {2, 7, 8, 1000},
      {1, 0xFFFFFFF8u, 64, 1000}, {1, 0xFFFFFFF9u, 64, 1000}, {0, 0xFFFFFFF9u, 0xFFFFFFFFu, 1000},
      {0, 0xFFFFFFFAu, 0xFFFFFFFFu, 1000},
  };
  struct Timing {
    uint8_t absorb_reg, hidden, pending, last;
    uint32_t pending_absorb;
  };
  constexpr uint8_t kT0 = 8, kT1 = 9;
  const Timing timings[] = {
      {0, 0, PSX_NO_REG, PSX_NO_REG, 5}, {kT1, 3, PSX_NO_REG, kT1, 5}, {0, 0, kT0, kT0, 5},
      {0, 0, kT1, kT1, 0x105},           {kT1, 1, kT0, kT1, 38},       {kT0, 2, kT0, 0, 5},
      {0, 4, kT1, PSX_NO_REG, 0},        {0, 1, kT1, kT1, 5},          {kT1, 1, PSX_NO_REG, kT1, 5},
  };
  const uint32_t masks[] = {0, 1u << 29, 1u << kT0, (1u << 29) | (1u << kT1) | 1, 1u << kT1};
  CPUState ctx;
  test_support::reset_core(&ctx);
  clock_fakes::install();
  psx_write_word(0x80000100u, 0xA1B2C3D4u);
  g_psx_load_delay = 1;
  int serviced = 0;
  for (const Batch& b : batches) {
    for (const Timing& t : timings) {
      for (uint32_t mask : masks) {
        for (int width : {4, 2}) {
          CPUState start = ctx;
          start.absorb_reg = t.absorb_reg;
          start.load_absorb[t.absorb_reg] = t.hidden;
          start.pending_load_reg = t.pending;
          start.last_load_reg = t.last;
          start.pending_absorb = t.pending_absorb;
          const uint64_t clock = 100000;
          auto arrange = [&] {
            clock_fakes::state().timer_distance = b.batch > 0xFFFF0000u ? 0xFFFFFFFFu : 500;
            PSX_STORE(psx_cycle_count, clock);
            psx_cycles_resync_after_restore(nullptr);  // devices synced at the start clock
            psx_next_service_cycle = clock + b.to_deadline;
            g_psx_cyc_bb_defer = b.defer;
            PSX_STORE(g_psx_cyc_batch, b.batch);
            g_psx_cyc_batch_limit = b.limit;
            clock_fakes::state().log.clear();
          };
          arrange();
          CPUState expect = start;
          const uint32_t expect_value = ordered_load(&expect, 0x80000100u, kT0, mask, width);
          const Snapshot want = snapshot(expect, expect_value);
          const uint64_t want_deadline = psx_next_service_cycle;
          arrange();
          CPUState got = start;
          const uint32_t got_value = inline_load(&got, 0x80000100u, kT0, mask, width);
          SCOPED_TRACE(testing::Message() << "defer " << b.defer << " batch " << b.batch << " limit " << b.limit
                                          << " to deadline " << b.to_deadline << " absorb_reg " << int(t.absorb_reg)
                                          << " hidden " << int(t.hidden) << " pending " << int(t.pending)
                                          << " mask " << std::hex << mask << " width " << width);
          EXPECT_TRUE(want == snapshot(got, got_value));
          EXPECT_EQ(want_deadline, psx_next_service_cycle);
          serviced += want.device_steps > 0;
        }
      }
    }
  }
  g_psx_cyc_bb_defer = 0;
  clock_fakes::uninstall();
  test_support::reset_core();
  EXPECT_GT(serviced, 0) << "the table must reach the device service";
}

}  // namespace
