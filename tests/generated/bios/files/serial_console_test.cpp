// The serial console device on the harness. Expansion region 2 reads 0, so
// the tests point the device's two base words at RAM, where a status byte,
// a data byte and a queue of received bytes stand in for the line, and serve
// the ring's C0 calls as the kernel would (0x15 puts at the second pointer,
// 0x17 takes at the first). Covered: init's register writes, open's unit
// check, the receive poll, reads (drain, no-wait, blocking), writes (one
// byte more than the count, the two waits), the refusals, every control
// command, the registrations, and restarts.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/generated/bios/files/file_layer_fixture.h"

namespace serial_console_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace files_fixture;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/files/serial_console"); }

constexpr uint32_t kStatusWord = 0xB050u, kCommandWord = 0xB04Cu;
constexpr uint32_t kRingFlags = 0xAF40u, kFirst = 0xAF44u, kSecond = 0xAF48u, kStorage = 0xAF4Cu;
constexpr uint32_t kLine = 0x80159000u;     // status at +0, data at +2
constexpr uint32_t kCommand = 0x80159100u;  // command at +0, control at +2
constexpr uint32_t kBlock = 0x80159200u;    // the control block
constexpr uint32_t kBuf = 0x80159300u;

// A line in RAM with `incoming` bytes waiting, served one per poll: the next
// one appears when the ring takes the last (C0 0x15) or, for the control
// drain, when the poll saw a 0.
struct Serial {
  Serial() : h(all()) {
    h.write32(kStatusWord, kLine);
    h.write32(kCommandWord, kCommand);
    h.write32(kFirst, kStorage);
    h.write32(kSecond, kStorage);
    h.write32(kRingFlags, 0);
    h.write8(kLine, 0x08);  // the transmitter takes a byte
    h.stub(kC0CallVector, [this](CPUState& c) {
      const uint32_t n = c.gpr[t1];
      log.push_back(n);
      if (n == 0x15u) {
        const uint32_t at = c.read_word(kSecond);
        c.write_byte(at, c.gpr[a1]);
        c.write_word(kSecond, at + 1);
        put.push_back(c.gpr[a1]);
        next_byte(c);
      } else if (n == 0x16u) {
        waits++;
        if (on_wait) on_wait(c, waits);
      } else if (n == 0x17u) {
        const uint32_t at = c.read_word(kFirst);
        c.gpr[v0] = c.read_byte(at);
        c.write_word(kFirst, at + 1);
      } else {
        c.gpr[v0] = 0x1919u;
      }
    });
    block(0, 0, 0);
  }
  // The status byte shows a waiting byte while the queue holds one.
  void feed(std::vector<uint8_t> bytes) {
    incoming.assign(bytes.begin(), bytes.end());
    show();
  }
  void next_byte(CPUState& c) {
    if (!incoming.empty()) incoming.pop_front();
    show(&c);
  }
  void show(CPUState* c = nullptr) {
    const uint32_t status = (incoming.empty() ? 0u : 0x10u) | 0x08u;
    if (c) {
      c->write_byte(kLine, status);
      c->write_byte(kLine + 2, incoming.empty() ? 0 : incoming.front());
    } else {
      h.write8(kLine, status);
      h.write8(kLine + 2, incoming.empty() ? 0 : incoming.front());
    }
  }
  void block(uint32_t mode, uint32_t count, uint32_t unit) {
    for (uint32_t k = 0; k < 44; k += 4) h.write32(kBlock + k, 0);
    h.write32(kBlock + file_block::kMode, mode);
    h.write32(kBlock + file_block::kCount, count);
    h.write32(kBlock + file_block::kUnit, unit);
    h.write32(kBlock + file_block::kBuffer, kBuf);
  }
  HwHarness h;
  std::deque<uint8_t> incoming;
  std::vector<uint32_t> log, put;
  uint32_t waits = 0;
  std::function<void(CPUState&, uint32_t)> on_wait;
};

