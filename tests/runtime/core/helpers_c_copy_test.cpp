// The inline helpers compiled as C (as generated C code would include them)
// behave exactly like the C++ copy: the same random instruction stream gives
// the same clock, batch and load-delay state after every operation.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "clock_fakes.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "tests/support/core_machine.h"

extern "C" {
void c_copy_cyc_step(CPUState* ctx, uint32_t mask);
void c_copy_cyc_charge(uint32_t n);
void c_copy_advance_cycles(uint32_t n);
uint32_t c_copy_load_word(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t c_copy_load_half(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
void c_copy_batch_flush(void);
void c_copy_bb_defer_end(void);
uint32_t c_copy_lwl(CPUState* ctx, uint32_t addr, uint32_t old, uint32_t rt, uint32_t mask);
uint32_t c_copy_lwr(CPUState* ctx, uint32_t addr, uint32_t old, uint32_t rt, uint32_t mask);
void c_copy_swl(CPUState* ctx, uint32_t addr, uint32_t v);
void c_copy_swr(CPUState* ctx, uint32_t addr, uint32_t v);
uint64_t c_copy_read_clock(void);
}

namespace {

struct Snapshot {
  uint64_t clock;
  uint32_t batch, limit;
  int32_t defer;
  uint32_t value;
  uint8_t timing[40];
  bool operator==(const Snapshot& o) const {
    return clock == o.clock && batch == o.batch && limit == o.limit && defer == o.defer && value == o.value &&
           std::memcmp(timing, o.timing, sizeof timing) == 0;
  }
};

std::vector<Snapshot> run(bool c_copy, uint32_t seed) {
  CPUState ctx;
  test_support::reset_core(&ctx);
  clock_fakes::install();
  clock_fakes::state().cdrom_events = {300, 1000, 1001, 5000, 20000};
  for (uint32_t a = 0; a < 0x1000; a += 4) psx_write_word(0x80000000u + a, a * 0x9E3779B9u);
  std::mt19937 rng(seed);
  std::vector<Snapshot> trace;
  for (int i = 0; i < 20000; i++) {
    const uint32_t op = rng() % 12;
    const uint32_t mask = rng() & (rng() & 1 ? 0xFFFFFFFFu : 0x0000030Fu);
    const uint32_t rt = rng() % 4 + 8;
    const uint32_t addr = 0x80000000u + (rng() & 0xFFCu) + (rng() % 8 == 0 ? 0x1F800000u : 0);
    uint32_t v = 0;
    switch (op) {
      case 0:
      case 1:
      case 2: c_copy ? c_copy_cyc_step(&ctx, mask) : psx_cyc_step(&ctx, mask); break;
      case 3: v = c_copy ? c_copy_load_word(&ctx, addr, rt, mask) : psx_cyc_load_word(&ctx, addr, rt, mask); break;
      case 4: v = c_copy ? c_copy_load_half(&ctx, addr, rt, mask) : psx_cyc_load_half(&ctx, addr, rt, mask); break;
      case 5: c_copy ? c_copy_cyc_charge(rng() % 80) : psx_cyc_charge(rng() % 80); break;
      case 6: c_copy ? c_copy_advance_cycles(rng() % 300) : psx_advance_cycles(rng() % 300); break;
      case 7: c_copy ? c_copy_batch_flush() : psx_cyc_batch_flush(); break;
      case 8:
        if (rng() % 2) g_psx_cyc_bb_defer++;
        else c_copy ? c_copy_bb_defer_end() : psx_cyc_bb_defer_end();
        break;
      case 9:
        v = c_copy ? c_copy_lwl(&ctx, addr + rng() % 4, 0x12345678u, rt, mask)
                   : psx_lwl(&ctx, addr + rng() % 4, 0x12345678u, rt, mask);
        break;
      case 10:
        v = c_copy ? c_copy_lwr(&ctx, addr + rng() % 4, 0x12345678u, rt, mask)
                   : psx_lwr(&ctx, addr + rng() % 4, 0x12345678u, rt, mask);
        break;
      default:
        if (rng() % 2) c_copy ? c_copy_swl(&ctx, addr + rng() % 4, i) : psx_swl(&ctx, addr + rng() % 4, i);
        else c_copy ? c_copy_swr(&ctx, addr + rng() % 4, i) : psx_swr(&ctx, addr + rng() % 4, i);
        break;
    }
    Snapshot s{};
    s.clock = c_copy ? c_copy_read_clock() : PSX_LOAD(psx_cycle_count);
    s.batch = PSX_LOAD(g_psx_cyc_batch);
    s.limit = g_psx_cyc_batch_limit;
    s.defer = g_psx_cyc_bb_defer;
    s.value = v;
    std::memcpy(s.timing, &ctx.load_absorb, sizeof s.timing);
    trace.push_back(s);
  }
  clock_fakes::uninstall();
  test_support::reset_core();
  return trace;
}

TEST(HelpersCCopy, BehavesExactlyLikeTheCppCopy) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const auto cpp = run(false, seed);
    const auto c = run(true, seed);
    ASSERT_EQ(cpp.size(), c.size());
    for (size_t i = 0; i < cpp.size(); i++) ASSERT_TRUE(cpp[i] == c[i]) << "seed " << seed << " step " << i;
    EXPECT_GT(cpp.back().clock, 20000u) << "the stream got past the scripted events";
  }
}

}  // namespace
