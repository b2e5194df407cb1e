// The sequencer: the gate (skipped under any lock, the engine under a lock
// of 1), a track's tick (the wait, the hook and the delta after each event,
// an ended or hookless track), the gate countdown of voices, and the engine
// over a scene of players (master and player fades, tempo ticks, paused
// players, drains, refreshes, tracks ended at volume 0, channel updates, the
// reclaim last).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sequencer_tick_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kHook = 0x80130000u;

std::vector<const HwFunction*> all() { return parts({"sequencer_tick", "data_reading_and_event_ring"}); }

std::vector<uint32_t> args_of(const HwRun& run, uint32_t target) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls)
    if (c.target == target) out.push_back(c.a[0]);
  return out;
}

TEST(SndSequencerGate, RunsTheEngineOnlyWithoutALock) {
  for (uint32_t lock : {0u, 2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(lock);
    HwHarness h(without(all(), {"func_80074DD8"}));
    set_work(h);
    h.write32(kWork + kLockCount, lock);
    uint32_t seen = 0xDEAD;
    h.stub(kSndSequencerEngine, [&](CPUState&) { seen = h.read32(kWork + kLockCount); });
    const HwRun run = h.call(kSndSequencerStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kWork + kLockCount), lock);
    if (lock == 0) {
      EXPECT_EQ(seen, 1u);
    } else {
      EXPECT_TRUE(run.calls.empty());
      EXPECT_EQ(run.reg(v0), 1u);
    }
  }
}

struct TrackRig {
  HwHarness h{without(all(), {"func_80074B40"})};
  uint32_t t = track(4), p = player(1);
  std::vector<uint32_t> deltas;  // the waits the delta reader adds, in turn
  explicit TrackRig(uint32_t hook) {
    set_work(h);
    h.write32(t + kTrPlayer, p);
    h.write32(t + kTrReadPtr, 0x80115000u);
    h.write32(p + kEventRoutine, hook);
    h.stub(kHook, 0);
    h.stub(kSndReadDelta, [this](CPUState& c) {
      const uint32_t d = deltas.empty() ? 9 : deltas.front();
      if (!deltas.empty()) deltas.erase(deltas.begin());
      h.write32(c.gpr[a0] + kTrWait, h.read32(c.gpr[a0] + kTrWait) + d);
    });
  }
};

