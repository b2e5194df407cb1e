// The command interpreter: notes onto the event ring (velocity kept whole),
// every command through the game's table (its operands, its read pointer
// after them, its effect or call), bytes past the commands skipped, the call
// and return pair, loops, and the event routine chosen by the format.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sequence_commands_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kData = 0x80115000u;
// The test's own command table: byte 0x80 + k selects handler k.
constexpr uint32_t kHandlers[] = {kSndEvSelectChannel, kSndEvReturn,       kSndEvCall,        kSndEvProgram,
                                  kSndEvPitchBend,     kSndEvVibratoDepth, kSndEvVolume,      kSndEvPan,
                                  kSndEvExpression,    kSndEvVibratoRate,  kSndEvVibratoAmplitude,
                                  kSndEvVibratoDelay,  kSndEvLoopStart,    kSndEvLoopEnd,     kSndEvEndOfTrack,
                                  kSndEvTempo,         kSndEvExit};
enum : uint8_t {
  kSelect = 0x80, kReturn, kCall, kProgram, kBend, kDepth, kVolume, kPan, kExpression, kRate, kAmplitude, kDelay,
  kLoopStart, kLoopEnd, kEnd, kTempo, kNop
};

std::vector<const HwFunction*> all() { return parts({"sequence_commands", "data_reading_and_event_ring"}); }

struct Rig {
  HwHarness h{all()};
  uint32_t p = player(2), t = track(6), ch = channel(2, 1);
  explicit Rig(const std::vector<uint8_t>& data) {
    set_work(h);
    for (uint32_t k = 0; k < 17; k++) h.write32(kSndCommandTable + 4 * (0x80 + k), kHandlers[k]);
    h.write32(t + kTrPlayer, p);
    h.write32(t + kTrCurrentChannel, ch);
    h.write32(t + kTrStart, kData);
    h.write32(t + kTrReadPtr, kData);
    h.write_bytes(kData, data);
    for (uint32_t target : {kSndSetProgram, kSndSetChannelVolume, kSndSetChannelPan, kSndSetChannelExpression,
                            kSndTrackEnd, kSndSetTempo})
      h.stub(target, 0);
  }
  HwRun step() { return h.call(kSndTrackEvent, {t}); }
  uint32_t read_ptr() { return h.read32(t + kTrReadPtr) - kData; }
};

TEST(SndSequenceCommands, NotesGoOntoTheRingWithTheirGateTimes) {
  Rig g({0x3C, 0x64, 0x60, 0x00, 0x40, 0xC8, 0x81, 0x00, 0x60});
  HwRun run = g.step();
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(g.read_ptr(), 3u);
  g.h.write32(g.t + kTrReadPtr, kData + 4);  // past the delta time, as the tick reads it
  run = g.step();
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(g.read_ptr(), 8u);
  EXPECT_EQ(g.h.read8(g.t + kTrLastStatus), 0x40u);
  EXPECT_EQ(g.h.read8(g.t + kTrLastVelocity), 200u) << "not masked to seven bits";
  EXPECT_EQ(g.h.read32(g.t + kTrPendingCount), 2u);
  const uint32_t want[2][4] = {{g.ch, 96, 60, 100}, {g.ch, 128, 64, 200}};
  for (uint32_t e = 0; e < 2; e++) {
    const uint32_t entry = g.t + kTrRing + kRingEntrySize * e;
    EXPECT_EQ(g.h.read32(entry + kRgChannel), want[e][0]);
    EXPECT_EQ(g.h.read32(entry + kRgGate), want[e][1]);
    EXPECT_EQ(g.h.read32(entry + kRgNote), want[e][2]);
    EXPECT_EQ(g.h.read32(entry + kRgVelocity), want[e][3]);
  }
}

