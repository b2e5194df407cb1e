// The hook and debug-level setters (the old value back, twice the same) and
// the DMA channel 3 registration, also against their instructions to the
// cycle; each wrapper's callee, arguments and result.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace library_hooks_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwListing;
using test_support::HwListingCase;
using test_support::HwListingCompare;
using test_support::HwRun;

const HwListing kHooks{"generated/game/cd_streaming/library_hooks", HW_AREA_GAME, kStreamSetDebugLevel};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/library_hooks"); }

TEST(CdLibraryHooks, SettersReturnWhatTheyReplace) {
  struct Case {
    uint32_t setter, word;
  } cases[] = {{kCdStreamSetDataHook, cd_state::kDataHook},
               {kStreamSetCommandHook, cd_state::kCommandHook},
               {kStreamSetDebugLevel, cd_library_state::kDebugLevel}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(c.word, 0x80130000u);
    EXPECT_EQ(h.call(c.setter, {0x80140000u}).reg(v0), 0x80130000u);
    EXPECT_EQ(h.call(c.setter, {0x80140000u}).reg(v0), 0x80140000u);
    EXPECT_EQ(h.call(c.setter, {0}).reg(v0), 0x80140000u);
    EXPECT_EQ(h.read32(c.word), 0u);
  }
}

TEST(CdLibraryHooks, WrappersPassTheirArguments) {
  struct Case {
    const char* what;
    uint32_t wrapper, callee;
    std::vector<uint32_t> expected_args;  // a0.. as the callee sees them
    uint32_t callee_result, result;
  } cases[] = {
      {"completion poll", kStreamPollCompletion, kCdWaitCompletion, {1, 0x80100000u}, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"data poll", kStreamPollData, kCdWaitCommand, {1, 0x80100000u}, 4, 4},
      {"transfer poll", kStreamPollTransfer, kCdWaitTransfer, {0x80100000u}, 1, 1},
      {"stop", kStreamStopWrapper, kStreamUnhook, {0x80100000u, 22, 33, 44}, 7, 7},
      {"status byte", kStreamLastStatusByte, kStreamLastStatus, {}, 0x12345678u, 0x78},
      {"disc counter", kStreamDiscCount, kStreamDiscCounter, {}, 0x80000001u, 0x80000001u},
      {"DMA channel 3", kCdStreamSetDmaCallback, kIrqCallSetDmaCallback, {3, 0x80100000u}, 0x80133000u,
       0x80133000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.stub(c.callee, c.callee_result);
    const HwRun run = h.call(c.wrapper, {0x80100000u, 22, 33, 44});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, c.callee);
    for (size_t i = 0; i < c.expected_args.size(); i++) EXPECT_EQ(run.calls[0].a[i], c.expected_args[i]) << i;
  }
}

HwListingCompare comparison(bool exact) {
  HwListingCompare c{kHooks, kStreamSetDebugLevel, 0x800951D8u, all()};
  c.exact_cycles = exact;
  c.setup = [](HwHarness& h) {
    h.write32(cd_state::kDataHook, 0x80131000u);
    h.write32(cd_state::kCommandHook, 0x80132000u);
    h.write32(cd_library_state::kDebugLevel, 2);
    h.stub(kIrqCallSetDmaCallback, 0x80133000u);
  };
  return c;
}

std::vector<HwListingCase> cases(std::initializer_list<uint32_t> entries) {
  std::vector<HwListingCase> out;
  for (uint32_t entry : entries) {
    for (uint32_t value : {0u, 0x80140000u}) {
      HwListingCase one("routine " + std::to_string(entry & 0xFFF) + " given " + std::to_string(value), {value});
      one.entry = entry;
      out.push_back(one);
    }
  }
  return out;
}

TEST(CdLibraryHooks, SettersAndTheRegistrationAsTheirInstructions) {
  // The setters to the cycle; the registration's return waits on ra's load,
  // which a charge cannot name, so its cycles are noted only.
  test_support::hw_expect_listing(comparison(true),
                                  cases({kStreamSetDebugLevel, kCdStreamSetDataHook, kStreamSetCommandHook}));
  test_support::hw_expect_listing(comparison(false), cases({kCdStreamSetDmaCallback}));
}

}  // namespace library_hooks_test
