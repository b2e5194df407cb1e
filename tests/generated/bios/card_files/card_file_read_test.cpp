// The card device's read on the harness, with the real sector mapping and a
// card image behind the kernel calls: synchronous reads in chunks over a
// two-block chain, short counts, bad positions, a failed wait and a refused
// start, the remap, a read past the chain's end, and the asynchronous start
// with its record, its refusals and a read of nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"

namespace card_file_read_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
namespace cd = card_directory;
using card_kernel::Kernel;

constexpr uint32_t kFcb = 0x80120000u, kBuffer = 0x80130000u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/card_files/card_file_read");
  for (const HwFunction* g : hw_part("bios/card_files/card_sector_mapping")) f.push_back(g);
  return f;
}

// A two-block file in entries 2 and 9 on port 1, 16384 bytes; every card
// sector's first bytes hold its number.
struct File {
  explicit File(uint32_t mode = 1, uint32_t position = 0) : h(all()), k(h) {
    h.stub(kCardClearResults, 0);
    h.stub(kCardWaitCode, [this](CPUState& c) {
      waits++;
      c.gpr[v0] = waits == fail_wait ? fail_code : 0u;
    });
    h.stub(kCardEndOperation, [this](CPUState& c) { ended.push_back({c.gpr[a0], c.gpr[a1]}); });
    for (uint32_t s = 0; s < 1024; s++) {
      k.frame(s)[0] = static_cast<uint8_t>(s);
      k.frame(s)[1] = static_cast<uint8_t>(s >> 8);
    }
    for (uint32_t i = 0; i < 15; i++) h.write16(cd::dir_entry(1, i) + cd::kNext, 0xFFFF);
    h.write16(cd::dir_entry(1, 2) + cd::kNext, 9);
    for (uint32_t i = 0; i < 20; i++) h.write32(cd::remap_table(1) + 4 * i, i < 3 ? 900 + i : 0xFFFFFFFFu);
    h.write32(kFcb + 0, mode);
    h.write32(kFcb + 4, 0x10);
    h.write32(kFcb + 16, position);
    h.write32(kFcb + 24, 0x55);
    h.write32(kFcb + 32, 16384);
    h.write32(kFcb + 36, 2);
    h.write32(co::last_status(1), 0);
  }
  HwRun read(uint32_t count) { return h.call(kCardDeviceRead, {kFcb, kBuffer, count}); }
  std::vector<uint32_t> sectors() const {
    std::vector<uint32_t> s;
    for (const auto& r : k.requests) s.push_back(r.sector);
    return s;
  }
  HwHarness h;
  Kernel k;
  uint32_t waits = 0, fail_wait = 0, fail_code = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ended;
};

std::vector<uint32_t> range(uint32_t from, uint32_t to) {
  std::vector<uint32_t> v;
  for (uint32_t s = from; s < to; s++) v.push_back(s);
  return v;
}

TEST(CardDeviceRead, SynchronousReadsChunkByBlock) {
  struct Case {
    const char* name;
    uint32_t position, count;
    std::vector<uint32_t> sectors;
    uint32_t result, moved;
  } cases[] = {
      {"both blocks", 0, 16384, [] { auto a = range(192, 256), b = range(640, 704); a.insert(a.end(), b.begin(), b.end()); return a; }(), 16384, 16384},
      {"64 sectors from sector 10", 1280, 8192, [] { auto a = range(202, 256), b = range(640, 650); a.insert(a.end(), b.begin(), b.end()); return a; }(), 8192, 8192},
      {"nothing", 0, 0, {}, 0, 0},
      {"200 bytes: one sector, a short result", 0, 200, {192}, 0, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f(1, c.position);
    const HwRun run = f.read(c.count);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.sectors(), c.sectors);
    EXPECT_EQ(f.waits, c.sectors.size());
    EXPECT_EQ(f.h.read32(kFcb + 16), c.position + c.moved);
    EXPECT_EQ(f.h.read32(kFcb + 24), 0u);
    EXPECT_EQ(f.h.read32(co::op_state(1)), 0u);
    for (size_t n = 0; n < c.sectors.size(); n++) {
      EXPECT_EQ(f.h.read16(kBuffer + 128 * static_cast<uint32_t>(n)), c.sectors[n]) << n;
    }
  }
}

