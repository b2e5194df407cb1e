// The card device's write on the harness, with the real sector mapping and
// a card image behind the kernel calls: synchronous chunks each ended by a
// probe, the fourth result flag moving a sector to a spare after a sector
// and after the probe, failures and refusals counting only completed
// chunks, a request past the chain's end, and the asynchronous start.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"

namespace card_file_write_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
namespace cd = card_directory;
using card_kernel::Kernel;

constexpr uint32_t kFcb = 0x80120000u, kBuffer = 0x80130000u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/card_files/card_file_write");
  for (const HwFunction* g : hw_part("bios/card_files/card_sector_mapping")) f.push_back(g);
  return f;
}

// A two-block file in entries 4 and 9 on port 0, 16384 bytes; the sector n
// of the buffer starts with the byte n. The waits ("w"), probes ("P") and
// remaps ("R<sector>:<first data byte>") are logged in order.
struct File {
  explicit File(uint32_t mode = 1, uint32_t position = 0) : h(all()), k(h) {
    h.stub(kCardClearResults, 0);
    h.stub(kCardWaitCode, [this](CPUState& c) {
      waits++;
      log.push_back("w");
      c.gpr[v0] = waits == fail_wait ? fail_code : 0u;
    });
    h.stub(kCardProbe, [this](CPUState& c) {
      log.push_back("P");
      c.gpr[v0] = refuse_probe ? 0u : 1u;
    });
    h.stub(kCardRemapSector, [this](CPUState& c) {
      log.push_back("R" + std::to_string(c.gpr[a1]) + ":" + std::to_string(c.read_byte(c.gpr[a2])));
      c.gpr[v0] = remap_result;
    });
    h.stub(kCardEndOperation, [this](CPUState& c) { ended.push_back({c.gpr[a0], c.gpr[a1]}); });
    for (uint32_t i = 0; i < 15; i++) h.write16(cd::dir_entry(0, i) + cd::kNext, 0xFFFF);
    h.write16(cd::dir_entry(0, 4) + cd::kNext, 9);
    for (uint32_t i = 0; i < 20; i++) h.write32(cd::remap_table(0) + 4 * i, 0xFFFFFFFFu);
    for (uint32_t n = 0; n < 128; n++) h.write8(kBuffer + 128 * n, n);
    h.write32(kFcb + 0, mode);
    h.write32(kFcb + 4, 0x00);
    h.write32(kFcb + 16, position);
    h.write32(kFcb + 24, 0x55);
    h.write32(kFcb + 32, 16384);
    h.write32(kFcb + 36, 4);
    h.write32(co::last_status(0), 0);
  }
  HwRun write(uint32_t count) {
    HwRun run = h.call(kCardDeviceWrite, {kFcb, kBuffer, count});
    for (const auto& r : k.requests) sectors.push_back(r.sector);
    return run;
  }
  HwHarness h;
  Kernel k;
  uint32_t waits = 0, fail_wait = 0, fail_code = 0, remap_result = 1;
  bool refuse_probe = false;
  std::vector<std::string> log;
  std::vector<uint32_t> sectors;
  std::vector<std::pair<uint32_t, uint32_t>> ended;
};

std::vector<uint32_t> range(uint32_t from, uint32_t to) {
  std::vector<uint32_t> v;
  for (uint32_t s = from; s < to; s++) v.push_back(s);
  return v;
}

size_t count(const std::vector<std::string>& log, const std::string& what) {
  size_t n = 0;
  for (const std::string& e : log) n += e == what;
  return n;
}

TEST(CardDeviceWrite, ChunksEachEndWithAProbe) {
  struct Case {
    const char* name;
    uint32_t position, bytes;
    std::vector<uint32_t> sectors;
    std::vector<size_t> probes;  // where in the log
  } cases[] = {
      {"a whole block", 0, 8192, range(320, 384), {64}},
      {"64 sectors from sector 10", 1280, 8192,
       [] { auto a = range(330, 384), b = range(640, 650); a.insert(a.end(), b.begin(), b.end()); return a; }(),
       {54, 66}},
      {"nothing", 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f(1, c.position);
    const HwRun run = f.write(c.bytes);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.bytes);
    EXPECT_EQ(f.sectors, c.sectors);
    std::vector<size_t> probes;
    for (size_t n = 0; n < f.log.size(); n++)
      if (f.log[n] == "P") probes.push_back(n);
    EXPECT_EQ(probes, c.probes);
    EXPECT_EQ(count(f.log, "w"), c.sectors.size() + c.probes.size());
    EXPECT_EQ(f.h.read32(kFcb + 16), c.position + c.bytes);
    EXPECT_EQ(f.h.read32(kFcb + 24), 0u);
    for (size_t n = 0; n < c.sectors.size(); n++) EXPECT_EQ(f.k.frame(c.sectors[n])[0], n) << n;
  }
}

