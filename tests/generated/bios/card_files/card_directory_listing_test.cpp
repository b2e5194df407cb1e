// The card device's directory listing on the harness, with the real
// directory search: the patterns an empty name, "*" and a name build, the
// records of a listing from first to last entry, the names' ends in the
// record, refusals, and a name too long for the pattern cut to 20.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"

namespace card_directory_listing_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
namespace cd = card_directory;
using card_kernel::Kernel;

constexpr uint32_t kFcb = 0x80120000u, kName = 0x80120100u, kRecord = 0x80120200u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/card_files/card_directory_listing");
  f.push_back(hw_function("VedoDAZU_func_1FC01A84"));
  return f;
}

struct Listing {
  Listing() : h(all()), k(h) {
    h.stub(kCardClearResults, 0);
    h.stub(kCardCheck, [this](CPUState& c) { c.gpr[v0] = check_result; });
    for (uint32_t i = 0; i < 15; i++) entry(i, 0xA0, 0, "");
    h.write32(kFcb + 4, 0x10);
    for (uint32_t b = 0; b < 40; b++) h.write8(kRecord + b, 0xCC);
  }
  void entry(uint32_t i, uint32_t state, uint32_t size, const std::string& name) {
    const uint32_t e = cd::dir_entry(1, i);
    h.write32(e + cd::kState, state);
    h.write32(e + cd::kSize, size);
    for (uint32_t b = 0; b < 22; b++) h.write8(e + cd::kName + b, b < name.size() ? name[b] : 0);
  }
  HwRun first(const std::string& name) {
    h.write_string(kName, name);
    return h.call(kCardDeviceFirstEntry, {kFcb, kName, kRecord});
  }
  HwRun next() { return h.call(kCardDeviceNextEntry, {kFcb, kRecord}); }
  HwHarness h;
  Kernel k;
  uint32_t check_result = 1;
};

TEST(CardDeviceListing, PatternsTheFirstEntryBuilds) {
  struct Case {
    const char* name;
    std::string pattern;
  } cases[] = {
      {"", std::string(19, '?')},
      {"*", std::string(20, '?')},
      {"AB*XYZ", "AB" + std::string(18, '?')},
      {"SAVE?", "SAVE?"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},  // cut to 20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listing l;
    l.h.write32(kCardSearchPattern + 20, 0);
    l.h.write32(kCardSearchPattern + 24, 0x11223344);
    const HwRun run = l.first(c.name);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(l.h.read_string(kCardSearchPattern, 64), c.pattern);
    for (uint32_t b = 21; b < 28; b++)  // nothing past the pattern's 21 bytes
      EXPECT_EQ(l.h.read8(kCardSearchPattern + b), b < 24 ? 0u : (0x11223344u >> (8 * (b - 24))) & 0xFFu) << b;
    EXPECT_EQ(run.reg(v0), 0u);  // an empty directory
    EXPECT_EQ(l.h.read32(kFcb + 24), 2u);
  }
}

TEST(CardDeviceListing, ListsEachMatchingFileThenReportsTheEnd) {
  Listing l;
  l.entry(2, 0x51, 16384, "GAME-A");
  l.entry(3, 0x52, 0, "GAME-X");
  l.entry(6, 0x51, 8192, "GAME-B");
  l.entry(9, 0x51, 8192, "OTHER");
  l.entry(12, 0x51, 24576, "ABCDEFGHIJKLMNOPQRST");
  HwRun run = l.first("GAME*");
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), kRecord);
  EXPECT_EQ(l.h.read32(kFcb + 24), 0u);
  EXPECT_EQ(l.h.read_string(kRecord), "GAME-A");
  EXPECT_EQ(l.h.read32(kRecord + 20), 0x50u);
  EXPECT_EQ(l.h.read32(kRecord + 24), 16384u);
  EXPECT_EQ(l.h.read32(kRecord + 32), 3u * 64);
  EXPECT_EQ(l.h.read32(kRecord + 28), 0xCCCCCCCCu);  // not written
  EXPECT_EQ(l.h.read32(kRecord + 36), 0xCCCCCCCCu);
  run = l.next();
  EXPECT_EQ(run.reg(v0), kRecord);
  EXPECT_EQ(l.h.read_string(kRecord), "GAME-B");
  EXPECT_EQ(l.h.read32(kCardSearchIndex), 6u);
  for (int n = 0; n < 2; n++) {
    run = l.next();
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(l.h.read32(kFcb + 24), 2u);
    EXPECT_EQ(l.h.read32(kCardSearchIndex), 6u);
  }
  // A 20-character name: its zero lands on byte 20, so word 20 reads 0.
  run = l.first("ABC*");
  EXPECT_EQ(run.reg(v0), kRecord);
  EXPECT_EQ(l.h.read_string(kRecord), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(l.h.read32(kRecord + 20), 0u);
}

TEST(CardDeviceListing, RefusalsAndRestarts) {
  struct Case {
    const char* name;
    uint32_t op_state, check;
    bool next;
  } cases[] = {{"first, busy", 3, 1, false}, {"first, card unusable", 0, 0, false}, {"next, busy", 3, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listing l;
    l.entry(1, 0x51, 8192, "A");
    l.h.write32(co::op_state(1), c.op_state);
    l.h.write32(kCardSearchIndex, 0);
    l.check_result = c.check;
    const HwRun run = c.next ? l.next() : l.first("A");
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(l.h.read32(kFcb + 24), 16u);
    EXPECT_EQ(l.h.read32(kCardSearchIndex), 0u);
  }
  Listing l;
  l.entry(1, 0x51, 8192, "ALPHA");
  l.h.write_string(kName, "AL*");
  const auto report = l.h.call_restarting(kCardDeviceFirstEntry, {kFcb, kName, kRecord});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_directory_listing_test
