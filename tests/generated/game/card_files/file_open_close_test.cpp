// The card file open and close: the path built from the channel's prefix and
// the name, the probe open and the final asynchronous one, the synchronous
// card checks with the callback suspended and their results, the refusal
// while a file is open, the close.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace file_open_close_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kName = 0x80150000u, kCallbackBefore = 0x80160000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/file_open_close"); }

struct Bios {
  std::deque<uint32_t> opens;   // descriptors (or -1) the opens return, in order
  std::deque<uint32_t> checks;  // results the synchronous checks deliver
  std::vector<std::vector<uint32_t>> open_calls;
  std::vector<uint32_t> closes, prints, pushes, callbacks_at_wait;
};

struct Fixture {
  HwHarness h{all()};
  std::shared_ptr<Bios> b = std::make_shared<Bios>();
  Fixture() {
    HwHarness* hp = &h;
    auto bios = b;
    // The prefix routine and the append as the library has them (the path is small).
    h.stub(kMemCardPathPrefix, [hp](CPUState& c) {
      const uint32_t ch = c.gpr[a0];
      hp->write_string(c.gpr[a1], std::string("bu") + char('0' + ch / 16) + char('0' + ch % 16) + ":");
    });
    h.stub(kStringAppend, [hp](CPUState& c) {
      hp->write_string(c.gpr[a0], hp->read_string(c.gpr[a0]) + hp->read_string(c.gpr[a1]));
    });
    h.stub(kFileOpen, [hp, bios](CPUState& c) {
      bios->open_calls.push_back({c.gpr[a1]});
      EXPECT_EQ(hp->read_string(c.gpr[a0]), "bu10:A");
      c.gpr[v0] = bios->opens.empty() ? 0xFFFFFFFFu : bios->opens.front();
      if (!bios->opens.empty()) bios->opens.pop_front();
    });
    h.stub(kFileClose, [bios](CPUState& c) { bios->closes.push_back(c.gpr[a0]); });
    h.stub(kMemCardEventsClear, 0);
    h.stub(kGameFormattedPrint, [bios](CPUState& c) { bios->prints.push_back(c.gpr[a0]); });
    h.stub(kMemCardStackPush, [bios](CPUState& c) { bios->pushes.push_back(c.gpr[a0]); });
    h.stub(kMemCardSetCallback, [hp](CPUState& c) {
      const uint32_t before = hp->read32(field(kCallback));
      hp->write32(field(kCallback), c.gpr[a0]);
      c.gpr[v0] = before;
    });
    // The wait: the tick finished the check; its result through a2.
    h.stub(kMemCardWaitDone, [hp, bios](CPUState& c) {
      bios->callbacks_at_wait.push_back(hp->read32(field(kCallback)));
      hp->write32(c.gpr[a2], bios->checks.empty() ? 0 : bios->checks.front());
      if (!bios->checks.empty()) bios->checks.pop_front();
      hp->write32(field(kKind), 0);
      c.gpr[v0] = 1;
    });
    h.write_string(kName, "A");
    h.write32(field(kDescriptor), 0xFFFFFFFFu);
    h.write32(field(kKind), 0);
    h.write32(field(kCallback), kCallbackBefore);
  }
  HwRun open(uint32_t flags = 0x2) {
    const HwRun run = h.call(kMemCardFileOpen, {0x10, kName, flags});
    EXPECT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run;
  }
};

TEST(CardFileOpenClose, TheProbeOpensThenTheFileOpensAsynchronously) {
  Fixture f;
  f.b->opens = {7, 9};
  const HwRun run = f.open(0x3);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(f.b->open_calls, (std::vector<std::vector<uint32_t>>{{1}, {0x8003}}));
  EXPECT_EQ(f.b->closes, (std::vector<uint32_t>{7}));
  EXPECT_EQ(f.h.read32(field(kDescriptor)), 9u);
  EXPECT_EQ(f.h.read32(field(kChannel)), 0x10u);
  // The path: the prefix's digits 0x31 0x30, the name after the first zero.
  EXPECT_EQ(f.h.read_bytes(field(kPath), 7), (std::vector<uint8_t>{'b', 'u', 0x31, 0x30, ':', 'A', 0}));
  EXPECT_TRUE(f.b->pushes.empty());
  // A second open is refused while this one stands.
  const HwRun again = f.open();
  EXPECT_EQ(again.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(f.b->prints, (std::vector<uint32_t>{kMsgAlreadyOpen}));
  EXPECT_EQ(f.b->open_calls.size(), 2u);
}

TEST(CardFileOpenClose, FailedProbesRunTheCheckWithTheCallbackSuspended) {
  struct Case {
    const char* what;
    std::vector<uint32_t> opens, checks;
    uint32_t result, pushes, descriptor;
  } cases[] = {
      {"known card, no file", {0xFFFFFFFFu}, {0}, 5, 1, 0xFFFFFFFFu},
      {"five errors", std::vector<uint32_t>(5, 0xFFFFFFFFu), std::vector<uint32_t>(5, 2), 2, 5, 0xFFFFFFFFu},
      {"four errors, then it opens", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 4, 6},
       {2, 2, 2, 2, 2}, 2, 5, 0xFFFFFFFFu},
      {"new cards repeat without a count", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 4, 6}, {3, 3, 3}, 0, 3, 6},
      {"no card", {0xFFFFFFFFu}, {1}, 1, 1, 0xFFFFFFFFu},
      {"combined", {0xFFFFFFFFu}, {0x8006}, 0x8006, 1, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.b->opens.assign(c.opens.begin(), c.opens.end());
    f.b->checks.assign(c.checks.begin(), c.checks.end());
    const HwRun run = f.open();
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.b->pushes, std::vector<uint32_t>(c.pushes, kMemCardDirectoryCheckStep));
    EXPECT_EQ(f.b->callbacks_at_wait, std::vector<uint32_t>(c.pushes, 0u));
    EXPECT_EQ(f.h.read32(field(kCallback)), kCallbackBefore);  // restored
    EXPECT_EQ(f.h.read32(field(kDescriptor)), c.descriptor);
    EXPECT_EQ(f.h.read32(field(kResult)), 0u);
    EXPECT_TRUE(f.b->prints.empty());
  }
}

TEST(CardFileOpenClose, ABusyLibraryIsWaitedForAndItsResultJudged) {
  Fixture f;
  f.h.write32(field(kKind), 3);
  f.h.write32(field(kResult), 0x44);
  f.b->opens = {0xFFFFFFFFu};
  f.b->checks = {1};
  const HwRun run = f.open();
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(f.b->prints, (std::vector<uint32_t>{kMsgBusy}));
  EXPECT_TRUE(f.b->pushes.empty());
  EXPECT_EQ(f.h.read32(field(kResult)), 0x44u);
  // Restarted at each point (the probe keeps failing, each check answers 0).
  Fixture g;
  const auto report = g.h.call_restarting(kMemCardFileOpen, {0x10, kName, 2});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardFileOpenClose, TheCloseClosesOnlyAnOpenFile) {
  Fixture f;
  HwRun run = f.h.call(kMemCardFileClose);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(f.b->closes.empty());
  EXPECT_EQ(f.h.read32(field(kDescriptor)), 0xFFFFFFFFu);
  f.h.write32(field(kDescriptor), 0);
  run = f.h.call(kMemCardFileClose);
  EXPECT_EQ(f.b->closes, (std::vector<uint32_t>{0}));
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(f.h.read32(field(kDescriptor)), 0xFFFFFFFFu);
  f.h.write32(field(kDescriptor), 2);
  const auto report = f.h.call_restarting(kMemCardFileClose);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace file_open_close_test
