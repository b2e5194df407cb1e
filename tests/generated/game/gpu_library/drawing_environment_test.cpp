// The drawing environment: the word encoders with their clamping, the packet
// builders with and without the clear (fill or rectangle), the puts' links,
// queue call and stored copy, the get, and the area and offset packets.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace drawing_environment_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEnv = 0x80130000u, kPacket = 0x80131000u, kRect = 0x80132000u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v = parts({"drawing_environment"});
  // The copy of the record is the game library's byte copy, run as it is.
  for (const HwFunction* f : test_support::hw_part("game/library/memory_and_random")) v.push_back(f);
  return v;
}

void setup(HwHarness& h, uint32_t width = 1024, uint32_t height = 512) {
  wire_driver(h);
  h.write16(gpu_state::kVramWidth, width);
  h.write16(gpu_state::kVramHeight, height);
  h.stub(kHook, 0);
  h.stub(slot_stub(gpu_driver::kQueueCommand), 0);
}

struct Env {
  int x = 0, y = 0, w = 320, h = 240, ox = 0, oy = 0;
  int tx = 0, ty = 0, tw = 0, th = 0;
  uint32_t mode = 10, dither = 1, display = 0, clear = 0, red = 0, green = 0, blue = 0;
};
void write_env(HwHarness& h, uint32_t at, const Env& e) {
  const int halves[] = {e.x, e.y, e.w, e.h, e.ox, e.oy, e.tx, e.ty, e.tw, e.th};
  for (uint32_t k = 0; k < 10; k++) h.write16(at + 2 * k, static_cast<uint32_t>(halves[k]));
  h.write16(at + draw_env::kModeBits, e.mode);
  h.write8(at + draw_env::kDither, e.dither);
  h.write8(at + draw_env::kDisplayDraw, e.display);
  h.write8(at + draw_env::kClear, e.clear);
  h.write8(at + draw_env::kClearRed, e.red);
  h.write8(at + draw_env::kClearGreen, e.green);
  h.write8(at + draw_env::kClearBlue, e.blue);
}

TEST(GpuLibraryDrawEnvWords, TheEncodersPackAndClampTheirFields) {
  HwHarness h(parts({"drawing_environment"}));
  setup(h);
  struct Case {
    uint32_t entry, a0, a1, a2, word;
  } cases[] = {
      {kDrawModeWord, 0, 0, 0xFFFF, 0xE10009FFu},  {kDrawModeWord, 1, 0, 10, 0xE100040Au},
      {kDrawModeWord, 0, 7, 0, 0xE1000200u},       {kDrawModeWord, 1, 1, 0x600, 0xE1000600u},
      {kDrawAreaTopLeftWord, 0xFFFF, 3, 0, 0xE3000C00u},         // x -1 clamps to 0
      {kDrawAreaTopLeftWord, 1024, 512, 0, 0xE307FFFFu},         // the corner clamps to W - 1, H - 1
      {kDrawAreaTopLeftWord, 0x10005, 0x20006, 0, 0xE3001805u},  // in range: the value as it came, masked
      {kDrawAreaBottomRightWord, 319, 239, 0, 0xE403BD3Fu},
      {kDrawAreaBottomRightWord, 0x8000, 0xFFFF8000u, 0, 0xE4000000u},
      {kDrawOffsetWord, 0xFFFFFFFFu, 0x800, 0, 0xE50007FFu},     {kDrawOffsetWord, 160, 120, 0, 0xE503C0A0u},
  };
  for (const Case& c : cases) {
    const HwRun run = h.call(c.entry, {c.a0, c.a1, c.a2});
    EXPECT_EQ(run.reg(v0), c.word) << std::hex << c.entry << " " << c.a0 << " " << c.a1;
  }
  struct Window {
    int x, y, w, hh;
    uint32_t word;
  } windows[] = {{0, 0, 0, 0, 0xE2000000u},
                 {0, 0, 256, 256, 0xE2000000u},
                 {64, 32, 32, 32, 0xE2022380u | 28u},
                 {0x1FF, 0x1FF, 8, 16, 0xE2000000u | 31u << 15 | 31u << 10 | 30u << 5 | 31u}};
  for (const Window& w : windows) {
    h.write16(kRect + 0, static_cast<uint32_t>(w.x));
    h.write16(kRect + 2, static_cast<uint32_t>(w.y));
    h.write16(kRect + 4, static_cast<uint32_t>(w.w));
    h.write16(kRect + 6, static_cast<uint32_t>(w.hh));
    EXPECT_EQ(h.call(kTextureWindowWord, {kRect}).reg(v0), w.word) << w.x << "," << w.w;
  }
  EXPECT_EQ(h.call(kTextureWindowWord, {0}).reg(v0), 0u);
}

