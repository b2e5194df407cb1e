// The device table and file control blocks on the harness, with the kernel
// calls served as the kernel's library would: the set-up's words, blocks,
// progress values and calls; addition up to a full table and into a freed
// slot; lookup and removal with duplicate names and their operand orders;
// the failed lookup's messages and listing; the descriptor mapping; restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/files/file_layer_fixture.h"

namespace device_table_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace files_fixture;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/files/device_table"); }

constexpr uint32_t kRecords = 0x80170000u;    // records handed to the add routine
constexpr uint32_t kHandlers = 0x80180000u;   // their handlers, 0x100 apart
constexpr uint32_t kSearched = 0x80150000u;   // a searched name

// A record at kRecords + 80 x i naming `name`, its handlers at kHandlers + 0x100 x i.
uint32_t make_record(HwHarness& h, uint32_t i, const std::string& name, bool named = true) {
  const uint32_t rec = kRecords + device_record::kSize * i;
  const uint32_t text = kNames + 0x800u + 32u * i;
  h.write_string(text, name);
  for (uint32_t k = 0; k < device_record::kSize; k += 4) h.write32(rec + k, kHandlers + 0x100u * i + k);
  h.write32(rec + device_record::kName, named ? text : 0);
  h.write32(rec + device_record::kDescription, text);
  h.stub(kHandlers + 0x100u * i + device_record::kInit, 0);
  return rec;
}

TEST(FileDeviceTable, SetUpNumbersTheBlocksAndCallsTheConsoleSetUpBetweenProgressOneAndTwo) {
  HwHarness h(all());
  for (uint32_t a = kFileControlBlocks; a < kFileControlBlocks + 704 + 8; a += 4) h.write32(a, 0xA5A5A5A5u);
  for (uint32_t a = kDeviceTable; a < kDeviceTable + 800; a += 4) h.write32(a, 0x5A5A0000u + a);
  h.write32(kDirectoryBlock, 0x6264u);
  h.write32(kFileAuxWord, 77);
  h.stub(kConsoleSetup, [](CPUState& c) { c.write_byte(0x1F802041u, 0x33u); });
  h.stub(kA0CallVector, [](CPUState& c) { c.gpr[v0] = c.gpr[t1] == 0x97u ? 0x1234u : 0x96u; });
  const HwRun run = h.call(kFileLayerSetup, {1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0x1234u) << "A0 call 0x97's result";
  EXPECT_EQ(h.read32(kFileBlockTableWord), kFileControlBlocks);
  EXPECT_EQ(h.read32(kFileBlockTableSize), 704u);
  EXPECT_EQ(h.read32(kDeviceTableWord), kDeviceTable);
  EXPECT_EQ(h.read32(kDeviceTableEndWord), kFileControlBlocks) << "the address after the table, not its size";
  EXPECT_EQ(h.read32(kConsoleMode), 1u);
  EXPECT_EQ(h.read32(kDirectoryBlock), 0u);
  EXPECT_EQ(h.read32(kFileAuxWord), 0u);
  for (uint32_t d = 0; d < 16; d++)
    for (uint32_t k = 0; k < 44; k += 4)
      EXPECT_EQ(h.read32(block_addr(d) + k), k == file_block::kDescriptor ? d : 0u) << "block " << d << " +" << k;
  EXPECT_EQ(h.read32(kFileControlBlocks + 704), 0xA5A5A5A5u);
  for (uint32_t a = kDeviceTable; a < kDeviceTable + 800; a += 4) ASSERT_EQ(h.read32(a), 0x5A5A0000u + a);
  EXPECT_EQ(progress(run), (std::vector<uint32_t>{1, 0x33u, 2}));
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].target, kConsoleSetup);
  EXPECT_EQ(run.calls[0].a[0], 1u);
  EXPECT_EQ(numbers(run, kA0CallVector), (std::vector<uint32_t>{0x96u, 0x97u}));
  EXPECT_EQ(run.calls[2].ra, HwHarness::kSentinel) << "A0 call 0x97 is a tail call";
}

