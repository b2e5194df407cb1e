// The file layer's descriptor operations on the harness, the device table's
// lookup and mapping running with them, device handlers stubbed: path
// splitting (units, spaces, tabs, signed bytes, no colon), the free block
// search and its abort message, open (call order, what the handler sees, the
// three failures, mode 0), close, read and write on byte-stream, block and
// plain devices with the pass before them, seek, the control call, the
// console query, the abort routine, and restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/files/file_layer_fixture.h"

namespace file_operations_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace files_fixture;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> fns = test_support::hw_part("bios/files/file_operations");
  for (const HwFunction* f : test_support::hw_part("bios/files/device_table")) fns.push_back(f);
  return fns;
}

constexpr uint32_t kPath = 0x80150000u;
constexpr uint32_t kWords = 0x80150100u;  // the splitter's two result words
constexpr uint32_t kBuf = 0x80150200u;
// Handlers of the tests' devices: slot i's at kHandlers + 0x100 x i.
constexpr uint32_t kHandlers = 0x801A0000u;
uint32_t handler(uint32_t slot, uint32_t offset) { return kHandlers + 0x100u * slot + offset; }

// cdrom in slot 0 (plain), bu in slot 1 (block, 2048), tty in slot 2
// (byte stream, console).
struct Layer {
  Layer() : h(all()) {
    serve_a0(h);
    h.stub(kA0Call3FForwarder, 0);
    install(h, 0, {"cdrom", 0, 0, handler(0, 0), 0});
    install(h, 1, {"bu", device_record::kBlockDevice, 2048, handler(1, 0), 0});
    install(h, 2, {"tty", device_record::kByteStream | device_record::kConsole, 0, handler(2, 0), 0});
    fresh_blocks(h);
    h.write32(kFileError, 0x77u);
  }
  HwHarness h;
};

TEST(FileOperations, PathSplittingFindsDeviceUnitAndRemainder) {
  struct Case {
    const char* path;
    uint32_t slot;       // 0xFF: no device
    uint32_t unit;
    int32_t remainder;   // offset into the path, -1 for no device
    const char* searched;
  } cases[] = {
      {"cdrom:\\GAME.EXE;1", 0, 0, 6, "cdrom"},
      {"bu10:SAVE", 1, 0x10, 5, "bu"},
      {"bu00:SAVE", 1, 0, 5, "bu"},
      {"bu1x:SAVE", 1, 0x10, 5, "bu"},  // a letter after the first digit counts as a 0 place
      {"bu:", 1, 0, 3, "bu"},
      {"   tty", 2, 0, 6, "tty"},       // no colon: the whole text, the remainder its zero
      {"tty1", 0xFF, 0, -1, "tty1"},    // no colon: no digits cut off
      {"\ttty:x", 0xFF, 0, -1, "\ttty"},
      {"bu\x85:x", 0xFF, 0, -1, "bu\x85"},  // a byte of 0x80 or more is no digit
      {"cdrom7:a:b", 0, 7, 7, "cdrom"},
      {"nodev:abc", 0xFF, 0, -1, "nodev"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Layer l;
    l.h.write_string(kPath, c.path);
    l.h.write32(kWords, 0xDEAD0001u);
    l.h.write32(kWords + 4, 0xDEAD0002u);
    const HwRun run = l.h.call(kSplitPath, {kPath, kWords, kWords + 4});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.remainder < 0 ? 0xFFFFFFFFu : kPath + static_cast<uint32_t>(c.remainder));
    EXPECT_EQ(l.h.read32(kWords), c.slot == 0xFF ? 0u : slot_addr(c.slot));
    EXPECT_EQ(l.h.read32(kWords + 4), c.unit) << "the unit word is always written";
    const std::vector<HwStubCall> compares = calls_to(run, kA0CallVector);
    ASSERT_FALSE(compares.empty());
    EXPECT_EQ(l.h.read_string(compares[0].a[1]), c.searched);
    EXPECT_EQ(calls_to(run, kA0Call3FForwarder).size(), c.slot == 0xFF ? 5u : 0u) << "two messages, three devices";
  }
}

