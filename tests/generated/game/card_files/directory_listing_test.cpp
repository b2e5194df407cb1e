// The card directory listing: entries skipped and copied, the count, the
// failing first search's retries and the re-check, the busy refusal, the
// too-long pattern and the missing device; the first search's device name,
// handler word and hook.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/card_files/card_events_fixture.h"
#include "tests/support/hw_harness.h"

namespace directory_listing_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using namespace card_record;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTemplate = 0x80011FE8u, kPattern = 0x80150000u, kArray = 0x80160000u, kCountWord = 0x80170000u;
constexpr uint32_t kTable = 0x00007000u, kNames = 0x80158000u;
constexpr uint32_t kSavedHandler = 0x800E8560u, kDeviceName = 0x800E8568u;

// The kernel's device table with "tty" and "bu".
void device_table(HwHarness& h) {
  h.write32(kDeviceTableWord, kTable);
  h.write32(kDeviceTableEndWord, 160);
  h.write_string(kNames, "tty");
  h.write_string(kNames + 16, "bu");
  h.write32(kTable, kNames);
  h.write32(kTable + 52, 0xAA00);
  h.write32(kTable + 80, kNames + 16);
  h.write32(kTable + 80 + 52, 0xAA01);
}

// The first search alone: the device table, a path, the string compare.
void first_search_set_up(HwHarness& h) {
  device_table(h);
  h.write_string(0x80150000u, "bu10:GAME*");
  HwHarness* hp = &h;
  h.stub(kStringCompare, [hp](CPUState& c) {
    c.gpr[v0] = hp->read_string(c.gpr[a0]) == hp->read_string(c.gpr[a1]) ? 0 : 1;
  });
}

// The listing alone, its first search a stub that finds `files` entries (each
// filled with its number) and otherwise answers with an event from `fails`.
struct Listing {
  HwHarness h{{test_support::hw_function("func_8008EF3C")}};
  std::shared_ptr<std::deque<uint32_t>> fails = std::make_shared<std::deque<uint32_t>>();
  std::shared_ptr<uint32_t> next = std::make_shared<uint32_t>(0), searches = std::make_shared<uint32_t>(0);
  std::shared_ptr<std::vector<uint32_t>> prints = std::make_shared<std::vector<uint32_t>>();
  explicit Listing(uint32_t files) {
    h.write_bytes(kTemplate, {'b', 'u', '0', '0', ':', 0});
    h.write_string(kPattern, "GAME*");
    device_table(h);
    h.write32(field(kKind), 0);
    h.write32(field(kKnownMask), 0);
    HwHarness* hp = &h;
    h.stub(kMemCardPathPrefix, [hp](CPUState& c) { hp->write_string(c.gpr[a1], "bu10:"); });
    h.stub(kStringAppend, [hp](CPUState& c) {
      hp->write_string(c.gpr[a0], hp->read_string(c.gpr[a0]) + hp->read_string(c.gpr[a1]));
    });
    h.stub(kMemCardEventsClear, 0);
    auto f = fails;
    auto n = next;
    auto s = searches;
    auto fill = [hp](uint32_t entry, uint32_t number) {
      for (uint32_t i = 0; i < 40; i += 4) hp->write32(entry + i, number * 0x100 + i);
    };
    h.stub(kMemCardFirstSearch, [hp, f, n, s, files, fill](CPUState& c) {
      ++*s;
      EXPECT_EQ(hp->read_string(c.gpr[a0]), "bu10:GAME*");
      if (files && f->empty()) {
        fill(c.gpr[a1], 0);
        *n = 1;
        c.gpr[v0] = 1;
      } else {
        c.gpr[v0] = 0;
      }
    });
    h.stub(kB0Call43, [n, files, fill](CPUState& c) {
      c.gpr[v0] = *n < files ? 1 : 0;
      if (*n < files) fill(c.gpr[a0], (*n)++);
    });
    h.stub(kMemCardWaitSecondEvents, [f](CPUState& c) {
      c.gpr[v0] = f->front();
      f->pop_front();
    });
    h.stub(kMemCardEventResult, [](CPUState& c) { c.gpr[v0] = card_events_fixture::event_result(c.gpr[a0]); });
    auto p = prints;
    h.stub(kGameFormattedPrint, [p](CPUState& c) { p->push_back(c.gpr[a0]); });
  }
  HwRun list(uint32_t array, uint32_t count_word, uint32_t skip, uint32_t deliver) {
    for (uint32_t i = 0; i < 4 * 40; i += 4) h.write32(kArray + i, 0xEEEEEEEEu);
    h.write32(kCountWord, 0xEEEEEEEEu);
    const HwRun run = h.call(kMemCardList, {0x10, kPattern, array, count_word}, {skip, deliver});
    EXPECT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run;
  }
};

