// The movie frame pipeline: the per-frame step's calls and the end of the
// movie, the output callback's slices (16- and 24-bit, a width that is no
// multiple of the slice, a padded height), the deferred sector work, and
// the frame fetch (the buffer toggle, the 24-bit width, the oversized frame
// reported and not decoded).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/files_and_movies/movie_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace movie_frame_pipeline_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;
namespace ms = movie_state;

constexpr uint32_t kWork = 0x80130000u, kDisplay = 0x80121000u, kHeader = 0x80122000u, kFrameData = 0x80123000u;
constexpr uint32_t M = kMovieState;

std::vector<const HwFunction*> parts() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/files_and_movies/movie_frame_pipeline");
  for (const HwFunction* g : test_support::hw_part("game/files_and_movies/movie_player")) f.push_back(g);
  return f;
}

// A running movie of `width` x `height` pixels at origin (0, 240), offsets
// (4, 2), the library stubbed; the uploads recorded as (x, y, w, h, source).
struct Pipeline {
  HwHarness h{parts()};
  struct Upload {
    uint32_t x, y, w, h, source;
    bool operator==(const Upload&) const = default;
  };
  std::vector<Upload> uploads;
  std::vector<uint32_t> transfers;  // (buffer) of each output transfer armed
  Pipeline(uint32_t width, uint32_t height, bool deep) {
    h.write32(kMovieStatePtr, M);
    h.write32(kMovieWorkBase, kWork);
    h.write32(kScreenPairPtr, kDisplay);
    h.write32(kDisplay + 64, kDisplay);
    h.write16(kDisplay + 8, 0);
    h.write16(kDisplay + 10, 240);
    for (uint32_t i = 0; i < 44; i++) h.write8(M + i, 0);
    h.write16(M + ms::kOriginY, 240);
    h.write16(M + ms::kSliceY, 240);
    h.write16(M + ms::kFrameWidth, deep ? width * 3 / 2 : width);
    h.write16(M + ms::kSliceWidth, deep ? 24 : 16);
    h.write16(M + ms::kSliceHeight, height);
    h.write16(M + ms::kOffsetX, 4);
    h.write16(M + ms::kOffsetY, 2);
    h.write16(M + ms::kEndFrame, 50);
    h.write16(M + ms::kVolume, 128);
    h.write8(M + ms::kDeep, deep);
    h.write8(M + ms::kRunning, 1);
    h.write8(M + ms::kFirstSlice, 1);
    h.write32(M + ms::kHeader, kHeader);
    h.write32(kHeader + 8, 3);
    h.stub(kLoadImage, [this](CPUState& c) {
      const uint32_t r = c.gpr[a0];
      uploads.push_back({h.read16(r), h.read16(r + 2), h.read16(r + 4), h.read16(r + 6), c.gpr[a1]});
    });
    h.stub(kMdecDecodeOut, [this](CPUState& c) { transfers.push_back(c.gpr[a0]); });
    for (uint32_t t : {kMdecDecodeIn, kAudioSetVolume, kStreamSectorWriter, kMdecSetOutputCallback, kStreamStop,
                       kAudioStopNow, kRunLevelDecode, kStreamReleaseFrame, kGameFormattedPrint})
      h.stub(t);
  }
  // Output callbacks until the frame completes; their count.
  uint32_t deliver() {
    uint32_t n = 0;
    while (h.read8(M + ms::kFrameDone) == 0 && n < 100) {
      const HwRun run = h.call(kMovieSliceDone);
      EXPECT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty());
      n++;
    }
    return n;
  }
};

TEST(MovieFramePipeline, SlicesOfASixteenBitFrame) {
  Pipeline p(320, 240, false);
  EXPECT_EQ(p.deliver(), 20u);
  ASSERT_EQ(p.uploads.size(), 20u);
  for (uint32_t k = 0; k < 20; k++) {
    EXPECT_EQ(p.uploads[k], (Pipeline::Upload{16 * k + 4, 242, 16, 240, ms::slice(kWork, k % 4)})) << k;
  }
  ASSERT_EQ(p.transfers.size(), 19u);  // the first one is the per-frame step's
  EXPECT_EQ(p.transfers[0], ms::slice(kWork, 1));
  EXPECT_EQ(p.h.read16(M + ms::kSliceX), 0u);  // rewound for the next frame
  EXPECT_EQ(p.h.read16(M + ms::kSliceY), 240u);
  EXPECT_EQ(p.h.read8(M + ms::kFirstSlice), 1u);
  EXPECT_EQ(p.h.read16(M + ms::kSliceIndex), 20u % 4);
  EXPECT_EQ(ms::slice_words(16, 240), 1920u);
  EXPECT_EQ(ms::slice_words(24, 240), 2880u);
  EXPECT_EQ(ms::slice_words(16, 232), 1920u);  // padded to whole rows
  EXPECT_EQ(ms::slice_words(16, 0), 128u);
}

TEST(MovieFramePipeline, SlicesOfADeepFrameAndTheDeferredSectorWork) {
  Pipeline p(320, 232, true);
  p.h.write32(kStreamDeferredSector, 1);
  const HwRun first = p.h.call(kMovieSliceDone);
  ASSERT_FALSE(first.calls.empty());
  EXPECT_EQ(first.calls[0].target, kStreamSectorWriter);
  EXPECT_EQ(p.h.read32(kStreamDeferredSector), 0u);
  EXPECT_EQ(p.deliver() + 1, 20u);
  ASSERT_EQ(p.uploads.size(), 20u);
  EXPECT_EQ(p.uploads[19], (Pipeline::Upload{24 * 19 + 4, 242, 24, 232, ms::slice(kWork, 3)}));
}

