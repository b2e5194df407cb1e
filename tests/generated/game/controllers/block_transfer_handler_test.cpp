// The card block-transfer handler on the machine's serial port and
// interrupt controller: a byte sent or received per entry with both
// acknowledges and the checksum, the return to a calling routine or the
// handler's own exception return into the interrupted thread, and the
// pass-through that touches nothing when no block is armed or no serial
// interrupt is pending.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"
#include "tests/support/hw_listing.h"
#include "tests/support/hw_sio.h"

namespace block_transfer_handler_test {

using namespace hw::regs;
using namespace game_symbols;
using bios_symbols::kProcessTable;
using test_support::HwHarness;
using test_support::HwListing;
using test_support::HwListingCase;
using test_support::HwListingCompare;
using test_support::HwRun;

constexpr uint32_t kSioData = 0x1F801040u, kSioControl = 0x1F80104Au, kIStat = 0x1F801070u;
constexpr uint32_t kThreadPtr = 0x80101000u, kRecord = 0x80101100u;
constexpr uint32_t kBuffer = 0x80102000u, kChecksum = 0x80102100u;

const HwListing kHandler{"generated/game/controllers/block_transfer_handler", HW_AREA_GAME, kCardBlockHandler};
const HwListing kReturnAndSearch{"generated/game/controllers/exception_return_and_search", HW_AREA_GAME,
                                 kCardExceptionReturn};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/block_transfer_handler"); }

std::vector<uint32_t> writes_to(const HwRun& run, uint32_t addr) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes)
    if (w.addr == addr) out.push_back(w.value);
  return out;
}

// A block armed on the machine, the interrupted thread's record behind
// 0x108 resuming at the harness's sentinel.
struct Block {
  Block(uint32_t direction, uint32_t count, uint32_t call_mode, uint32_t istat = 0x80) : h(all()) {
    h.write32(kProcessTable, kThreadPtr);
    h.write32(kThreadPtr, kRecord);
    h.write32(kRecord + 8 + 4 * at, 0xA7A7A7A7u);
    h.write32(kRecord + 8 + 4 * v0, 0x0B0B0B0Bu);
    h.write32(kRecord + 8 + 4 * v1, 0x1B1B1B1Bu);
    h.write32(kRecord + 8 + 4 * ra, 0x80123456u);
    h.write32(kRecord + 136, HwHarness::kSentinel);
    h.write32(kCardBlockDirection, direction);
    h.write32(kCardBlockBuffer, kBuffer + 1);
    h.write32(kCardBlockCount, count);
    h.write32(kCardBlockChecksumPtr, kChecksum);
    h.write32(kCardBlockCallMode, call_mode);
    h.write32(kCardPhase, 7);
    h.write8(kChecksum, 0x0F);
    for (uint32_t i = 0; i < 4; i++) h.write8(kBuffer + i, 0xA4 + i);
    h.cpu().write_half(kSioControl, 0x1003);
    test_support::hw_sio_latch(0x3C);
    test_support::hw_set_interrupt_status(istat);
  }
  test_support::HwQuietInterrupts quiet;
  test_support::HwQuietSio quiet_sio;
  HwHarness h;
};

TEST(GameCardBlockHandler, MovesOneByteEachWay) {
  struct Case {
    const char* name;
    uint32_t direction, sent, stored;
  } cases[] = {{"send", 1, 0xA5, 0xA5}, {"send, any non-zero direction", 0x100, 0xA5, 0xA5},
               {"receive", 0, 0x00, 0x3C}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(c.direction, 3, 1);
    const HwRun run = b.h.call(kCardBlockHandler, {0x1111});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    // The byte first, then the interrupt line and the port acknowledged.
    ASSERT_EQ(run.io_writes.size(), 3u);
    EXPECT_EQ(run.io_writes[0].addr, kSioData);
    EXPECT_EQ(run.io_writes[0].value, c.sent);
    EXPECT_EQ(run.io_writes[1].addr, kIStat);
    EXPECT_EQ(run.io_writes[1].value, 0xFFFFFF7Fu);
    EXPECT_EQ(run.io_writes[2].addr, kSioControl);
    EXPECT_EQ(run.io_writes[2].value, 0x1013u);
    EXPECT_EQ(test_support::hw_interrupt_status(), 0u);
    EXPECT_EQ(b.h.read8(kBuffer + 1), c.stored);
    EXPECT_EQ(b.h.read8(kBuffer + 2), 0xA6u);
    EXPECT_EQ(b.h.read8(kChecksum), 0x0Fu ^ c.stored);
    EXPECT_EQ(b.h.read32(kCardBlockBuffer), kBuffer + 2);
    EXPECT_EQ(b.h.read32(kCardBlockCount), 2u);
    EXPECT_EQ(b.h.read32(kCardPhase), 8u);
    // Call mode 1: back to the calling routine, the placeholders not run.
    EXPECT_EQ(run.reg(a0), 0x1111u);
    EXPECT_EQ(b.h.read32(kCardHookSavedRa), 0u);
  }
}

