// The movie player's set-up (the state record, the end frame from the file
// size with its wrap, the calls and their arguments in order, the loader's
// refusal), the start's argument reduction, the volume fade-out over the last
// eight frames, the end and the abort, the origin and the queries.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/files_and_movies/movie_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace movie_player_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;
namespace ms = movie_state;

constexpr uint32_t kEntry = 0x80120000u, kWork = 0x80130000u, kDisplay = 0x80121000u, kHeader = 0x80122000u;
constexpr uint32_t M = kMovieState;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/movie_player"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// A harness with the display layer's current half at (0x140, 0x1E0), the
// library and loader stubbed.
struct Movie {
  HwHarness h{part()};
  uint32_t loader_result = 0;
  Movie() {
    h.write32(kScreenPairPtr, kDisplay);
    h.write32(kDisplay + 64, kDisplay + 32);
    h.write16(kDisplay + 32 + 8, 0x140);
    h.write16(kDisplay + 32 + 10, 0x1E0);
    h.write8(kMovieSourceByte, 0x5C);
    for (uint32_t t : {kRunLevelBuildTable, kMdecReset, kMdecSetOutputCallback, kStreamSetRing, kStreamPrepare,
                       kAudioSetVolume, kStreamStop, kAudioStopNow, kAudioFadeOutStop, kMovieFetchFrame})
      h.stub(t);
    h.stub(kLoaderStartMovie, [this](CPUState& c) { c.gpr[v0] = loader_result; });
  }
};

TEST(MoviePlayer, SetUpFillsTheStateAndStartsTheStream) {
  struct Case {
    uint32_t end, size, mode, want_end, result;
  } cases[] = {
      {1432, 0, 0, 1432, 0},
      {0, 1000000, 0, 91, 0},
      {0, 0, 1, 65530, 1},  // the subtraction wraps
      {0, 61830, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "end " << c.end << " size " << c.size);
    Movie m;
    m.loader_result = c.result;
    m.h.write32(kEntry + 4, c.size);
    const HwRun run = m.h.call(kMovieSetup, {kEntry, 7, c.end, 0x20}, {0x10, c.mode, kWork});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(m.h.read32(kMovieStatePtr), M);
    EXPECT_EQ(m.h.read32(kMovieWorkBase), kWork);
    EXPECT_EQ(m.h.read8(M + ms::kSourceCopy), 0x5Cu);
    EXPECT_EQ(m.h.read16(M + ms::kOriginX), 0x140u);
    EXPECT_EQ(m.h.read16(M + ms::kSliceX), 0x140u);
    EXPECT_EQ(m.h.read16(M + ms::kSliceY), 0x1E0u);
    EXPECT_EQ(m.h.read16(M + ms::kSliceWidth), c.mode ? 24u : 16u);
    EXPECT_EQ(m.h.read8(M + ms::kDeep), c.mode);
    EXPECT_EQ(m.h.read16(M + ms::kSliceHeight), 16u);
    EXPECT_EQ(m.h.read16(M + ms::kOffsetX), 0x20u);
    EXPECT_EQ(m.h.read16(M + ms::kOffsetY), 0x10u);
    EXPECT_EQ(m.h.read16(M + ms::kFirstFrame), 7u);
    EXPECT_EQ(m.h.read16(M + ms::kEndFrame), c.want_end);
    EXPECT_EQ(m.h.read16(M + ms::kModeFlags), c.mode);
    EXPECT_EQ(m.h.read8(M + ms::kRunning), 1u);
    EXPECT_EQ(m.h.read8(M + ms::kFirstSlice), 1u);
    EXPECT_EQ(m.h.read16(M + ms::kVolume), 128u);
    ASSERT_EQ(targets(run), (std::vector<uint32_t>{kMovieTakeOrigin, kRunLevelBuildTable, kMdecReset,
                                                   kMdecSetOutputCallback, kStreamSetRing, kStreamPrepare,
                                                   kAudioSetVolume, kLoaderStartMovie}));
    EXPECT_EQ(run.calls[1].a[0], kWork + 0x42000u);
    EXPECT_EQ(run.calls[2].a[0], 0u);
    EXPECT_EQ(run.calls[3].a[0], kMovieSliceDone);
    EXPECT_EQ(run.calls[4].a[0], kWork);
    EXPECT_EQ(run.calls[4].a[1], 48u);
    EXPECT_EQ(run.calls[5].a[0], c.mode);
    EXPECT_EQ(run.calls[5].a[1], 7u);
    EXPECT_EQ(run.calls[5].a[2], 0xFFFFFFFFu);
    EXPECT_EQ(run.calls[5].a[3], 0u);
    EXPECT_EQ(run.calls[5].stack[0], 0u);
    EXPECT_EQ(run.calls[6].a[0], 128u);
    EXPECT_EQ(run.calls[7].a[0], 0u);
    EXPECT_EQ(run.calls[7].a[1], kEntry);
  }
  Movie r;
  r.h.write32(kEntry + 4, 1000000);
  const auto report = r.h.call_restarting(kMovieSetup, {kEntry, 7, 0, 0x20}, {0x10, 1, kWork});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(MoviePlayer, StartReducesItsArgumentsThenFetchesTheFirstFrame) {
  Movie m;
  m.h.write32(kEntry + 4, 500000);
  const HwRun run = m.h.call(kMovieStart, {kEntry, 0x30002, 0x10064, 0xFFFF0005u}, {0xABCD0010u, 0x12340001u, kWork});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_GE(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kMovieSetup);
  EXPECT_EQ(run.calls[0].a[1], 2u);
  EXPECT_EQ(run.calls[0].a[2], 0x64u);
  EXPECT_EQ(run.calls[0].a[3], 5u);
  EXPECT_EQ(run.calls[0].stack[0], 0x10u);
  EXPECT_EQ(run.calls[0].stack[1], 1u);
  EXPECT_EQ(run.calls[0].stack[2], kWork);
  EXPECT_EQ(run.calls.back().target, kMovieFetchFrame);
  EXPECT_EQ(m.h.read16(M + ms::kEndFrame), 0x64u);
  EXPECT_EQ(m.h.read8(M + ms::kDeep), 1u);
  const auto report = m.h.call_restarting(kMovieStart, {kEntry, 1, 0, 0}, {0, 0, kWork});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(MoviePlayer, VolumeFadesOverTheLastEightFrames) {
  struct Case {
    uint32_t end, frame, volume, want;
    bool applied;
  } cases[] = {
      {100, 91, 128, 128, false}, {100, 92, 128, 112, true}, {100, 99, 16, 0, true},
      {100, 150, 10, 0, true},    {5, 60000, 128, 128, false},  // the threshold wraps: no fade
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " of " << c.end);
    Movie m;
    m.h.write32(kMovieStatePtr, M);
    m.h.write32(M + ms::kHeader, kHeader);
    m.h.write32(kHeader + 8, c.frame);
    m.h.write16(M + ms::kEndFrame, c.end);
    m.h.write16(M + ms::kVolume, c.volume);
    const HwRun run = m.h.call(kMovieFadeStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(m.h.read16(M + ms::kVolume), c.want);
    ASSERT_EQ(run.calls.size(), c.applied ? 1u : 0u);
    if (c.applied) {
      EXPECT_EQ(run.calls[0].a[0], c.want);
    }
  }
}

TEST(MoviePlayer, EndAndAbortStopInTheirOrder) {
  Movie m;
  m.h.write32(kMovieStatePtr, M);
  m.h.write8(M + ms::kRunning, 1);
  HwRun run = m.h.call(kMovieEnd);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kMdecSetOutputCallback, kStreamStop, kAudioStopNow}));
  EXPECT_EQ(run.calls[0].a[0], 0u);
  EXPECT_EQ(m.h.read8(M + ms::kRunning), 0u);
  EXPECT_EQ(m.h.call(kMovieRunning).reg(v0), 0u);

  m.h.write8(M + ms::kRunning, 1);
  uint32_t running_at_fade = 9;
  m.h.stub(kAudioFadeOutStop, [&](CPUState&) { running_at_fade = m.h.read8(M + ms::kRunning); });
  run = m.h.call(kMovieAbort);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kMdecSetOutputCallback, kStreamStop, kAudioFadeOutStop}));
  EXPECT_EQ(running_at_fade, 0u);
}

