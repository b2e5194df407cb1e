// The directory search's device hook: the record's first word, the saved
// handler put back into the first matching record, the call handed on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace device_hook_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTable = 0x00007000u, kNames = 0x80150000u, kRecord = 0x80160000u, kHandler = 0x80170000u;
constexpr uint32_t kSavedHandler = 0x800E8560u, kDeviceName = 0x800E8568u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/device_hook"); }

// A table of records named by `names` ("" = an empty record), each +52 word 0xAA00 + index.
void table(HwHarness& h, const std::vector<std::string>& names, uint32_t size) {
  h.write32(kDeviceTableWord, kTable);
  h.write32(kDeviceTableEndWord, size);
  for (uint32_t i = 0; i < names.size(); i++) {
    const uint32_t name = names[i].empty() ? 0 : kNames + 16 * i;
    if (name) h.write_string(name, names[i]);
    h.write32(kTable + 80 * i, name);
    h.write32(kTable + 80 * i + 52, 0xAA00 + i);
  }
}

TEST(CardDeviceHook, PutsTheHandlerBackAndHandsTheCallOn) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    uint32_t size, compares, restored;  // restored: the record index, or 9 for none
  } cases[] = {{"second of three", {"tty", "bu", "cdrom"}, 240, 2, 1},
               {"an empty record skipped", {"", "bu", "bu"}, 240, 1, 1},
               {"79 bytes: no record", {"bu"}, 79, 0, 9},
               {"200 bytes: two records", {"tty", "cdrom", "bu"}, 200, 2, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    table(h, c.names, c.size);
    h.write_string(kDeviceName, "bu");
    h.write32(kSavedHandler, kHandler);
    h.write32(kRecord, 0);
    HwHarness* hp = &h;
    auto compares = std::make_shared<uint32_t>(0);
    h.stub(kStringCompare, [hp, compares](CPUState& cpu) {
      ++*compares;
      cpu.gpr[v0] = hp->read_string(cpu.gpr[a0]) == hp->read_string(cpu.gpr[a1]) ? 0 : 1;
    });
    auto first_word = std::make_shared<uint32_t>(0);
    h.stub(kHandler, [hp, first_word](CPUState& cpu) {
      *first_word = hp->read32(cpu.gpr[a0]);
      cpu.gpr[v0] = 0x5151;
    });
    const HwRun run = h.call(kMemCardDeviceHook, {kRecord, 0x22, 0x33});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(*compares, c.compares);
    for (uint32_t i = 0; i < c.names.size(); i++)
      EXPECT_EQ(h.read32(kTable + 80 * i + 52), i == c.restored ? kHandler : 0xAA00 + i) << i;
    const auto& call = run.calls.back();
    EXPECT_EQ(call.target, kHandler);
    EXPECT_EQ(call.a[0], kRecord);
    EXPECT_EQ(call.a[1], 0x22u);
    EXPECT_EQ(call.a[2], 0x33u);
    EXPECT_EQ(*first_word, 1u);
    EXPECT_EQ(run.reg(v0), 0x5151u);
  }
  // A first word already set is left alone.
  HwHarness h(all());
  table(h, {"bu"}, 80);
  h.write_string(kDeviceName, "bu");
  h.write32(kSavedHandler, kHandler);
  h.write32(kRecord, 7);
  h.stub(kStringCompare, 0);
  h.stub(kHandler, 0);
  h.call(kMemCardDeviceHook, {kRecord, 0, 0});
  EXPECT_EQ(h.read32(kRecord), 7u);
  const auto report = h.call_restarting(kMemCardDeviceHook, {kRecord, 0, 0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace device_hook_test