TEST(SerialConsole, InitSetsTheLineUpAndEmptiesBothPointers) {
  HwHarness h(all());
  h.write32(kFirst, 5);
  h.write32(kSecond, 6);
  const HwRun run = h.call(kSerialConsoleInit);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0xAF40u);
  EXPECT_EQ(h.read32(kStatusWord), 0x1F802000u);
  EXPECT_EQ(h.read32(kCommandWord), 0x1F802030u);
  EXPECT_EQ(h.read32(kFirst), 0u);
  EXPECT_EQ(h.read32(kSecond), 0u);
  // The control register reads 0 on this machine: bit 0 cleared, the command, bit 4 set.
  ASSERT_EQ(run.io_writes.size(), 3u);
  EXPECT_EQ(run.io_writes[0].addr, 0x1F802032u);
  EXPECT_EQ(run.io_writes[0].value & 0xFFu, 0u);
  EXPECT_EQ(run.io_writes[1].addr, 0x1F802030u);
  EXPECT_EQ(run.io_writes[1].value & 0xFFu, 0x20u);
  EXPECT_EQ(run.io_writes[2].addr, 0x1F802032u);
  EXPECT_EQ(run.io_writes[2].value & 0xFFu, 0x10u);
  for (const auto& w : run.io_writes) EXPECT_EQ(w.width, 1u);
}

