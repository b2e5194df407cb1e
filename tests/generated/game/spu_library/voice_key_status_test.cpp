// The voices' key status bytes: the four combinations of key bit and
// envelope level, the bytes written and those left alone, the range's
// clamping and refusals, and the mask read afresh for every voice.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_voice_key_status_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80150000u;  // a register block in RAM stands in for the SPU's
constexpr uint32_t kKeyedVoices = 0x800A58E4u, kArray = 0x80160010u;
constexpr uint8_t kUntouched = 0xEE;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/voice_key_status"); }

// Voices 0-5 cover the four states (level 0x8000 counts as sounding: the
// level is unsigned); bits above 23 of the mask belong to no voice.
constexpr uint32_t kMask = 0xFF000000u | (1u << 1) | (1u << 2) | (1u << 4) | (1u << 9) | (1u << 23);
constexpr uint16_t kLevels[24] = {0, 0x100, 0, 0x7FFF, 0x8000, 0xFFFF, 0, 0, 0, 1, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5};
constexpr uint8_t kStatus[24] = {0, 1, 3, 2, 1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1};

void voices(HwHarness& h) {
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write32(kKeyedVoices, kMask);
  for (uint32_t v = 0; v < 24; v++) {
    for (uint32_t k = 0; k < 8; k++) h.write16(kRegs + 16 * v + 2 * k, 0xA5A5);  // every other register set
    h.write16(kRegs + 16 * v + 12, kLevels[v]);
  }
  h.write_bytes(kArray - 8, std::vector<uint8_t>(40, kUntouched));
}

TEST(SpuVoiceKeyStatus, AllVoices) {
  HwHarness h(all());
  voices(h);
  const HwRun run = h.call(kSpuVoiceStatus, {kArray});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read_bytes(kArray, 24), std::vector<uint8_t>(kStatus, kStatus + 24));
  EXPECT_EQ(h.read_bytes(kArray - 8, 8), std::vector<uint8_t>(8, kUntouched));
  EXPECT_EQ(h.read_bytes(kArray + 24, 8), std::vector<uint8_t>(8, kUntouched));
  EXPECT_EQ(run.loop_points, 23u);
  const auto report = h.call_restarting(kSpuVoiceStatus, {kArray});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuVoiceKeyStatus, RangeClampsAndRefuses) {
  struct Case {
    const char* name;
    uint32_t first, last, result, from, to;  // bytes from..to written (to < from: none)
  } cases[] = {
      {"-5..30: every voice", 0xFFFFFFFBu, 30, 0, 0, 23},
      {"7..7", 7, 7, 0, 7, 7},
      {"-1..0", 0xFFFFFFFFu, 0, 0, 0, 0},
      {"20..100", 20, 100, 0, 20, 23},
      {"2..5", 2, 5, 0, 2, 5},
      {"first 24", 24, 30, 0xFFFFFFFDu, 1, 0},
      {"first 24, last 5", 24, 5, 0xFFFFFFFDu, 1, 0},
      {"last -1", 0, 0xFFFFFFFFu, 0xFFFFFFFDu, 1, 0},
      {"last below first", 10, 5, 0xFFFFFFFDu, 1, 0},
      {"first huge", 0x7FFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFDu, 1, 0},
      {"both negative", 0xFFFFFFF0u, 0xFFFFFFF8u, 0xFFFFFFFDu, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    voices(h);
    const HwRun run = h.call(kSpuVoiceStatusRange, {c.first, c.last, kArray});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    const std::vector<uint8_t> got = h.read_bytes(kArray - 8, 40);
    for (uint32_t i = 0; i < 40; i++) {
      const int32_t v = static_cast<int32_t>(i) - 8;
      const bool written = v >= static_cast<int32_t>(c.from) && v <= static_cast<int32_t>(c.to);
      EXPECT_EQ(got[i], written ? kStatus[v] : kUntouched) << "byte " << v;
    }
  }
  HwHarness h(all());
  voices(h);
  const auto report = h.call_restarting(kSpuVoiceStatusRange, {3, 9, kArray});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The mask changes while the voices are read: every voice after the change
// reports by the new mask.
TEST(SpuVoiceKeyStatus, MaskReadAfreshForEveryVoice) {
  for (const bool range : {false, true}) {
    SCOPED_TRACE(range ? "range" : "all");
    HwHarnessOptions options;
    HwHarness* harness = nullptr;
    options.on_loop_point = [&harness](uint32_t n) {
      if (n == 3) harness->write32(kKeyedVoices, 0);  // after voices 0, 1 and 2
    };
    HwHarness h(all(), options);
    harness = &h;
    voices(h);
    h.write32(kKeyedVoices, 0xFFFFFF);
    const HwRun run = range ? h.call(kSpuVoiceStatusRange, {0, 23, kArray}) : h.call(kSpuVoiceStatus, {kArray});
    ASSERT_TRUE(run.completed) << run.missing;
    // Keyed: 3 for a silent voice, 1 for a sounding one; then by the levels alone.
    EXPECT_EQ(h.read_bytes(kArray, 6), (std::vector<uint8_t>{3, 1, 3, 2, 2, 2}));
  }
}

}  // namespace spu_voice_key_status_test
