// The display environment: which GP1 words a put writes against the copy of
// the last record, the display-mode bits, the display ranges with their
// clamps, the video-mode byte it leaves in the record, the get and the two
// status queries.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/disp_env.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace display_environment_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEnv = 0x80130000u;
constexpr uint32_t kHrange = 0x8009EF5Cu, kHscale = 0x8009EF84u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v = parts({"display_environment"});
  for (const HwFunction* f : test_support::hw_part("game/library/memory_and_random")) v.push_back(f);
  return v;
}

// Range starts and ends S = 600 + 8e, F = 3160 + 8e for entry e; scales
// 10, 8, 7, 5, 4 by resolution.
uint32_t range_start(uint32_t e) { return 600 + 8 * e; }
uint32_t range_end(uint32_t e) { return 3160 + 8 * e; }
constexpr uint32_t kScale[5] = {10, 8, 7, 5, 4};

void setup(HwHarness& h, uint32_t video) {
  wire_driver(h);
  for (uint32_t e = 0; e < 10; e++) {
    h.write16(kHrange + 4 * e, range_start(e));
    h.write16(kHrange + 4 * e + 2, range_end(e));
  }
  for (uint32_t i = 0; i < 5; i++) h.write8(kHscale + i, kScale[i]);
  for (uint32_t i = 0; i < 20; i++) h.write8(gpu_state::kDispEnvCopy + i, 0xFF);
  h.stub(kGetVideoMode, video);
  h.stub(kHook, 0);
  h.stub(slot_stub(gpu_driver::kWriteControl), 0);
}

struct Disp {
  int x = 0, y = 0, w = 320, h = 240, ox = 0, oy = 0, ow = 0, oh = 0;
  uint32_t interlace = 0, colour24 = 0, video = 0, spare = 0;
};
void write_disp(HwHarness& h, const Disp& d) {
  const int halves[] = {d.x, d.y, d.w, d.h, d.ox, d.oy, d.ow, d.oh};
  for (uint32_t k = 0; k < 8; k++) h.write16(kEnv + 2 * k, static_cast<uint32_t>(halves[k]));
  h.write8(kEnv + disp_env::kInterlace, d.interlace);
  h.write8(kEnv + disp_env::kColour24, d.colour24);
  h.write8(kEnv + disp_env::kVideoMode, d.video);
  h.write8(kEnv + disp_env::kSpare, d.spare);
}

// The GP1 words a put wrote, in order.
std::vector<uint32_t> control_words(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : calls_to(run, slot_stub(gpu_driver::kWriteControl))) out.push_back(c.a[0]);
  return out;
}
std::vector<uint32_t> commands(const std::vector<uint32_t>& words) {
  std::vector<uint32_t> out;
  for (uint32_t w : words) out.push_back(w >> 24);
  return out;
}

TEST(GpuLibraryDispEnv, APutWritesWhatDiffersFromTheRecordPutLast) {
  HwHarness h(all());
  setup(h, 0);
  Disp d;
  d.x = 0x1234;  // 10 bits of each
  d.y = 0x0C10;
  write_disp(h, d);
  HwRun run = h.call(kPutDispEnv, {kEnv});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), kEnv);
  std::vector<uint32_t> words = control_words(run);
  EXPECT_EQ(commands(words), (std::vector<uint32_t>{5, 8, 6, 7}));
  EXPECT_EQ(words[0], 0x05000000u | 0x010u << 10 | 0x234u);
  EXPECT_EQ(h.read_bytes(gpu_state::kDispEnvCopy, 20), h.read_bytes(kEnv, 20));
  // The same record again: the display start only.
  run = h.call(kPutDispEnv, {kEnv});
  EXPECT_EQ(commands(control_words(run)), (std::vector<uint32_t>{5}));
  struct Change {
    const char* what;
    uint32_t offset, value;
    std::vector<uint32_t> written;
  } changes[] = {
      {"output y", disp_env::kOutputY, 4, {5, 6, 7}},
      {"output height", disp_env::kOutputH, 200, {5, 6, 7}},
      {"interlace", disp_env::kInterlace, 1, {5, 8, 6, 7}},
      {"shown width", disp_env::kAreaW, 256, {5, 8, 6, 7}},
      {"the spare byte of the compared word", disp_env::kSpare, 9, {5, 8, 6, 7}},
      {"a video-mode byte the copy does not hold", disp_env::kVideoMode, 1, {5, 8, 6, 7}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    h.call(kPutDispEnv, {kEnv});  // in step again
    if (c.offset >= disp_env::kInterlace)
      h.write8(kEnv + c.offset, c.value);
    else
      h.write16(kEnv + c.offset, c.value);
    run = h.call(kPutDispEnv, {kEnv});
    EXPECT_EQ(commands(control_words(run)), c.written);
    EXPECT_EQ(h.read8(kEnv + disp_env::kVideoMode), 0u);  // the video word's low byte
  }
  // Switching the display off invalidates the copy: everything again.
  for (uint32_t i = 0; i < 20; i++) h.write8(gpu_state::kDispEnvCopy + i, 0xFF);
  run = h.call(kPutDispEnv, {kEnv});
  EXPECT_EQ(commands(control_words(run)), (std::vector<uint32_t>{5, 8, 6, 7}));
}

