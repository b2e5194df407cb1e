// The kernel patch handlers: those answering 2 change nothing; the others set
// their kernel word (directly, or through the setter they call, under test),
// plant setter and kernel routine addresses where the game's instruction
// pairs point (read before code + 12 is cleared), and leave a branch over the
// game's sequence with a no-op in its delay slot.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace patch_handlers_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCode = 0x80100000u;
constexpr uint32_t kFiller = 0x24000001u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("bios/library/patch_handlers");
  for (const HwFunction* g : test_support::hw_part("bios/library/kernel_settings")) f.push_back(g);
  return f;
}

void fill_code(HwHarness& h) {
  for (uint32_t i = 0; i < 20; i++) h.write32(kCode + 4 * i, kFiller + i);
}

// The kernel words the handlers and setters may touch.
const uint32_t kWords[] = {kCardSkipDataWrite,   kSerialBusyWait,      kCardSettingExtraCall,
                           kCardSettingAltPath,  kCardSettingPortKept, kCardSettingNoAcknowledge};

TEST(LibPatchHandlers, TheAnswersOfTwoChangeNothing) {
  for (uint32_t handler : {kPatchNoChangeA, kPatchNoChangeB, kPatchNoChangeC, kPatchNoChangeD, kPatchNoChangeE,
                           kPatchNoChangeF, kPatchNoChangeG, kPatchNoChangeH}) {
    SCOPED_TRACE(handler);
    HwHarness h(all());
    fill_code(h);
    for (uint32_t w : kWords) h.write32(w, 0x5A5A5A5Au);
    const HwRun run = h.call(handler, {kCode});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 2u);
    for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(h.read32(kCode + 4 * i), kFiller + i) << i;
    for (uint32_t w : kWords) EXPECT_EQ(h.read32(w), 0x5A5A5A5Au) << w;
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(LibPatchHandlers, TheDirectHandlersSetTheirWordAndTheBranch) {
  struct Case {
    uint32_t handler, word, value, branch;
    bool clears_20;
  } const cases[] = {{kPatchHoldDataWrite, kCardSkipDataWrite, 1, 0x10000000u, true},
                     {kPatchSerialWaitLong, kSerialBusyWait, 200, 0x10000009u, false},
                     {kPatchSerialWaitShort, kSerialBusyWait, 40, 0x10000009u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    HwHarness h(all());
    fill_code(h);
    const HwRun run = h.call(c.handler, {kCode});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.read32(c.word), c.value);
    for (uint32_t i = 0; i < 20; i++) {
      uint32_t want = kFiller + i;
      if (i == 2) want = c.branch;
      if (i == 3 || (i == 5 && c.clears_20)) want = 0;
      EXPECT_EQ(h.read32(kCode + 4 * i), want) << "code + " << 4 * i;
    }
  }
}

// The instruction pairs of the game's code name the variables: the word at
// code + p shifted up 16, plus the signed halfword at code + q.
TEST(LibPatchHandlers, TheSetterHandlersPlantAndBranch) {
  struct Plant {
    uint32_t p, q, upper, lower, value, at;
  };
  struct Case {
    uint32_t handler, setter, back, word, branch;
    std::vector<Plant> plants;
  } const cases[] = {
      {kPatchPortKeptPlantsA, kSetCardPortKept, 0xBFC0811Cu, kCardSettingPortKept, 0x1000000Bu,
       {{12, 16, 0x8001, 0x8000, kSetCardExtraCall, 0x80008000u},
        {24, 28, 0x8002, 0x0010, kClearCardExtraCall, 0x80020010u}}},
      {kPatchPortKeptPlantsB, kSetCardPortKept, 0xBFC0818Cu, kCardSettingPortKept, 0x1000000Au,
       {{4, 12, 0x8003, 0x0100, kSetCardExtraCall, 0x80030100u},
        {16, 28, 0x8003, 0xFFF0, kClearCardExtraCall, 0x8002FFF0u}}},
      {kPatchPortKept, kSetCardPortKept, 0xBFC081FCu, kCardSettingPortKept, 0x10000002u, {}},
      {kPatchNoAcknowledgeA, kSetCardNoAcknowledge, 0xBFC08230u, kCardSettingNoAcknowledge, 0x10000007u, {}},
      {kPatchNoAcknowledgeB, kSetCardNoAcknowledge, 0xBFC08264u, kCardSettingNoAcknowledge, 0x10000005u, {}},
      {kPatchAltPathPlantA, kSetCardAltPath, 0xBFC08298u, kCardSettingAltPath, 0x1000000Fu,
       {{28, 32, 0x8004, 0x0004, kSetCardHookWords, 0x80040004u}}},
      {kPatchAltPathPlantB, kSetCardAltPath, 0xBFC082ECu, kCardSettingAltPath, 0x1000000Cu,
       {{12, 28, 0x8005, 0x0008, kSetCardHookWords, 0x80050008u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    HwHarness h(all());
    fill_code(h);
    for (const Plant& p : c.plants) {
      h.write32(kCode + p.p, 0x3C020000u | p.upper);  // lui v0, upper
      h.write32(kCode + p.q, 0x24420000u | p.lower);  // addiu v0, v0, lower
      h.write32(p.at, 0);
    }
    const HwRun run = h.call(c.handler, {kCode});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 1u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, c.setter);
    EXPECT_EQ(run.calls[0].ra, c.back);
    EXPECT_EQ(h.read32(c.word), 1u) << "the setter ran";
    EXPECT_EQ(h.read32(HwHarness::kStackTop), kCode) << "the code address kept in the caller's argument word";
    for (const Plant& p : c.plants) EXPECT_EQ(h.read32(p.at), p.value) << std::hex << p.at;
    EXPECT_EQ(h.read32(kCode + 8), c.branch);
    EXPECT_EQ(h.read32(kCode + 12), 0u);
    EXPECT_EQ(h.read32(kCode), kFiller) << "the scan clears the first two words, not the handler";
    EXPECT_EQ(run.reg(a0), kCode);
  }
  HwHarness h(all());
  fill_code(h);
  const auto rep = h.call_restarting(kPatchAltPathPlantA, {kCode});
  EXPECT_GE(rep.restarts, 1u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace patch_handlers_test
