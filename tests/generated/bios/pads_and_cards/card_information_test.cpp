// The card information load, the format and the card services start on the
// harness, with a memory card behind the kernel calls and the frame
// routines' real code: a fresh format as the card receives it, a load of
// that card, the failures of a load and what they leave, the auto-format,
// the repair and free passes over a loaded directory, and the start's
// caches and loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/card_stub.h"
#include "tests/support/hw_harness.h"

namespace card_information_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace cd = card_directory;
using card_stub::Card;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/pads_and_cards/card_information");
  for (const HwFunction* g : hw_part("bios/pads_and_cards/card_frames")) f.push_back(g);
  return f;
}

struct Entry {
  uint32_t state;
  int32_t size;
  int16_t next;
};

Entry cached(const HwHarness& h, uint32_t port, uint32_t i) {
  const uint32_t a = cd::dir_entry(port, i);
  return {h.read32(a), static_cast<int32_t>(h.read32(a + 4)), static_cast<int16_t>(h.read16(a + 8))};
}

// Both ports' caches filled with a mark, so that what a routine writes shows.
void mark_caches(HwHarness& h) {
  for (uint32_t a = cd::remap_table(0); a < cd::dir_cache(2); a += 4) h.write32(a, 0x5A5A5A5Au);
}

TEST(CardFormat, WritesAFreshCardThroughTheFrameBuffer) {
  HwHarness h(all());
  Card card(h);
  mark_caches(h);
  const HwRun run = h.call(kCardFormat, {0x10});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 1u);
  std::vector<uint32_t> order{0};
  for (uint32_t s = 1; s < 36; s++) order.push_back(s);
  EXPECT_EQ(card.written, order);
  ASSERT_FALSE(card.requests.empty());
  EXPECT_EQ(card.requests[0].call, 0x50u);
  EXPECT_EQ(card.requests[0].channel, cd::frame_buffer(1));  // a0 still the frame's address
  for (const card_stub::Request& r : card.requests)
    if (r.call == 0x4E) {
      EXPECT_EQ(r.channel, 0x10u);
      EXPECT_EQ(r.buffer, cd::frame_buffer(1));
    }
  std::vector<uint8_t> header(128, 0);
  header[0] = 0x4D;
  header[1] = 0x43;
  header[127] = 0x0E;
  EXPECT_EQ(card.frame(0), header);
  for (uint32_t s = 1; s <= 15; s++) {
    SCOPED_TRACE(s);
    std::vector<uint8_t> f(128, 0);
    f[0] = 0xA0;
    f[8] = f[9] = 0xFF;
    f[127] = 0xA0;
    EXPECT_EQ(card.frame(s), f);
  }
  for (uint32_t s = 16; s < 36; s++) {
    SCOPED_TRACE(s);
    std::vector<uint8_t> f(128, 0);
    f[0] = f[1] = f[2] = f[3] = 0xFF;
    f[8] = f[9] = 0xFF;  // carried over from the last directory frame
    EXPECT_EQ(card.frame(s), f);
  }
  EXPECT_EQ(card.frame(36), std::vector<uint8_t>(128, 0xEE));
  EXPECT_EQ(card.frame(63), std::vector<uint8_t>(128, 0xEE));
  for (uint32_t i = 0; i < 15; i++) {
    const Entry e = cached(h, 1, i);
    EXPECT_EQ(e.state, 0xA0u);
    EXPECT_EQ(e.size, 0);
    EXPECT_EQ(e.next, -1);
    EXPECT_EQ(h.read32(cd::dir_entry(1, i) + 12), 0u);
    EXPECT_EQ(h.read32(cd::dir_entry(0, i)), 0x5A5A5A5Au);  // port 0 untouched
  }
  for (uint32_t i = 0; i < 20; i++) {
    EXPECT_EQ(h.read32(cd::remap_table(1) + 4 * i), 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(cd::remap_table(0) + 4 * i), 0x5A5A5A5Au);
  }
}