TEST(GpuLibraryDrawEnvPacket, TheBuildersWriteTheSetUpWordsAndTheClear) {
  struct Case {
    const char* what;
    Env env;
    uint32_t width;
    bool fill_builder;
    uint32_t count, clear_command, position, size;
  } cases[] = {
      {"no clear", {}, 1024, true, 6, 0, 0, 0},
      {"aligned clear: a fill at the place", {0, 16, 320, 240, 5, 7, 0, 0, 0, 0, 10, 1, 0, 1, 1, 2, 3}, 1024, true,
       9, 0x02030201u, 0x00100000u, 0x00F00140u},
      {"the same for the caller's buffer: a rectangle", {0, 16, 320, 240, 5, 7, 0, 0, 0, 0, 10, 1, 0, 1, 1, 2, 3},
       1024, false, 9, 0x60030201u, 0x0009FFFBu, 0x00F00140u},
      {"width 256 at 0: a fill", {0, 0, 256, 8, 0, 0, 0, 0, 0, 0, 10, 1, 0, 1}, 1024, true, 9, 0x02000000u, 0,
       0x00080100u},
      {"x 32: a rectangle", {32, 8, 256, 8, 2, 3, 0, 0, 0, 0, 10, 1, 0, 1}, 1024, true, 9, 0x60000000u, 0x0005001Eu,
       0x00080100u},
      {"width 1024 clamps to 1023", {0, 0, 1024, 600, 0, 0, 0, 0, 0, 0, 10, 1, 0, 1}, 1024, true, 9, 0x60000000u, 0,
       0x01FF03FFu},
      {"a negative width clears none", {0, 0, -5, 10, 0, 0, 0, 0, 0, 0, 10, 1, 0, 1}, 1024, true, 9, 0x02000000u, 0,
       0x000A0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    setup(h, c.width);
    write_env(h, kEnv, c.env);
    h.write32(kPacket, 0xAB123456u);
    const HwRun run = h.call(c.fill_builder ? kPutDrawEnvPacket : kDrawEnvPacket, {kPacket, kEnv});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.count);
    EXPECT_EQ(h.read32(kPacket), c.count << 24 | 0x123456u);  // only the count byte is written
    const Env& e = c.env;
    const uint32_t x2 = static_cast<uint32_t>(e.x + e.w - 1) & 0xFFFF, y2 = static_cast<uint32_t>(e.y + e.h - 1) & 0xFFFF;
    EXPECT_EQ(h.read32(kPacket + 4), h.call(kDrawAreaTopLeftWord, {static_cast<uint32_t>(e.x), static_cast<uint32_t>(e.y)}).reg(v0));
    EXPECT_EQ(h.read32(kPacket + 8), h.call(kDrawAreaBottomRightWord, {x2, y2}).reg(v0));
    EXPECT_EQ(h.read32(kPacket + 12), 0xE5000000u | (static_cast<uint32_t>(e.oy) & 0x7FF) << 11 | (static_cast<uint32_t>(e.ox) & 0x7FF));
    EXPECT_EQ(h.read32(kPacket + 16), 0xE1000200u | e.mode);
    EXPECT_EQ(h.read32(kPacket + 20), 0xE2000000u);
    EXPECT_EQ(h.read32(kPacket + 24), 0xE6000000u);
    if (c.count == 9) {
      EXPECT_EQ(h.read32(kPacket + 28), c.clear_command);
      EXPECT_EQ(h.read32(kPacket + 32), c.position);
      EXPECT_EQ(h.read32(kPacket + 36), c.size);
    }
  }
}

