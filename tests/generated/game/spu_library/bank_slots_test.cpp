// The sound-bank slots: the open's slot choice, header checks, tone blocks,
// waveform addresses, placement and its undoing on failure; the close; the
// selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_bank_slots_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kHeader = 0x80120000u;
constexpr uint32_t kTransferFlag = 0x800A598Cu;  // 1 = no transfer pending

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/bank_slots"); }

// A header: id byte, version, programs with tones, waveform count and sizes.
void header(HwHarness& h, uint32_t id_byte, uint32_t version, uint32_t with_tones, std::vector<uint16_t> sizes,
            uint32_t slots = 64) {
  h.write32(kHeader, 0x56414200u | id_byte);
  h.write32(kHeader + 4, version);
  h.write16(kHeader + 18, with_tones);
  h.write8(kHeader + 22, static_cast<uint32_t>(sizes.size()) - 1);
  for (uint32_t i = 0; i < slots; i++) h.write8(kHeader + 32 + 16 * i, i % 3 == 1 ? 5 : 0);
  const uint32_t table = kHeader + 32 + 16 * slots + 512 * with_tones;
  for (uint32_t i = 0; i < 256; i++) h.write16(table + 2 * i, i < sizes.size() ? sizes[i] : 0x7777);
}

// The transfer flag through the two routines that own it.
void stub_transfer(HwHarness& h) {
  h.stub(kTransferPending, [&h](CPUState& c) { c.gpr[v0] = h.read32(kTransferFlag) != 1 ? 1 : 0; });
  h.stub(kTransferPendingSet, [&h](CPUState& c) { h.write32(kTransferFlag, c.gpr[a0] == 1 ? 0 : 1); });
  h.stub(kSpuRamBlockFree, 0);
  h.write32(kTransferFlag, 1);
}

TEST(SpuBankSlots, OpenWritesWaveformAddressesAndToneBlocks) {
  HwHarness h(all());
  stub_transfer(h);
  header(h, 0x10, 4, 2, {0, 0x40, 0x80});
  const HwRun run = h.call(kSpuOpenBank, {kHeader, 0xFFFF, 0x1010});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read8(kBankSlotStates), 2u);
  EXPECT_EQ(h.read16(kBankSlotsInUse), 1u);
  EXPECT_EQ(h.read32(kBankHeaders), kHeader);
  EXPECT_EQ(h.read32(kBankPrograms), kHeader + 32);
  EXPECT_EQ(h.read32(kBankTones), kHeader + 32 + 16 * 64);
  EXPECT_EQ(h.read32(kBankSpuAddresses), 0x1010u);
  EXPECT_EQ(h.read32(kBankBodySizes), 0x300u);
  EXPECT_EQ(h.read16(kCtxProgramSlots), 64u);
  EXPECT_EQ(h.read16(kHeader + 32 + 12), 0x202u);
  EXPECT_EQ(h.read16(kHeader + 32 + 14), 0x222u);
  EXPECT_EQ(h.read16(kHeader + 48 + 12), 0x262u);
  // Programs 1, 4, 7 ... have tones: blocks 0, 1, 2 ... in order.
  EXPECT_EQ(h.read32(kHeader + 32 + 8), 0u);
  EXPECT_EQ(h.read32(kHeader + 32 + 16 * 1 + 8), 0u);
  EXPECT_EQ(h.read32(kHeader + 32 + 16 * 2 + 8), 1u);
  EXPECT_EQ(h.read32(kHeader + 32 + 16 * 5 + 8), 2u);
  EXPECT_EQ(h.read32(kTransferFlag), 0u);  // the body's upload is still to come
  // The callback got the padded size, the caller's address and the slot.
  const HwRun again = [&] {
    h.write32(kTransferFlag, 1);
    header(h, 0x70, 5, 0, {12, 1}, 128);  // 128 slots, sizes x 8: 96 + 8 = 104 bytes
    h.write8(kBankSlotStates + 1, 1);
    return h.call(kBankOpenAgain, {kHeader, 0xFFFF, 0x20000});
  }();
  EXPECT_EQ(again.reg(v0), 2u);
  bool placed = false;
  for (const auto& c : again.calls)
    if (c.target == kBankPlaceAsked) {
      placed = true;
      EXPECT_EQ(c.a[0], 128u);
      EXPECT_EQ(c.a[1], 0x20000u);
      EXPECT_EQ(c.a[2], 2u);
    }
  EXPECT_TRUE(placed);
  EXPECT_EQ(h.read16(kCtxProgramSlots), 128u);
  EXPECT_EQ(h.read32(kBankBodySizes + 8), 104u);
  EXPECT_EQ(h.read16(kHeader + 32 + 12), (0x20000u + 96) >> 3);
}