// Call mode 0: the exception ends in the handler, the interrupted thread
// resumed at its saved address with its at, v0, v1 and ra, the status
// register's mode stack popped, every other register as it was.
TEST(GameCardBlockHandler, EndsTheExceptionItselfFromTheHook) {
  Block b(0, 1, 0);
  b.h.cpu().cop0[PSX_COP0_SR] = 0x40000010u;  // the old interrupt enable set: it becomes the previous one
  const HwRun run = b.h.call(kCardBlockHandler, {0x1111, 0x2222});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(at), 0xA7A7A7A7u);
  EXPECT_EQ(run.reg(v0), 0x0B0B0B0Bu);
  EXPECT_EQ(run.reg(v1), 0x1B1B1B1Bu);
  EXPECT_EQ(run.reg(ra), 0x80123456u);
  EXPECT_EQ(run.reg(k0), HwHarness::kSentinel);
  EXPECT_EQ(run.reg(a0), 0x1111u);
  EXPECT_EQ(run.reg(a1), 0x2222u);
  EXPECT_EQ(run.cpu.cop0[PSX_COP0_SR], 0x40000014u);
  EXPECT_EQ(b.h.read8(kBuffer + 1), 0x3Cu);
  EXPECT_EQ(b.h.read32(kCardBlockCount), 0u);
  // The count is not tested again: the next entry passes through.
  const HwRun next = b.h.call(kCardBlockHandler);
  ASSERT_TRUE(next.completed) << next.missing;
  EXPECT_TRUE(next.io_writes.empty());
  EXPECT_EQ(b.h.read32(kCardHookSavedRa), HwHarness::kSentinel);
}

