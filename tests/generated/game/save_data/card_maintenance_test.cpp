// The game's card maintenance operations on the harness, with the card
// operation layer recorded: each operation's call, its answer and the bits
// it leaves in the current port's flag word, the entries that load the
// current port, and the free blocks with and without a directory read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_maintenance_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/save_data/card_maintenance"); }

TEST(GameCardMaintenance, EachOperationKeepsTheFlagWordInStep) {
  struct Case {
    const char* name;
    uint32_t entry, callee, answer;
    std::vector<uint32_t> args;
    uint32_t result, flags_after;
  } cases[] = {
      {"initialise, done", kGameCardInitialiseCurrent, kGameCardInitialise, 0x30000, {1}, 0, 0x0011},
      {"initialise, busy", kGameCardInitialiseCurrent, kGameCardInitialise, 0xFFFFFFFFu, {1}, 0xFFFF, 0x4019},
      {"sector clear", kGameCardClearCurrent, kGameCardClearSector0, 0x55, {1}, 0, 0x0019},
      {"delete, failed", kGameCardDeleteFile, kGameCardDelete, 0x10002, {1, kGameCardFileNameBuffer}, 2, 0x0019},
      {"create, done", kGameCardCreateFile, kGameCardCreate, 0, {1, kGameCardFileNameBuffer, 1}, 0, 0x0019},
      {"create, failed", kGameCardCreateFile, kGameCardCreate, 7, {1, kGameCardFileNameBuffer, 1}, 7, 0x0019},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write32(kGameCardPort, 1);
    h.write32(kGameCardPortFlags, 0x4008);
    h.write32(kGameCardPortFlags + 4, 0x4019);
    h.stub(c.callee, c.answer);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kGameCardPortFlags + 4), c.flags_after);
    EXPECT_EQ(h.read32(kGameCardPortFlags), 0x4008u);
    ASSERT_EQ(run.calls.size(), 1u);
    for (size_t i = 0; i < c.args.size(); i++) EXPECT_EQ(run.calls[0].a[i], c.args[i]) << i;
  }
}

TEST(GameCardMaintenance, FreeBlocksReadTheDirectoryOnlyWhenNotCurrent) {
  for (uint32_t flags : {0x4000u, 0x0000u}) {
    SCOPED_TRACE(flags);
    HwHarness h(all());
    h.write32(kGameCardPort, 0x10000);  // the port is the low halfword; the flag word by the whole word
    h.write32(kGameCardPortFlags + 4 * 0x10000, flags);
    h.stub(kGameCardDirLoadOwn, 1);
    h.stub(kGameCardFreeBlocks, 0x7000B);
    const HwRun run = h.call(kGameCardCurrentFreeBlocks);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xBu);
    EXPECT_EQ(run.calls.size(), flags ? 1u : 2u);
    for (const auto& k : run.calls) EXPECT_EQ(k.a[0], 0u);
    EXPECT_EQ(h.read32(kGameCardPortFlags + 4 * 0x10000), flags);
  }
  HwHarness h(all());
  h.stub(kGameCardFreeBlocks, 0x1000F);
  const HwRun run = h.call(kGameCardPortFreeBlocks, {1});
  EXPECT_EQ(run.reg(v0), 0xFu);
  EXPECT_EQ(run.calls[0].a[0], 1u);
}

}  // namespace card_maintenance_test