TEST(SndSequenceCommands, EachCommandTakesItsOperandsAndActs) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    uint32_t advance;
    uint32_t call;  // the callee it reaches, 0 for none
    std::vector<uint32_t> args;
    std::function<void(Rig&)> check;
  } cases[] = {
      {"select channel", {kSelect, 3}, 2, 0, {}, [](Rig& g) { EXPECT_EQ(g.h.read32(g.t + kTrCurrentChannel), channel(2, 3)); }},
      {"program", {kProgram, 9}, 2, kSndSetProgram, {channel(2, 1), 9}, nullptr},
      {"pitch bend", {kBend, 0x12, 0x40}, 3, 0, {}, [](Rig& g) { EXPECT_EQ(g.h.read8(g.ch + kChBendByte), 0x40u); }},
      {"vibrato depth", {kDepth, 0xF0}, 2, 0, {}, [](Rig& g) { EXPECT_EQ(g.h.read8(g.ch + kChModDepth), 0xF0u); }},
      {"volume", {kVolume, 100}, 2, kSndSetChannelVolume, {channel(2, 1), 100}, nullptr},
      {"pan", {kPan, 20}, 2, kSndSetChannelPan, {channel(2, 1), 20}, nullptr},
      {"expression", {kExpression, 90}, 2, kSndSetChannelExpression, {channel(2, 1), 90}, nullptr},
      {"vibrato rate", {kRate, 0xFF}, 2, 0, {}, [](Rig& g) {
         EXPECT_EQ(g.h.read16(g.ch + kChModRate), 0x7Fu);
         EXPECT_EQ(g.h.read16(g.ch + kChModStep), 0xFFFFu) << "recomputed: a divisor of 0";
       }},
      {"vibrato amplitude", {kAmplitude, 0x84}, 2, 0, {}, [](Rig& g) {
         EXPECT_EQ(g.h.read16(g.ch + kChModLimit), 0x480u);
         EXPECT_EQ(g.h.read16(g.ch + kChModStep), 0x480u / 15) << "with the rate of 0 in place";
       }},
      {"vibrato delay", {kDelay, 0x99}, 2, 0, {}, [](Rig& g) { EXPECT_EQ(g.h.read16(g.ch + kChHalf48), 0x99u); }},
      {"loop start", {kLoopStart, 3}, 2, 0, {}, [](Rig& g) {
         EXPECT_EQ(g.h.read32(g.t + kTrLoopStart), kData + 2);
         EXPECT_EQ(g.h.read8(g.t + kTrLoopCount), 3u);
       }},
      {"end of track", {kEnd}, 1, kSndTrackEnd, {track(6)}, nullptr},
      {"tempo", {kTempo, 0x07, 0xA1, 0x20}, 4, kSndSetTempo, {player(2), 500000}, nullptr},
      {"the common exit", {kNop}, 1, 0, {}, nullptr},
      {"past the commands", {0x9D, 0x80}, 1, 0, {}, nullptr},
      {"the top byte", {0xFF}, 1, 0, {}, nullptr},
      {"a return with no call pending", {kReturn}, 1, 0, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g(c.data);
    const HwRun run = g.step();
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(g.read_ptr(), c.advance);
    EXPECT_EQ(g.h.read8(g.t + kTrLastStatus), c.data[0]);
    bool reached = false;
    for (const auto& call : run.calls)
      if (call.target == c.call) {
        reached = true;
        for (size_t k = 0; k < c.args.size(); k++) EXPECT_EQ(call.a[k], c.args[k]);
      }
    EXPECT_EQ(reached, c.call != 0);
    if (c.check) c.check(g);
  }
}

TEST(SndSequenceCommands, ACallRunsTheTargetsFirstEventAndAReturnComesBack) {
  // Call offset 0x10; the target begins with a return: straight back.
  std::vector<uint8_t> data(0x20, 0);
  data[0] = kCall;
  data[1] = 0x10;
  data[0x10] = kReturn;
  Rig g(data);
  HwRun run = g.step();
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(g.read_ptr(), 2u) << "just after the offset";
  EXPECT_EQ(g.h.read32(g.t + kTrReturn), 0u);
  // A target beginning with a note: queued at once, the return pending.
  data[0x10] = 0x30;
  data[0x11] = 0x50;
  data[0x12] = 0x01;
  Rig n(data);
  run = n.step();
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(n.read_ptr(), 0x13u);
  EXPECT_EQ(n.h.read32(n.t + kTrReturn), kData + 2);
  EXPECT_EQ(n.h.read32(n.t + kTrPendingCount), 1u);
  const auto report = n.h.call_restarting(kSndTrackEvent, {n.t});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndSequenceCommands, LoopEndsCountDownAndJumpBack) {
  struct Case {
    uint32_t count, count_after;
    bool jumps;
  } cases[] = {{3, 2, true}, {1, 0, false}, {0, 0, false}, {127, 127, true}, {255, 254, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Rig g({kLoopEnd});
    g.h.write8(g.t + kTrLoopCount, c.count);
    g.h.write32(g.t + kTrLoopStart, kData + 0x40);
    ASSERT_TRUE(g.step().completed);
    EXPECT_EQ(g.h.read8(g.t + kTrLoopCount), c.count_after);
    EXPECT_EQ(g.read_ptr(), c.jumps ? 0x40u : 1u);
  }
}

TEST(SndSequenceCommands, TheEventRoutineFollowsTheFormat) {
  for (uint32_t format : {2u, 1u, 0u}) {
    HwHarness h(all());
    h.write32(player(0) + kFormat, format);
    h.write32(player(0) + kEventRoutine, 0x1234);
    ASSERT_TRUE(h.call(kSndSetEventRoutine, {player(0)}).completed);
    EXPECT_EQ(h.read32(player(0) + kEventRoutine), format == 2 ? kSndTrackEvent : 0u);
  }
}

}  // namespace sequence_commands_test