TEST(GpuLibraryDispEnv, TheModeWordFollowsWidthHeightAndFlags) {
  struct Case {
    uint32_t video;
    int w, h;
    uint32_t interlace, colour24, flag, mode;
  } cases[] = {
      {0, 280, 240, 0, 0, 0, 0x08000000u}, {0, 281, 240, 0, 0, 0, 0x08000001u}, {0, 352, 240, 0, 0, 0, 0x08000001u},
      {0, 353, 240, 0, 0, 0, 0x08000040u}, {0, 400, 240, 0, 0, 0, 0x08000040u}, {0, 401, 240, 0, 0, 0, 0x08000002u},
      {0, 560, 240, 0, 0, 0, 0x08000002u}, {0, 561, 240, 0, 0, 0, 0x08000003u}, {0, 256, 256, 0, 0, 0, 0x08000000u},
      {0, 256, 257, 0, 0, 0, 0x08000024u}, {1, 256, 288, 0, 0, 0, 0x08000008u}, {1, 256, 289, 0, 0, 0, 0x0800002Cu},
      {0, 320, 240, 1, 1, 1, 0x080000B1u}, {2, 640, 480, 0, 0, 0, 0x08000027u},  // video 2: no PAL bit, PAL limits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "video " << c.video << " " << c.w << "x" << c.h);
    HwHarness h(all());
    setup(h, c.video);
    h.write8(gpu_state::kDisplayModeFlag, c.flag);
    Disp d;
    d.w = c.w;
    d.h = c.h;
    d.interlace = c.interlace;
    d.colour24 = c.colour24;
    write_disp(h, d);
    const HwRun run = h.call(kPutDispEnv, {kEnv});
    ASSERT_TRUE(run.completed) << run.missing;
    const std::vector<uint32_t> words = control_words(run);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[1], c.mode);
    EXPECT_EQ(h.read8(kEnv + disp_env::kVideoMode), c.video);
  }
}

TEST(GpuLibraryDispEnv, TheRangesComeFromTheTablesAndAreClamped) {
  // Width 320 is resolution 1 (scale 8); NTSC entry 1: S 608, F 3168.
  struct Case {
    const char* what;
    uint32_t video;
    int ox, oy, ow, oh;
    uint32_t x1, x2, y1, y2;
  } cases[] = {
      {"the standard window", 0, 0, 0, 0, 0, 608, 3168, 16, 256},
      {"the standard window, PAL (entry 6)", 1, 0, 0, 0, 0, 648, 3208, 19, 259},
      {"shifted right and down", 0, 10, 5, 0, 100, 688, 3248, 21, 121},
      {"x1 below its range: x2 from the unclamped x1", 0, -20, 0, 0, 0, 500, 3008, 16, 256},
      {"x1 above its range, x2 at its limit", 0, 400, 0, 0, 0, 3250, 3290, 16, 256},
      {"half the width", 0, 0, 0, 128, 0, 608, 1888, 16, 256},
      {"too narrow: x1 + 4 x the scale", 0, 0, 0, 1, 0, 608, 640, 16, 256},
      {"y clamped, y' from the unclamped y", 0, 0, -100, 0, 0, 608, 3168, 16, 156},
      {"too short: y + 2", 0, 0, 0, 0, -300, 608, 3168, 16, 18},
      {"y' at its limit", 0, 0, 100, 0, 0, 608, 3168, 116, 258},
      {"PAL y' at its limit", 1, 0, 100, 0, 0, 648, 3208, 119, 305},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    setup(h, c.video);
    Disp d;
    d.ox = c.ox;
    d.oy = c.oy;
    d.ow = c.ow;
    d.oh = c.oh;
    write_disp(h, d);
    const HwRun run = h.call(kPutDispEnv, {kEnv});
    ASSERT_TRUE(run.completed) << run.missing;
    const std::vector<uint32_t> words = control_words(run);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[2], 0x06000000u | (c.x2 & 0xFFF) << 12 | (c.x1 & 0xFFF));
    EXPECT_EQ(words[3], 0x07000000u | (c.y2 & 0x3FF) << 10 | (c.y1 & 0x3FF));
  }
}

TEST(GpuLibraryDispEnv, TheTraceAndTheGetAndTheStatusQueries) {
  HwHarness h(all());
  setup(h, 0);
  wire_fake_ports(h);
  h.write8(gpu_state::kDebugLevel, 2);
  write_disp(h, Disp{});
  HwRun run = h.call(kPutDispEnv, {kEnv});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.calls[0].target, kHook);
  EXPECT_EQ(run.calls[0].a[0], 0x8001177Cu);
  EXPECT_EQ(run.calls[0].a[1], kEnv);
  run = h.call(kGetDispEnv, {0x80140000u});
  EXPECT_EQ(run.reg(v0), 0x80140000u);
  EXPECT_EQ(h.read_bytes(0x80140000u, 20), h.read_bytes(kEnv, 20));
  // Bit 31 of the status slot's word; the slot here is the library's status read.
  install(h, gpu_driver::kReadStatus, kReadGpuStatus);
  for (uint32_t status : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0u}) {
    h.write32(kFakeGp1, status);
    EXPECT_EQ(h.call(kReadGpuStatus).reg(v0), status);
    run = h.call(kDisplayFieldBit, {1, 2, 3, 4});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), status >> 31) << status;
  }
}

TEST(GpuLibraryDispEnv, TheCallersEndAlikeWhenRestarted) {
  for (uint32_t entry : {kPutDispEnv, kGetDispEnv, kDisplayFieldBit}) {
    HwHarness h(all());
    setup(h, 1);
    wire_fake_ports(h);
    install(h, gpu_driver::kReadStatus, kReadGpuStatus);
    h.write8(gpu_state::kDebugLevel, 2);
    write_disp(h, Disp{});
    const auto rep = h.call_restarting(entry, {kEnv});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace display_environment_test