TEST(CardFormat, StopsAtTheFirstRefusedWriteAndIgnoresTransferErrors) {
  struct Case {
    uint32_t refused;  // 1024: none
    uint32_t result, written;
  } cases[] = {{0, 0, 0}, {7, 0, 7}, {16, 0, 16}, {35, 0, 35}, {1024, 1, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    HwHarness h(all());
    Card card(h);
    card.refuse_sectors.insert(c.refused);
    card.failing_transfers = 40;  // every wait reports an error: not looked at
    const HwRun run = h.call(kCardFormat, {0x00});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(card.written.size(), c.written);
  }
  // Restarted at every point up to a refused write in the remap list.
  HwHarness h(all());
  Card card(h);
  card.refuse_sectors.insert(18);
  const HwRestartReport report = h.call_restarting(kCardFormat, {0x10});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardLoad, FormattedCardLoadsAndItsHeaderIsCopied) {
  HwHarness h(all());
  Card card(h);
  card.format_like_the_bios();
  card.set_entry(2, 0x51, 8192, -1);  // a one-block file
  card.frame(16)[0] = 0x40;           // slot 0 replaces sector 0x140
  card.frame(16)[1] = 0x01;
  card.frame(16)[2] = card.frame(16)[3] = 0;
  card.seal(16);
  mark_caches(h);
  const HwRun run = h.call(kCardLoadInfo, {0x00});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(card.frame(63), card.frame(0));
  ASSERT_GE(card.requests.size(), 3u);
  EXPECT_EQ(card.requests[0].call, 0x50u);
  EXPECT_EQ(card.requests[0].channel, 0u);
  EXPECT_EQ(card.written, (std::vector<uint32_t>{63}));
  for (uint32_t i = 0; i < 15; i++) {
    SCOPED_TRACE(i);
    const Entry e = cached(h, 0, i);
    EXPECT_EQ(e.state, i == 2 ? 0x51u : 0xA0u);
    EXPECT_EQ(e.size, i == 2 ? 8192 : 0);
    EXPECT_EQ(e.next, -1);
    EXPECT_EQ(h.read8(cd::dir_entry(0, i) + 10), static_cast<uint32_t>('A' + i));
    EXPECT_EQ(h.read32(cd::dir_entry(1, i)), 0x5A5A5A5Au);
  }
  EXPECT_EQ(h.read32(cd::remap_table(0)), 0x140u);
  for (uint32_t i = 1; i < 20; i++) EXPECT_EQ(h.read32(cd::remap_table(0) + 4 * i), 0xFFFFFFFFu);
}

TEST(CardLoad, RepairAndFreePassesCleanTheDirectory) {
  HwHarness h(all());
  Card card(h);
  card.format_like_the_bios();
  // A three-block file whose second link is free: freed by the repair.
  card.set_entry(0, 0x51, 24576, 3);
  card.set_entry(3, 0x52, 0, 9);
  // A middle block no first block reaches: freed by the free pass.
  card.set_entry(5, 0x52, 0, 6);
  card.set_entry(6, 0x53, 0, -1);
  // A sound two-block file and a deleted one.
  card.set_entry(10, 0x51, 16384, 11);
  card.set_entry(11, 0x53, 0, -1);
  card.set_entry(12, 0xA1, 8192, -1);
  const HwRun run = h.call(kCardLoadInfo, {0x10});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  struct Want {
    uint32_t i, state;
    int32_t size;
    int16_t next;
  } wants[] = {{0, 0xA0, 0, -1},        {3, 0xA0, 0, -1},  {9, 0xA0, 0, -1}, {5, 0xA0, 0, -1},
               {6, 0xA0, 0, -1},        {10, 0x51, 16384, 11}, {11, 0x53, 0, -1}, {12, 0xA1, 8192, -1}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.i);
    const Entry e = cached(h, 1, w.i);
    EXPECT_EQ(e.state, w.state);
    EXPECT_EQ(e.size, w.size);
    EXPECT_EQ(e.next, w.next);
  }
  EXPECT_EQ(h.read8(cd::dir_entry(1, 0) + 10), 0u);      // the repaired first entry's name byte
  EXPECT_EQ(h.read8(cd::dir_entry(1, 5) + 10), 'A' + 5u);  // the free pass keeps names
}

