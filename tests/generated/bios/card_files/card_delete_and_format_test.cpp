// The card device's delete and format on the harness, with the real
// directory search and a recorded write-back: the chain walk's states and
// marks for whole, short, long and broken chains, the wildcard, the
// refusals with their error codes, a failed write-back undone in the cache,
// and the format's results.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"

namespace card_delete_and_format_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
namespace cd = card_directory;
using card_kernel::Kernel;

constexpr uint32_t kFcb = 0x80120000u, kName = 0x80120100u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/card_files/card_delete_and_format");
  f.push_back(hw_function("VedoDAZU_func_1FC01A84"));  // the search; the write-back is recorded
  return f;
}

struct Device {
  Device() : h(all()), k(h) {
    h.stub(kCardClearResults, 0);
    h.stub(kCardCheck, [this](CPUState& c) { c.gpr[v0] = check_result; });
    h.stub(kCardDirWriteBack, [this](CPUState& c) {
      std::vector<uint32_t> m;
      for (uint32_t i = 0; i < 15; i++) m.push_back(c.read_word(c.gpr[a1] + 4 * i));
      marks.push_back(m);
      c.gpr[v0] = write_back_result;
    });
    for (uint32_t i = 0; i < 15; i++) entry(i, 0xA0, 0, -1, "");
    h.write32(kFcb + 4, 0x00);
  }
  void entry(uint32_t i, uint32_t state, uint32_t size, int16_t next, const std::string& name) {
    const uint32_t e = cd::dir_entry(0, i);
    h.write32(e + cd::kState, state);
    h.write32(e + cd::kSize, size);
    h.write16(e + cd::kNext, static_cast<uint16_t>(next));
    for (uint32_t b = 0; b < 22; b++) h.write8(e + cd::kName + b, b < name.size() ? name[b] : 0);
  }
  uint32_t state(uint32_t i) { return h.read32(cd::dir_entry(0, i) + cd::kState); }
  HwRun erase(const std::string& name) {
    h.write_string(kName, name);
    return h.call(kCardDeviceDelete, {kFcb, kName});
  }
  HwHarness h;
  Kernel k;
  uint32_t check_result = 1, write_back_result = 0;
  std::vector<std::vector<uint32_t>> marks;
};

TEST(CardDeviceDelete, MarksTheChainAsFarAsSizeAndStatesAllow) {
  struct Case {
    const char* name;
    uint32_t size;
    std::vector<uint32_t> states;  // of entries 4, 7, 9 before
    std::vector<uint32_t> after;
    std::vector<uint32_t> marked;  // 0x52 marks, besides 0x51 on entry 4
  } cases[] = {
      {"three blocks", 24576, {0x51, 0x52, 0x53}, {0xA1, 0xA2, 0xA3}, {7, 9}},
      {"one block by size", 8192, {0x51, 0x52, 0x53}, {0xA1, 0x52, 0x53}, {}},
      {"size 0", 0, {0x51, 0x52, 0x53}, {0xA1, 0x52, 0x53}, {}},
      {"size shorter than the chain", 16384, {0x51, 0x52, 0x53}, {0xA1, 0xA2, 0x53}, {7}},
      {"size longer than the chain", 40960, {0x51, 0x52, 0x53}, {0xA1, 0xA2, 0xA3}, {7, 9}},
      {"a link in another state", 24576, {0x51, 0xA0, 0x53}, {0xA1, 0xA0, 0x53}, {}},
      {"a last block not 0x53", 24576, {0x51, 0x52, 0x52}, {0xA1, 0xA2, 0x52}, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.entry(4, c.states[0], c.size, 7, "FILE");
    d.entry(7, c.states[1], 0, 9, "");
    d.entry(9, c.states[2], 0, -1, "");
    const HwRun run = d.erase("FILE");
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(d.h.read32(kFcb + 24), 0u);
    EXPECT_EQ(d.state(4), c.after[0]);
    EXPECT_EQ(d.state(7), c.after[1]);
    EXPECT_EQ(d.state(9), c.after[2]);
    EXPECT_EQ(d.h.read32(cd::dir_entry(0, 4) + cd::kSize), c.size);  // size, links, name stay
    EXPECT_EQ(d.h.read16(cd::dir_entry(0, 4) + cd::kNext), 7u);
    ASSERT_EQ(d.marks.size(), 1u);
    std::vector<uint32_t> want(15, 0);
    want[4] = 0x51;
    for (uint32_t i : c.marked) want[i] = 0x52;
    EXPECT_EQ(d.marks[0], want);
  }
}

TEST(CardDeviceDelete, WildcardRefusalsAndAFailedWriteBack) {
  struct Case {
    const char* name;
    const char* file;
    uint32_t op_state, check, write_back, result, error, state2, state5;
  } cases[] = {
      {"wildcard: the lowest match", "SAVE?", 0, 1, 0, 0, 0, 0xA1, 0x51},
      {"no such file", "LOAD", 0, 1, 0, 1, 2, 0x51, 0x51},
      {"busy", "SAVE1", 3, 1, 0, 1, 16, 0x51, 0x51},
      {"card check failed", "SAVE1", 0, 0, 0, 1, 16, 0x51, 0x51},
      {"write-back failed", "SAVE2", 0, 1, 1, 1, 16, 0x51, 0xA0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.entry(2, 0x51, 8192, -1, "SAVE1");
    d.entry(5, 0x51, 8192, -1, "SAVE2");
    d.h.write32(co::op_state(0), c.op_state);
    d.check_result = c.check;
    d.write_back_result = c.write_back;
    const HwRun run = d.erase(c.file);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(d.h.read32(kFcb + 24), c.error);
    EXPECT_EQ(d.state(2), c.state2);
    EXPECT_EQ(d.state(5), c.state5);
    if (c.op_state) {
      EXPECT_TRUE(run.calls.empty());
    }
    if (c.write_back) {
      EXPECT_EQ(d.h.read32(cd::dir_entry(0, 5) + cd::kSize), 0u);
      EXPECT_EQ(d.h.read16(cd::dir_entry(0, 5) + cd::kNext), 0xFFFFu);
    }
  }
  Device d;
  d.entry(4, 0x51, 24576, 7, "FILE");
  d.entry(7, 0x52, 0, 9, "");
  d.entry(9, 0x53, 0, -1, "");
  d.h.write_string(kName, "FILE");
  const auto report = d.h.call_restarting(kCardDeviceDelete, {kFcb, kName});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardDeviceFormat, FormatsWhateverAnswersUnlessBusy) {
  struct Case {
    uint32_t op_state, format, result, error;
    size_t calls;
  } cases[] = {{0, 1, 0, 0, 2}, {0, 0, 1, 16, 2}, {1, 1, 1, 16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op_state * 10 + c.format);
    HwHarness h(all());
    h.stub(kCardClearResults, 0);
    h.stub(kCardFormat, c.format);
    h.write32(kFcb + 4, 0x10);
    h.write32(kFcb + 24, 0x33);
    h.write32(co::op_state(1), c.op_state);
    const HwRun run = h.call(kCardDeviceFormat, {kFcb});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kFcb + 24), c.error);
    ASSERT_EQ(run.calls.size(), c.calls);
    if (c.calls) {
      EXPECT_EQ(run.calls[0].target, kCardClearResults);
      EXPECT_EQ(run.calls[1].target, kCardFormat);
      EXPECT_EQ(run.calls[1].a[0], 0x10u);
    }
  }
}

}  // namespace card_delete_and_format_test
