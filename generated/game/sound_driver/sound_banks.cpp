// Sound banks: registration of a bank's entries (each entry's data offset
// relocated in place against the first entry), the group of an entry and the
// entry index of a sound id, each with its value-keeping locked entry point.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sound_banks)

namespace {
using namespace sound_work;
constexpr Locked kGroupLocked{kSndEntryGroupInner, a2, true, 0xFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kRegisterLocked{kSndRegisterBankInner, a2, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kFindLocked{kSndFindSoundIdInner, a2, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
}  // namespace

// Group of an entry: neither index is range-tested.
HW_GAME(80072070, kSndEntryGroup, HW_LEAF)
HW_BODY(func_80072070) {
  HW_BEGIN(func_80072070);
  load_work(ctx, v0);
  r[a0] = r[v0] + (r[a0] << 3);
  r[v1] = hw_lw(ctx, r[a0] + kBanks + kBankEntries, v1);
  r[a1] <<= 4;
  r[v1] += r[a1];
  r[v0] = hw_lhu(ctx, r[v1] + kEnGroup, v0);
  hw_cycles(ctx, 6);  // est: two shifts, two sums, the return and its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80072098, kSndRegisterBankInner, HW_NO_FLAGS, hw_call(kSndEntryGroupInner).with_args(2))
SND_LOCKED_BODY(func_80072098, kGroupLocked)

// Registration: the row first, then each entry's offset plus the entries'
// address, the base and the count re-read for every entry. Registering the
// same copy twice adds the base twice.
HW_GAME(80072100, kSndRegisterBank, HW_LEAF)
HW_BODY(func_80072100) {
  HW_BEGIN(func_80072100);
  load_work(ctx, v0);
  r[a0] = r[v0] + kBanks + (r[a0] << 3);
  r[v1] = hw_lw(ctx, r[a1], v1);
  hw_sw(ctx, r[a0] + kBankCountField, r[v1]);
  r[a1] += 4;
  hw_sw(ctx, r[a0] + kBankEntries, r[a1]);
  hw_cycles(ctx, 7);  // est: the shift, the sums, two stores, the test and its delay slot
  if (r[v1] != 0) {
    r[a2] = 0;
    hw_cycles(ctx, 1);  // est: the counter
    do {
      r[v1] = hw_lw(ctx, r[a0] + kBankEntries, v1);
      r[a3] = r[v1] + (r[a2] << 4);
      r[v0] = hw_lw(ctx, r[a3], v0);
      r[v0] += r[v1];
      hw_sw(ctx, r[a3], r[v0]);
      r[a2] += 1;
      r[v0] = hw_lw(ctx, r[a0] + kBankCountField, v0);
      hw_cycles(ctx, 7);  // est: the shift, two sums, the store, the increment, the compare and its branch
      HW_LOOP_SAFE_POINT();
    } while (r[a2] < r[v0]);
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80072168, kSndPauseSlot, HW_NO_FLAGS, hw_call(kSndRegisterBankInner).with_args(2))
SND_LOCKED_BODY(func_80072168, kRegisterLocked)

// Sound id to entry index: the first match wins, through the found exit.
HW_GAME(800728DC, kSndFindSoundIdFound, HW_LEAF)
HW_BODY(func_800728DC) {
  HW_BEGIN(func_800728DC);
  load_work(ctx, v0);
  r[a0] = r[v0] + kBanks + (r[a0] << 3);
  r[a2] = hw_lw(ctx, r[a0] + kBankCountField, a2);
  r[v1] = hw_lw(ctx, r[a0] + kBankEntries, v1);
  r[a3] = 0;
  hw_cycles(ctx, 5);  // est: the shift, the sum, the counter, the test and its delay slot
  while (static_cast<int32_t>(r[a3]) < static_cast<int32_t>(r[a2])) {
    r[v0] = hw_lhu(ctx, r[v1] + kEnSoundId, v0);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[v0] == r[a1]) {
      r[v0] = r[a3];
      hw_cycles(ctx, 1);  // est: the index in the branch's slot
      HW_EXIT_TO(kSndFindSoundIdFound);
    }
    r[a3] += 1;
    r[v1] += kEntrySize;
    hw_cycles(ctx, 4);  // est: two increments, the compare and its branch
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// The found exit: returns with the index the search left in v0.
HW_GAME(80072928, kSndFindSoundId, HW_LEAF | HW_PIECE)
HW_BODY(func_80072928) {
  HW_BEGIN(func_80072928);
  hw_cycles(ctx, 2);  // est: the return and its empty slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80072930, kSndSlotLookup, HW_NO_FLAGS, hw_call(kSndFindSoundIdInner).with_args(2))
SND_LOCKED_BODY(func_80072930, kFindLocked)

HW_PART_END(game_sound_driver_sound_banks)
