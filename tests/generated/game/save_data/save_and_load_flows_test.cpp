// The game's save and load flows on the harness, with the image routines,
// checks and card operations recorded: the preparation's order, capture and
// restore of both blocks, the check flows with and without the repair, the
// load flow's lookup and read request, and the save flow with the file
// listed, created, refused and a refused write.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace save_and_load_flows_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kImage = 0x80120000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/save_data/save_and_load_flows"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> t;
  for (const auto& c : run.calls) t.push_back(c.target);
  return t;
}

TEST(GameSaveFlows, PreparationCaptureAndRestore) {
  HwHarness h(all());
  for (uint32_t t : {kByteFill, kGameSaveTitleBlock, kGameSaveIdText}) h.stub(t, 0);
  for (uint32_t i = 0; i < 48; i++) h.write8(kGameSaveRecordHeader + i, 0x40 + i);
  for (uint32_t i = 0; i < 1468; i++) h.write8(kGameStateRecord + i, (i * 3) & 0xFF);
  h.write_bytes(kImage, std::vector<uint8_t>(3600, 0xEE));
  HwRun run = h.call(kGameSavePrepare, {kImage, 0x10000});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kGameSaveImageRegister, kByteFill, kGameSaveCapture,
                                                 kGameSaveTitleBlock, kGameSaveIdText}));
  EXPECT_EQ(h.read32(kGameSaveImagePtr), kImage);
  EXPECT_EQ(run.calls[1].a[0], kImage);
  EXPECT_EQ(run.calls[1].a[2], 3544u);
  EXPECT_EQ(run.calls[3].a[1], 0u);
  EXPECT_EQ(run.calls[4].a[0], kImage + 512);
  EXPECT_EQ(h.read_bytes(kImage + 512, 48), h.read_bytes(kGameSaveRecordHeader, 48));
  EXPECT_EQ(h.read_bytes(kImage + 560, 1468), h.read_bytes(kGameStateRecord, 1468));
  EXPECT_EQ(h.read8(kImage + 511), 0xEEu);  // the fill is stubbed: the title untouched here
  EXPECT_EQ(h.read8(kImage + 2028), 0xEEu);

  for (uint32_t i = 512; i < 2028; i++) h.write8(kImage + i, (i * 11) & 0xFF);
  run = h.call(kGameSaveRestore);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read_bytes(kGameSaveRecordHeader, 48), h.read_bytes(kImage + 512, 48));
  EXPECT_EQ(h.read_bytes(kGameStateRecord, 1468), h.read_bytes(kImage + 560, 1468));
}

TEST(GameSaveFlows, CheckFlowsRepairOnceAndMarkARejection) {
  struct Case {
    const char* name;
    std::vector<uint32_t> answers;
    uint32_t result, flags_after;
    size_t repairs;
  } cases[] = {
      {"passes at once", {0}, 0, 0x0001, 0},
      {"repaired", {0xFFFFFFFFu, 0x10000}, 0, 0x0001, 1},
      {"rejected", {0xFFFFFFFFu, 0xFFFF}, 0xFFFFFFFFu, 0x0041, 1},
  };
  for (const Case& c : cases) {
    for (uint32_t entry : {kGameSaveCheckOwn, kGameSaveCheckSecond}) {
      SCOPED_TRACE(c.name);
      HwHarness h(all());
      h.write32(kGameSaveImagePtr, kImage);
      h.write32(kGameCardPort, 1);
      h.write32(kGameCardPortFlags + 4, 0x0041);
      size_t n = 0;
      const uint32_t validate = entry == kGameSaveCheckOwn ? kGameSaveValidateOwn : kGameSaveValidateSecond;
      h.stub(validate, [&](CPUState& cpu) {
        EXPECT_EQ(cpu.gpr[a0], kImage);
        cpu.gpr[v0] = c.answers[n++];
      });
      h.stub(kGameSaveRestoreBackup, 0);
      const HwRun run = h.call(entry);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty());
      EXPECT_EQ(run.reg(v0), c.result);
      EXPECT_EQ(h.read32(kGameCardPortFlags + 4), c.flags_after);
      size_t repairs = 0;
      for (const auto& k : run.calls) repairs += k.target == kGameSaveRestoreBackup;
      EXPECT_EQ(repairs, c.repairs);
    }
  }
}

