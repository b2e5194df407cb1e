// Grouped resources: the group search over a pack (tag match, lowest entry
// first, entries without data skipped, a wrong marker) and the element's
// descriptor with its limit.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace resource_lookup_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPack = 0x80100000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/resource_lookup"); }

// The pack layer's two queries as the file layer answers them.
struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kResourcePack, kPack);
    h.stub(kPackEntryCount, [this](CPUState& c) {
      c.gpr[v0] = h.read32(c.gpr[a0]) == 0x00646461u ? h.read32(c.gpr[a0] + 12) : 0xFFFFFFFFu;
    });
    h.stub(kPackEntryData, [this](CPUState& c) {
      const uint32_t pack = c.gpr[a1], index = c.gpr[a0] & 0xFFFFu;
      if (h.read32(pack) != 0x00646461u || index >= h.read32(pack + 12)) {
        c.gpr[v0] = 0;
        return;
      }
      const uint32_t first = h.read32(pack + h.read32(pack + 8) + 16 * index);
      c.gpr[v0] = first ? pack + first : 0;
    });
  }
  // Entries whose data are groups with these tags (0xFFFF: no data).
  void pack(const std::vector<uint32_t>& tags) {
    h.write32(kPack, 0x00646461u);
    h.write32(kPack + 8, 0x20);
    h.write32(kPack + 12, static_cast<uint32_t>(tags.size()));
    for (uint32_t i = 0; i < tags.size(); i++) {
      const uint32_t data = 0x400 + 0x100 * i;
      h.write32(kPack + 0x20 + 16 * i, tags[i] == 0xFFFF ? 0 : data);
      h.write16(kPack + data, tags[i] == 0xFFFF ? 3 : tags[i]);
    }
  }
};

TEST(GameResourceLookup, GroupSearch) {
  struct Case {
    const char* what;
    std::vector<uint32_t> tags;
    uint32_t id;
    int found;  // entry index, -1 for none
    bool bad_marker;
  } cases[] = {
      {"tag 3", {1, 3, 5}, 0x1805, 1, false},
      {"only the low 16 bits", {1, 3, 5}, 0xF1805, 1, false},
      {"the lower of two", {7, 3, 3}, 0x1FFF, 1, false},
      {"no data skipped", {0xFFFF, 3}, 0x1800, 1, false},
      {"no such tag", {1, 2}, 0x1800, -1, false},
      {"tag 31", {31}, 0xF800, 0, false},
      {"no entries", {}, 0x1800, -1, false},
      {"wrong marker", {3}, 0x1800, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.pack(c.tags);
    if (c.bad_marker) g.h.write32(kPack, 0x00646462u);
    const HwRun run = g.h.call(kFindResourceGroup, {c.id});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.found < 0 ? 0u : kPack + 0x400 + 0x100 * static_cast<uint32_t>(c.found));
    const size_t searched = c.bad_marker ? 0 : c.found < 0 ? c.tags.size() : static_cast<size_t>(c.found) + 1;
    EXPECT_EQ(run.calls.size(), 1 + searched) << "stops at the first match";
  }
  Rig g;
  g.pack({1, 2, 3});
  const auto report = g.h.call_restarting(kFindResourceGroup, {0x1805});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameResourceLookup, ElementDescriptorAndLimit) {
  constexpr uint32_t kGroup = 0x80110000u, kOut = 0x80111000u, kFileRec = 0x80112000u;
  struct Case {
    uint32_t limit, id;
    bool resolved;
  } cases[] = {{5, 0x1805, true}, {4, 0x1805, false}, {0, 0x1800, true}, {0x7FF, 0xFFFF, true}, {0xFFFF, 0x07FF, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << " " << c.id);
    Rig g;
    const uint32_t k = c.id & 0x7FF;
    g.h.write16(kGroup + 2, c.limit);
    const uint32_t rec = kGroup + 16 + 8 * k;
    g.h.write8(rec + 0, 0x92);
    g.h.write8(rec + 1, 0x17);
    g.h.write16(rec + 2, 0x8123);
    g.h.write16(rec + 4, 0xC000);
    g.h.write32(kFileRec + 4, 0x80140000u);
    for (uint32_t i = 0; i < 12; i += 4) g.h.write32(kOut + i, 0xEEEEEEEEu);
    g.h.stub(kFindFileRecord, kFileRec);
    const HwRun run = g.h.call(kResolveResourceElement, {kGroup, c.id, kOut});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    if (!c.resolved) {
      EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
      EXPECT_TRUE(run.calls.empty());
      for (uint32_t i = 0; i < 12; i += 4) EXPECT_EQ(g.h.read32(kOut + i), 0xEEEEEEEEu);
      continue;
    }
    EXPECT_EQ(run.reg(v0), 0u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 0xD017u);
    EXPECT_EQ(g.h.read32(kOut + 0), 0x92u);
    EXPECT_EQ(g.h.read32(kOut + 4), 0x80140000u + 0x8123u);
    EXPECT_EQ(g.h.read32(kOut + 8), 0xC000u);
  }
  Rig g;
  g.h.write16(kGroup + 2, 9);
  g.h.stub(kFindFileRecord, kFileRec);
  const auto report = g.h.call_restarting(kResolveResourceElement, {kGroup, 3, kOut});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace resource_lookup_test