TEST(CardDeviceWrite, FourthFlagRemapsTheSectorBeforeOrTheLast) {
  struct Case {
    const char* name;
    uint32_t fail_wait, remap_result;
    std::string remap;  // what was remapped
    uint32_t result, status;
  } cases[] = {
      {"after the fifth sector: the fourth", 5, 1, "R323:3", 1024, 0},
      {"after the first sector: nothing", 1, 1, "", 1024, 0},
      {"the remap fails", 5, 0, "R323:3", 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    f.fail_wait = c.fail_wait;
    f.fail_code = 4;
    f.remap_result = c.remap_result;
    const HwRun run = f.write(1024);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    std::string remaps;
    for (const std::string& e : f.log)
      if (e[0] == 'R') remaps += e;
    EXPECT_EQ(remaps, c.remap);
    EXPECT_EQ(f.h.read32(co::last_status(0)), c.status);
  }
  File f;  // four sectors: waits 1-4, then the probe's wait 5
  f.fail_wait = 5;
  f.fail_code = 4;
  const HwRun run = f.write(512);
  EXPECT_EQ(run.reg(v0), 512u);
  ASSERT_FALSE(f.log.empty());
  EXPECT_EQ(f.log.back(), "R323:3");  // the chunk's last sector with its own data
}

TEST(CardDeviceWrite, FailuresAndRefusalsCountOnlyCompletedChunks) {
  struct Case {
    const char* name;
    uint32_t position, bytes, fail_wait, fail_code, refuse_sector, status_before;
    bool refuse_probe;
    uint32_t result, moved, status_after;
  } cases[] = {
      {"wait 2 after the third sector", 0, 1024, 3, 2, 0, 0, false, 0xFFFFFFFEu, 0, 2},
      {"refused probe", 0, 512, 0, 0, 0, 6, true, 0xFFFFFFFAu, 0, 6},
      {"refused sector in the second chunk", 7680, 1024, 0, 0, 641, 3, false, 0xFFFFFFFDu, 512, 3},
      {"100 bytes", 0, 100, 0, 0, 0, 7, false, 0xFFFFFFF9u, 0, 7},
      {"past the chain's end: nothing written", 16384, 256, 0, 0, 0, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f(1, c.position);
    f.h.write32(kFcb + 32, 3 * 8192);
    f.fail_wait = c.fail_wait;
    f.fail_code = c.fail_code;
    f.refuse_probe = c.refuse_probe;
    if (c.refuse_sector) f.k.refuse.insert(c.refuse_sector);
    f.h.write32(co::last_status(0), c.status_before);
    const HwRun run = f.write(c.bytes);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.h.read32(kFcb + 16), c.position + c.moved);
    EXPECT_EQ(f.h.read32(kFcb + 24), 0u);
    EXPECT_EQ(f.h.read32(co::last_status(0)), c.status_after);
    for (uint32_t s : f.k.written) EXPECT_GE(s, 64u) << "nothing below the data blocks";
  }
  File r;
  const auto report = r.h.call_restarting(kCardDeviceWrite, {kFcb, kBuffer, 256});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardDeviceWrite, AsynchronousStartFillsTheRecord) {
  struct Case {
    const char* name;
    uint32_t count, state;
    bool refuse;
    uint32_t result, error, state_after;
  } cases[] = {
      {"two sectors", 256, 0, false, 0, 0, 3},
      {"refused", 256, 0, true, 0xFFFFFFFFu, 16, 3},
      {"busy", 256, 7, false, 0xFFFFFFFFu, 0x55, 7},
      {"nothing", 0, 0, false, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f(0x8001, 0);
    f.h.write32(co::op_state(0), c.state);
    if (c.refuse) f.k.refuse.insert(320);
    const HwRun run = f.write(c.count);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.h.read32(kFcb + 24), c.error);
    EXPECT_EQ(f.h.read32(co::op_state(0)), c.state_after);
    EXPECT_TRUE(f.log.empty());  // no wait, no probe
    if (c.state) continue;
    EXPECT_EQ(f.h.read32(co::op_left(0)), c.count / 128);
    if (c.count) {
      EXPECT_EQ(f.sectors, (std::vector<uint32_t>{320}));
      EXPECT_EQ(f.k.requests[0].call, 0x4Eu);
      EXPECT_EQ(f.h.read32(co::op_card_sector(0)), 320u);
    } else {
      EXPECT_EQ(f.ended, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}}));
      EXPECT_EQ(f.h.read32(kCardOpDone), 1u);
    }
  }
}

}  // namespace card_file_write_test
