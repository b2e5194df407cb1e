// The path-level operations on the harness with the file operations and the
// device table running under them and the device handlers stubbed: the
// listing block kept across first-entry calls (and taken over by an open),
// next entry's tail call, format and erase, rename's unit and device checks
// in their order with its two blocks being one record, and restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/files/file_layer_fixture.h"

namespace directory_operations_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace files_fixture;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> fns = test_support::hw_part("bios/files/directory_operations");
  for (const char* part : {"bios/files/file_operations", "bios/files/device_table"})
    for (const HwFunction* f : test_support::hw_part(part)) fns.push_back(f);
  return fns;
}

constexpr uint32_t kPath = 0x80150000u, kPath2 = 0x80150080u;
constexpr uint32_t kEntry = 0x80150200u;  // the caller's entry buffer
constexpr uint32_t kHandlers = 0x801A0000u;
uint32_t handler(uint32_t slot, uint32_t offset) { return kHandlers + 0x100u * slot + offset; }

// cdrom in slot 0, bu in slot 1, tty in slot 3; every handler answers 0
// unless a test says otherwise.
struct Layer {
  Layer() : h(all()) {
    serve_a0(h);
    h.stub(kA0Call3FForwarder, 0);
    install(h, 0, {"cdrom", 0, 0, handler(0, 0), 0});
    install(h, 1, {"bu", device_record::kBlockDevice, 128, handler(1, 0), 0});
    install(h, 3, {"tty", device_record::kByteStream, 0, handler(3, 0), 0});
    for (uint32_t slot : {0u, 1u, 3u})
      for (uint32_t k = device_record::kInit; k < device_record::kSize; k += 4) h.stub(handler(slot, k), 0);
    fresh_blocks(h);
    h.write32(kFileError, 0x77u);
  }
  HwHarness h;
};

TEST(FileDirectory, TheListingKeepsOneBlockThatStaysFree) {
  Layer l;
  l.h.write32(block_addr(0), 1);  // descriptor 0 in use: the listing takes block 1
  l.h.stub(handler(0, device_record::kFirstEntry), 0x1234u);
  l.h.write_string(kPath, "cdrom:\\*");
  const HwRun first = l.h.call(kFirstDirEntry, {kPath, kEntry});
  ASSERT_TRUE(first.completed) << first.missing;
  EXPECT_TRUE(first.kept.empty()) << first.kept[0];
  EXPECT_EQ(first.reg(v0), 0x1234u);
  EXPECT_EQ(l.h.read32(kDirectoryBlock), block_addr(1));
  EXPECT_EQ(l.h.read32(block_addr(1)), 0u) << "never marked used";
  EXPECT_EQ(l.h.read32(block_addr(1) + file_block::kDevice), slot_addr(0));
  const std::vector<HwStubCall> made = calls_to(first, handler(0, device_record::kFirstEntry));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].a[0], block_addr(1));
  EXPECT_EQ(made[0].a[1], kPath + 6);
  EXPECT_EQ(made[0].a[2], kEntry);
  EXPECT_EQ(l.h.read32(kFileError), 0x77u);

  // A second first-entry call reuses the block on its own path's device.
  l.h.write32(block_addr(0), 0);
  l.h.write_string(kPath, "bu10:*");
  const HwRun second = l.h.call(kFirstDirEntry, {kPath, kEntry});
  EXPECT_EQ(l.h.read32(kDirectoryBlock), block_addr(1));
  EXPECT_TRUE(calls_to(second, kFreeFileBlock).empty());
  EXPECT_EQ(l.h.read32(block_addr(1) + file_block::kDevice), slot_addr(1));
  EXPECT_EQ(l.h.read32(block_addr(1) + file_block::kUnit), 0x10u);

  // Next entry goes to that device, as a tail call.
  l.h.stub(handler(1, device_record::kNextEntry), 0x55u);
  const HwRun next = l.h.call(kNextDirEntry, {kEntry});
  ASSERT_EQ(next.calls.size(), 1u);
  EXPECT_EQ(next.calls[0].target, handler(1, device_record::kNextEntry));
  EXPECT_EQ(next.calls[0].a[0], block_addr(1));
  EXPECT_EQ(next.calls[0].a[1], kEntry);
  EXPECT_EQ(next.calls[0].ra, HwHarness::kSentinel);
  EXPECT_EQ(next.reg(v0), 0x55u);

  // An open takes the listing's block (it counts as free); next entry then
  // goes to the open file's device.
  l.h.write32(block_addr(0), 1);
  l.h.write_string(kPath2, "tty:");
  EXPECT_EQ(l.h.call(kOpenFile, {kPath2, 3}).reg(v0), 1u);
  l.h.stub(handler(3, device_record::kNextEntry), 0x66u);
  EXPECT_EQ(l.h.call(kNextDirEntry, {kEntry}).calls[0].target, handler(3, device_record::kNextEntry));
}