TEST(FileDeviceTable, AddTakesTheLowestFreeSlotUntilTheTableIsFull) {
  HwHarness h(all());
  serve_a0(h);
  for (uint32_t i = 0; i < 10; i++) {
    const uint32_t rec = make_record(h, i, "dev" + std::to_string(i));
    const HwRun run = h.call(kAddDevice, {rec});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 1u);
    for (uint32_t k = 0; k < 80; k += 4) ASSERT_EQ(h.read32(slot_addr(i) + k), h.read32(rec + k)) << i;
    // The copy, A0 call 0x44, then the init handler read from the copy.
    ASSERT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[0].gpr[t1], 0x2Au);
    EXPECT_EQ(run.calls[0].a[0], slot_addr(i));
    EXPECT_EQ(run.calls[0].a[1], rec);
    EXPECT_EQ(run.calls[0].a[2], 80u);
    EXPECT_EQ(run.calls[1].target, kA0CallVector);
    EXPECT_EQ(run.calls[1].gpr[t1], 0x44u);
    EXPECT_EQ(run.calls[2].target, kHandlers + 0x100u * i + device_record::kInit);
  }
  // An eleventh: 0, nothing copied, nothing called.
  std::vector<uint32_t> before;
  for (uint32_t a = kDeviceTable; a < kDeviceTable + 800; a += 4) before.push_back(h.read32(a));
  const uint32_t extra = make_record(h, 10, "extra");
  const HwRun full = h.call(kAddDevice, {extra});
  EXPECT_EQ(full.reg(v0), 0u);
  EXPECT_TRUE(full.calls.empty());
  for (uint32_t a = kDeviceTable, n = 0; a < kDeviceTable + 800; a += 4, n++) ASSERT_EQ(h.read32(a), before[n]);
  // A removal frees the slot (its name word only); the next add takes it.
  h.stub(kHandlers + 0x300u + device_record::kRemove, 0);
  h.write_string(kSearched, "dev3");
  const HwRun removed = h.call(kRemoveDevice, {kSearched});
  EXPECT_EQ(removed.reg(v0), 1u);
  EXPECT_EQ(h.read32(slot_addr(3)), 0u);
  EXPECT_EQ(h.read32(slot_addr(3) + device_record::kInit), kHandlers + 0x300u + device_record::kInit);
  EXPECT_EQ(h.call(kAddDevice, {extra}).reg(v0), 1u);
  EXPECT_EQ(h.read32(slot_addr(3) + device_record::kName), h.read32(extra));
}

TEST(FileDeviceTable, ARecordWithoutANameIsInitialisedButLeavesItsSlotFree) {
  HwHarness h(all());
  serve_a0(h);
  const uint32_t nameless = make_record(h, 0, "ghost", false);
  const uint32_t named = make_record(h, 1, "real");
  const HwRun run = h.call(kAddDevice, {nameless});
  EXPECT_EQ(run.reg(v0), 1u);
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[2].target, kHandlers + device_record::kInit);
  EXPECT_EQ(h.read32(slot_addr(0) + device_record::kInit), kHandlers + device_record::kInit);
  EXPECT_EQ(h.call(kAddDevice, {named}).reg(v0), 1u);
  EXPECT_EQ(h.read32(slot_addr(0) + device_record::kInit), kHandlers + 0x100u + device_record::kInit)
      << "the free slot was taken again";
  EXPECT_EQ(h.read32(slot_addr(1)), 0u);
}

// Three used slots (a gap between them), two of the same name.
struct Table {
  Table() : h(all()) {
    serve_a0(h);
    install(h, 0, {"cd", 0, 0, 0x80190000u, 0x80160100u});
    install(h, 2, {"tty", 0, 0, 0x80190100u, 0x80160200u});
    install(h, 5, {"cd", 0, 0, 0x80190200u, 0x80160300u});
  }
  HwHarness h;
};

TEST(FileDeviceTable, LookupAndRemovalActOnTheLowerSlotOfADuplicatedName) {
  Table t;
  t.h.write_string(kSearched, "cd");
  const HwRun found = t.h.call(kFindDevice, {kSearched});
  ASSERT_TRUE(found.completed) << found.missing;
  EXPECT_TRUE(found.kept.empty()) << found.kept[0];
  EXPECT_EQ(found.reg(v0), slot_addr(0));
  ASSERT_EQ(found.calls.size(), 1u);
  EXPECT_EQ(found.calls[0].a[0], kNames) << "the slot's name first";
  EXPECT_EQ(found.calls[0].a[1], kSearched);

  t.h.write_string(kSearched, "tty");
  EXPECT_EQ(t.h.call(kFindDevice, {kSearched}).reg(v0), slot_addr(2));

  t.h.stub(0x80190000u + device_record::kRemove, 0);
  t.h.write_string(kSearched, "cd");
  const HwRun removed = t.h.call(kRemoveDevice, {kSearched});
  ASSERT_TRUE(removed.completed) << removed.missing;
  EXPECT_EQ(removed.reg(v0), 1u);
  ASSERT_EQ(removed.calls.size(), 2u);
  EXPECT_EQ(removed.calls[0].a[0], kSearched) << "the searched name first";
  EXPECT_EQ(removed.calls[0].a[1], kNames);
  EXPECT_EQ(removed.calls[1].target, 0x80190000u + device_record::kRemove);
  EXPECT_EQ(removed.calls[1].a[0], kSearched) << "the remove handler sees the searched name";
  EXPECT_EQ(t.h.read32(slot_addr(0)), 0u);
  EXPECT_EQ(t.h.read32(slot_addr(0) + device_record::kDescription), 0x80160100u) << "only the name word cleared";
  // Now the other one answers.
  EXPECT_EQ(t.h.call(kFindDevice, {kSearched}).reg(v0), slot_addr(5));
}