// A device part longer than the 32-byte name buffer: the splitter keeps its
// first 31 bytes and leaves its own saved registers and its caller's words
// alone (the guest's copy had no bound and ran over both).
TEST(FileOperations, AnOverlongDeviceNameStaysInsideTheNameBuffer) {
  const std::string long_name(60, 'n');
  const std::string paths[] = {long_name + ":REST", long_name};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Layer l;
    l.h.write_string(kPath, path);
    l.h.write32(kWords, 0xDEAD0001u);
    l.h.write32(kWords + 4, 0xDEAD0002u);
    const std::vector<uint32_t> caller_words = {0x5EA10001u, 0x5EA10002u, 0x5EA10003u, 0x5EA10004u};
    const HwRun run = l.h.call(kSplitPath, {kPath, kWords, kWords + 4}, caller_words);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(l.h.read32(kWords), 0u) << "the finder's 0 through the caller's pointer";
    EXPECT_EQ(l.h.read32(kWords + 4), 0u);
    const std::vector<HwStubCall> compares = calls_to(run, kA0CallVector);
    ASSERT_FALSE(compares.empty());
    EXPECT_EQ(l.h.read_string(compares[0].a[1]), long_name.substr(0, 31));
    for (uint32_t i = 0; i < caller_words.size(); i++)
      EXPECT_EQ(l.h.read32(HwHarness::kStackTop + 16 + 4 * i), caller_words[i]) << "caller's word " << i;
  }
}

TEST(FileOperations, OpenFillsTheBlockBeforeTheHandlerAndClearsThePositionAfterIt) {
  Layer l;
  l.h.write32(block_addr(0), 1);  // descriptors 0 and 1 in use
  l.h.write32(block_addr(1), 2);
  l.h.write32(block_addr(2) + file_block::kPosition, 0x1234u);  // from the block's last use
  uint32_t seen_position = 0, seen_mode = 0, seen_unit = 0, seen_device = 0, seen_flags = 0;
  l.h.stub(handler(1, device_record::kOpen), [&](CPUState& c) {
    const uint32_t b = c.gpr[a0];
    seen_mode = c.read_word(b + file_block::kMode);
    seen_unit = c.read_word(b + file_block::kUnit);
    seen_device = c.read_word(b + file_block::kDevice);
    seen_flags = c.read_word(b + file_block::kDeviceFlags);
    seen_position = c.read_word(b + file_block::kPosition);
    c.write_word(b + file_block::kPosition, 0x999u);
    c.gpr[v0] = 0;
  });
  l.h.write_string(kPath, "bu10:SAVE");
  const HwRun run = l.h.call(kOpenFile, {kPath, 0x8003u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 2u);
  EXPECT_EQ(seen_mode, 0x8003u);
  EXPECT_EQ(seen_unit, 0x10u);
  EXPECT_EQ(seen_device, slot_addr(1));
  EXPECT_EQ(seen_flags, device_record::kBlockDevice);
  EXPECT_EQ(seen_position, 0x1234u) << "position still the previous use's";
  EXPECT_EQ(l.h.read32(block_addr(2) + file_block::kPosition), 0u);
  EXPECT_EQ(l.h.read32(kFileError), 0x77u) << "a success leaves the error word";
  const std::vector<HwStubCall> opens = calls_to(run, handler(1, device_record::kOpen));
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].a[0], block_addr(2));
  EXPECT_EQ(opens[0].a[1], kPath + 5);
  EXPECT_EQ(opens[0].a[2], 0x8003u);
  // The free search came first, then the split.
  EXPECT_EQ(run.calls[0].target, kFreeFileBlock);
  EXPECT_EQ(run.calls[1].target, kSplitPath);
}

