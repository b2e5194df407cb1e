// Save states across accepted sets of hand-written code: a state saved while a
// hand-written function ran natively loads where the same function is refused
// (and the reverse), and the run goes on as an all-interpreted run does. The
// guest program is tests/guest/hw_resume.S; its two routines have twins timed
// instruction by instruction, so that native and interpreted runs take the
// same cycles.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "handwritten/authoring.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_icache.h"
#include "state/savestate.h"
#include "tests/support/hw_harness.h"
#include "tests/support/test_paths.h"

namespace states_across_sets_test {
// Passes through sum_calls' named label that ran natively.
uint32_t g_label_passes = 0;
}  // namespace states_across_sets_test

// The twins, as the program has them (tests/guest/hw_resume.S): an
// instruction fetch at every block start and cache line, a step per
// instruction with the registers it names, timed loads.
HW_PART_BEGIN(tests_states_across_sets)

// sum_calls(a0 = n, a1 = the sum's address).
HW_GAME(80010900, 0x80010960u, HW_NO_FLAGS, hw_label(0x80010918u),
        hw_call(0x80010A00u).returns_to(0x80010920u).with_args(1))
HW_BODY(func_80010900) {
  HW_BEGIN(func_80010900);
  psx_icache_fetch(ctx, 0x80010900u);
  r[sp] -= 32;
  psx_cyc_step(ctx, 1u << sp);  // addiu sp, sp, -32
  psx_cyc_step(ctx, (1u << ra) | (1u << sp));  // sw ra, 28(sp)
  hw_sw(ctx, r[sp] + 28, r[ra]);
  psx_cyc_step(ctx, (1u << s1) | (1u << sp));  // sw s1, 24(sp)
  hw_sw(ctx, r[sp] + 24, r[s1]);
  psx_cyc_step(ctx, (1u << s0) | (1u << sp));  // sw s0, 20(sp)
  hw_sw(ctx, r[sp] + 20, r[s0]);
  psx_icache_fetch(ctx, 0x80010910u);
  r[s0] = r[a0];
  psx_cyc_step(ctx, (1u << s0) | (1u << a0));  // move s0, a0
  r[s1] = r[a1];
  psx_cyc_step(ctx, (1u << s1) | (1u << a1));  // move s1, a1
  HW_LABEL_AT(0x80010918u);
  states_across_sets_test::g_label_passes++;
  psx_icache_fetch(ctx, 0x80010918u);
  psx_cyc_step(ctx, 1u << ra);  // jal leaf
  r[a0] = r[s0];
  psx_cyc_step(ctx, (1u << a0) | (1u << s0));  // move a0, s0
  HW_CALL(1, 0x80010A00u);
  psx_icache_fetch(ctx, 0x80010920u);
  r[t0] = psx_cyc_load_word(ctx, r[s1], t0, 1u << s1);  // lw t0, 0(s1)
  psx_cyc_step(ctx, 0);  // nop
  r[t0] += r[v0];
  psx_cyc_step(ctx, (1u << t0) | (1u << v0));  // addu t0, t0, v0
  psx_cyc_step(ctx, (1u << t0) | (1u << s1));  // sw t0, 0(s1)
  hw_sw(ctx, r[s1], r[t0]);
  psx_icache_fetch(ctx, 0x80010930u);
  r[t1] = r[v0];
  psx_cyc_step(ctx, (1u << t1) | (1u << v0));  // move t1, v0
  while (true) {
    psx_icache_fetch(ctx, 0x80010934u);
    r[t1] -= 1;
    psx_cyc_step(ctx, 1u << t1);  // addiu t1, t1, -1
    psx_cyc_step(ctx, 1u << t1);  // bne t1, zero, inner
    psx_cyc_step(ctx, 0);         // nop
    if (r[t1] == 0) break;
    HW_LOOP_SAFE_POINT();
  }
  psx_icache_fetch(ctx, 0x80010940u);
  r[s0] -= 1;
  psx_cyc_step(ctx, 1u << s0);  // addiu s0, s0, -1
  psx_cyc_step(ctx, 1u << s0);  // bne s0, zero, outer
  psx_cyc_step(ctx, 0);         // nop
  if (r[s0] != 0) HW_GOTO_AT(0x80010918u);
  psx_icache_fetch(ctx, 0x8001094Cu);
  r[ra] = psx_cyc_load_word(ctx, r[sp] + 28, ra, 1u << sp);  // lw ra, 28(sp)
  psx_icache_fetch(ctx, 0x80010950u);
  r[s1] = psx_cyc_load_word(ctx, r[sp] + 24, s1, 1u << sp);  // lw s1, 24(sp)
  r[s0] = psx_cyc_load_word(ctx, r[sp] + 20, s0, 1u << sp);  // lw s0, 20(sp)
  psx_cyc_step(ctx, 1u << ra);  // jr ra
  r[sp] += 32;
  psx_cyc_step(ctx, 1u << sp);  // addiu sp, sp, 32
  HW_RETURN();
  HW_END();
}

