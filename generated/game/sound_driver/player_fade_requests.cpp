// Fades of single sounds: the player of one slot, of one request, of every
// entry of a bank, of every running slot of a request id, of every running
// slot, of every running slot of a group; each scan with a locked entry point.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_player_fade_requests)

namespace {
using namespace sound_work;
constexpr hw::Frame kSlotFrame{24, {{ra, 16}}};
constexpr hw::Frame kRequestFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kBankFrame{48, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {ra, 44}}};
constexpr Locked kRequestLocked{kSndFadeRequestInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, true};
constexpr Locked kBankLocked{kSndFadeBankInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kIdLocked{kSndFadeIdInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kAllLocked{kSndFadeAllInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kGroupLocked{kSndFadeGroupInner, v1, false, 0xFFFFFFFFu, 0xFFFFu, false};

constexpr SlotScan kIdScan{kById, kSndFadeSlotPlayer, true}, kAllScan{kEvery, kSndFadeSlotPlayer, true},
    kGroupScan{kByGroup, kSndFadeSlotPlayer, true};
}  // namespace

// The player of one slot: no test of the index.
HW_GAME(80071AA4, kSndFadeRequestInner, HW_NO_RESULT, hw_call(kSndPlayerFadeByIndex).with_args(3))
HW_BODY(func_80071AA4) {
  HW_BEGIN(func_80071AA4);
  hw_frame_open(ctx, kSlotFrame);
  r[a0] = hw_lb(ctx, r[a0] + kSlPlayerIndex, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSndPlayerFadeByIndex);
  hw_frame_close(ctx, kSlotFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// One request: the first slot the lookup finds, running or not.
HW_GAME(80071AC8, kSndFadeRequest, HW_NO_RESULT, hw_call(kSndSlotLookup).with_args(3),
        hw_call(kSndFadeSlotPlayer).with_args(3))
HW_BODY(func_80071AC8) {
  HW_BEGIN(func_80071AC8);
  hw_frame_open(ctx, kRequestFrame);
  r[s0] = r[a3];
  r[s1] = hw_lw(ctx, r[sp] + 32 + 16, s1);
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(0, kSndSlotLookup);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(r[v0]) >= 0) {
    load_work(ctx, a0);
    r[a0] += kSlots + (r[v0] << 4);
    r[a1] = r[s0];
    r[a2] = r[s1];
    hw_cycles(ctx, 6);  // est: the shift, two sums, the copies, the call's delay slot
    HW_CALL(1, kSndFadeSlotPlayer);
  }
  hw_frame_close(ctx, kRequestFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80071B10, kSndFadeBankInner, HW_NO_FLAGS, hw_call(kSndFadeRequestInner))
SND_LOCKED_BODY(func_80071B10, kRequestLocked)

// A bank: the count read once; each entry through the locked one-request fade.
HW_GAME(80071B78, kSndFadeBank, HW_NO_RESULT, hw_call(kSndFadeRequest))
HW_BODY(func_80071B78) {
  HW_BEGIN(func_80071B78);
  hw_frame_open(ctx, kBankFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  load_work(ctx, v0);
  r[s4] = hw_lw(ctx, r[v0] + kBanks + (r[s0] << 3) + kBankCountField, s4);
  r[s3] = 0;
  hw_cycles(ctx, 8);  // est: the copies, the row's shift and sum, the counter, the test and its delay slot
  while (static_cast<int32_t>(r[s3]) < static_cast<int32_t>(r[s4])) {
    hw_sw(ctx, r[sp] + 16, r[s2]);
    r[a0] = 0;
    r[a1] = r[s0];
    r[a2] = r[s3];
    r[a3] = r[s1];
    hw_cycles(ctx, 7);  // est: the store, four arguments, the call and its delay slot
    HW_CALL(0, kSndFadeRequest);
    r[s3] += 1;
    hw_cycles(ctx, 3);  // est: the increment, the compare and its branch
  }
  hw_frame_close(ctx, kBankFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80071C08, kSndFadeIdInner, HW_NO_FLAGS, hw_call(kSndFadeBankInner).with_args(3))
SND_LOCKED_BODY(func_80071C08, kBankLocked)

// The slot scans: the running slots they select, target and ticks passed on.
HW_GAME(80071C6C, kSndFadeId, HW_NO_RESULT, hw_call(kSndFadeSlotPlayer).with_args(3))
SND_SLOT_SCAN_BODY(func_80071C6C, kIdScan)

HW_GAME(80071D68, kSndFadeAllInner, HW_NO_FLAGS, hw_call(kSndFadeIdInner).with_args(3))
SND_LOCKED_BODY(func_80071D68, kIdLocked)

HW_GAME(80071DCC, kSndFadeAll, HW_NO_RESULT, hw_call(kSndFadeSlotPlayer).with_args(3))
SND_SLOT_SCAN_BODY(func_80071DCC, kAllScan)

HW_GAME(80071EAC, kSndFadeGroupInner, HW_NO_FLAGS, hw_call(kSndFadeAllInner).with_args(2))
SND_LOCKED_BODY(func_80071EAC, kAllLocked)

HW_GAME(80071F10, kSndFadeGroup, HW_NO_RESULT, hw_call(kSndFadeSlotPlayer).with_args(3))
SND_SLOT_SCAN_BODY(func_80071F10, kGroupScan)

HW_GAME(8007200C, kSndEntryGroupInner, HW_NO_FLAGS, hw_call(kSndFadeGroupInner).with_args(3))
SND_LOCKED_BODY(func_8007200C, kGroupLocked)

HW_PART_END(game_sound_driver_player_fade_requests)