TEST(FileOperations, OpenFailuresLeaveTheBlockFree) {
  struct Case {
    const char* what;
    const char* path;
    uint32_t handler_result, handler_error, error;
  } cases[] = {
      {"handler refuses", "cdrom:X", 1, 16, 16},
      {"handler answers -1", "cdrom:X", 0xFFFFFFFFu, 2, 2},
      {"no such device", "hdd:X", 0, 0, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layer l;
    l.h.stub(handler(0, device_record::kOpen), [&c](CPUState& s) {
      s.write_word(s.gpr[a0] + file_block::kError, c.handler_error);
      s.gpr[v0] = c.handler_result;
    });
    l.h.write_string(kPath, c.path);
    const HwRun run = l.h.call(kOpenFile, {kPath, 1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(l.h.read32(kFileError), c.error);
    EXPECT_EQ(l.h.read32(block_addr(0)), 0u) << "freed";
  }
}

TEST(FileOperations, AModeOfZeroOpensABlockThatStaysFree) {
  Layer l;
  l.h.stub(handler(0, device_record::kOpen), 0);
  l.h.write_string(kPath, "cdrom:A");
  EXPECT_EQ(l.h.call(kOpenFile, {kPath, 0}).reg(v0), 0u);
  EXPECT_EQ(l.h.call(kOpenFile, {kPath, 1}).reg(v0), 0u) << "the same block again";
  l.h.write32(block_addr(0), 0);
  const HwRun read = l.h.call(kReadFile, {0, kBuf, 4});
  EXPECT_EQ(read.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(l.h.read32(kFileError), 9u);
}

TEST(FileOperations, TheSeventeenthOpenPrintsTheAbortMessageAndMakesA0CallB2First) {
  Layer l;
  for (uint32_t d = 0; d < 16; d++) l.h.write32(block_addr(d), 1);
  l.h.write_string(kPath, "cdrom:A");
  const HwRun run = l.h.call(kOpenFile, {kPath, 1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(l.h.read32(kFileError), 24u);
  const std::vector<HwStubCall> prints = calls_to(run, kA0Call3FForwarder);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].a[0], 0xBFC0973Cu);
  EXPECT_EQ(prints[0].a[1], 0xBFC09D04u);
  const std::vector<HwStubCall> stops = calls_to(run, kA0CallVector);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].gpr[t1], 0xB2u);
  EXPECT_EQ(stops[0].a[0], 1u);
  EXPECT_EQ(stops[0].ra, 0xBFC043B8u) << "A0 call 0xB2 returns to the search's caller";
  EXPECT_TRUE(calls_to(run, kSplitPath).empty());
}

TEST(FileOperations, CloseFreesTheBlockWhateverTheHandlerSays) {
  Layer l;
  open_block(l.h, 3, 0, 1, 0);
  open_block(l.h, 4, 0, 1, 0);
  l.h.stub(handler(0, device_record::kClose), [](CPUState& c) {
    const bool fail = c.gpr[a0] == block_addr(4);
    if (fail) c.write_word(c.gpr[a0] + file_block::kError, 5);
    c.gpr[v0] = fail ? 1u : 0u;
  });
  const HwRun closed = l.h.call(kCloseFile, {3});
  EXPECT_TRUE(closed.kept.empty()) << closed.kept[0];
  EXPECT_EQ(closed.reg(v0), 3u) << "the descriptor itself";
  EXPECT_EQ(l.h.read32(block_addr(3)), 0u);
  EXPECT_EQ(l.h.read32(kFileError), 0x77u);
  EXPECT_EQ(l.h.call(kCloseFile, {3}).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(l.h.read32(kFileError), 9u);
  EXPECT_EQ(l.h.call(kCloseFile, {4}).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(l.h.read32(kFileError), 5u);
  EXPECT_EQ(l.h.read32(block_addr(4)), 0u);
  l.h.write32(kFileError, 0);
  EXPECT_EQ(l.h.call(kCloseFile, {16}).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(l.h.read32(kFileError), 9u);
}

// Read and write: descriptor 6 on the device of `slot`, at `position`.
struct TransferCase {
  const char* what;
  uint32_t entry, slot, position, count, result;
  uint32_t want, want_position, want_error;
  uint32_t handler_slot;    // which handler runs, 0 for none
  uint32_t handler_count;   // the count it sees (the block's for transfer)
  bool message;
};

TEST(FileOperations, ReadAndWriteReachTheHandlerTheDeviceKindAsksFor) {
  const TransferCase cases[] = {
      {"stream read", kReadFile, 2, 40, 10, 10, 10, 40, 0x77, device_record::kRead, 10, false},
      {"stream write", kWriteFile, 2, 40, 3, 3, 3, 40, 0x77, device_record::kWrite, 3, false},
      {"stream failure", kReadFile, 2, 40, 3, 0xFFFFFFFCu, 0xFFFFFFFCu, 40, 31, device_record::kRead, 3, false},
      {"block read", kReadFile, 1, 0, 5000, 4096, 4096, 4096, 0x77, device_record::kTransfer, 2, false},
      {"block write", kWriteFile, 1, 2048, 2048, 2048, 2048, 4096, 0x77, device_record::kTransfer, 1, false},
      {"block unaligned", kReadFile, 1, 100, 2048, 0, 0xFFFFFFFFu, 100, 0x77, 0, 0, true},
      {"plain read", kReadFile, 0, 7, 100, 100, 100, 107, 0x77, device_record::kTransfer, 100, false},
      {"plain nothing", kWriteFile, 0, 7, 100, 0, 0, 7, 0x77, device_record::kTransfer, 100, false},
      {"plain failure", kReadFile, 0, 7, 100, 0xFFFFFFFBu, 0xFFFFFFFBu, 7, 31, device_record::kTransfer, 100, false},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.what);
    Layer l;
    const uint32_t flags = l.h.read32(slot_addr(c.slot) + device_record::kFlags);
    open_block(l.h, 6, c.slot, 3, flags);
    l.h.write32(block_addr(6) + file_block::kPosition, c.position);
    uint32_t seen_count = 0;
    for (uint32_t slot : {device_record::kRead, device_record::kWrite, device_record::kTransfer}) {
      l.h.stub(handler(c.slot, slot), [&c, &seen_count, slot](CPUState& s) {
        const uint32_t b = s.gpr[a0];
        seen_count = slot == device_record::kTransfer ? s.read_word(b + file_block::kCount) : s.gpr[a2];
        s.write_word(b + file_block::kError, 31);
        s.gpr[v0] = c.result;
      });
    }
    const HwRun run = l.h.call(c.entry, {6, kBuf, c.count});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(l.h.read32(block_addr(6) + file_block::kPosition), c.want_position);
    EXPECT_EQ(l.h.read32(kFileError), c.want_error);
    EXPECT_EQ(calls_to(run, kA0Call3FForwarder).size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(calls_to(run, kA0Call3FForwarder)[0].a[0], 0xBFC09780u);
    }
    EXPECT_EQ(calls_to(run, kDrainBeforeTransfer).size(), 1u);
    if (c.handler_slot == 0) {
      EXPECT_TRUE(calls_to(run, handler(c.slot, device_record::kTransfer)).empty());
      continue;
    }
    const std::vector<HwStubCall> made = calls_to(run, handler(c.slot, c.handler_slot));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].a[0], block_addr(6));
    EXPECT_EQ(seen_count, c.handler_count);
    if (c.handler_slot == device_record::kTransfer) {
      EXPECT_EQ(made[0].a[1], c.entry == kReadFile ? 1u : 2u) << "the direction";
      EXPECT_EQ(l.h.read32(block_addr(6) + file_block::kBuffer), kBuf);
    } else {
      EXPECT_EQ(made[0].a[1], kBuf);
      EXPECT_EQ(l.h.read32(block_addr(6) + file_block::kBuffer), 0u) << "a stream's buffer is not stored";
    }
  }
}

TEST(FileOperations, EveryReadAndWriteFirstSendsDrainToBlocksThatAskForIt) {
  Layer l;
  open_block(l.h, 1, 0, 3, 0);
  open_block(l.h, 5, 2, 0x1003u, device_record::kByteStream);
  open_block(l.h, 9, 2, 0x1001u, device_record::kByteStream);
  l.h.stub(handler(2, device_record::kControl), 0xFFFFFFFFu);  // its result is not looked at
  l.h.stub(handler(0, device_record::kTransfer), 4);
  for (uint32_t entry : {kReadFile, kWriteFile}) {
    const HwRun run = l.h.call(entry, {1, kBuf, 4});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 4u);
    std::vector<uint32_t> order;
    for (const HwStubCall& c : run.calls)
      if (c.target == handler(2, device_record::kControl) || c.target == handler(0, device_record::kTransfer))
        order.push_back(c.target == handler(0, device_record::kTransfer) ? 0xFFu : c.a[0]);
    EXPECT_EQ(order, (std::vector<uint32_t>{block_addr(5), block_addr(9), 0xFFu}));
    for (const HwStubCall& c : calls_to(run, handler(2, device_record::kControl))) {
      EXPECT_EQ(c.a[1], 0x6602u);
      EXPECT_EQ(c.a[2], 0u);
    }
  }
  // A bad descriptor fails before the pass.
  const HwRun bad = l.h.call(kReadFile, {2, kBuf, 4});
  EXPECT_EQ(bad.reg(v0), 0xFFFFFFFFu);
  EXPECT_TRUE(calls_to(bad, kDrainBeforeTransfer).empty());
}

TEST(FileOperations, SeekMovesThePositionByItsOrigin) {
  struct Case {
    uint32_t d, offset, origin, want, position, error, block_error;
  } cases[] = {
      {4, 300, 0, 300, 300, 0x77, 0},
      {4, 0xFFFFFFFFu, 1, 999, 999, 0x77, 0},
      {4, 0x10, 1, 0x1010u, 0x1010u, 0x77, 0},
      {4, 5, 2, 0x1000u, 0x1000u, 0x77, 0},  // origin 2 keeps the position
      {4, 5, 3, 0xFFFFFFFFu, 0x1000u, 22, 22},
      {4, 5, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x1000u, 22, 22},
      {7, 5, 0, 0xFFFFFFFFu, 0x1000u, 9, 0},  // not open
      {16, 5, 0, 0xFFFFFFFFu, 0x1000u, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    Layer l;
    open_block(l.h, 4, 0, 1, 0);
    l.h.write32(block_addr(4) + file_block::kPosition, c.offset == 0xFFFFFFFFu ? 1000u : 0x1000u);
    const HwRun run = l.h.call(kSeekFile, {c.d, c.offset, c.origin});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
    if (c.d == 4) {
      EXPECT_EQ(l.h.read32(block_addr(4) + file_block::kPosition), c.position);
    }
    EXPECT_EQ(l.h.read32(kFileError), c.error);
    EXPECT_EQ(l.h.read32(block_addr(4) + file_block::kError), c.block_error);
    const std::vector<HwStubCall> prints = calls_to(run, kA0Call3FForwarder);
    ASSERT_EQ(prints.size(), c.error == 22 ? 1u : 0u);
    if (!prints.empty()) {
      EXPECT_EQ(prints[0].a[0], 0xBFC0976Cu);
      EXPECT_EQ(prints[0].a[1], c.offset);
      EXPECT_EQ(prints[0].a[2], c.origin);
    }
    EXPECT_EQ(run.calls.size(), prints.size() + 1) << "no device handler";
  }
}

TEST(FileOperations, ControlSetsTheNoWaitBitItselfAndPassesOtherCommands) {
  struct Case {
    uint32_t d, command, argument, mode_before, handler_result;
    uint32_t want, mode_after, error;
    bool handler;
  } cases[] = {
      {2, 0x6601u, 5, 0x1001u, 0, 1, 0x1005u, 0x77, false},
      {2, 0x6601u, 0, 0x1005u, 0, 1, 0x1001u, 0x77, false},
      {2, 0x1234u, 9, 0x3u, 0, 1, 0x3u, 0x77, true},
      {2, 0x1234u, 9, 0x3u, 7, 1, 0x3u, 0x77, true},
      {2, 0x1234u, 9, 0x3u, 0xFFFFFFFFu, 0, 0x3u, 12, true},
      {2, 0x6601u, 5, 0, 0, 0xFFFFFFFFu, 0, 9, false},  // free block
      {20, 0x6601u, 5, 0x3u, 0, 0xFFFFFFFFu, 0x3u, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Layer l;
    open_block(l.h, 2, 0, c.mode_before, 0);
    l.h.stub(handler(0, device_record::kControl), [&c](CPUState& s) {
      s.write_word(s.gpr[a0] + file_block::kError, 12);
      s.gpr[v0] = c.handler_result;
    });
    const HwRun run = l.h.call(kControlFile, {c.d, c.command, c.argument});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(l.h.read32(block_addr(2)), c.mode_after);
    EXPECT_EQ(l.h.read32(kFileError), c.error);
    const std::vector<HwStubCall> made = calls_to(run, handler(0, device_record::kControl));
    ASSERT_EQ(made.size(), c.handler ? 1u : 0u);
    if (c.handler) {
      EXPECT_EQ(made[0].a[0], block_addr(2));
      EXPECT_EQ(made[0].a[1], c.command);
      EXPECT_EQ(made[0].a[2], c.argument);
    }
  }
}

TEST(FileOperations, TheConsoleQueryReadsTheLastDeviceOfEvenAFreeBlock) {
  Layer l;
  open_block(l.h, 1, 2, 2, 0);  // tty: console
  open_block(l.h, 3, 0, 1, 0);  // cdrom
  open_block(l.h, 5, 2, 0, 0);  // free, last on tty
  l.h.write32(4, 0xFFFFFFFFu);  // the flags word a device address of 0 reads
  const struct {
    uint32_t d, want;
  } cases[] = {{1, 1}, {3, 0}, {5, 1}, {7, 1}, {16, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) EXPECT_EQ(l.h.call(kIsConsole, {c.d}).reg(v0), c.want) << c.d;
}

TEST(FileOperations, TheAbortJumpsThroughTheBootJumpBuffer) {
  HwHarness h(all());
  h.stub(kRestoreJumpBuffer, 0);
  const HwRun run = h.call(kFileAbort, {0x55u});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kRestoreJumpBuffer);
  EXPECT_EQ(run.calls[0].a[0], kBootJumpBuffer);
  EXPECT_EQ(run.calls[0].a[1], 0x55u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel) << "a jump, not a call";
}

TEST(FileOperations, RestartsAtEverySafePointEndTheSame) {
  Layer l;
  open_block(l.h, 3, 1, 0x1001u, device_record::kBlockDevice);
  open_block(l.h, 4, 0, 1, 0);
  l.h.write32(block_addr(3) + file_block::kPosition, 4096);
  l.h.stub(handler(1, device_record::kTransfer), 2048);
  l.h.stub(handler(1, device_record::kControl), 0);
  l.h.stub(handler(1, device_record::kOpen), 0);
  l.h.stub(handler(0, device_record::kClose), 1);
  l.h.stub(handler(0, device_record::kControl), 0xFFFFFFFFu);
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
  };
  l.h.write_string(kPath, "  bu1x:SAVE");
  const uint32_t long_path = kPath + 0x40;  // a device part past the name buffer's bound
  l.h.write_string(long_path, std::string(40, 'n') + ":X");
  const Case cases[] = {
      {kSplitPath, {kPath, kWords, kWords + 4}}, {kSplitPath, {long_path, kWords, kWords + 4}},
      {kOpenFile, {kPath, 2}},                   {kReadFile, {3, kBuf, 4096}},
      {kWriteFile, {3, kBuf, 2048}},             {kSeekFile, {3, 1, 9}},     {kSeekFile, {3, 1, 1}},
      {kCloseFile, {4}},                         {kControlFile, {4, 1, 2}}, {kDrainBeforeTransfer, {}},
      {kIsConsole, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const uint32_t a[4] = {c.args.size() > 0 ? c.args[0] : 0, c.args.size() > 1 ? c.args[1] : 0,
                           c.args.size() > 2 ? c.args[2] : 0, 0};
    const auto rep = l.h.call_restarting(c.entry, {a[0], a[1], a[2]});
    EXPECT_GT(rep.restarts, 0u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
  for (uint32_t d = 0; d < 16; d++) l.h.write32(block_addr(d), 1);
  const auto full = l.h.call_restarting(kFreeFileBlock);
  EXPECT_GT(full.restarts, 16u);
  EXPECT_TRUE(full.differences.empty()) << full.differences.front();
}

}  // namespace file_operations_test