TEST(SpuBankSlots, OpenRefusalsAndWhatTheyUndo) {
  struct Case {
    const char* name;
    uint32_t request, id_byte, version, with_tones, place;
    bool reserved_first;
    uint32_t slot_state_after, count_after, flag_after;
  } cases[] = {
      {"request 16", 16, 0x10, 4, 1, 0x1010, false, 0, 0, 1},
      {"request below -1", 0xFFFE, 0x10, 4, 1, 0x1010, false, 0, 0, 1},
      {"wrong id", 3, 0x10, 4, 1, 0x1010, true, 0, 0, 1},
      {"too many programs", 3, 0x71, 7, 65, 0x1010, true, 0, 0, 1},
      {"past the end", 3, 0x10, 4, 1, 0x7FF81, true, 0, 0, 1},
      {"placement refused", 3, 0x10, 4, 1, 0xFFFFFFFFu, true, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    stub_transfer(h);
    header(h, c.id_byte, c.version, c.with_tones, {0x20});  // 128 bytes, padded 128
    if (std::string(c.name) == "wrong id") h.write32(kHeader, 0x56414300u);  // "CAV"
    h.stub(0x80130000u, [&](CPUState& cpu) { cpu.gpr[v0] = c.place; });
    const HwRun run = h.call(kBankOpenWith, {kHeader, c.request, 0x80130000u, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(h.read8(kBankSlotStates + 3), c.slot_state_after);
    EXPECT_EQ(h.read16(kBankSlotsInUse), c.count_after);
    EXPECT_EQ(h.read32(kTransferFlag), c.flag_after);
    if (c.request == 0xFFFE) {
      EXPECT_EQ(h.read8(kBankSlotStates - 2), 0u);  // nothing before the table
    }
  }
  // A pending transfer refuses at once and leaves it pending.
  HwHarness h(all());
  stub_transfer(h);
  h.write32(kTransferFlag, 0);
  header(h, 0x10, 4, 1, {0x20});
  EXPECT_EQ(h.call(kSpuOpenBank, {kHeader, 0xFFFF, 0x1010}).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read8(kBankSlotStates), 0u);
  EXPECT_EQ(h.read32(kTransferFlag), 0u);
  // The body may end exactly at the end of SPU RAM.
  h.write32(kTransferFlag, 1);
  header(h, 0x10, 4, 1, {0x20});
  EXPECT_EQ(h.call(kSpuOpenBank, {kHeader, 5, 0x7FF80}).reg(v0), 5u);
  h.write32(kTransferFlag, 1);
  EXPECT_EQ(h.call(kSpuOpenBank, {kHeader, 5, 0x1010}).reg(v0), 0xFFFFFFFFu);  // slot 5 is taken
  h.write32(kTransferFlag, 1);
  const auto report = h.call_restarting(kSpuOpenBank, {kHeader, 0xFFFF, 0x1010});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuBankSlots, CloseAndSelection) {
  HwHarness h(all());
  stub_transfer(h);
  h.write32(kBankSpuAddresses + 4 * 6, 0x4000);
  h.write8(kBankSlotStates + 6, 2);
  h.write16(kBankSlotsInUse, 3);
  h.write32(kTransferFlag, 0);
  HwRun run = h.call(kSpuCloseBank, {0x10006u});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_GE(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kSpuRamBlockFree);
  EXPECT_EQ(run.calls[0].a[0], 0x4000u);
  EXPECT_EQ(h.read8(kBankSlotStates + 6), 0u);
  EXPECT_EQ(h.read16(kBankSlotsInUse), 2u);
  EXPECT_EQ(h.read32(kTransferFlag), 1u);
  for (uint32_t state : {0u, 3u}) {
    h.write8(kBankSlotStates + 6, state);
    EXPECT_TRUE(h.call(kSpuCloseBank, {6}).calls.empty());
    EXPECT_EQ(h.read16(kBankSlotsInUse), 2u);
  }
  EXPECT_TRUE(h.call(kSpuCloseBank, {16}).calls.empty());
  // Selection.
  constexpr uint32_t kPrograms = 0x80121000u;
  h.write8(kBankSlotStates + 4, 1);
  h.write32(kBankHeaders + 16, 0x80122000u);
  h.write32(kBankPrograms + 16, kPrograms);
  h.write32(kBankTones + 16, 0x80123000u);
  h.write8(kPrograms + 16 * 5 + 8, 9);
  h.write16(kCtxProgramSlots, 64);
  run = h.call(kSelectBankProgram, {0x10004u, 5});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read8(kCtxBank), 4u);
  EXPECT_EQ(h.read8(kCtxProgram), 5u);
  EXPECT_EQ(h.read8(kCtxToneBlock), 9u);
  EXPECT_EQ(h.read32(kCtxBankHeader), 0x80122000u);
  EXPECT_EQ(h.read32(kCtxPrograms), kPrograms);
  EXPECT_EQ(h.read32(kCtxTones), 0x80123000u);
  h.write8(kCtxBank, 0xEE);
  for (auto [bank, program] : {std::pair{4u, 64u}, std::pair{16u, 5u}, std::pair{6u, 5u}, std::pair{4u, 0xFFFFu}}) {
    EXPECT_EQ(h.call(kSelectBankProgram, {bank, program}).reg(v0), 0xFFFFFFFFu) << bank << "/" << program;
    EXPECT_EQ(h.read8(kCtxBank), 0xEEu);
  }
}

}  // namespace spu_bank_slots_test
