// The file table by id: the start-up scan's calls, the record search (first
// match, the end mark, an empty table), the load by id with its last-load
// record, the wait for an idle loader and front end, the wrappers and the
// missing-file test.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace file_table_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kDest = 0x80150000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/file_table"); }

uint32_t record(uint32_t i) { return kFileTable + 44 * i; }

// Records with these ids, then the end mark; record i's sector 0x100 + i.
void write_table(HwHarness& h, const std::vector<uint32_t>& ids) {
  for (uint32_t i = 0; i < ids.size(); i++) {
    h.write16(record(i), ids[i]);
    h.write32(record(i) + 4, 0x100 + i);
    h.write32(record(i) + 8, 0x800 * (i + 1));
  }
  h.write16(record(static_cast<uint32_t>(ids.size())), 0xFFFF);
}

TEST(FileTable, StartUpResolvesEveryRecordThenStartsTheFrontEnd) {
  for (size_t n : {size_t{3}, size_t{0}}) {
    HwHarness h(part());
    std::vector<uint32_t> ids = {1, 2, 8};
    ids.resize(n);
    write_table(h, ids);
    h.write32(kWorkBufferPtr, 0x80180000u);
    h.stub(kBuildDirectoryCache, 0);
    h.stub(kResolveFileEntry, 1);
    h.stub(kFrontEndInit);
    const HwRun run = h.call(kFileSystemInit);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    ASSERT_EQ(run.calls.size(), n + 2);
    EXPECT_EQ(run.calls[0].target, kBuildDirectoryCache);
    EXPECT_EQ(run.calls[0].a[0], 0x80180000u);
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(run.calls[1 + i].a[0], record(i) + 4);
    EXPECT_EQ(run.calls.back().target, kFrontEndInit);
  }
  HwHarness h(part());
  write_table(h, {1, 2, 3});
  h.stub(kBuildDirectoryCache, 0);
  h.stub(kResolveFileEntry, 0);
  h.stub(kFrontEndInit);
  const auto report = h.call_restarting(kFileSystemInit);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(FileTable, SearchTakesTheFirstMatchAndNeverTheEndMark) {
  HwHarness h(part());
  write_table(h, {1, 0x2345, 1, 0xD005});
  struct Case {
    uint32_t id, want;
  } cases[] = {{1, record(0)}, {0x12345, record(1)}, {0xD005, record(3)}, {0xFFFF, 0}, {7, 0}};
  for (const Case& c : cases) {
    const HwRun run = h.call(kFindFileRecord, {c.id});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want) << std::hex << c.id;
  }
  EXPECT_EQ(h.call(kFileMissing, {0x2345}).reg(v0), 0u);
  EXPECT_EQ(h.call(kFileMissing, {7}).reg(v0), 1u);
  h.write32(record(1) + 4, 0);  // a sector of 0 counts as missing; a size of 0 does not
  h.write32(record(0) + 8, 0);
  EXPECT_EQ(h.call(kFileMissing, {0x2345}).reg(v0), 1u);
  EXPECT_EQ(h.call(kFileMissing, {1}).reg(v0), 0u);
  write_table(h, {});
  EXPECT_EQ(h.call(kFindFileRecord, {1}).reg(v0), 0u);
  EXPECT_EQ(h.call(kFileMissing, {1}).reg(v0), 1u);
}

TEST(FileTable, LoadByIdKeepsTheLastLoadBelowC000) {
  struct Case {
    uint32_t id, started, want_id, want_bytes;
  } cases[] = {
      {0x12345, 0x1800, 0x2345, 0x1800},  // the id's low half is looked up and kept
      {0x1C005, 0x800, 0x0077, 0x99},     // from 0xC000 up: not kept
      {0x9000, 0, 0x0077, 0x99},          // nothing started: not kept
      {0x0042, 0x800, 0x0077, 0x99},      // not in the table: not even requested
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    HwHarness h(part());
    write_table(h, {0x2345, 0xC005, 0x9000});
    h.write16(kLastLoadIdWord, 0x77);
    h.write32(kLastLoadBytesWord, 0x99);
    h.stub(kLoaderDataRequest, c.started);
    const HwRun run = h.call(kLoadFileById, {c.id, kDest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    const bool requested = (c.id & 0xFFFF) != 0x0042;
    EXPECT_EQ(run.reg(v0), requested ? c.started : 0u);
    EXPECT_EQ(h.read16(kLastLoadIdWord), c.want_id);
    EXPECT_EQ(h.read32(kLastLoadBytesWord), c.want_bytes);
    if (requested) {
      const auto& req = run.calls.back();
      EXPECT_EQ(req.target, kLoaderDataRequest);
      EXPECT_EQ(req.a[0], 3u);
      EXPECT_EQ(req.a[2], 0u);
      EXPECT_EQ(req.a[3], 0u);
      EXPECT_EQ(req.stack[0], kDest);
      EXPECT_EQ(h.read16(req.a[1] - 4), c.id & 0xFFFF);
    }
  }
  HwHarness h(part());
  h.write16(kLastLoadIdWord, 0x9000);
  h.write32(kLastLoadBytesWord, 0x4321);
  EXPECT_EQ(h.call(kLastLoadId).reg(v0), 0xFFFF9000u);
  EXPECT_EQ(h.call(kLastLoadBytes).reg(v0), 0x4321u);
}

TEST(FileTable, WaitsForTheLoaderThenTheFrontEnd) {
  HwHarness h(part());
  uint32_t busy = 3, slots = 2;
  std::vector<char> order;
  h.stub(kLoaderBusy, [&](CPUState& c) {
    order.push_back('L');
    c.gpr[v0] = busy > 0 ? 0x10000u | busy-- : 0x10000u;  // the high half does not count
  });
  h.stub(kAnyLoadSlotBusy, [&](CPUState& c) {
    order.push_back('S');
    c.gpr[v0] = slots > 0 ? slots-- : 0x20000u;
  });
  const HwRun run = h.call(kWaitFileLoads);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(std::string(order.begin(), order.end()), "LLLLSLSLS");
  h.stub(kAbortDataTransfer, 0x66);
  EXPECT_EQ(h.call(kAbortFileLoad).reg(v0), 0x66u);
  h.stub(kLoaderBusy, 0xABCD0001u);
  EXPECT_EQ(h.call(kFileLoaderBusy).reg(v0), 1u);
}

}  // namespace file_table_test
