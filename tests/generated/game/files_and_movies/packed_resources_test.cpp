// The packed resource lookups: data addresses, counts, sizes and tags by a
// 16-bit index, the magic tested only by the data address and the count, an
// entry without data, and the copy of an entry's data.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace packed_resources_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPack = 0x80120000u, kDest = 0x80130000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/packed_resources"); }

// Ten entries: entry i's data at 0x100 + 0x40 i (entry 3 at 0x40, entry 7
// without data but with a size), size 0x20 + i, tag 32 for entry 4.
void write_pack(HwHarness& h, uint32_t magic = 0x00646461u, uint32_t count = 10) {
  h.write32(kPack, magic);
  h.write32(kPack + 8, 0x10);
  h.write32(kPack + 12, count);
  for (uint32_t i = 0; i < 10; i++) {
    const uint32_t e = kPack + 0x10 + 16 * i;
    h.write32(e, i == 3 ? 0x40 : i == 7 ? 0 : 0x100 + 0x40 * i);
    h.write32(e + 4, 0x20 + i);
    h.write32(e + 8, i == 4 ? 32 : 0);
  }
}

TEST(PackedResources, LookupsByIndex) {
  struct Case {
    uint32_t index, data, size, tag;
  } cases[] = {
      {0, kPack + 0x100, 0x20, 0}, {3, kPack + 0x40, 0x23, 0}, {4, kPack + 0x200, 0x24, 32},
      {0x10005, kPack + 0x240, 0x25, 0},  // the upper half ignored
      {7, 0, 0x27, 0},                    // no data, a size all the same
      {10, 0, 0, 0},                      {0xFFFF, 0, 0, 0},
  };
  HwHarness h(part());
  write_pack(h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(h.call(kPackEntryData, {c.index, kPack}).reg(v0), c.data);
    EXPECT_EQ(h.call(kPackEntrySize, {c.index, kPack}).reg(v0), c.size);
    EXPECT_EQ(h.call(kPackEntryTag, {c.index, kPack}).reg(v0), c.tag);
  }
  EXPECT_EQ(h.call(kPackEntryCount, {kPack}).reg(v0), 10u);
  write_pack(h, 0x00646460u);  // a wrong magic: only the data address and the count test it
  EXPECT_EQ(h.call(kPackEntryCount, {kPack}).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.call(kPackEntryData, {3, kPack}).reg(v0), 0u);
  EXPECT_EQ(h.call(kPackEntrySize, {3, kPack}).reg(v0), 0x23u);
  EXPECT_EQ(h.call(kPackEntryTag, {4, kPack}).reg(v0), 32u);
  write_pack(h, 0x00646461u, 0);
  EXPECT_EQ(h.call(kPackEntryCount, {kPack}).reg(v0), 0u);
  EXPECT_EQ(h.call(kPackEntryData, {0, kPack}).reg(v0), 0u);
  EXPECT_EQ(h.call(kPackEntrySize, {0, kPack}).reg(v0), 0u);
}

TEST(PackedResources, CopyMovesAnEntrysDataOrNothing) {
  struct Case {
    uint32_t index, want;
  } cases[] = {{3, 0x23}, {0x10009, 0x29}, {7, 0}, {12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    HwHarness h(part());
    write_pack(h);
    h.stub(kByteCopy, kDest);
    const HwRun run = h.call(kPackEntryCopy, {c.index, kPack, kDest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    EXPECT_EQ(run.reg(v0), c.want);
    const test_support::HwStubCall* copy = nullptr;
    for (const auto& k : run.calls)
      if (k.target == kByteCopy) copy = &k;
    ASSERT_EQ(copy != nullptr, c.want != 0);
    if (copy) {
      EXPECT_EQ(copy->a[0], kDest);
      EXPECT_EQ(copy->a[1], kPack + (c.index == 3 ? 0x40u : 0x100u + 0x40u * (c.index & 0xFFFF)));
      EXPECT_EQ(copy->a[2], c.want);
    }
  }
  HwHarness h(part());
  write_pack(h);
  h.stub(kByteCopy, kDest);
  const auto report = h.call_restarting(kPackEntryCopy, {5, kPack, kDest});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace packed_resources_test