TEST(CardDirectoryListing, EntriesSkippedCopiedAndCounted) {
  struct Case {
    const char* what;
    uint32_t files, array, count_word, skip, deliver;
    std::vector<uint32_t> copied;  // entry numbers at the array's slots
    uint32_t count;
  } cases[] = {
      {"three files, fifteen asked", 3, kArray, kCountWord, 0, 15, {0, 1, 2}, 3},
      {"skip two, deliver one", 3, kArray, kCountWord, 2, 1, {2}, 1},
      {"nothing asked", 3, kArray, kCountWord, 0, 0, {}, 0},
      {"no array", 3, 0, kCountWord, 0, 15, {}, 0},
      {"no count word", 2, kArray, 0, 0, 15, {0, 1}, 0xEEEEEEEEu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listing l(c.files);
    const HwRun run = l.list(c.array, c.count_word, c.skip, c.deliver);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(*l.searches, c.deliver + c.skip > 0 ? 1u : 0u);
    for (uint32_t slot = 0; slot < 4; slot++)
      for (uint32_t i = 0; i < 40; i += 4)
        EXPECT_EQ(l.h.read32(kArray + 40 * slot + i),
                  slot < c.copied.size() ? c.copied[slot] * 0x100 + i : 0xEEEEEEEEu);
    EXPECT_EQ(l.h.read32(kCountWord), c.count);
    EXPECT_EQ(l.h.read32(field(kKnownMask)), 0x10000u);
  }
}

TEST(CardDirectoryListing, FailingFirstSearchesAndTheRecheck) {
  // An answer of 0 means no file: count 0, return 0.
  {
    Listing l(0);
    l.fails->assign({0});
    EXPECT_EQ(l.list(kArray, kCountWord, 0, 15).reg(v0), 0u);
    EXPECT_EQ(l.h.read32(kCountWord), 0u);
  }
  // Three failures, then found.
  {
    Listing l(1);
    l.fails->assign({1, 2, 1});
    EXPECT_EQ(l.list(kArray, kCountWord, 0, 15).reg(v0), 0u);
    EXPECT_EQ(*l.searches, 4u);
    EXPECT_EQ(l.h.read32(kCountWord), 1u);
  }
  // Four failures: the re-check with the callback suspended; its result returned.
  Listing l(0);
  l.fails->assign({2, 2, 2, 2});
  l.h.write32(field(kCallback), 0x80190000u);
  auto pushes = std::make_shared<std::vector<uint32_t>>();
  HwHarness* hp = &l.h;
  l.h.stub(kMemCardSetCallback, [hp](CPUState& c) {
    const uint32_t before = hp->read32(field(kCallback));
    hp->write32(field(kCallback), c.gpr[a0]);
    c.gpr[v0] = before;
  });
  l.h.stub(kMemCardStackPush, [pushes](CPUState& c) { pushes->push_back(c.gpr[a0]); });
  l.h.stub(kMemCardWaitDone, [hp](CPUState& c) {
    EXPECT_EQ(hp->read32(field(kCallback)), 0u);
    hp->write32(c.gpr[a2], 3);
  });
  const HwRun run = l.list(kArray, kCountWord, 0, 15);
  EXPECT_EQ(run.reg(v0), 3u);
  EXPECT_EQ(*l.searches, 4u);
  EXPECT_EQ(*pushes, (std::vector<uint32_t>{kMemCardDirectoryCheckStep}));
  EXPECT_EQ(l.h.read32(field(kKind)), kKindDirectoryCheck);
  EXPECT_EQ(l.h.read32(field(kChannel)), 0x10u);
  EXPECT_EQ(l.h.read32(field(kCallback)), 0x80190000u);
  EXPECT_EQ(l.h.read32(kCountWord), 0xEEEEEEEEu);
}

TEST(CardDirectoryListing, RefusalsAndAMissingDevice) {
  {
    Listing l(3);
    l.h.write32(field(kKind), 2);
    EXPECT_EQ(l.list(kArray, kCountWord, 0, 15).reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(*l.prints, (std::vector<uint32_t>{kMsgOperationBusy}));
    EXPECT_EQ(*l.searches, 0u);
    EXPECT_EQ(l.h.read32(field(kKnownMask)), 0u);
  }
  {
    // 5 bytes of prefix: a 27-byte pattern would not fit the 32-byte path.
    Listing l(3);
    l.h.write_string(kPattern, std::string(27, 'G'));
    EXPECT_EQ(l.list(kArray, kCountWord, 0, 15).reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(*l.searches, 0u);
    EXPECT_EQ(l.h.read32(kCountWord), 0xEEEEEEEEu);
  }
  // No "bu" device: no request was made, so the listing ends without waiting.
  Listing l(0);
  l.h.write32(kTable + 80, 0);
  const HwRun run = l.list(kArray, kCountWord, 0, 15);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(l.h.read32(kCountWord), 0u);
  for (const auto& c : run.calls) EXPECT_NE(c.target, kMemCardWaitSecondEvents);
}

TEST(CardDirectoryListing, TheFirstSearchHooksTheCardDevice) {
  HwHarness h({test_support::hw_function("func_8008F5B4")});
  first_search_set_up(h);
  h.stub(kB0Call42, 0x42);
  HwRun run = h.call(kMemCardFirstSearch, {0x80150000u, 0x80160000u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(h.read_string(kDeviceName), "bu");
  EXPECT_EQ(h.read32(kSavedHandler), 0xAA01u);
  EXPECT_EQ(h.read32(kTable + 80 + 52), kMemCardDeviceHook);
  EXPECT_EQ(h.read32(kTable + 52), 0xAA00u);
  EXPECT_EQ(run.calls.back().target, kB0Call42);
  EXPECT_EQ(run.calls.back().a[0], 0x80150000u);
  EXPECT_EQ(run.calls.back().a[1], 0x80160000u);
  EXPECT_EQ(run.reg(v0), 0x42u);
  // A path whose device is not there: 0 and no search.
  h.write_string(0x80150000u, "xy10:GAME*");
  run = h.call(kMemCardFirstSearch, {0x80150000u, 0x80160000u});
  EXPECT_EQ(run.reg(v0), 0u);
  for (const auto& c : run.calls) EXPECT_NE(c.target, kB0Call42);
  // A path beginning with a character not above ':' gives an empty name.
  h.write_string(0x80150000u, "10:X");
  h.call(kMemCardFirstSearch, {0x80150000u, 0x80160000u});
  EXPECT_EQ(h.read_string(kDeviceName), "");
}

TEST(CardDirectoryListing, ListingAndSearchSurviveRestarts) {
  Listing l(3);
  auto report = l.h.call_restarting(kMemCardList, {0x10, kPattern, kArray, kCountWord}, {0, 15});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  HwHarness h({test_support::hw_function("func_8008F5B4")});
  first_search_set_up(h);
  h.stub(kB0Call42, 1);
  report = h.call_restarting(kMemCardFirstSearch, {0x80150000u, 0x80160000u});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace directory_listing_test