TEST(GpuLibraryDrawEnvPut, ThePutsLinkTheirPacketQueueItAndKeepACopy) {
  struct Case {
    bool linked;
    uint32_t level;
  } cases[] = {{false, 0}, {false, 2}, {true, 0}, {true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "linked " << c.linked << " level " << c.level);
    HwHarness h(all());
    setup(h);
    h.write8(gpu_state::kDebugLevel, c.level);
    Env e;
    e.clear = 1;
    write_env(h, kEnv, e);
    h.write32(kEnv + draw_env::kPacket, 0x00ABCDEFu);
    const uint32_t list = 0x80123456u;
    const HwRun run = c.linked ? h.call(kPutDrawEnvLinked, {list, kEnv}) : h.call(kPutDrawEnv, {kEnv});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), kEnv);
    EXPECT_EQ(h.read32(kEnv + draw_env::kPacket), c.linked ? 0x09123456u : 0x09FFFFFFu);
    if (c.level >= 2) {
      ASSERT_EQ(run.calls[0].target, kHook);
      EXPECT_EQ(run.calls[0].a[0], c.linked ? 0x80011760u : 0x80011748u);
      EXPECT_EQ(run.calls[0].a[1], c.linked ? list : kEnv);
      if (c.linked) {
        EXPECT_EQ(run.calls[0].a[2], kEnv);
      }
    } else {
      EXPECT_NE(run.calls[0].target, kHook);
    }
    const auto queue = calls_to(run, slot_stub(gpu_driver::kQueueCommand));
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].a[0], slot_stub(gpu_driver::kSendList));
    EXPECT_EQ(queue[0].a[1], kEnv + draw_env::kPacket);
    EXPECT_EQ(queue[0].a[2], 64u);
    EXPECT_EQ(queue[0].a[3], 0u);
    // The copy, the packet as built included, comes after the queue call.
    EXPECT_EQ(run.calls.back().target, kByteCopy);
    EXPECT_EQ(h.read_bytes(gpu_state::kDrawEnvCopy, 92), h.read_bytes(kEnv, 92));
    // The get gives it back.
    const HwRun get = h.call(kGetDrawEnv, {0x80140000u});
    EXPECT_EQ(get.reg(v0), 0x80140000u);
    EXPECT_EQ(h.read_bytes(0x80140000u, 92), h.read_bytes(kEnv, 92));
  }
}

TEST(GpuLibraryDrawEnvPut, TheGetAfterAResetCopiesTheInvalidMarks) {
  HwHarness h(all());
  setup(h);
  for (uint32_t i = 0; i < 92; i++) h.write8(gpu_state::kDrawEnvCopy + i, 0xFF);
  const HwRun run = h.call(kGetDrawEnv, {0x80140000u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(h.read_bytes(0x80140000u, 92), std::vector<uint8_t>(92, 0xFF));
}

TEST(GpuLibraryDrawEnvPacket, TheAreaAndOffsetPacketsLeaveTheLinkToTheCaller) {
  HwHarness h(all());
  setup(h, 1024, 512);
  h.write32(kPacket, 0x00ABCDEFu);
  h.write16(kRect + 0, 0xFFF0);  // x -16
  h.write16(kRect + 2, 8);
  h.write16(kRect + 4, 336);
  h.write16(kRect + 6, 600);
  HwRun run = h.call(kDrawAreaPacket, {kPacket, kRect});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(h.read32(kPacket), 0x02ABCDEFu);
  EXPECT_EQ(h.read32(kPacket + 4), 0xE3002000u);
  EXPECT_EQ(h.read32(kPacket + 8), 0xE407FD3Fu);  // (319, 511 clamped from 607)
  EXPECT_EQ(run.reg(v0), 0xE407FD3Fu);
  h.write32(kPacket, 0x00ABCDEFu);
  h.write16(kRect + 0, 0xFFFF);
  h.write16(kRect + 2, 240);
  h.write32(kPacket + 8, 0x12345678u);
  run = h.call(kDrawOffsetPacket, {kPacket, kRect});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read32(kPacket), 0x02ABCDEFu);
  EXPECT_EQ(h.read32(kPacket + 4), 0xE50787FFu);
  EXPECT_EQ(h.read32(kPacket + 8), 0u);
  EXPECT_EQ(run.reg(v0), 0xE50787FFu);
}

TEST(GpuLibraryDrawEnvPut, EveryRoutineThatCallsEndsAlikeWhenRestarted) {
  struct Case {
    uint32_t entry, a0, a1;
  } cases[] = {{kPutDrawEnv, kEnv, 0},       {kPutDrawEnvLinked, 0x80123456u, kEnv}, {kGetDrawEnv, 0x80140000u, 0},
               {kDrawAreaPacket, kPacket, kRect}, {kDrawOffsetPacket, kPacket, kRect},
               {kDrawEnvPacket, kPacket, kEnv},   {kPutDrawEnvPacket, kPacket, kEnv}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry);
    HwHarness h(all());
    setup(h);
    h.write8(gpu_state::kDebugLevel, 2);
    Env e;
    e.clear = 1;
    e.x = 32;
    write_env(h, kEnv, e);
    h.write32(kRect, 0x00100010u);
    h.write32(kRect + 4, 0x00200020u);
    const auto rep = h.call_restarting(c.entry, {c.a0, c.a1});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace drawing_environment_test
