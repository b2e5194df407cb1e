// The intro's per-field step of the animation channels: the coarse, precise
// and colour blends, the other kinds that only advance, the last application
// at 1.0 that writes the target and idles the channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/shell/shell_intro_fixture.h"

namespace intro_animation_channels_test {

using namespace shell_intro_fixture;

TEST(ShellIntroChannels, BlendTheirVariablesAndEndAtTheTarget) {
  constexpr uint32_t kVar = 0x80100000u;  // channel k drives kVar + 16k
  struct Channel {
    uint32_t start, target, progress, step, kind;
    uint32_t value0, progress0, step0;  // after pass 0
    uint32_t value1, progress1, step1;  // after pass 1
  } chans[] = {
      // coarse: k = 128 gives 150
      {100, 200, 0x00800000u, 0x10000u, 0, 150, 0x00810000u, 0x10000u, 150, 0x00820000u, 0x10000u},
      // one field short of 1.0: blended, then exactly the target, then idle
      {0, 1000, 0x00FFFFFFu, 0x111111u, 1, 996, kOne, 0x111111u, 1000, kOne, 0},
      // precise: exact where the coarse products wrap
      {0, 0x40000000u, 0x00800000u, 1, 2, 0x20000000u, 0x00800001u, 1, 0x20000040u, 0x00800002u, 1},
      // a colour: the blend gets the bytes and k
      {0x001E140Au, 0x00827864u, 0, 0x00400000u, 3, 0x001E140Au, 0x00400000u, 0x00400000u, 0x00372D20u, 0x00800000u,
       0x00400000u},
      // another kind: only the progress moves
      {5, 6, 0x00900000u, 0x00800000u, 7, 0xAAAAAAAAu, kOne, 0x00800000u, 0xAAAAAAAAu, kOne, 0},
      // idle
      {5, 6, 0x00300000u, 0, 0, 0xAAAAAAAAu, 0x00300000u, 0, 0xAAAAAAAAu, 0x00300000u, 0},
      // at 1.0 already: the target once, then idle
      {0x12345678u, 0x7654321u, kOne, 0x1000u, 2, 0x7654321u, kOne, 0, 0x7654321u, kOne, 0},
  };
  Intro in;
  for (uint32_t k = 0; k < 7; k++) {
    const Channel& c = chans[k];
    const uint32_t b = ch::channel(k);
    in.h.write32(b + ch::kStart, c.start);
    in.h.write32(b + ch::kTarget, c.target);
    in.h.write32(b + ch::kVariable, kVar + 16 * k);
    in.h.write32(b + ch::kProgress, c.progress);
    in.h.write32(b + ch::kStep, c.step);
    in.h.write32(b + ch::kKind, c.kind);
    in.h.write32(kVar + 16 * k, 0xAAAAAAAAu);
  }
  struct Seen {
    uint32_t value, progress, step;
  } seen[2][7];
  in.on_field = [&](uint32_t p, CPUState& cpu) {
    for (uint32_t k = 0; k < 7 && p < 2; k++)
      seen[p][k] = {cpu.read_word(kVar + 16 * k), cpu.read_word(ch::channel(k) + ch::kProgress),
                    cpu.read_word(ch::channel(k) + ch::kStep)};
  };
  in.end_after = 2;
  const HwRun run = in.run();
  ASSERT_TRUE(run.completed) << run.missing;
  for (uint32_t k = 0; k < 7; k++) {
    SCOPED_TRACE(testing::Message() << "channel " << k);
    const Channel& c = chans[k];
    const uint32_t value0 = c.kind == 3 ? c.value0 | 0xAA000000u : c.value0;
    const uint32_t value1 = c.kind == 3 ? c.value1 | 0xAA000000u : c.value1;
    EXPECT_EQ(seen[0][k].value, value0);
    EXPECT_EQ(seen[0][k].progress, c.progress0);
    EXPECT_EQ(seen[0][k].step, c.step0);
    EXPECT_EQ(seen[1][k].value, value1);
    EXPECT_EQ(seen[1][k].progress, c.progress1);
    EXPECT_EQ(seen[1][k].step, c.step1);
  }
  // The colour channel's blend calls: a0 its variable, the bytes and k.
  std::vector<HwStubCall> blends;
  for (const auto& call : calls_to(run, kShellColourBlend))
    if (call.a[0] == kVar + 48) blends.push_back(call);
  ASSERT_EQ(blends.size(), 2u);
  for (uint32_t p = 0; p < 2; p++) {
    EXPECT_EQ(blends[p].a[1], 10u);
    EXPECT_EQ(blends[p].a[2], 20u);
    EXPECT_EQ(blends[p].a[3], 30u);
    EXPECT_EQ(blends[p].stack[0], 100u);
    EXPECT_EQ(blends[p].stack[1], 120u);
    EXPECT_EQ(blends[p].stack[2], 130u);
    EXPECT_EQ(blends[p].stack[3], p * 0x40u);
  }
}

}  // namespace intro_animation_channels_test
