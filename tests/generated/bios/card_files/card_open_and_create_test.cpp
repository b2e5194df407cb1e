// The card device's open and create on the harness, with the real directory
// search and a recorded directory write-back: opening a file, the wildcard
// in names, creates of one and several blocks over scattered and deleted
// entries, the space test, the refusals and their error codes, a failed
// write-back undone in the cache, the asynchronous mode's skipped check, and
// a create of no blocks on a full directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"

namespace card_open_and_create_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
namespace cd = card_directory;
using card_kernel::Kernel;

constexpr uint32_t kFcb = 0x80120000u, kName = 0x80120100u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/card_files/card_open_and_create");
  f.push_back(hw_function("VedoDAZU_func_1FC01A84"));  // the search; the write-back is recorded
  return f;
}

struct Device {
  explicit Device(uint32_t port = 1) : h(all()), k(h), port(port) {
    h.stub(kCardClearResults, 0);
    h.stub(kCardCheck, [this](CPUState& c) {
      checks.push_back(c.gpr[a0]);
      c.gpr[v0] = check_result;
    });
    h.stub(kCardDirWriteBack, [this](CPUState& c) {
      std::vector<uint32_t> m;
      for (uint32_t i = 0; i < 15; i++) m.push_back(c.read_word(c.gpr[a1] + 4 * i));
      marks.push_back(m);
      c.gpr[v0] = write_back_result;
    });
    for (uint32_t i = 0; i < 15; i++) entry(i, 0xA0, 0, -1, "");
    h.write32(kFcb + 4, port * 16);
    h.write32(kFcb + 16, 0x5555);
    h.write32(kFcb + 32, 0x6666);
    h.write32(kFcb + 36, 0x7777);
  }
  void entry(uint32_t i, uint32_t state, uint32_t size, int16_t next, const std::string& name) {
    const uint32_t e = cd::dir_entry(port, i);
    h.write32(e + cd::kState, state);
    h.write32(e + cd::kSize, size);
    h.write16(e + cd::kNext, static_cast<uint16_t>(next));
    for (uint32_t b = 0; b < 22; b++) h.write8(e + cd::kName + b, b < name.size() ? name[b] : 0);
  }
  uint32_t state(uint32_t i) { return h.read32(cd::dir_entry(port, i) + cd::kState); }
  uint32_t size(uint32_t i) { return h.read32(cd::dir_entry(port, i) + cd::kSize); }
  uint32_t next(uint32_t i) { return h.read16(cd::dir_entry(port, i) + cd::kNext); }
  HwRun open(const std::string& name, uint32_t mode) {
    h.write_string(kName, name);
    return h.call(kCardDeviceOpen, {kFcb, kName, mode});
  }

  HwHarness h;
  Kernel k;
  uint32_t port;
  uint32_t check_result = 1, write_back_result = 0;
  std::vector<uint32_t> checks;
  std::vector<std::vector<uint32_t>> marks;
};

