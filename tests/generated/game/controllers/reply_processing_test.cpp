// Replies and the configuration sequence: the latch, the lookup, the gate,
// the reply processor's copy, reset test and phase machine, the no-reply
// bookkeeping and the command chooser.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace reply_processing_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRx = 0x800EB080u, kBuffer = 0x800BE9F0u, kRoutine = 0x80120000u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/controllers/reply_processing");
  f.push_back(test_support::hw_function("func_80095974"));
  return f;
}

struct Reply {
  Reply() : h(all()) {
    h.write32(kPadLibSlotResetRecord, kPadLibResetRecord);
    fill_record(h, kRecord0, 0);
    h.write32(kRecord0 + kReplyBuffer, kRx);
    h.write32(kRecord0 + kGameBuffer, kBuffer);
    h.write32(kRecord0 + kSelf, kRecord0);
    for (uint32_t i = 0; i < 8; i++) h.write8(kBuffer + i, 0xEE);
    h.write8(kRecord0 + kMissesInRow, 5);
  }
  std::vector<uint32_t> targets(const HwRun& run) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls) out.push_back(c.target);
    return out;
  }
  HwHarness h;
};

TEST(PadLibReplies, LatchLookupAndGate) {
  {
    Reply r;
    r.h.write8(kRecord0 + kCommand, 0x43);
    const HwRun run = r.h.call(kPadLibCommandLatch, {kRecord0});
    EXPECT_EQ(run.reg(v0), 0x43u);
    EXPECT_EQ(r.h.read8(kRecord0 + kCommand), 0u);
    EXPECT_EQ(r.h.read8(kRecord0 + kCommandInUse), 0x43u);
  }
  for (uint32_t port : {0x00u, 0x0Fu, 0x10u, 0x20u, 0xF0u, 0x1FFu}) {
    Reply r;
    EXPECT_EQ(r.h.call(kPadLibPortRecord, {port}).reg(v0), (port & 0xF0u) ? kRecord1 : kRecord0) << port;
  }
  struct Gate {
    uint32_t capability, phase, result;
  } gates[] = {{0, 0xFF, 1}, {0, 2, 1}, {0x0102, 0xFF, 0}, {0x0102, 0xFE, 1}, {0x8000, 0, 1}};
  for (const Gate& g : gates) {
    Reply r;
    r.h.write16(kRecord0 + kCapability, g.capability);
    r.h.write8(kRecord0 + kPhase, g.phase);
    EXPECT_EQ(r.h.call(kPadLibRequestGate, {kRecord0}).reg(v0), g.result) << g.capability << " " << g.phase;
  }
}

