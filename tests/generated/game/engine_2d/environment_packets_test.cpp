// The drawing-environment and draw-mode packet adders: what each hands to the
// GPU library (the record built from a screen pair's current half and the
// library's drawing environment, the default environment of an area, the
// caller's record, the texture page), the link that keeps the library's
// count and the entry's top byte, the fixed slot the pointer moves by.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace environment_packets_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuffer = 0x80120000u, kEntry = 0x80110000u, kOldEntry = 0x12345678u;
constexpr uint32_t kScreenPair = 0x80118000u, kCallerRecord = 0x80119000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_2d/environment_packets"); }

// The library's packet writers: a count in the tag's top byte and a word
// behind it; the record they were shown is kept.
struct Rig {
  HwHarness h{all()};
  std::vector<uint8_t> record;  // the 28 bytes the packet builder was given
  Rig() {
    h.write32(kPacketPointer, kBuffer);
    h.write32(kEntry, kOldEntry);
    h.write32(kBuffer, 0xFFFFFFFFu);
    h.stub(kDrawEnvPacket, [this](CPUState& c) {
      record = h.read_bytes(c.gpr[a1], 28);
      h.write8(c.gpr[a0] + 3, 9);
      h.write32(c.gpr[a0] + 4, 0xE3000000u);
      c.gpr[v0] = 9;
    });
    h.stub(kBuildDrawModePacket, [this](CPUState& c) {
      h.write8(c.gpr[a0] + 3, 2);
      h.write32(c.gpr[a0] + 4, 0xE1000000u | (c.gpr[a3] & 0x9FFu));
    });
    h.stub(kDefaultDrawEnv, [this](CPUState& c) {
      for (uint32_t i = 0; i < 28; i++) h.write8(c.gpr[a0] + i, 0x40 + i);
    });
  }
  void check_linked(const HwRun& run, uint32_t count, uint32_t slot) {
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(kBuffer), (count << 24) | (kOldEntry & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kEntry), 0x12000000u | (kBuffer & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPacketPointer), kBuffer + slot);
    EXPECT_EQ(run.reg(v0), kBuffer + slot);
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls.back().a[0], kBuffer);
  }
};

TEST(GameEnvironmentPackets, ScreenHalfPacketTakesTheHalfsAreaAndTheLibrarysRest) {
  for (uint32_t half : {0u, 32u}) {
    SCOPED_TRACE(half);
    Rig g;
    g.h.write32(kScreenPair + 64, kScreenPair + half);
    for (uint32_t i = 0; i < 64; i += 2) g.h.write16(kScreenPair + i, 0x1000 + i);
    for (uint32_t i = 0; i < 28; i++) g.h.write8(kGraphicsDrawEnv + i, 0xC0 + i);
    const HwRun run = g.h.call(kLinkScreenDrawEnv, {kEntry, kScreenPair});
    g.check_linked(run, 9, 64);
    std::vector<uint8_t> want;
    for (uint32_t i = 0; i < 6; i++) {
      const uint32_t v = 0x1000 + half + 20 + 2 * i;
      want.push_back(static_cast<uint8_t>(v));
      want.push_back(static_cast<uint8_t>(v >> 8));
    }
    for (uint32_t i = 12; i < 28; i++) want.push_back(static_cast<uint8_t>(0xC0 + i));
    EXPECT_EQ(g.record, want);
  }
}

TEST(GameEnvironmentPackets, DefaultAreaCallersRecordAndTexturePage) {
  {
    Rig g;
    const HwRun run = g.h.call(kLinkDefaultDrawEnv, {kEntry, 0x10000u, 0x20010u, 0x30140u}, {0x400F0u});
    g.check_linked(run, 9, 64);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kDefaultDrawEnv);
    EXPECT_EQ(run.calls[0].a[1] & 0xFFFFu, 0u);
    EXPECT_EQ(run.calls[0].a[2] & 0xFFFFu, 0x10u);
    EXPECT_EQ(run.calls[0].a[3] & 0xFFFFu, 0x140u);
    EXPECT_EQ(run.calls[0].stack[0] & 0xFFFFu, 0xF0u);
    EXPECT_EQ(run.calls[1].a[1], run.calls[0].a[0]) << "the default record is the packet's";
    std::vector<uint8_t> want;
    for (uint32_t i = 0; i < 28; i++) want.push_back(static_cast<uint8_t>(0x40 + i));
    EXPECT_EQ(g.record, want);
  }
  {
    Rig g;
    for (uint32_t i = 0; i < 28; i++) g.h.write8(kCallerRecord + i, i);
    const HwRun run = g.h.call(kLinkDrawEnv, {kEntry, kCallerRecord});
    g.check_linked(run, 9, 64);
    EXPECT_EQ(run.calls[0].a[1], kCallerRecord);
    EXPECT_EQ(g.h.read_bytes(kCallerRecord, 28), g.record) << "the record is handed over unchanged";
  }
  {
    Rig g;
    const HwRun run = g.h.call(kLinkTexturePage, {kEntry, 0x00012345u});
    g.check_linked(run, 2, 12);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[1], 0u) << "display-area drawing off";
    EXPECT_EQ(run.calls[0].a[2], 0u) << "dither off";
    EXPECT_EQ(run.calls[0].a[3], 0x2345u);
    EXPECT_EQ(run.calls[0].stack[0], 0u) << "no texture window";
    EXPECT_EQ(g.h.read32(kBuffer + 4), 0xE1000145u);
  }
}

TEST(GameEnvironmentPackets, LaterPacketsComeFirstAndRestartsEndAlike) {
  Rig g;
  ASSERT_TRUE(g.h.call(kLinkTexturePage, {kEntry, 5}).completed);
  ASSERT_TRUE(g.h.call(kLinkDrawEnv, {kEntry, kCallerRecord}).completed);
  EXPECT_EQ(g.h.read32(kEntry), 0x12000000u | ((kBuffer + 12) & 0xFFFFFFu));
  EXPECT_EQ(g.h.read32(kBuffer + 12), 0x09000000u | (kBuffer & 0xFFFFFFu));
  EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer + 76);
  struct Call {
    uint32_t entry, a1, a2, a3;
  } calls[] = {{kLinkScreenDrawEnv, kScreenPair, 0, 0},
               {kLinkDefaultDrawEnv, 0, 0, 320},
               {kLinkDrawEnv, kCallerRecord, 0, 0},
               {kLinkTexturePage, 7, 0, 0}};
  for (const Call& c : calls) {
    Rig r;
    r.h.write32(kScreenPair + 64, kScreenPair);
    const auto report = r.h.call_restarting(c.entry, {kEntry, c.a1, c.a2, c.a3}, {240});
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace environment_packets_test