TEST(SerialConsole, OpenRefusesUnitsFromTwoAfterWritingItsProgressValue) {
  struct Case {
    uint32_t unit, want, mode_after, error, pointers;
  } cases[] = {{0, 0, 0x1003u, 0, kStorage}, {1, 0, 0x1003u, 0, kStorage}, {2, 0xFFFFFFFFu, 3, 6, 0x1234u},
               {0xFFFFFFFFu, 0xFFFFFFFFu, 3, 6, 0x1234u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    Serial s;
    s.block(3, 0, c.unit);
    s.h.write32(kFirst, 0x1234u);
    s.h.write32(kSecond, 0x1234u);
    for (uint32_t entry : {kSerialConsoleOpen, kSerialConsoleControl}) {  // 0x7403 goes the same way
      const HwRun run = s.h.call(entry, {kBlock, 0x7403u});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(run.reg(v0), c.want);
      EXPECT_EQ(s.h.read32(kBlock + file_block::kMode), c.mode_after);
      EXPECT_EQ(s.h.read32(kBlock + file_block::kError), c.error);
      EXPECT_EQ(s.h.read32(kFirst), c.pointers);
      EXPECT_EQ(s.h.read32(kSecond), c.pointers);
      EXPECT_EQ(progress(run), (std::vector<uint32_t>{0x0Cu}));
      s.block(3, 0, c.unit);
    }
  }
}

TEST(SerialConsole, ThePollAcknowledgesAReceivedByte) {
  struct Case {
    std::vector<uint8_t> line;
    uint32_t want;
  } cases[] = {{{}, 0}, {{0x00}, 0x100u}, {{0xAB}, 0x1ABu}};
  for (const Case& c : cases) {
    Serial s;
    s.feed(c.line);
    s.h.write8(kCommand, 0);
    s.h.write8(kCommand + 2, 0x41);
    const HwRun run = s.h.call(kSerialReceivePoll);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(s.h.read8(kCommand), c.line.empty() ? 0u : 0x20u);
    EXPECT_EQ(s.h.read8(kCommand + 2), c.line.empty() ? 0x41u : 0x51u);
  }
}

TEST(SerialConsole, AReadDrainsTheLineIntoTheRingThenTakesFromIt) {
  Serial s;
  s.block(1, 3, 0);
  s.feed({'x', 0x00, 'z'});
  const HwRun run = s.h.call(kSerialConsoleTransfer, {kBlock, 1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(s.put, (std::vector<uint32_t>{0x178u, 0x100u, 0x17Au})) << "a 0 arrives as 0x100";
  EXPECT_EQ(s.h.read_bytes(kBuf, 3), (std::vector<uint8_t>{'x', 0x00, 'z'}));
  EXPECT_EQ(s.h.read32(kBlock + file_block::kCount), 0u);
  EXPECT_EQ(s.h.read32(kBlock + file_block::kBuffer), kBuf + 3);
  EXPECT_EQ(s.waits, 0u);
}

TEST(SerialConsole, AReadWaitsForTheRingUnlessModeBitFourSaysNot) {
  {
    Serial s;  // no waiting: nothing there, 0 at once
    s.block(1 | file_block::kNoWait, 4, 0);
    const HwRun run = s.h.call(kSerialConsoleTransfer, {kBlock, 1});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(s.waits, 0u);
    EXPECT_EQ(s.h.read32(kBlock + file_block::kCount), 4u);
  }
  {
    Serial s;  // waiting: the third waiting step brings a byte into the ring
    s.block(1, 1, 0);
    s.on_wait = [](CPUState& c, uint32_t n) {
      if (n != 3) return;
      c.write_byte(kStorage, 'q');
      c.write_word(kSecond, kStorage + 1);
    };
    const HwRun run = s.h.call(kSerialConsoleTransfer, {kBlock, 1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(s.waits, 3u);
    EXPECT_EQ(s.h.read8(kBuf), static_cast<uint32_t>('q'));
  }
  {
    Serial s;  // a count of 0: nothing at all
    s.block(1, 0, 0);
    s.feed({'a'});
    const HwRun run = s.h.call(kSerialConsoleTransfer, {kBlock, 1});
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(SerialConsole, AWriteSendsOneByteMoreThanItsCount) {
  struct Case {
    uint32_t count;
    uint32_t sent;
  } cases[] = {{1, 2}, {3, 4}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Serial s;
    s.h.write32(kCommandWord, 0x1F802030u);  // the real control register: each byte's write shows
    s.block(2, c.count, 0);
    s.h.write_bytes(kBuf, {'a', 'b', 'c', 'd', 'e'});
    const HwRun run = s.h.call(kSerialConsoleTransfer, {kBlock, 2});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(run.io_writes.size(), c.sent);
    EXPECT_EQ(s.h.read32(kBlock + file_block::kBuffer), kBuf + c.sent);
    EXPECT_EQ(s.h.read32(kBlock + file_block::kCount), c.count == 0 ? 0u : 0xFFFFFFFFu);
    if (c.sent) {
      EXPECT_EQ(s.h.read8(kLine + 2), static_cast<uint32_t>('a' + c.count)) << "the last byte sent is buffer[count]";
    }
  }
}

TEST(SerialConsole, AWriteWaitsForTheRingFlagAndTheTransmitter) {
  Serial s;
  s.block(2, 1, 0);
  s.h.write_bytes(kBuf, {'a', 'b'});
  s.h.write32(kRingFlags, 3);
  s.h.write8(kLine, 0);
  // Steps 1-2 while the ring's bit 1 holds, 3-4 while the transmitter is busy.
  s.on_wait = [](CPUState& c, uint32_t n) {
    if (n == 2) c.write_word(kRingFlags, 1);
    if (n == 4) c.write_byte(kLine, 0x08);
  };
  const HwRun run = s.h.call(kSerialConsoleTransfer, {kBlock, 2});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(s.waits, 4u);
  EXPECT_EQ(s.h.read8(kLine + 2), static_cast<uint32_t>('b'));
}

TEST(SerialConsole, RefusedTransfersGoToC0Call19) {
  struct Case {
    uint32_t mode, direction;
  } cases[] = {{1, 2}, {0x1001u, 2}, {3, 3}, {3, 0}};
  for (const Case& c : cases) {
    Serial s;
    s.block(c.mode, 0, 0);
    const HwRun run = s.h.call(kSerialConsoleTransfer, {kBlock, c.direction});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x1919u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].gpr[t1], 0x19u);
    EXPECT_EQ(run.calls[0].a[0], 0xBFC09D08u);
    EXPECT_EQ(run.calls[0].a[1], c.direction);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel) << "a tail call";
    EXPECT_EQ(run.calls[0].sp, HwHarness::kStackTop) << "the frame undone";
  }
}

TEST(SerialConsole, ControlCommands) {
  struct Case {
    uint32_t command, argument, flags_before;
    uint32_t want, flags_after, error;
  } cases[] = {
      {0x7401u, 5, 0x2u, 0, 0x3u, 0},  {0x7401u, 0, 0x3u, 0, 0x2u, 0},
      {0x8000u, 0, 0, 0xFFFFFFFFu, 0, 22}, {0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 0, 22},
      {0x6601u, 0, 0, 0xFFFFFFFFu, 0, 22}, {0x7402u, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Serial s;
    s.h.write32(kRingFlags, c.flags_before);
    s.h.write32(kFirst, 0x1111u);
    s.h.write32(kSecond, 0x2222u);
    const HwRun run = s.h.call(kSerialConsoleControl, {kBlock, c.command, c.argument});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(s.h.read32(kRingFlags), c.flags_after);
    EXPECT_EQ(s.h.read32(kBlock + file_block::kError), c.error);
    EXPECT_EQ(s.h.read32(kFirst), c.command == 0x7402u ? kStorage : 0x1111u);
    EXPECT_EQ(s.h.read32(kSecond), c.command == 0x7402u ? kStorage : 0x2222u);
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(SerialConsole, TheDrainCommandPassesBytesSignedAndStopsAtAZero) {
  Serial s;
  s.feed({0x41, 0xC1, 0x00, 0x42});
  // The poll takes the 0 from the line; no put follows, so the stand-in moves on itself.
  const HwRun run = s.h.call(kSerialConsoleControl, {kBlock, 0x6602u, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(s.put, (std::vector<uint32_t>{0x41u, 0xFFFFFFC1u}));
  EXPECT_EQ(calls_to(run, kSerialReceivePoll).size(), 3u);
  for (const HwStubCall& c : calls_to(run, kC0CallVector)) EXPECT_EQ(c.a[0], 0xAF40u);
}

TEST(SerialConsole, RegistrationsHandTheirRecordToB0Call47) {
  for (const auto& [entry, record] : {std::pair{kRegisterSerialDevice, 0xBFC0A3D0u},
                                      std::pair{kRegisterSecondSerialDevice, 0xBFC0A380u}}) {
    HwHarness h(all());
    h.stub(kB0CallVector, 1);
    const HwRun run = h.call(entry);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].gpr[t1], 0x47u);
    EXPECT_EQ(run.calls[0].a[0], record);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
    EXPECT_EQ(run.reg(v0), 1u);
  }
}

TEST(SerialConsole, RestartsAtEverySafePointEndTheSame) {
  struct Case {
    uint32_t mode, count, direction;
    std::vector<uint8_t> line;
  } cases[] = {{1, 2, 1, {'a', 'b', 'c'}}, {2, 2, 2, {}}, {0x1001u, 1, 5, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    Serial s;
    s.block(c.mode, c.count, 0);
    s.h.write_bytes(kBuf, {'x', 'y', 'z'});
    // The line in RAM without the queue: one byte waits until the ring takes it.
    if (!c.line.empty()) {
      s.h.write8(kLine, 0x18);
      s.h.write8(kLine + 2, c.line[0]);
    }
    s.h.stub(kC0CallVector, [](CPUState& cpu) {
      const uint32_t n = cpu.gpr[t1];
      if (n == 0x15u) {
        const uint32_t at = cpu.read_word(kSecond);
        cpu.write_byte(at, cpu.gpr[a1]);
        cpu.write_word(kSecond, at + 1);
        cpu.write_byte(kLine, 0x08);
      } else if (n == 0x17u) {
        const uint32_t at = cpu.read_word(kFirst);
        cpu.gpr[v0] = cpu.read_byte(at);
        cpu.write_word(kFirst, at + 1);
      } else if (n == 0x16u) {
        const uint32_t at = cpu.read_word(kSecond);
        cpu.write_byte(at, 'w');
        cpu.write_word(kSecond, at + 1);
      }
    });
    const auto rep = s.h.call_restarting(kSerialConsoleTransfer, {kBlock, c.direction});
    EXPECT_GT(rep.restarts, 3u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
  Serial s;
  s.h.write8(kLine, 0x18);
  s.h.write8(kLine + 2, 0x00);
  for (uint32_t command : {0x6602u, 0x7401u, 0x7403u, 0x1234u}) {
    const auto rep = s.h.call_restarting(kSerialConsoleControl, {kBlock, command, 1});
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
  const auto poll = s.h.call_restarting(kSerialReceivePoll);
  EXPECT_TRUE(poll.differences.empty()) << poll.differences.front();
}

}  // namespace serial_console_test