TEST(MovieFramePipeline, ANarrowFramesSecondSliceLandsByTheRemainder) {
  Pipeline p(40, 16, false);
  EXPECT_EQ(p.deliver(), 3u);
  ASSERT_EQ(p.uploads.size(), 3u);
  EXPECT_EQ(p.uploads[0].x, 4u);
  EXPECT_EQ(p.uploads[1].x, 4u + 8);
  EXPECT_EQ(p.uploads[2].x, 4u + 24);
}

TEST(MovieFramePipeline, FrameStepShowsOneFrameAndEndsTheMovie) {
  for (uint32_t next_frame : {7u, 50u}) {
    SCOPED_TRACE(next_frame);
    Pipeline p(32, 16, false);
    p.h.write16(M + ms::kRunLevelIndex, 1);
    p.h.write16(M + ms::kSliceIndex, 2);
    // The fetch: one frame of the next number; the MDEC delivers the frame in the meantime.
    p.h.stub(kMovieFetchFrame, [&](CPUState&) {
      p.h.write32(kHeader + 8, next_frame);
      p.h.write8(M + ms::kFrameDone, 1);
    });
    const HwRun run = p.h.call(kMovieFrameStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), next_frame < 50 ? 1u : 0u);
    std::vector<uint32_t> want{kMovieTakeOrigin, kMdecDecodeIn, kMdecDecodeOut, kMovieFetchFrame,
                               kMovieFrameComplete, kMovieFadeStep, kMovieFadeStepBody};  // the entry falls into its body
    if (next_frame >= 50)  // the fade's last step, then the end
      want.insert(want.end(), {kAudioSetVolume, kMovieEnd, kMdecSetOutputCallback, kStreamStop, kAudioStopNow});
    std::vector<uint32_t> got;
    for (const auto& c : run.calls) got.push_back(c.target);
    EXPECT_EQ(got, want);
    EXPECT_EQ(run.calls[1].a[0], ms::run_level(kWork, 1));
    EXPECT_EQ(run.calls[1].a[1], 2u);
    EXPECT_EQ(run.calls[2].a[0], ms::slice(kWork, 2));
    EXPECT_EQ(run.calls[2].a[1], ms::slice_words(16, 16));
    EXPECT_EQ(p.h.read8(M + ms::kFrameDone), 0u);
  }
  Pipeline p(32, 16, false);
  p.h.write8(M + ms::kRunning, 0);
  const HwRun idle = p.h.call(kMovieFrameStep);
  EXPECT_EQ(idle.reg(v0), 0u);
  EXPECT_TRUE(idle.calls.empty());
}

TEST(MovieFramePipeline, FetchTogglesTheBufferAndDropsAnOversizedFrame) {
  struct Case {
    bool deep;
    uint32_t words;
    bool decoded;
  } cases[] = {{false, 13312, true}, {true, 100, true}, {false, 13313, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    Pipeline p(320, 240, c.deep);
    uint32_t takes = 0;
    p.h.stub(kStreamTakeFrame, [&](CPUState& cpu) {
      if (++takes < 3) {
        cpu.gpr[v0] = 0xFFFFFFFFu;
        return;
      }
      p.h.write32(cpu.gpr[a0], kFrameData);
      p.h.write32(cpu.gpr[a1], kHeader);
      cpu.gpr[v0] = 0;
    });
    p.h.write16(kHeader + 16, 320);
    p.h.write16(kHeader + 18, 224);
    p.h.stub(kRunLevelFrameSize, c.words);
    const HwRun run = p.h.call(kMovieFetchFrame);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(takes, 3u);
    EXPECT_EQ(p.h.read16(M + ms::kFrameWidth), c.deep ? 480u : 320u);
    EXPECT_EQ(p.h.read16(M + ms::kSliceHeight), 224u);
    EXPECT_EQ(p.h.read16(M + ms::kFrameHeight), 224u);
    EXPECT_EQ(p.h.read16(M + ms::kRunLevelIndex), 1u);
    std::vector<uint32_t> got;
    for (const auto& call : run.calls) got.push_back(call.target);
    std::vector<uint32_t> want{kStreamTakeFrame, kStreamTakeFrame, kStreamTakeFrame, kRunLevelFrameSize};
    if (c.decoded) {
      want.push_back(kRunLevelDecode);
    } else {
      want.insert(want.end(), {kRunLevelFrameSize, kGameFormattedPrint});
    }
    want.push_back(kStreamReleaseFrame);
    EXPECT_EQ(got, want);
    const auto& last = run.calls.back();
    EXPECT_EQ(last.a[0], kFrameData);
    if (c.decoded) {
      const auto& decode = run.calls[run.calls.size() - 2];
      EXPECT_EQ(decode.a[0], kFrameData);
      EXPECT_EQ(decode.a[1], ms::run_level(kWork, 1));
      EXPECT_EQ(decode.a[2], kWork + 0x42000u);
    } else {
      const auto& print = run.calls[run.calls.size() - 2];
      EXPECT_EQ(print.a[0], 0x800106F4u);
      EXPECT_EQ(print.a[1], 13313u);
    }
  }
  Pipeline p(320, 240, false);
  p.h.stub(kStreamTakeFrame, [&](CPUState& cpu) {
    p.h.write32(cpu.gpr[a0], kFrameData);
    p.h.write32(cpu.gpr[a1], kHeader);
    cpu.gpr[v0] = 0;
  });
  p.h.stub(kRunLevelFrameSize, 10);
  p.h.write16(M + ms::kRunLevelIndex, 1);
  ASSERT_TRUE(p.h.call(kMovieFetchFrame).completed);
  EXPECT_EQ(p.h.read16(M + ms::kRunLevelIndex), 0u);
  const auto report = p.h.call_restarting(kMovieFetchFrame);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace movie_frame_pipeline_test
