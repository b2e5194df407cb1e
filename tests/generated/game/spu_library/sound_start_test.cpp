// The sound library's start-up: its four calls in order, and the state reset
// (the control registers from their table, the voice reset, the slot records
// cleared and the sequencer words set, the neighbouring words untouched).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sound_start_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kControlTable = 0x800A5754u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/sound_start"); }

TEST(SpuSoundStart, FourStepsInOrderWithReverbType7) {
  HwHarness h(all());
  h.stub(kIrqCallStart, 0);
  h.stub(kSpuLibraryStart, 0);
  h.stub(kClearReverbWorkArea, 0xFFFFFFFFu);  // a refused type changes nothing
  h.stub(kVoiceReset, 0);
  const HwRun run = h.call(kSoundStart);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  const std::vector<uint32_t> want = {kIrqCallStart, kSpuLibraryStart, kClearReverbWorkArea, kSoundStateReset,
                                      kVoiceReset};
  ASSERT_EQ(run.calls.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(run.calls[i].target, want[i]) << i;
  }
  EXPECT_EQ(run.calls[2].a[0], 7u);
  EXPECT_EQ(run.calls[4].a[0], 24u);
  const auto report = h.call_restarting(kSoundStart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuSoundStart, StateResetLoadsRegistersThenClearsRecordsAndWords) {
  for (bool zero_table : {false, true}) {
    SCOPED_TRACE(zero_table);
    HwHarness h(all());
    for (uint32_t i = 0; i < 16; i++) h.write16(kControlTable + 2 * i, zero_table ? 0 : 0x1000u + 0x11u * i);
    for (uint32_t a = kSeqSlotRecords - 8; a < kSeqSlotRecords + 32 * 64 + 8; a += 4) h.write32(a, 0xA5A5A5A5u);
    h.write32(kSeqSlotTable + 4 * 31, 0x80123456u);
    h.write32(kSoundBusy, 1);
    h.write32(kSeqOpenSlots, 0xFFu);
    h.write32(kSeqTicksPerSecond, 50);
    uint32_t busy_at_reset = 0;
    h.stub(kVoiceReset, [&](CPUState&) { busy_at_reset = h.read32(kSoundBusy); });
    const HwRun run = h.call(kSoundStateReset);
    ASSERT_TRUE(run.completed) << run.missing;
    // The sixteen registers, in table order, each with its table value.
    std::vector<test_support::HwIoWrite> spu;
    for (const auto& w : run.io_writes)
      if ((w.addr & 0x1FFFFFFFu) >= 0x1F801D80u && (w.addr & 0x1FFFFFFFu) < 0x1F801DA0u) spu.push_back(w);
    ASSERT_EQ(spu.size(), 16u);
    for (uint32_t i = 0; i < 16; i++) {
      EXPECT_EQ(spu[i].addr & 0x1FFFFFFFu, 0x1F801D80u + 2 * i) << i;
      EXPECT_EQ(spu[i].value & 0xFFFFu, zero_table ? 0u : 0x1000u + 0x11u * i) << i;
      EXPECT_EQ(spu[i].width, 2u);
    }
    EXPECT_EQ(busy_at_reset, 1u);  // the words are set after the voice reset
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 24u);
    for (uint32_t a = kSeqSlotRecords; a < kSeqSlotRecords + 32 * 64; a += 4) {
      ASSERT_EQ(h.read32(a), 0u) << std::hex << a;
    }
    EXPECT_EQ(h.read32(kSeqSlotCount), 0xA5A5A5A5u);
    EXPECT_EQ(h.read32(kSeqSlotTable + 4 * 31), 0x80123456u);  // the word in front of the records
    EXPECT_EQ(h.read32(kSeqTicksPerSecond), 60u);
    EXPECT_EQ(h.read32(kSeqOpenSlots), 0u);
    EXPECT_EQ(h.read32(kSoundBusy), 0u);
  }
  HwHarness h(all());
  h.stub(kVoiceReset, 0);
  const auto report = h.call_restarting(kSoundStateReset);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sound_start_test