// leaf(a0): stores a0 at 0x80018000, returns a0 * 3.
HW_GAME(80010A00, 0x80010A18u, HW_LEAF)
HW_BODY(func_80010A00) {
  HW_BEGIN(func_80010A00);
  psx_icache_fetch(ctx, 0x80010A00u);
  r[t0] = 0x80010000u;
  psx_cyc_step(ctx, 1u << t0);  // lui t0, 0x8001
  r[t0] |= 0x8000u;
  psx_cyc_step(ctx, 1u << t0);  // ori t0, t0, 0x8000
  psx_cyc_step(ctx, (1u << a0) | (1u << t0));  // sw a0, 0(t0)
  hw_sw(ctx, r[t0], r[a0]);
  r[v0] = r[a0] << 1;
  psx_cyc_step(ctx, (1u << v0) | (1u << a0));  // sll v0, a0, 1
  psx_icache_fetch(ctx, 0x80010A10u);
  psx_cyc_step(ctx, 1u << ra);  // jr ra
  r[v0] += r[a0];
  psx_cyc_step(ctx, (1u << v0) | (1u << a0));  // addu v0, v0, a0
  HW_RETURN();
  HW_END();
}

HW_PART_END(tests_states_across_sets)

namespace states_across_sets_test {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kSumCalls = 0x80010900u, kOuter = 0x80010918u, kCallReturn = 0x80010920u,
                   kInner = 0x80010934u;
constexpr uint32_t kSum = 0x80018100u;
constexpr uint32_t kPasses = 5;  // the outer loop's passes
constexpr int kSlot = 3;
constexpr uint32_t kBios = 0x1234ABCDu, kEntry = 0x80010000u;

const HwFunction& sum_calls = hw_code_tests_states_across_sets::func_80010900_decl;
const HwFunction& leaf = hw_code_tests_states_across_sets::func_80010A00_decl;

// What a run ends with.
struct End {
  bool completed = false;
  CPUState cpu{};
  std::vector<uint8_t> ram;
  uint64_t clock = 0;
};

void expect_same(const End& a, const End& b) {
  ASSERT_TRUE(a.completed);
  ASSERT_TRUE(b.completed);
  for (int r = 1; r < 32; r++) EXPECT_EQ(a.cpu.gpr[r], b.cpu.gpr[r]) << "r" << r;
  EXPECT_EQ(a.cpu.hi, b.cpu.hi);
  EXPECT_EQ(a.cpu.lo, b.cpu.lo);
  EXPECT_EQ(a.cpu.cop0[PSX_COP0_SR], b.cpu.cop0[PSX_COP0_SR]);
  EXPECT_TRUE(a.ram == b.ram) << "RAM differs";
  EXPECT_EQ(a.clock, b.clock) << "cycles differ";
}

// The program's text, with sum_calls accepted or refused (the leaf always
// runs natively, so its return is a native block end too).
HwHarnessOptions options(const std::vector<uint8_t>& bin, bool accepted) {
  HwHarnessOptions o;
  o.text = &bin;
  o.text_addr = 0x80010000u;
  if (!accepted) o.resolve.refuse.insert(sum_calls.name);
  return o;
}

// A harness whose safe points serve the state slots.
struct Machine {
  HwHarness h;
  Machine(const std::vector<uint8_t>& bin, bool accepted, HwHarnessOptions extra = {})
      : h({&sum_calls, &leaf}, with(options(bin, accepted), std::move(extra))) {
    EXPECT_EQ(h.verdict(sum_calls).status, accepted ? HW_ACCEPTED : HW_REFUSED) << h.verdict(sum_calls).reason;
    EXPECT_EQ(h.verdict(leaf).status, HW_ACCEPTED) << h.verdict(leaf).reason;
    g_psx_hooks.savestate_poll = savestate_poll;
  }
  static HwHarnessOptions with(HwHarnessOptions o, HwHarnessOptions extra) {
    o.on_safe_point = std::move(extra.on_safe_point);
    o.on_loop_point = std::move(extra.on_loop_point);
    return o;
  }
  End finish(const HwRun& run) {
    End e;
    e.completed = run.completed;
    e.cpu = run.cpu;
    e.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x200000);
    e.clock = psx_get_cycle_count();
    return e;
  }
  End call() { return finish(h.call(kSumCalls, {kPasses, kSum})); }
};

// The slot's poll falls due at this very check (and the next, while a request
// waits for a safe place).
void poll_now() { interrupts_set_fast_maintenance_for_tests(0x3FFFu); }