TEST(CardDeviceOpen, OpensTheFirstMatchingFileWithoutWriting) {
  struct Case {
    const char* name;
    uint32_t result, error, first, size;
  } cases[] = {{"GAME", 0, 0, 7, 16384}, {"G??E", 0, 0, 4, 8192}, {"NONE", 1, 2, 0x7777, 0x6666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.entry(4, 0x51, 8192, -1, "GATE");
    d.entry(7, 0x51, 16384, 9, "GAME");
    d.entry(9, 0x53, 0, -1, "");
    const HwRun run = d.open(c.name, 1);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(d.h.read32(kFcb + 24), c.error);
    EXPECT_EQ(d.h.read32(kFcb + 36), c.first);
    EXPECT_EQ(d.h.read32(kFcb + 32), c.size);
    EXPECT_EQ(d.h.read32(kFcb + 16), c.result ? 0x5555u : 0u);
    EXPECT_TRUE(d.marks.empty());
    EXPECT_EQ(d.checks, (std::vector<uint32_t>{0x10}));
    EXPECT_EQ(d.k.c0_calls.front(), 0x1Au);
  }
}

TEST(CardDeviceOpen, CreateTakesFreeEntriesInOrderAndChainsThem) {
  struct Case {
    const char* name;
    std::vector<uint32_t> busy;  // entries in use by another file
    std::vector<uint32_t> deleted;
    uint32_t blocks;
    std::vector<uint32_t> chain;
  } cases[] = {
      {"three blocks", {}, {}, 3, {0, 1, 2}},
      {"scattered", {1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}, 3, {0, 2, 5}},
      {"deleted blocks reused", {0, 1}, {2, 3}, 2, {2, 3}},
      {"one block", {0}, {}, 1, {1}},
      {"no blocks asked: one of size 0", {0, 1, 2}, {}, 0, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    for (uint32_t i : c.busy) d.entry(i, 0x52, 0x1111, 14, "X");
    for (uint32_t i : c.deleted) d.entry(i, 0xA1 + (i & 1), 0x2222, 8, "OLD");
    const HwRun run = d.open("NEWFILE", 0x200 | (c.blocks << 16));
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(d.h.read32(kFcb + 24), 0u);
    EXPECT_EQ(d.h.read32(kFcb + 36), c.chain[0]);
    EXPECT_EQ(d.h.read32(kFcb + 32), c.blocks * 8192);
    EXPECT_EQ(d.h.read32(kFcb + 16), 0u);
    EXPECT_EQ(d.size(c.chain[0]), c.blocks * 8192);
    EXPECT_EQ(d.h.read_string(cd::dir_entry(1, c.chain[0]) + cd::kName), "NEWFILE");
    ASSERT_EQ(d.marks.size(), 1u);
    std::vector<uint32_t> want(15, 0);
    for (size_t n = 0; n < c.chain.size(); n++) {
      const uint32_t i = c.chain[n];
      const bool last = n + 1 == c.chain.size();
      want[i] = n == 0 ? 0x51 : 0x52;
      EXPECT_EQ(d.state(i), n == 0 ? 0x51u : last ? 0x53u : 0x52u) << i;
      EXPECT_EQ(d.next(i), last ? 0xFFFFu : c.chain[n + 1]) << i;
      if (n > 0) {  // only the first block's size is written
        bool was_deleted = false;
        for (uint32_t x : c.deleted) was_deleted |= x == i;
        EXPECT_EQ(d.size(i), was_deleted ? 0x2222u : 0u) << i;
      }
    }
    EXPECT_EQ(d.marks[0], want);
  }
}

TEST(CardDeviceOpen, RefusalsLeaveTheirErrorCodes) {
  struct Case {
    const char* name;
    uint32_t state, check, write_back, mode;
    const char* file;
    uint32_t error;
    bool cache_changed;
  } cases[] = {
      {"busy", 3, 1, 0, 0x200 | (1 << 16), "NEW", 16, false},
      {"card check failed", 0, 0, 0, 0x200 | (1 << 16), "NEW", 16, false},
      {"name exists", 0, 1, 0, 0x200 | (1 << 16), "SAVE", 17, false},
      {"name matches by wildcard", 0, 1, 0, 0x200 | (1 << 16), "S?VE", 17, false},
      {"too many blocks", 0, 1, 0, 0x200 | (15 << 16), "NEW", 28, false},
      {"write-back failed", 0, 1, 1, 0x200 | (2 << 16), "NEW", 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.entry(0, 0x51, 8192, -1, "SAVE");
    d.h.write32(co::op_state(1), c.state);
    d.check_result = c.check;
    d.write_back_result = c.write_back;
    const HwRun run = d.open(c.file, c.mode);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(d.h.read32(kFcb + 24), c.error);
    EXPECT_EQ(d.h.read32(kFcb + 36), 0x7777u);
    if (c.state) {
      EXPECT_TRUE(run.calls.empty());
    }
    for (uint32_t i = 1; i < 15; i++) {
      EXPECT_EQ(d.state(i), 0xA0u) << i;
      EXPECT_EQ(d.next(i), 0xFFFFu) << i;
    }
    if (c.cache_changed) {
      EXPECT_EQ(d.marks.size(), 1u);
      EXPECT_EQ(d.size(1), 0u);  // freed again: size 0
    }
  }
}

TEST(CardDeviceOpen, AsynchronousModeSkipsTheCheckAndFullDirectoryRefusesNoBlocks) {
  Device d;
  d.entry(2, 0x51, 8192, -1, "SAVE");
  HwRun run = d.open("SAVE", 0x8001);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(d.checks.empty());
  EXPECT_EQ(d.h.read32(kFcb + 36), 2u);

  Device full;
  for (uint32_t i = 0; i < 15; i++) full.entry(i, 0x52, 0, -1, "");
  run = full.open("NEW", 0x200);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(full.h.read32(kFcb + 24), 28u);
  EXPECT_TRUE(full.marks.empty());
}

TEST(CardDeviceOpen, LongNamesFillTwentyBytesAndRestartAlike) {
  Device d;
  const uint32_t e = cd::dir_entry(1, 0);
  d.h.write8(e + 30, 0x99);
  d.h.write8(e + 31, 0x98);
  const HwRun run = d.open("ABCDEFGHIJKLMNOPQRSTUVWX", 0x200 | (1 << 16));
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  for (uint32_t b = 0; b < 20; b++) EXPECT_EQ(d.h.read8(e + 10 + b), static_cast<uint32_t>('A' + b)) << b;
  EXPECT_EQ(d.h.read8(e + 30), 0x99u);
  EXPECT_EQ(d.h.read8(e + 31), 0x98u);

  Device r;
  r.h.write_string(kName, "NEW");
  const auto report = r.h.call_restarting(kCardDeviceOpen, {kFcb, kName, 0x200 | (2 << 16)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_open_and_create_test
