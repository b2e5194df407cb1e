#pragma once
// What the sound request tests share: the sound area where the executable's
// pointer puts it, the four slot lists with contents that tell them apart,
// and a sound driver whose sound-id search answers from a table.
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sound_fixture {

inline constexpr uint32_t kArea = 0x800A69F0u;

// The slot lists as the tests lay them out: music 10; effects 20-23; even
// 30-32; odd 40-42; the slot list table's two entries the even and odd lists.
inline void lay_slot_lists(test_support::HwHarness& h) {
  using namespace game_symbols;
  h.write32(kSoundAreaPtr, kArea);
  h.write32(kMusicSlotList, 10);
  for (uint32_t i = 0; i < 4; i++) h.write32(kEffectSlotList + 4 * i, 20 + i);
  for (uint32_t i = 0; i < 3; i++) h.write32(kEvenSlotList + 4 * i, 30 + i);
  for (uint32_t i = 0; i < 3; i++) h.write32(kOddSlotList + 4 * i, 40 + i);
  h.write32(kSlotListTable + 0, kEvenSlotList);
  h.write32(kSlotListTable + 4, 3);
  h.write32(kSlotListTable + 8, kOddSlotList);
  h.write32(kSlotListTable + 12, 3);
}

// The driver's sound-id search: (slot, id) -> index, else -1.
using SoundTable = std::map<std::pair<uint32_t, uint32_t>, uint32_t>;
inline void stub_find(test_support::HwHarness& h, SoundTable table) {
  h.stub(game_symbols::kSndFindSoundId, [table](CPUState& c) {
    const auto it = table.find({c.gpr[hw::regs::a0], c.gpr[hw::regs::a1]});
    c.gpr[hw::regs::v0] = it == table.end() ? 0xFFFFFFFFu : it->second;
  });
}

// The calls of a run to `target`, in order.
inline std::vector<test_support::HwStubCall> calls_to(const test_support::HwRun& run, uint32_t target) {
  std::vector<test_support::HwStubCall> out;
  for (const auto& c : run.calls)
    if (c.target == target) out.push_back(c);
  return out;
}

}  // namespace sound_fixture