TEST(GameCardBlockHandler, PassesThroughWhatIsNotItsOwn) {
  struct Case {
    const char* name;
    uint32_t count, istat;
  } cases[] = {{"no block", 0, 0x80}, {"no serial interrupt", 5, 0x01}, {"nothing pending", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(1, c.count, 0, c.istat);
    const HwRun run = b.h.call(kCardBlockHandler, {0x1111});
    ASSERT_TRUE(run.completed) << run.missing;  // back to the caller, not into the thread
    EXPECT_TRUE(run.io_writes.empty());
    EXPECT_EQ(test_support::hw_interrupt_status(), c.istat);
    EXPECT_EQ(test_support::hw_sio_control(), 0x1003u);
    EXPECT_EQ(run.reg(ra), HwHarness::kSentinel);
    EXPECT_EQ(run.reg(a0), 0x1111u);
    EXPECT_EQ(b.h.read32(kCardHookSavedRa), HwHarness::kSentinel);
    EXPECT_EQ(b.h.read32(kCardBlockCount), c.count);
    EXPECT_EQ(b.h.read32(kCardBlockBuffer), kBuffer + 1);
    EXPECT_EQ(b.h.read32(kCardPhase), 7u);
    EXPECT_EQ(b.h.read8(kChecksum), 0x0Fu);
  }
}

// The handler against its instructions, on the machine's port and interrupt
// controller: each way of moving a byte and of leaving, and the
// pass-throughs (the exception return it jumps to is native in both runs).
TEST(GameCardBlockHandler, HandlerAsItsInstructions) {
  test_support::HwQuietInterrupts quiet;
  test_support::HwQuietSio quiet_sio;
  HwListingCompare c{kHandler, kCardBlockHandler, kCardExceptionReturn, all()};
  struct Arm {
    const char* what;
    uint32_t direction, count, call_mode, istat;
  } arms[] = {{"send, called", 1, 3, 1, 0x80},    {"receive, called", 0, 3, 1, 0x81},
              {"send, from the hook", 4, 1, 0, 0x80}, {"receive, from the hook", 0, 2, 0, 0x80},
              {"no block", 1, 0, 0, 0x80},         {"no serial interrupt", 0, 5, 1, 0x01}};
  std::vector<HwListingCase> cases;
  for (const Arm& arm : arms) {
    cases.emplace_back(arm.what, std::vector<uint32_t>{0x1111}, std::vector<uint32_t>{}, [arm](HwHarness& h) {
      h.write32(kProcessTable, kThreadPtr);
      h.write32(kThreadPtr, kRecord);
      h.write32(kRecord + 8 + 4 * ra, 0x80123456u);
      h.write32(kRecord + 136, HwHarness::kSentinel);
      h.write32(kCardBlockDirection, arm.direction);
      h.write32(kCardBlockBuffer, kBuffer + 1);
      h.write32(kCardBlockCount, arm.count);
      h.write32(kCardBlockChecksumPtr, kChecksum);
      h.write32(kCardBlockCallMode, arm.call_mode);
      h.write32(kCardPhase, 7);
      h.write8(kChecksum, 0x0F);
      for (uint32_t i = 0; i < 4; i++) h.write8(kBuffer + i, 0xA4 + i);
      h.cpu().write_half(kSioControl, 0x1003);
      test_support::hw_sio_latch(0x3C);
      test_support::hw_set_interrupt_status(arm.istat);
    });
  }
  test_support::hw_expect_listing(c, cases);
}

// The exception return against its instructions: the thread's four
// registers, its resume address and the popped mode stack.
TEST(GameCardBlockHandler, ExceptionReturnAsItsInstructions) {
  HwListingCompare c{kReturnAndSearch, kCardExceptionReturn, kCharSearchBackward, all()};
  c.entry = kCardExceptionReturn;
  struct Record {
    const char* what;
    uint32_t at, v0, v1, ra, sr;
  } records[] = {{"one thread", 0xA7A7A7A7u, 0x0B0B0B0Bu, 0x1B1B1B1Bu, 0x80123456u, 0x40000010u},
                 {"another", 0, 0xFFFFFFFFu, 0x80100000u, 0x80010000u, 0x4000000Cu}};
  std::vector<HwListingCase> cases;
  for (const Record& rec : records) {
    cases.emplace_back(rec.what, std::vector<uint32_t>{0x1111, 0x2222}, std::vector<uint32_t>{},
                       [rec](HwHarness& h) {
                         h.write32(kProcessTable, kThreadPtr);
                         h.write32(kThreadPtr, kRecord);
                         h.write32(kRecord + 8 + 4 * at, rec.at);
                         h.write32(kRecord + 8 + 4 * v0, rec.v0);
                         h.write32(kRecord + 8 + 4 * v1, rec.v1);
                         h.write32(kRecord + 8 + 4 * ra, rec.ra);
                         h.write32(kRecord + 136, HwHarness::kSentinel);
                         h.cpu().cop0[PSX_COP0_SR] = rec.sr;
                       });
  }
  test_support::hw_expect_listing(c, cases);
}

// A whole block in receive mode: a 0x00 clocked out for every byte, the last one included.
TEST(GameCardBlockHandler, ReceivesABlockByteByByte) {
  Block b(0, 3, 1);
  std::vector<uint32_t> clocked;
  uint32_t sum = 0x0F;
  for (uint32_t byte : {0x11u, 0x22u, 0x48u}) {
    test_support::hw_sio_latch(static_cast<uint8_t>(byte));
    test_support::hw_set_interrupt_status(0x80);
    const HwRun run = b.h.call(kCardBlockHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    for (uint32_t v : writes_to(run, kSioData)) clocked.push_back(v);
    sum ^= byte;
  }
  EXPECT_EQ(clocked, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(b.h.read_bytes(kBuffer + 1, 3), (std::vector<uint8_t>{0x11, 0x22, 0x48}));
  EXPECT_EQ(b.h.read8(kChecksum), sum);
  EXPECT_EQ(b.h.read32(kCardBlockCount), 0u);
  EXPECT_EQ(b.h.read32(kCardPhase), 10u);
}

}  // namespace block_transfer_handler_test