TEST(MoviePlayer, OriginFollowsTheDisplayBufferAndQueriesReadTheState) {
  Movie m;
  m.h.write32(kMovieStatePtr, M);
  ASSERT_TRUE(m.h.call(kMovieTakeOrigin).completed);
  EXPECT_EQ(m.h.read16(M + ms::kOriginX), 0x140u);
  EXPECT_EQ(m.h.read16(M + ms::kOriginY), 0x1E0u);
  m.h.write32(kDisplay + 64, kDisplay);
  m.h.write16(kDisplay + 8, 0x0);
  m.h.write16(kDisplay + 10, 0x100);
  ASSERT_TRUE(m.h.call(kMovieTakeOrigin).completed);
  EXPECT_EQ(m.h.read16(M + ms::kOriginY), 0x100u);
  m.h.write8(M + ms::kRunning, 1);
  m.h.write8(M + ms::kFrameDone, 0xFE);
  EXPECT_EQ(m.h.call(kMovieRunning).reg(v0), 1u);
  EXPECT_EQ(m.h.call(kMovieFrameComplete).reg(v0), 0xFEu);
  m.h.stub(kStreamPeekFrame, 0x12345678u);
  const HwRun peek = m.h.call(kMoviePeekFrame);
  ASSERT_TRUE(peek.completed) << peek.missing;
  EXPECT_EQ(peek.reg(v0), 0x5678u);
  EXPECT_EQ(peek.calls[0].a[1], M + ms::kHeader);
  EXPECT_EQ(peek.calls[0].a[0], peek.calls[0].sp + 16);  // a scratch word in its own frame
}

}  // namespace movie_player_test