// The copy into the game's buffer, the reset test and the phase machine.
TEST(PadLibReplies, ReplyProcessorCopiesResetsAndAdvances) {
  struct Case {
    const char* name;
    std::vector<uint8_t> rx;
    uint32_t length, type, phase, command, state, hold, step_command, step_reply, handler_result;
    std::vector<uint8_t> buffer;  // the game buffer's first four bytes after
    uint32_t type_after, phase_after, state_after;
    std::vector<uint32_t> targets;
  } cases[] = {
      {"pad reply", {0x41, 0x5A, 0x12, 0x34}, 4, 4, 0xFF, 0, 1, 0, 0, 0, 0,
       {0x00, 0x41, 0x12, 0x34}, 4, 0xFF, 1, {}},
      {"two bytes", {0x41, 0x5A, 0x12, 0x34}, 2, 4, 0xFF, 0, 1, 0, 0, 0, 0,
       {0x00, 0x41, 0xEE, 0xEE}, 4, 0xFF, 1, {}},
      {"configuration mode", {0xF3, 0x5A, 0x12, 0x34}, 4, 4, 0xFF, 0, 1, 0, 0, 0, 0,
       {0xEE, 0xEE, 0xEE, 0xEE}, 4, 0xFF, 1, {}},
      {"no device", {0x0F, 0x5A}, 4, 4, 0xFF, 0, 1, 0, 0, 0, 0,
       {0xFF, 0x00, 0xEE, 0xEE}, 0, 0, 0, {kPadLibResetRecord}},
      {"sequence starts", {0x41, 0x5A}, 2, 4, 0, 0, 0, 0, 0, 0, 0, {0x00, 0x41, 0xEE, 0xEE}, 4, 1, 1, {}},
      {"phase 1, nothing queued", {0x41, 0x5A}, 2, 4, 1, 0, 1, 0, 0, 0, 0,
       {0x00, 0x41, 0xEE, 0xEE}, 4, 1, 1, {}},
      {"configuration entered", {0xF3, 0x5A}, 2, 4, 1, 0x43, 1, 0, 0, 0, 0,
       {0xEE, 0xEE, 0xEE, 0xEE}, 4, 2, 1, {}},
      {"configuration left", {0x41, 0x5A}, 2, 4, 0xFE, 0x43, 1, 0, 0, 0, 0,
       {0x00, 0x41, 0xEE, 0xEE}, 4, 0xFF, 1, {}},
      {"step left configuration mode", {0x73, 0x5A}, 2, 7, 5, 0x45, 1, 0, 0, 0, 0,
       {0x00, 0x73, 0xEE, 0xEE}, 7, 0, 0, {kPadLibResetRecord}},
      {"step, nothing queued", {0x73, 0x5A}, 2, 7, 5, 0, 1, 0, 0, 0, 0, {0x00, 0x73, 0xEE, 0xEE}, 7, 5, 1, {}},
      {"step handler wraps", {0xF3, 0x5A}, 2, 7, 5, 0x45, 1, 0, 0, kRoutine, 0xFB,
       {0xEE, 0xEE, 0xEE, 0xEE}, 7, 0, 1, {kRoutine}},
      {"default step handler", {0xF3, 0x5A}, 2, 7, 5, 0x45, 1, 0, 0, 0, 1,
       {0xEE, 0xEE, 0xEE, 0xEE}, 7, 6, 1, {kPadLibInfoStepReply}},
      {"second byte 0", {0x41, 0x00}, 2, 4, 0xFF, 0, 1, 0, 0, 0, 0,
       {0x00, 0x41, 0xEE, 0xEE}, 4, 1, 1, {kPadLibResetRecord}},  // reset, then a new sequence
      {"second byte 0, held", {0x41, 0x00}, 2, 4, 0xFF, 0, 1, 1, 0, 0, 0,
       {0x00, 0x41, 0xEE, 0xEE}, 4, 0xFF, 1, {}},
      {"second byte 0, phase 1 default", {0x41, 0x00}, 2, 4, 1, 0, 1, 0, 0, 0, 0,
       {0x00, 0x41, 0xEE, 0xEE}, 4, 1, 1, {}},
      {"second byte 0, phase 1 request", {0x41, 0x00}, 2, 4, 1, 0, 1, 0, kRoutine, 0, 0,
       {0x00, 0x41, 0xEE, 0xEE}, 4, 1, 1, {kPadLibResetRecord}},
      {"type changed", {0x73, 0x5A}, 2, 4, 0xFF, 0, 1, 0, 0, 0, 0,
       {0x00, 0x73, 0xEE, 0xEE}, 7, 1, 1, {kPadLibResetRecord}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r;
    r.h.write_bytes(kRx, c.rx);
    r.h.write8(kRecord0 + kReplyIndex, c.length);
    r.h.write8(kRecord0 + kDeviceType, c.type);
    r.h.write8(kRecord0 + kPhase, c.phase);
    r.h.write8(kRecord0 + kCommand, c.command);
    r.h.write8(kRecord0 + kDeviceState, c.state);
    r.h.write8(kRecord0 + kHold, c.hold);
    r.h.write32(kRecord0 + kStepCommand, c.step_command);
    r.h.write32(kRecord0 + kStepReply, c.step_reply);
    r.h.stub(kRoutine, c.handler_result);
    r.h.stub(kPadLibInfoStepReply, c.handler_result);
    const HwRun run = r.h.call(kPadLibReplyProcess, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(r.h.read_bytes(kBuffer, 4), c.buffer);
    EXPECT_EQ(r.h.read8(kRecord0 + kDeviceType), c.type_after);
    EXPECT_EQ(r.h.read8(kRecord0 + kPhase), c.phase_after);
    EXPECT_EQ(r.h.read8(kRecord0 + kDeviceState), c.state_after);
    EXPECT_EQ(r.targets(run), c.targets);
    for (const auto& call : run.calls) EXPECT_EQ(call.a[0], kRecord0);
    if (c.rx[0] >> 4) {
      EXPECT_EQ(r.h.read8(kRecord0 + kMissesInRow), 0u);
    }
    if (c.rx[0] >> 4 && c.rx[0] != 0xF3) {
      EXPECT_EQ(r.h.read8(kRecord0 + kReplyLength), c.length);
    }
  }
  Reply r;
  r.h.write_bytes(kRx, {0xF3, 0x5A});
  r.h.write8(kRecord0 + kReplyIndex, 2);
  r.h.write8(kRecord0 + kPhase, 5);
  r.h.write8(kRecord0 + kCommand, 0x45);
  r.h.write8(kRecord0 + kDeviceState, 1);
  r.h.write32(kRecord0 + kStepReply, kRoutine);
  r.h.stub(kRoutine, 1);
  const auto report = r.h.call_restarting(kPadLibReplyProcess, {kRecord0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(PadLibReplies, NoReplyBookkeeping) {
  struct Case {
    const char* name;
    uint32_t phase, in_row, state, rx0;
    uint32_t in_row_after, phase_after, state_after;
    bool cleared, reset;
  } cases[] = {
      {"no sequence", 0, 0, 1, 0x41, 0, 0, 1, true, false},
      {"no sequence, configuration mode", 0, 0, 1, 0xF3, 0, 0, 1, false, false},
      {"phase 1, tolerated", 1, 10, 1, 0x41, 11, 1, 1, false, false},
      {"phase 1, given up", 1, 11, 1, 0x41, 11, 0xFF, 2, false, false},
      {"step, tolerated", 5, 3, 4, 0x41, 4, 5, 4, false, false},
      {"step, reset", 5, 11, 4, 0x41, 11, 0, 0, true, true},
      {"step, nothing known", 5, 11, 0, 0x41, 11, 5, 0, true, false},
      {"finished, used up", 0xFF, 11, 6, 0xF3, 11, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r;
    r.h.write8(kRx, c.rx0);
    r.h.write_bytes(kBuffer, {0x00, 0x41});
    r.h.write8(kRecord0 + kDeviceType, 4);
    r.h.write8(kRecord0 + kReplyLength, 4);
    r.h.write8(kRecord0 + kPhase, c.phase);
    r.h.write8(kRecord0 + kMissesInRow, c.in_row);
    r.h.write8(kRecord0 + kDeviceState, c.state);
    r.h.write32(kRecord0 + kMisses, 41);
    const HwRun run = r.h.call(kPadLibNoReply, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(r.h.read32(kRecord0 + kMisses), 42u);
    EXPECT_EQ(r.h.read8(kRecord0 + kMissesInRow), c.in_row_after);
    EXPECT_EQ(r.h.read8(kRecord0 + kPhase), c.phase_after);
    EXPECT_EQ(r.h.read8(kRecord0 + kDeviceState), c.state_after);
    EXPECT_EQ(r.h.read_bytes(kBuffer, 2), c.cleared ? (std::vector<uint8_t>{0xFF, 0x00}) : (std::vector<uint8_t>{0x00, 0x41}));
    EXPECT_EQ(r.h.read8(kRecord0 + kDeviceType), c.cleared ? 0u : 4u);
    EXPECT_EQ(run.calls.size(), c.reset ? 1u : 0u);
  }
}

TEST(PadLibReplies, CommandChooserQueuesByPhase) {
  struct Case {
    const char* name;
    uint32_t rx0, type, phase, state, step_command;
    std::vector<uint32_t> targets;
    uint32_t argument;  // a1 of the configuration-mode command
  } cases[] = {
      {"configuration mode, no type", 0xF3, 0, 5, 1, 0, {kPadLibPostConfigMode}, 0},
      {"configuration mode, finished", 0xF3, 4, 0xFF, 2, 0, {kPadLibPostConfigMode}, 0},
      {"configuration mode, given up", 0xF3, 4, 1, 2, 0, {kPadLibResetRecord}, 0},
      {"enter", 0x41, 4, 1, 1, 0, {kPadLibPostConfigMode}, 1},
      {"leave", 0xF3, 4, 0xFE, 1, 0, {kPadLibPostConfigMode}, 0},
      {"none", 0x41, 4, 0, 0, 0, {}, 0},
      {"finished", 0x41, 4, 0xFF, 6, 0, {}, 0},
      {"step, request routine", 0xF3, 4, 3, 1, kRoutine, {kRoutine}, 0},
      {"step, default", 0xF3, 4, 3, 1, 0, {kPadLibInfoStepCommand}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r;
    r.h.write8(kRx, c.rx0);
    r.h.write8(kRecord0 + kDeviceType, c.type);
    r.h.write8(kRecord0 + kPhase, c.phase);
    r.h.write8(kRecord0 + kDeviceState, c.state);
    r.h.write32(kRecord0 + kStepCommand, c.step_command);
    for (uint32_t t : {kPadLibPostConfigMode, kRoutine, kPadLibInfoStepCommand}) r.h.stub(t, 0x99);
    const HwRun run = r.h.call(kPadLibCommandChooser, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(r.targets(run), c.targets);
    for (const auto& call : run.calls) {
      EXPECT_EQ(call.a[0], kRecord0);
      if (call.target == kPadLibPostConfigMode) {
        EXPECT_EQ(call.a[1], c.argument);
      }
    }
  }
}

}  // namespace reply_processing_test