TEST(CardLoad, FailuresLeaveAZeroedCacheAndAnUnusedRemapTable) {
  struct Case {
    const char* name;
    uint32_t refuse, fail_sector, bad_checksum;  // 1024: none
    bool unformatted;
  } cases[] = {
      {"header read refused", 0, 1024, 1024, false}, {"header transfer failed", 1024, 0, 1024, false},
      {"no MC", 1024, 1024, 1024, true},             {"frame 7 checksum", 1024, 1024, 7, false},
      {"frame 9 refused", 9, 1024, 1024, false},     {"frame 20 failed", 1024, 20, 1024, false},
      {"frame 35 checksum", 1024, 1024, 35, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    Card card(h);
    card.format_like_the_bios();
    if (c.unformatted) card.frame(0)[1] = 0x44;
    if (c.bad_checksum < 1024) card.frame(c.bad_checksum)[127] ^= 1;
    card.refuse_sectors.insert(c.refuse);
    card.failing_sectors.insert(c.fail_sector);
    h.write32(cd::kCardAutoFormat, 0);
    mark_caches(h);
    const HwRun run = h.call(kCardLoadInfo, {0x00});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read_bytes(cd::dir_cache(0), cd::kCacheBytes), std::vector<uint8_t>(cd::kCacheBytes, 0));
    for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(h.read32(cd::remap_table(0) + 4 * i), 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(cd::dir_cache(1)), 0x5A5A5A5Au);
  }
}

TEST(CardLoad, UnformattedCardIsFormattedWhenAutoFormatIsOn) {
  HwHarness h(all());
  Card card(h);
  h.write32(cd::kCardAutoFormat, 1);
  const HwRun run = h.call(kCardLoadInfo, {0x10});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 1u);  // the format's result
  EXPECT_EQ(card.frame(0)[0], 0x4Du);
  EXPECT_EQ(card.frame(0)[127], 0x0Eu);
  EXPECT_EQ(card.written.size(), 36u);
  EXPECT_EQ(card.frame(63), std::vector<uint8_t>(128, 0xEE));  // no header copy
  EXPECT_EQ(cached(h, 1, 14).state, 0xA0u);
  // Refused while formatting: the load returns the format's 0.
  HwHarness g(all());
  Card bad(g);
  bad.refuse_sectors.insert(3);
  g.write32(cd::kCardAutoFormat, 1);
  EXPECT_EQ(g.call(kCardLoadInfo, {0x00}).reg(v0), 0u);
}

// Restarted at every point through the directory, its passes and the first
// remap list frames, up to a refused read and the failure's resets.
TEST(CardLoad, RestartsAlike) {
  HwHarness h(all());
  Card card(h);
  card.format_like_the_bios();
  card.set_entry(0, 0x51, 24576, 3);
  card.set_entry(3, 0x52, 0, 9);
  card.refuse_sectors.insert(18);
  const HwRestartReport report = h.call_restarting(kCardLoadInfo, {0x00});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardServicesStart, ResetsBothCachesAndLoadsBothCards) {
  HwHarness h({hw_function("VedoDAZU_func_1FC00C48")});
  Card card(h);  // the zero fill
  h.stub(kCardClearResults, 0);
  h.stub(kCardLoadInfo, 0);  // both loads fail: the start's result is 0 all the same
  mark_caches(h);
  h.write32(kCardOpState, 3);
  h.write32(kCardOpState + 4, 4);
  h.write32(cd::kCardAutoFormat, 1);
  const HwRun run = h.call(kCardServicesStart);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(kCardOpState), 0u);
  EXPECT_EQ(h.read32(kCardOpState + 4), 0u);
  EXPECT_EQ(h.read32(cd::kCardAutoFormat), 0u);
  std::vector<uint32_t> loads;
  for (const HwStubCall& c : run.calls)
    if (c.target == kCardLoadInfo) loads.push_back(c.a[0]);
  EXPECT_EQ(loads, (std::vector<uint32_t>{0x00, 0x10}));
  EXPECT_EQ(run.calls.front().target, kCardClearResults);
  for (uint32_t port : {0u, 1u})
    for (uint32_t i = 0; i < 15; i++) {
      const Entry e = cached(h, port, i);
      EXPECT_EQ(e.state, 0xA0u);
      EXPECT_EQ(e.size, 0);
      EXPECT_EQ(e.next, -1);
      EXPECT_EQ(h.read32(cd::dir_entry(port, i) + 12), 0u);
    }
  EXPECT_EQ(h.read32(cd::remap_table(0)), 0x5A5A5A5Au);
  const HwRestartReport report = h.call_restarting(kCardServicesStart);
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_information_test
