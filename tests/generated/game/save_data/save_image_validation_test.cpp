// The save image checks on the harness, with the real checksum routine: a
// valid image passing both validations' checks, each check failing with
// its debug line and arguments, the order that writes one line at most,
// and the two identification texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace save_image_validation_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kImage = 0x80120000u, kOwnId = 0x80128000u, kSecondId = 0x80128040u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/save_data/save_image_validation");
  f.push_back(test_support::hw_function("func_80017468"));  // the checksum
  return f;
}

// A valid image of the game's own file: id text, format 14, checksum stored.
struct Image {
  Image() : h(all()) {
    h.stub(kGameFormattedPrint, [this](CPUState& c) { prints.push_back({c.gpr[a0], c.gpr[a1], c.gpr[a2], c.gpr[a3]}); });
    for (uint32_t i = 0; i < 3584; i++) h.write8(kImage + i, (i * 5) & 0xFF);
    for (uint32_t i = 0; i < 30; i++) {
      h.write8(kOwnId + i, i == 5 ? 0 : 'A' + i);
      h.write8(kSecondId + i, i == 5 ? 0 : 'A' + i);
    }
    h.write8(kSecondId + 29, '!');
    h.write32(kGameSaveIdTextPtr, kOwnId);
    h.write32(kGameSecondIdTextPtr, kSecondId);
    h.write_bytes(kImage + 514, h.read_bytes(kOwnId, 30));
    h.write16(kImage + 560, 14);
    seal();
  }
  void seal() {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 2028; i += 2)
      if (i != 512) sum += h.read16(kImage + i);
    h.write16(kImage + 512, sum & 0xFFFF);
  }
  struct Print {
    uint32_t format, a1, a2, a3;
  };
  HwHarness h;
  std::vector<Print> prints;
};

TEST(GameSaveValidation, ValidImagePassesItsOwnValidation) {
  Image i;
  HwRun run = i.h.call(kGameSaveValidateOwn, {kImage});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(i.prints.empty());
  run = i.h.call(kGameSaveValidateSecond, {kImage});  // the texts differ in their 30th byte
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  ASSERT_EQ(i.prints.size(), 1u);
  EXPECT_EQ(i.prints[0].format, 0x8001067Cu);
  EXPECT_EQ(i.prints[0].a1, 30u);
  EXPECT_EQ(i.prints[0].a2, kImage);
  EXPECT_EQ(i.prints[0].a3, 0x80010000u);
}

TEST(GameSaveValidation, EachCheckFailsWithItsDebugLine) {
  struct Case {
    const char* name;
    uint32_t offset, value;  // a byte changed
    bool reseal;
    uint32_t format, a1;
  } cases[] = {
      {"checksum", 100, 0x77, false, 0x8001069Cu, 1014},
      {"text, first byte", 514, 'z', true, 0x8001067Cu, 1},
      {"text, after a zero byte", 520, 'z', true, 0x8001067Cu, 7},
      {"format number 0x010E", 561, 1, true, 0x800106B8u, 30},
      {"checksum and text: only the checksum's line", 514, 'z', false, 0x8001069Cu, 1014},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image i;
    i.h.write8(kImage + c.offset, c.value);
    if (c.reseal) i.seal();
    const HwRun run = i.h.call(kGameSaveValidateOwn, {kImage});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    ASSERT_EQ(i.prints.size(), 1u);
    EXPECT_EQ(i.prints[0].format, c.format);
    EXPECT_EQ(i.prints[0].a1, c.a1);
    if (c.format == 0x8001069Cu) {
      EXPECT_EQ(i.prints[0].a3, i.h.read16(kImage + 512));
    }
  }
  Image i;
  i.h.write8(kImage + 600, 1);  // beyond the text: only the checksum sees it
  i.seal();
  EXPECT_EQ(i.h.call(kGameSaveCheckRecord, {kImage}).reg(v0), 0u);
  const auto report = i.h.call_restarting(kGameSaveValidateOwn, {kImage});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace save_image_validation_test