TEST(FileDirectory, ListingFailures) {
  {
    Layer l;  // no such device: 19, the pointer keeps its block
    l.h.write_string(kPath, "hdd:*");
    const HwRun run = l.h.call(kFirstDirEntry, {kPath, kEntry});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(l.h.read32(kFileError), 19u);
    EXPECT_EQ(l.h.read32(kDirectoryBlock), block_addr(0));
    EXPECT_EQ(calls_to(run, kA0Call3FForwarder).size(), 5u);
  }
  {
    Layer l;  // no free block: 24, the pointer stays 0
    for (uint32_t d = 0; d < 16; d++) l.h.write32(block_addr(d), 1);
    l.h.write_string(kPath, "cdrom:*");
    const HwRun run = l.h.call(kFirstDirEntry, {kPath, kEntry});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(l.h.read32(kFileError), 24u);
    EXPECT_EQ(l.h.read32(kDirectoryBlock), 0u);
    EXPECT_EQ(numbers(run, kA0CallVector), (std::vector<uint32_t>{0xB2u}));
  }
  {
    Layer l;  // next entry before any first entry: the device word at guest address 0x1C
    l.h.write32(0x1Cu, slot_addr(3));
    const HwRun run = l.h.call(kNextDirEntry, {kEntry});
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, handler(3, device_record::kNextEntry));
    EXPECT_EQ(run.calls[0].a[0], 0u);
  }
}

TEST(FileDirectory, FormatAndEraseHoldTheirBlockForTheCallOnly) {
  struct Case {
    const char* what;
    uint32_t entry, slot_offset;
    const char* path;
    uint32_t handler_result, want, error;
  } cases[] = {
      {"format", kFormatDevice, device_record::kFormat, "bu10:", 0, 1, 0x77},
      {"format fails", kFormatDevice, device_record::kFormat, "bu10:", 3, 0, 40},
      {"format no device", kFormatDevice, device_record::kFormat, "zz:", 0, 0, 19},
      {"erase", kEraseFile, device_record::kErase, "bu10:OLD", 0, 1, 0x77},
      {"erase fails", kEraseFile, device_record::kErase, "bu10:OLD", 0xFFFFFFFFu, 0, 40},
      {"erase no device", kEraseFile, device_record::kErase, "zz:OLD", 0, 0, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layer l;
    l.h.write32(block_addr(0), 1);
    uint32_t seen_unit = 0, seen_device = 0;
    l.h.stub(handler(1, c.slot_offset), [&](CPUState& s) {
      seen_unit = s.read_word(s.gpr[a0] + file_block::kUnit);
      seen_device = s.read_word(s.gpr[a0] + file_block::kDevice);
      s.write_word(s.gpr[a0] + file_block::kError, 40);
      s.gpr[v0] = c.handler_result;
    });
    l.h.write_string(kPath, c.path);
    const HwRun run = l.h.call(c.entry, {kPath});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(l.h.read32(kFileError), c.error);
    EXPECT_EQ(l.h.read32(block_addr(1)), 0u) << "free afterwards";
    const std::vector<HwStubCall> made = calls_to(run, handler(1, c.slot_offset));
    if (c.error == 19) {
      EXPECT_TRUE(made.empty());
      continue;
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].a[0], block_addr(1));
    EXPECT_EQ(seen_unit, 0x10u);
    EXPECT_EQ(seen_device, slot_addr(1));
    if (c.entry == kEraseFile) {
      EXPECT_EQ(made[0].a[1], kPath + 5) << "erase gets the remainder";
    }
  }
  Layer l;  // no free block
  for (uint32_t d = 0; d < 16; d++) l.h.write32(block_addr(d), 1);
  l.h.write_string(kPath, "bu10:");
  for (uint32_t entry : {kFormatDevice, kEraseFile}) {
    l.h.write32(kFileError, 0);
    EXPECT_EQ(l.h.call(entry, {kPath}).reg(v0), 0u);
    EXPECT_EQ(l.h.read32(kFileError), 24u);
  }
}