class StatesAcrossSets : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = test_support::guest_binary("hw_resume");
    ASSERT_FALSE(bin_.empty());
    savestate_reset_for_test();
    savestate_configure(test_support::temp_dir().c_str(), kBios, kEntry, nullptr, 0);
  }
  void TearDown() override { savestate_reset_for_test(); }

  // A run to its end with sum_calls accepted or not, no state involved.
  End plain(bool accepted) {
    Machine m(bin_, accepted);
    return m.call();
  }

  // A run with sum_calls accepted or not that saves the slot at the nth full
  // safe point at pc (loop = false), or asks for a save at the nth no-snapshot
  // safe point (loop = true); returns the PC the state resumes at.
  uint32_t save_during(bool accepted, uint32_t pc, uint32_t nth, bool loop) {
    HwHarnessOptions extra;
    uint32_t seen = 0;
    bool asked = false;
    auto ask = [&] {
      asked = savestate_request_save_protocol(kSlot) != 0;
      poll_now();
    };
    extra.on_safe_point = [&](uint32_t, uint32_t at) {
      if (savestate_pending()) poll_now();
      if (!loop && !asked && ((at ^ pc) & 0x1FFFFFFFu) == 0 && ++seen == nth) ask();
    };
    extra.on_loop_point = [&](uint32_t n) {
      if (loop && !asked && n == nth) ask();
    };
    Machine m(bin_, accepted, extra);
    const End e = m.call();
    EXPECT_TRUE(e.completed);
    EXPECT_TRUE(asked);
    EXPECT_EQ(savestate_pending(), 0) << "the save was never made";
    EXPECT_EQ(savestate_take_save_failed(), 0);
    return savestate_last_save_pc();
  }

  // A run with sum_calls accepted or not that loads the slot at its first
  // full safe point and goes on to the end. The run starts as a call of one
  // pass: only the loaded state makes it end as the five-pass call does.
  End load_and_finish(bool accepted) {
    HwHarnessOptions extra;
    extra.on_safe_point = [&](uint32_t n, uint32_t) {
      if (n == 1) {
        EXPECT_EQ(savestate_request_load_protocol(kSlot), 1);
        g_label_passes = 0;
        poll_now();
      }
    };
    Machine m(bin_, accepted, extra);
    End e = m.finish(m.h.call(kSumCalls, {1, kSum}));
    EXPECT_EQ(savestate_take_load_completed(), 1);
    EXPECT_EQ(savestate_take_load_failed(), 0);
    // Refused, the function runs from the player's bytes after the load;
    // accepted, its rows take over at the latest at the named label.
    if (accepted) EXPECT_GT(g_label_passes, 0u);
    else EXPECT_EQ(g_label_passes, 0u);
    return e;
  }

  std::vector<uint8_t> bin_;
};

TEST_F(StatesAcrossSets, TheTwinsTakeTheInterpretersCyclesAndEndAsItDoes) {
  const End interpreted = plain(false), native = plain(true);
  expect_same(native, interpreted);
  uint32_t sum = 0;
  for (uint32_t n = 1; n <= kPasses; n++) sum += 3 * n;
  uint32_t got;
  std::memcpy(&got, interpreted.ram.data() + (kSum & 0x1FFFFFu), 4);
  EXPECT_EQ(got, sum);
}

// Saved at a safe point of the function running natively, loaded where it is
// refused (its PC has no row: the player's code runs from there), and the
// reverse; every run ends as the all-interpreted run does.
TEST_F(StatesAcrossSets, AStateLoadsUnderTheOtherSetAndRunsOnAsInterpretedCodeDoes) {
  const End reference = plain(false);
  struct Case {
    const char* what;
    bool saved_accepted;
    uint32_t pc, nth;
    bool loop;
    uint32_t resumes_at;
  } cases[] = {
      {"accepted, at the call's return", true, kCallReturn, 2, false, kCallReturn},
      {"accepted, at the named label", true, kOuter, 2, false, kOuter},
      {"accepted, at the inner loop's safe point (the save waits for the label)", true, 0, 20, true, kOuter},
      {"refused, at the call's return", false, kCallReturn, 2, false, kCallReturn},
      {"refused, at the named label", false, kOuter, 2, false, kOuter},
      {"refused, at the inner loop's head (no row natively)", false, kInner, 7, false, kInner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t at = save_during(c.saved_accepted, c.pc, c.nth, c.loop);
    EXPECT_EQ(at & 0x1FFFFFFFu, c.resumes_at & 0x1FFFFFFFu);
    expect_same(load_and_finish(!c.saved_accepted), reference);
    // And under the set it was saved with.
    expect_same(load_and_finish(c.saved_accepted), reference);
  }
}

// A load resumes the guest by a long jump over every host frame up to the
// scheduler's: nothing the load allocated (the slot's path) may be left behind
// in one of them. (Under AddressSanitizer the leak checker sees the same.)
TEST_F(StatesAcrossSets, LoadsLeaveNothingOnTheHeap) {
  save_during(true, kOuter, 2, false);
  for (int i = 0; i < 4; i++) load_and_finish(i % 2 == 0);  // what first loads allocate for good
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 20; i++) load_and_finish(i % 2 == 0);
  const size_t after = mallinfo2().uordblks;
  EXPECT_LT(after, before + 1000) << "in use before " << before << ", after 20 loads " << after;
}

}  // namespace states_across_sets_test