TEST(FileDeviceTable, AFailedLookupPrintsTwoMessagesAndTheDeviceListEveryTime) {
  Table t;
  t.h.stub(kA0Call3FForwarder, 0);
  t.h.write_string(kSearched, "mc");
  for (int pass = 0; pass < 2; pass++) {
    const HwRun run = t.h.call(kFindDevice, {kSearched});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    const std::vector<HwStubCall> prints = calls_to(run, kA0Call3FForwarder);
    ASSERT_EQ(prints.size(), 5u);
    EXPECT_EQ(prints[0].a[0], 0xBFC09710u);
    EXPECT_EQ(prints[0].a[1], kSearched);
    EXPECT_EQ(prints[1].a[0], 0xBFC09728u);
    const uint32_t listed[] = {0, 2, 5};
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(prints[2 + k].a[0], 0xBFC09704u);
      EXPECT_EQ(prints[2 + k].a[1], kNames + 32u * listed[k]);
      EXPECT_EQ(prints[2 + k].a[2], t.h.read32(slot_addr(listed[k]) + device_record::kDescription));
    }
    EXPECT_EQ(calls_to(run, kListDevices).size(), 1u);
  }
  // Removal of an unknown name: 0, silently.
  const HwRun none = t.h.call(kRemoveDevice, {kSearched});
  EXPECT_EQ(none.reg(v0), 0u);
  EXPECT_TRUE(calls_to(none, kA0Call3FForwarder).empty());
}

TEST(FileDeviceTable, DescriptorMappingAndTheAuxiliaryWord) {
  HwHarness h(all());
  struct Case {
    uint32_t d, want;
  } cases[] = {{0, kFileControlBlocks}, {3, kFileControlBlocks + 132}, {15, kFileControlBlocks + 660},
               {16, 0}, {17, 0}, {0xFFFFFFFFu, 0}, {0x80000000u, 0}};
  for (const Case& c : cases) EXPECT_EQ(h.call(kFileBlockOf, {c.d}).reg(v0), c.want) << c.d;
  h.call(kSetFileAuxWord, {0xCAFEF00Du});
  EXPECT_EQ(h.read32(kFileAuxWord), 0xCAFEF00Du);
  EXPECT_EQ(h.call(kGetFileAuxWord).reg(v0), 0xCAFEF00Du);
}

TEST(FileDeviceTable, RestartsAtEverySafePointEndTheSame) {
  {
    Table t;
    t.h.stub(kA0Call3FForwarder, 0);
    t.h.write_string(kSearched, "nope");
    const auto find = t.h.call_restarting(kFindDevice, {kSearched});
    EXPECT_GT(find.restarts, 10u);
    EXPECT_TRUE(find.differences.empty()) << find.differences.front();
    t.h.stub(0x80190100u + device_record::kRemove, 0);
    t.h.write_string(kSearched, "tty");
    const auto remove = t.h.call_restarting(kRemoveDevice, {kSearched});
    EXPECT_TRUE(remove.differences.empty()) << remove.differences.front();
  }
  {
    HwHarness h(all());
    serve_a0(h);
    install(h, 0, {"a", 0, 0, 0x80190000u, 0});
    const auto add = h.call_restarting(kAddDevice, {make_record(h, 1, "b")});
    EXPECT_GT(add.restarts, 3u);
    EXPECT_TRUE(add.differences.empty()) << add.differences.front();
  }
  {
    HwHarness h(all());
    h.stub(kConsoleSetup, 0);
    h.stub(kA0CallVector, 0);
    const auto setup = h.call_restarting(kFileLayerSetup, {0});
    EXPECT_GT(setup.restarts, 700u);
    EXPECT_TRUE(setup.differences.empty()) << setup.differences.front();
  }
}

}  // namespace device_table_test