TEST(CardDeviceRead, FailuresCountOnlyCompletedChunks) {
  struct Case {
    const char* name;
    uint32_t position, count, fail_wait, fail_code, refuse, status_before;
    uint32_t result, moved, status_after;
  } cases[] = {
      {"wait 2 on the third sector", 0, 1024, 3, 2, 0, 0, 0xFFFFFFFEu, 0, 2},
      {"wait 3 in the second chunk", 7680, 2048, 6, 3, 0, 0, 0xFFFFFFFDu, 512, 3},
      {"refused start: the old status", 0, 512, 0, 0, 194, 4, 0xFFFFFFFCu, 0, 4},
      {"200 bytes with an old status", 0, 200, 0, 0, 0, 5, 0xFFFFFFFBu, 128, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f(1, c.position);
    f.fail_wait = c.fail_wait;
    f.fail_code = c.fail_code;
    if (c.refuse) f.k.refuse.insert(c.refuse);
    f.h.write32(co::last_status(1), c.status_before);
    const HwRun run = f.read(c.count);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.h.read32(kFcb + 16), c.position + c.moved);
    EXPECT_EQ(f.h.read32(kFcb + 24), 0u);
    EXPECT_EQ(f.h.read32(co::last_status(1)), c.status_after);
    EXPECT_EQ(f.h.read32(co::last_status(0)), 0u);
  }
}

TEST(CardDeviceRead, PositionsBusyPortsRemapAndTheChainsEnd) {
  struct Case {
    uint32_t position, state;
    uint32_t result, error;
  } cases[] = {{100, 0, 0xFFFFFFFFu, 22}, {16384, 0, 0xFFFFFFFFu, 22}, {0, 1, 0xFFFFFFFFu, 0x55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position + c.state);
    File f(1, c.position);
    f.h.write32(co::op_state(1), c.state);
    const HwRun run = f.read(128);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.h.read32(kFcb + 24), c.error);
    EXPECT_TRUE(f.k.requests.empty());
    EXPECT_EQ(f.h.read32(co::op_state(1)), c.state);
  }
  File remap;
  remap.h.write32(cd::remap_table(1) + 12, 193);  // slot 3 stands in for sector 193
  EXPECT_EQ(remap.read(384).reg(v0), 384u);
  EXPECT_EQ(remap.sectors(), (std::vector<uint32_t>{192, 39, 194}));

  File past;  // the size allows more than the chain holds
  past.h.write32(kFcb + 32, 3 * 8192);
  past.h.write32(kFcb + 16, 16384);
  EXPECT_EQ(past.read(384).reg(v0), 384u);
  EXPECT_EQ(past.sectors(), (std::vector<uint32_t>{39, 0, 1}));  // the first unused slot's spare, then 0, 1

  File r;
  const auto report = r.h.call_restarting(kCardDeviceRead, {kFcb, kBuffer, 2 * 128});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardDeviceRead, AsynchronousStartFillsTheRecord) {
  struct Case {
    const char* name;
    uint32_t position, count, state;
    bool refuse;
    uint32_t result, error, state_after;
    std::vector<uint32_t> sectors;
  } cases[] = {
      {"three sectors from sector 64", 8192, 384, 0, false, 0, 0, 2, {640}},
      {"start refused", 0, 128, 0, true, 0xFFFFFFFFu, 16, 2, {192}},
      {"busy", 0, 128, 1, false, 0xFFFFFFFFu, 0x55, 1, {}},
      {"nothing to read", 0, 100, 0, false, 0, 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f(0x8001, c.position);
    f.h.write32(co::op_state(1), c.state);
    f.h.write32(kCardOpDone, 0);
    if (c.refuse) f.k.refuse.insert(192);
    const HwRun run = f.read(c.count);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.h.read32(kFcb + 24), c.error);
    EXPECT_EQ(f.h.read32(co::op_state(1)), c.state_after);  // the end routine is recorded only
    EXPECT_EQ(f.sectors(), c.sectors);
    EXPECT_EQ(f.h.read32(kFcb + 16), c.position);
    if (c.state) continue;
    EXPECT_EQ(f.h.read32(co::op_fcb(1)), kFcb);
    EXPECT_EQ(f.h.read32(co::op_buffer(1)), kBuffer);
    EXPECT_EQ(f.h.read32(co::op_left(1)), c.count / 128);
    EXPECT_EQ(f.h.read32(co::op_file_sector(1)), c.position / 128);
    if (c.count < 128) {
      EXPECT_EQ(f.h.read32(kCardOpDone), 1u);
      EXPECT_EQ(f.ended, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}}));
    } else {
      EXPECT_EQ(f.h.read32(co::op_card_sector(1)), c.sectors[0]);
      EXPECT_TRUE(f.ended.empty());
    }
  }
}

}  // namespace card_file_read_test