TEST(SndTrackTick, CountsTheWaitDownAndRunsEventsWhileItIsZero) {
  struct Case {
    const char* what;
    uint32_t hook, wait;
    std::vector<uint32_t> deltas;
    uint32_t events, wait_after;
  } cases[] = {
      {"waiting", kHook, 3, {}, 0, 2},
      {"due: an event, then its delta", kHook, 1, {5}, 1, 5},
      {"zero deltas run on within the tick", kHook, 0, {0, 0, 7}, 3, 7},
      {"a negative wait never counts down", kHook, 0xFFFFFFFFu, {}, 0, 0xFFFFFFFFu},
      {"no hook: only delta times", 0, 1, {0, 4}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackRig g(c.hook);
    g.h.write32(g.t + kTrWait, c.wait);
    g.deltas = c.deltas;
    const HwRun run = g.h.call(kSndTrackTick, {g.t});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(args_of(run, kHook).size(), c.events);
    for (uint32_t a : args_of(run, kHook)) EXPECT_EQ(a, g.t);
    EXPECT_EQ(g.h.read32(g.t + kTrWait), c.wait_after);
  }
  // An event that ends the track: no delta time is read after it.
  TrackRig g(kHook);
  g.h.write32(g.t + kTrWait, 1);
  g.h.stub(kHook, [&](CPUState& c) { g.h.write32(c.gpr[a0] + kTrReadPtr, 0); });
  HwRun run = g.h.call(kSndTrackTick, {g.t});
  EXPECT_EQ(args_of(run, kHook).size(), 1u);
  EXPECT_TRUE(args_of(run, kSndReadDelta).empty());
  run = g.h.call(kSndTrackTick, {g.t});
  EXPECT_TRUE(run.calls.empty()) << "an ended track does nothing";
}

TEST(SndTrackTick, TheDeltaReaderAddsTheQuantityToTheWait) {
  HwHarness h(all());
  const uint32_t t = track(0);
  h.write32(t + kTrReadPtr, 0x80115001u);
  h.write_bytes(0x80115001u, {0x81, 0x00});
  h.write32(t + kTrWait, 5);
  ASSERT_TRUE(h.call(kSndReadDelta, {t}).completed);
  EXPECT_EQ(h.read32(t + kTrWait), 0x85u);
  EXPECT_EQ(h.read32(t + kTrReadPtr), 0x80115003u);
}

TEST(SndGateCountdown, ReleasesVoicesWhoseGateRunsOut) {
  HwHarness h(all());
  set_work(h);
  const uint32_t p = player(0);
  h.write32(p + kPlayerVoiceMask, (1u << 2) | (1u << 3) | (1u << 5) | (1u << 23));
  h.write32(voice(2) + kVoDuration, 0);
  h.write32(voice(3) + kVoDuration, 1);
  h.write32(voice(5) + kVoDuration, 5);
  h.write32(voice(23) + kVoDuration, 2);
  h.stub(kSndVoiceRelease, [&](CPUState&) { h.write32(p + kPlayerVoiceMask, 0); });
  const HwRun run = h.call(kSndGateCountdown, {p});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(args_of(run, kSndVoiceRelease), (std::vector<uint32_t>{voice(2), voice(3)}));
  EXPECT_EQ(h.read32(voice(3) + kVoDuration), 0u);
  EXPECT_EQ(h.read32(voice(5) + kVoDuration), 4u);
  EXPECT_EQ(h.read32(voice(23) + kVoDuration), 1u);
}

// The engine over three players: A (two tracks, 3 ticks, fading to 0 on this
// vertical blank), B (paused), C (idle); the master fade ends on this one.
struct EngineRig {
  HwHarness h{parts({"sequencer_tick"})};
  uint32_t a = player(3), b = player(6), c = player(8);
  EngineRig() {
    set_work(h);
    h.write16(kWork + kMasterFade + kFadeCurrent, 100);
    h.write16(kWork + kMasterFade + kFadeTarget, 4096);
    h.write16(kWork + kMasterFade + kFadeTicksLeft, 1);
    link(h, kWork + kActivePlayers, {a, b, c});
    link(h, a + kTrackList, {track(1), track(0)});
    for (uint32_t k : {0u, 1u}) {
      h.write32(track(k) + kTrPlayer, a);
      h.write32(track(k) + kTrCurrentChannel, channel(3, k));
      h.write32(track(k) + kTrReadPtr, 0x80115000u);
    }
    h.write16(a + kRunningTracks, 2);
    h.write32(a + kTickPhase, 0x8000);
    h.write32(a + kTickRate, 0x28000);
    h.write32(a + kFormat, 2);
    h.write16(a + kPlayerFade + kFadeCurrent, 68);
    h.write16(a + kPlayerFade + kFadeStep, 0xFFBC);
    h.write16(a + kPlayerFade + kFadeTicksLeft, 2);
    h.write16(b + kRunningTracks, 1);
    h.write32(b + kPlayerFlags, kFlagPaused);
    h.write32(b + kTickRate, 0x10000);
    h.write16(b + kPlayerFade + kFadeTicksLeft, 3);
    h.write32(c + kPlayerFlags, kFlagRunning);
    for (uint32_t t : {kSndGateCountdown, kSndTrackTick, kSndEventDrain, kSndChannelVolumeRefresh, kSndChannelUpdate,
                       kSndReclaimVoices})
      h.stub(t, 0);
    // Ending a track: its read pointer to 0.
    h.stub(kSndTrackEnd, [this](CPUState& cpu) { h.write32(cpu.gpr[a0] + kTrReadPtr, 0); });
  }
};

TEST(SndSequencerEngine, StepsFadesTicksRingsAndChannels) {
  EngineRig g;
  HwHarness& h = g.h;
  const HwRun run = h.call(kSndSequencerEngine);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeCurrent), 4096u) << "the last tick sets the target";
  EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeTicksLeft), 0u);
  // A: 0x8000 + 0x28000 gives three ticks and leaves 0; each ticks both tracks in list order.
  EXPECT_EQ(h.read32(g.a + kTickPhase), 0u);
  EXPECT_EQ(args_of(run, kSndGateCountdown), (std::vector<uint32_t>{g.a, g.a, g.a}));
  EXPECT_EQ(args_of(run, kSndTrackTick),
            (std::vector<uint32_t>{track(1), track(0), track(1), track(0), track(1), track(0)}));
  EXPECT_EQ(h.read16(g.a + kPlayerFade + kFadeCurrent), 0u) << "68 + (-68)";
  EXPECT_EQ(h.read32(g.a + kPlayerFlags), kFlagRunning | kFlagFadeMoved);
  EXPECT_EQ(h.read32(g.a + kFrameCount), 1u);
  EXPECT_EQ(args_of(run, kSndEventDrain), (std::vector<uint32_t>{track(1), track(0)}));
  EXPECT_EQ(args_of(run, kSndChannelVolumeRefresh), (std::vector<uint32_t>{channel(3, 1), channel(3, 0)}));
  EXPECT_EQ(args_of(run, kSndTrackEnd), (std::vector<uint32_t>{track(1), track(0)})) << "volume 0 ends them";
  std::vector<uint32_t> channels;
  for (uint32_t ch = 0; ch < kChannelCount; ch++) channels.push_back(channel(3, ch));
  EXPECT_EQ(args_of(run, kSndChannelUpdate), channels) << "only the playing, unpaused player's channels";
  // B: paused: running bit and count only, its fade untouched.
  EXPECT_EQ(h.read32(g.b + kPlayerFlags), kFlagPaused | kFlagRunning);
  EXPECT_EQ(h.read32(g.b + kFrameCount), 1u);
  EXPECT_EQ(h.read32(g.b + kTickPhase), 0u);
  EXPECT_EQ(h.read16(g.b + kPlayerFade + kFadeTicksLeft), 3u);
  // C: idle: the running bit cleared.
  EXPECT_EQ(h.read32(g.c + kPlayerFlags), 0u);
  EXPECT_EQ(run.calls.back().target, kSndReclaimVoices);
  EngineRig r;
  const auto report = r.h.call_restarting(kSndSequencerEngine);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndSequencerEngine, TempoRatesGiveTheirTicksPerVerticalBlank) {
  struct Case {
    uint32_t phase, rate, ticks, left;
  } cases[] = {{0, 0x10000, 1, 0}, {0, 0x8000, 0, 0x8000}, {0x8000, 0x8000, 1, 0}, {0, 0x33333, 3, 0x3333},
               {0x3333, 0x33333, 3, 0x6666}, {0, 0x100000, 16, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EngineRig g;
    g.h.write32(g.a + kTickPhase, c.phase);
    g.h.write32(g.a + kTickRate, c.rate);
    g.h.write32(g.a + kFormat, 1);
    const HwRun run = g.h.call(kSndSequencerEngine);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(args_of(run, kSndTrackTick).size(), 2 * c.ticks);
    EXPECT_TRUE(args_of(run, kSndGateCountdown).empty()) << "format 1 has no gate countdown";
    EXPECT_EQ(g.h.read32(g.a + kTickPhase), c.left);
  }
}

}  // namespace sequencer_tick_test