TEST(GameSaveFlows, LoadLooksTheNameUpThenRequestsTheRead) {
  for (bool listed : {true, false}) {
    SCOPED_TRACE(listed);
    HwHarness h(all());
    h.write32(kGameSaveImagePtr, kImage);
    h.write32(kGameCardPort, 0x10001);
    h.write32(kGameCardPortFlags + 4 * 0x10001, 0x4041);
    h.stub(kGameCardSelectFileName, 0);
    h.stub(kGameCardDirFind, listed ? 0x10000u : 1u);
    h.stub(kGameCardRead, 0);
    const HwRun run = h.call(kGameSaveLoadFile, {0x10001});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), listed ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(kGameCardPortFlags + 4 * 0x10001), 0x4001u);
    EXPECT_EQ(run.calls[1].target, kGameCardSelectFileName);
    EXPECT_EQ(run.calls[1].a[0], 1u);
    const test_support::HwStubCall& last = run.calls.back();
    if (listed) {
      EXPECT_EQ(last.target, kGameCardRead);
      EXPECT_EQ(last.a[0], 1u);
      EXPECT_EQ(last.a[1], kGameCardFileNameBuffer);
      EXPECT_EQ(last.a[2], kImage);
      EXPECT_EQ(last.a[3], 0u);
      EXPECT_EQ(last.stack[0], 28u);
    } else {
      EXPECT_EQ(last.target, kGameCardDirFind);
    }
  }
}

TEST(GameSaveFlows, SaveCompletesTheImageCreatesTheFileAndWrites) {
  struct Case {
    const char* name;
    uint32_t find, create, write;
    uint32_t result, flags_after;
    bool created, written;
  } cases[] = {
      {"listed", 0, 0, 1, 0, 0x4001, false, true},
      {"created", 1, 0, 1, 0, 0x0001, true, true},
      {"creation refused", 1, 0xFFFE, 1, 0xFFFFFFFEu, 0x4001, true, false},
      {"write refused", 0, 0, 0, 2, 0x4001, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write32(kGameSaveImagePtr, kImage);
    h.write32(kGameCardPort, 0);
    h.write32(kGameCardPortFlags, 0x4051);
    for (uint32_t t : {kGameCardSelectFileName, kGameSaveStoreChecksum, kGameSaveMakeBackup}) h.stub(t, 0);
    h.stub(kGameCardDirFind, c.find);
    h.stub(kGameCardCreateFile, c.create);
    h.stub(kGameCardWrite, c.write);
    const HwRun run = h.call(kGameSaveWrite, {0x10000});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kGameCardPortFlags), c.flags_after);
    std::vector<uint32_t> want{kGameCardSelectFileName, kGameSaveStoreChecksum, kGameSaveMakeBackup, kGameCardDirFind};
    if (c.created) {
      want.push_back(kGameCardCreateFile);
    }
    if (c.written) {
      want.push_back(kGameCardWrite);
    }
    EXPECT_EQ(targets(run), want);
    EXPECT_EQ(run.calls[0].a[0], 0u);
    EXPECT_EQ(run.calls[1].a[0], kImage);
    if (c.written) {
      EXPECT_EQ(run.calls.back().a[2], kImage);
      EXPECT_EQ(run.calls.back().stack[0], 28u);
    }
  }
  HwHarness h(all());
  h.write32(kGameSaveImagePtr, kImage);
  for (uint32_t t : {kGameCardSelectFileName, kGameSaveStoreChecksum, kGameSaveMakeBackup, kGameCardDirFind,
                     kGameCardCreateFile})
    h.stub(t, 0);
  h.stub(kGameCardWrite, 1);
  const auto report = h.call_restarting(kGameSaveWrite, {0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace save_and_load_flows_test
