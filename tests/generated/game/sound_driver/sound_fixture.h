#pragma once
// Shared scaffolding of the sound driver's tests: the work area at a fixed
// address, the records' addresses, slots written field by field, list walks,
// and stubs of the driver's second half and the SPU library that record
// their calls and leave the memory effects the callers rely on.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sound_fixture {

using namespace game_symbols;
using namespace sound_work;
using test_support::HwHarness;

inline constexpr uint32_t kWork = 0x80100000u;

inline uint32_t player(uint32_t i) { return kWork + kPlayerSize * i; }
inline uint32_t track(uint32_t k) { return kWork + kTracks + kTrackSize * k; }
inline uint32_t voice(uint32_t v) { return kWork + kVoices + kVoiceSize * v; }
inline uint32_t slot(uint32_t s) { return kWork + kSlots + kSlotSize * s; }
inline uint32_t bank_row(uint32_t b) { return kWork + kBanks + kBankSize * b; }
inline uint32_t channel(uint32_t p, uint32_t c) { return player(p) + kChannels + kChannelSize * c; }

// The topic files of the driver's first half, by topic.
inline std::vector<const HwFunction*> parts(std::initializer_list<const char*> topics) {
  std::vector<const HwFunction*> out;
  for (const char* t : topics) {
    const auto fns = test_support::hw_part(std::string("game/sound_driver/") + t);
    out.insert(out.end(), fns.begin(), fns.end());
  }
  return out;
}

// The functions less those a test stubs.
inline std::vector<const HwFunction*> without(std::vector<const HwFunction*> fns,
                                              std::initializer_list<const char*> names) {
  for (const char* n : names)
    fns.erase(std::remove_if(fns.begin(), fns.end(), [n](const HwFunction* f) { return std::string(f->name) == n; }),
              fns.end());
  return fns;
}

inline void set_work(HwHarness& h) { h.write32(kSndWorkPtr, kWork); }

struct SlotFields {
  uint32_t priority, player_index, entry, group, bank, flags, id;
};
inline void write_slot(HwHarness& h, uint32_t s, const SlotFields& f) {
  h.write8(slot(s) + kSlPriority, f.priority);
  h.write8(slot(s) + kSlPlayerIndex, f.player_index);
  h.write16(slot(s) + kSlEntryIndex, f.entry);
  h.write16(slot(s) + kSlGroup, f.group);
  h.write16(slot(s) + kSlBankIndex, f.bank);
  h.write32(slot(s) + kSlFlags, f.flags);
  h.write32(slot(s) + kSlRequestId, f.id);
}
inline constexpr SlotFields kFreeSlot{0xFF, 0xFF, 0xFFFF, 0, 0xFFFF, 0, 0};
inline void free_all_slots(HwHarness& h) {
  for (uint32_t s = 0; s < kSlotCount; s++) write_slot(h, s, kFreeSlot);
}
inline SlotFields read_slot(HwHarness& h, uint32_t s) {
  return {h.read8(slot(s) + kSlPriority), h.read8(slot(s) + kSlPlayerIndex), h.read16(slot(s) + kSlEntryIndex),
          h.read16(slot(s) + kSlGroup),   h.read16(slot(s) + kSlBankIndex),  h.read32(slot(s) + kSlFlags),
          h.read32(slot(s) + kSlRequestId)};
}
inline bool operator==(const SlotFields& x, const SlotFields& y) {
  return x.priority == y.priority && x.player_index == y.player_index && x.entry == y.entry && x.group == y.group &&
         x.bank == y.bank && x.flags == y.flags && x.id == y.id;
}

// The records on a list, from the value of its head word along next.
inline std::vector<uint32_t> chain(HwHarness& h, uint32_t first) {
  std::vector<uint32_t> out;
  for (uint32_t p = first; p != 0 && out.size() < 64; p = h.read32(p + kNext)) out.push_back(p);
  return out;
}
inline std::vector<uint32_t> list(HwHarness& h, uint32_t head_offset) { return chain(h, h.read32(kWork + head_offset)); }

// Links records into a list as pushes from the last to the first leave it.
inline void link(HwHarness& h, uint32_t head_address, const std::vector<uint32_t>& records) {
  h.write32(head_address, records.empty() ? 0 : records[0]);
  for (size_t i = 0; i < records.size(); i++) {
    h.write32(records[i] + kPrev, i == 0 ? 0 : records[i - 1]);
    h.write32(records[i] + kNext, i + 1 == records.size() ? 0 : records[i + 1]);
  }
}

// The game library's byte fill as the driver relies on it.
inline void stub_byte_fill(HwHarness& h) {
  h.stub(kByteFill, [&h](CPUState& c) {
    const uint32_t a = c.gpr[hw::regs::a0], n = c.gpr[hw::regs::a2];
    for (uint32_t i = 0; i < n; i++) h.write8(a + i, c.gpr[hw::regs::a1]);
    c.gpr[hw::regs::v0] = a;
  });
}

// The sequencer's player silence as far as the callers rely on it: the
// tracks' read pointers and the running count to 0.
inline void stub_player_silence(HwHarness& h) {
  h.stub(kSndPlayerSilence, [&h](CPUState& c) {
    const uint32_t p = player(c.gpr[hw::regs::a0]);
    for (uint32_t t : chain(h, h.read32(p + kTrackList))) h.write32(t + kTrReadPtr, 0);
    h.write16(p + kRunningTracks, 0);
    c.gpr[hw::regs::v0] = 0;
  });
}

}  // namespace sound_fixture
