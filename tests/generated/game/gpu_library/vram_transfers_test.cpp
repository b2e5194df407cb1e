// VRAM transfers through the queue: the rectangle check by debug level, the
// fills' colour words, the load and store slots, and the move's packet and
// its refusal of an empty rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace vram_transfers_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kRect = 0x80130000u;
constexpr uint32_t kWidth = 1024, kHeight = 512;

std::vector<const HwFunction*> all() { return parts({"vram_transfers"}); }

void setup(HwHarness& h, uint32_t level) {
  wire_driver(h);
  h.write8(gpu_state::kDebugLevel, level);
  h.write16(gpu_state::kVramWidth, kWidth);
  h.write16(gpu_state::kVramHeight, kHeight);
  h.stub(kHook, 0);
  h.stub(slot_stub(gpu_driver::kQueueCommand), 0x21u);
}

void rect(HwHarness& h, int x, int y, int w, int hh) {
  h.write16(kRect + 0, static_cast<uint32_t>(x));
  h.write16(kRect + 2, static_cast<uint32_t>(y));
  h.write16(kRect + 4, static_cast<uint32_t>(w));
  h.write16(kRect + 6, static_cast<uint32_t>(hh));
}

TEST(GpuLibraryRectCheck, ReportsByDebugLevelAndNeverStopsTheOperation) {
  struct Case {
    uint32_t level;
    int x, y, w, h;
    bool reported;
  } cases[] = {
      {1, 0, 0, 1024, 512, false}, {1, 0, 0, 1025, 512, true}, {1, 1, 0, 1024, 512, true},
      {1, 0, 1, 1024, 512, true},  {1, 0, 513, 1, 1, true},     {1, 0, 0, 10, 0, true},
      {1, -1, 0, 10, 10, true},    {1, 0, -1, 10, 10, true},    {1, 0, 0, 0, 10, true},
      {1, 5, 5, -3, 10, true},     {2, 0, 0, 16, 16, true},     {2, 0, 0, 2000, 16, true},
      {0, 0, 0, 2000, 0, false},   {3, -1, -1, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " (" << c.x << "," << c.y << "," << c.w << ","
                                      << c.h << ")");
    HwHarness h(all());
    setup(h, c.level);
    rect(h, c.x, c.y, c.w, c.h);
    const HwRun run = h.call(kCheckRect, {0x800116E0u, kRect});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    if (!c.reported) {
      EXPECT_TRUE(run.calls.empty());
      continue;
    }
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].a[0], c.level == 1 ? 0x800116A4u : 0x800116C4u);
    EXPECT_EQ(run.calls[0].a[1], 0x800116E0u);
    EXPECT_EQ(run.calls[1].a[0], 0x800116B0u);
    EXPECT_EQ(run.calls[1].a[1], static_cast<uint32_t>(c.x));
    EXPECT_EQ(run.calls[1].a[2], static_cast<uint32_t>(c.y));
    EXPECT_EQ(run.calls[1].a[3], static_cast<uint32_t>(c.w));
    EXPECT_EQ(run.calls[1].stack[0], static_cast<uint32_t>(c.h));
  }
}

TEST(GpuLibraryVramTransfers, EachQueuesItsDriverRoutineWithTheRectangle) {
  struct Case {
    uint32_t entry, name, slot, size, extra;
    std::initializer_list<uint32_t> args;
  } cases[] = {
      {kFillVram, 0x800116C8u, gpu_driver::kFillRect, 8, 0x003322FFu, {kRect, 0x1FF, 0x22, 0x33}},
      {kFillVramShown, 0x800116D4u, gpu_driver::kFillRect, 8, 0x803322FFu, {kRect, 0x1FF, 0x22, 0x33}},
      {kLoadImage, 0x800116E0u, gpu_driver::kLoadImage, 8, 0x80150000u, {kRect, 0x80150000u}},
      {kStoreImage, 0x800116ECu, gpu_driver::kStoreImage, 8, 0x80150000u, {kRect, 0x80150000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry);
    HwHarness h(all());
    setup(h, 2);
    rect(h, 16, 32, 64, 48);
    const HwRun run = h.call(c.entry, c.args);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x21u);
    // The check (under test: its two trace lines), then the queue.
    ASSERT_EQ(run.calls.size(), 4u);
    EXPECT_EQ(run.calls[0].target, kCheckRect);
    EXPECT_EQ(run.calls[0].a[0], c.name);
    EXPECT_EQ(run.calls[0].a[1], kRect);
    const HwStubCall& q = run.calls[3];
    EXPECT_EQ(q.target, slot_stub(gpu_driver::kQueueCommand));
    EXPECT_EQ(q.a[0], slot_stub(c.slot));
    EXPECT_EQ(q.a[1], kRect);
    EXPECT_EQ(q.a[2], c.size);
    EXPECT_EQ(q.a[3], c.extra);
  }
}

TEST(GpuLibraryVramTransfers, TheMoveFillsThePacketOrRefusesAnEmptyRectangle) {
  struct Case {
    int w, h;
    uint32_t x, y;
    bool refused;
  } cases[] = {{64, 48, 0xFFFFFFFFu, 5, false}, {0, 48, 1, 2, true}, {64, 0, 1, 2, true}, {-3, 8, 1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    HwHarness h(all());
    setup(h, 2);
    rect(h, 16, 32, c.w, c.h);
    for (uint32_t k = 0; k < 5; k++) h.write32(gpu_state::kMovePacket + 4 * k, 0xA0A0A0A0u + k);
    const HwRun run = h.call(kMoveImage, {kRect, c.x, c.y});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    // The check's trace runs in both cases.
    ASSERT_GE(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[0].a[0], 0x800116F8u);
    if (c.refused) {
      EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
      EXPECT_EQ(run.calls.size(), 3u);
      for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(h.read32(gpu_state::kMovePacket + 4 * k), 0xA0A0A0A0u + k);
      continue;
    }
    EXPECT_EQ(run.reg(v0), 0x21u);
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 0), 0xA0A0A0A0u);
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 4), 0xA0A0A0A1u);
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 8), 0x00200010u);
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 12), c.y << 16 | (c.x & 0xFFFFu));
    EXPECT_EQ(h.read32(gpu_state::kMovePacket + 16), static_cast<uint32_t>(c.h) << 16 | (c.w & 0xFFFF));
    const HwStubCall& q = run.calls.back();
    EXPECT_EQ(q.a[0], slot_stub(gpu_driver::kSendList));
    EXPECT_EQ(q.a[1], 0x8009EF20u);
    EXPECT_EQ(q.a[2], 20u);
    EXPECT_EQ(q.a[3], 0u);
  }
}

TEST(GpuLibraryVramTransfers, EveryRoutineEndsAlikeWhenRestarted) {
  for (uint32_t entry : {kCheckRect, kFillVram, kFillVramShown, kLoadImage, kStoreImage, kMoveImage}) {
    SCOPED_TRACE(::testing::Message() << std::hex << entry);
    HwHarness h(all());
    setup(h, 1);
    rect(h, -4, 0, 2000, 16);
    const auto rep = entry == kCheckRect ? h.call_restarting(entry, {0x800116C8u, kRect})
                                         : h.call_restarting(entry, {kRect, 1, 2, 3});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace vram_transfers_test