TEST(FileDirectory, RenameChecksUnitsBeforeTheNewDeviceAndUsesOneRecordForBoth) {
  struct Case {
    const char* what;
    const char* old_path;
    const char* new_path;
    uint32_t handler_result;
    uint32_t want, error;
    uint32_t old_slot, new_slot;  // 0xFF: the handler is not called
    size_t messages;
  } cases[] = {
      {"same device", "bu10:OLD", "bu10:NEW", 0, 1, 0x77, 1, 1, 0},
      {"two devices, one unit", "cdrom:OLD", "tty:NEW", 0, 1, 0x77, 0, 3, 0},
      {"units differ, new device unknown", "cdrom:OLD", "xx10:NEW", 0, 0, 18, 0xFF, 0xFF, 5},
      {"units differ", "bu10:OLD", "bu00:NEW", 0, 0, 18, 0xFF, 0xFF, 0},
      {"new device unknown", "bu10:OLD", "xx10:NEW", 0, 0, 19, 0xFF, 0xFF, 5},
      {"old device unknown", "xx:OLD", "bu:NEW", 0, 0, 19, 0xFF, 0xFF, 5},
      {"handler fails", "bu10:OLD", "bu10:NEW", 1, 0, 40, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layer l;
    l.h.write32(block_addr(0), 1);
    uint32_t record_device = 0, record_unit = 0;
    for (uint32_t slot : {0u, 1u, 3u})
      l.h.stub(handler(slot, device_record::kRename), [&](CPUState& s) {
        record_device = s.read_word(s.gpr[a0] + file_block::kDevice);
        record_unit = s.read_word(s.gpr[a2] + file_block::kUnit);
        s.write_word(s.gpr[a0] + file_block::kError, 40);
        s.gpr[v0] = c.handler_result;
      });
    l.h.write_string(kPath, c.old_path);
    l.h.write_string(kPath2, c.new_path);
    const HwRun run = l.h.call(kRenameFile, {kPath, kPath2});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(l.h.read32(kFileError), c.error);
    EXPECT_EQ(l.h.read32(block_addr(1)), 0u) << "freed";
    EXPECT_EQ(calls_to(run, kA0Call3FForwarder).size(), c.messages);
    EXPECT_EQ(calls_to(run, kFreeFileBlock).size(), 2u);
    size_t handled = 0;
    for (uint32_t slot : {0u, 1u, 3u}) handled += calls_to(run, handler(slot, device_record::kRename)).size();
    if (c.old_slot == 0xFF) {
      EXPECT_EQ(handled, 0u);
      continue;
    }
    const std::vector<HwStubCall> made = calls_to(run, handler(c.old_slot, device_record::kRename));
    ASSERT_EQ(made.size(), 1u) << "the old device's handler";
    EXPECT_EQ(made[0].a[0], block_addr(1));
    EXPECT_EQ(made[0].a[2], block_addr(1)) << "both blocks are one record";
    EXPECT_EQ(l.h.read_string(made[0].a[1]), "OLD");
    EXPECT_EQ(l.h.read_string(made[0].a[3]), "NEW");
    EXPECT_EQ(record_device, slot_addr(c.new_slot)) << "the record ends with the new device";
    EXPECT_EQ(record_unit, l.h.read32(block_addr(1) + file_block::kUnit));
  }
}

TEST(FileDirectory, RestartsAtEverySafePointEndTheSame) {
  Layer l;
  l.h.write32(block_addr(0), 1);
  l.h.write_string(kPath, "bu10:OLD");
  l.h.write_string(kPath2, "bu10:NEW");
  for (uint32_t entry : {kFirstDirEntry, kFormatDevice, kEraseFile, kRenameFile}) {
    SCOPED_TRACE(entry);
    const auto rep = l.h.call_restarting(entry, {kPath, entry == kRenameFile ? kPath2 : kEntry});
    EXPECT_GT(rep.restarts, 10u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
  l.h.write_string(kPath2, "xx00:NEW");  // the failure paths of rename
  const auto failed = l.h.call_restarting(kRenameFile, {kPath, kPath2});
  EXPECT_TRUE(failed.differences.empty()) << failed.differences.front();
}

}  // namespace directory_operations_test
