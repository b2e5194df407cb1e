// Stopping sounds: one request, a whole bank, every running slot whose flags
// meet a mask (every one for mask 0), every running slot of a request id,
// every running slot of a group, and all of them; each slot released, each
// way with its plain locked entry point.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sound_stop)

namespace {
using namespace sound_work;
constexpr hw::Frame kRequestFrame{24, {{ra, 16}}};
constexpr hw::Frame kBankFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr Locked kRequestLocked{kSndStopRequestInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kBankLocked{kSndStopBankInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kMaskLocked{kSndStopMaskInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kIdLocked{kSndStopIdInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kAllLocked{kSndStopAllInner, a0, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kGroupLocked{kSndStopGroupInner, v1, false, 0xFFFFFFFFu, 0xFFFFu, false};

constexpr SlotScan kMaskScan{kByMask, kSndSlotRelease, false}, kIdScan{kById, kSndSlotRelease, false},
    kGroupScan{kByGroup, kSndSlotRelease, false};
}  // namespace

// One request: the first slot the lookup finds, running or not.
HW_GAME(80072FC4, kSndStopRequest, HW_NO_RESULT, hw_call(kSndSlotLookup).with_args(3),
        hw_call(kSndSlotRelease).with_args(1))
HW_BODY(func_80072FC4) {
  HW_BEGIN(func_80072FC4);
  hw_frame_open(ctx, kRequestFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSndSlotLookup);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(r[v0]) >= 0) {
    load_work(ctx, a0);
    r[a0] += kSlots + (r[v0] << 4);
    hw_cycles(ctx, 4);  // est: the shift, the sums, the call's delay slot
    HW_CALL(1, kSndSlotRelease);
  }
  hw_frame_close(ctx, kRequestFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80073004, kSndStopBankInner, HW_NO_FLAGS, hw_call(kSndStopRequestInner).with_args(3))
SND_LOCKED_BODY(func_80073004, kRequestLocked)

// A bank: each entry index through the locked one-request stop with id 0,
// the count re-read after each (unsigned compare).
HW_GAME(80073068, kSndStopBank, HW_NO_RESULT, hw_call(kSndStopRequest).with_args(3))
HW_BODY(func_80073068) {
  HW_BEGIN(func_80073068);
  hw_frame_open(ctx, kBankFrame);
  r[s0] = r[a0];
  load_work(ctx, v0);
  r[v0] = hw_lw(ctx, r[v0] + kBanks + (r[s0] << 3) + kBankCountField, v0);
  hw_cycles(ctx, 5);  // est: the copy, the shift, the sum, the test and its delay slot
  if (r[v0] != 0) {
    r[s1] = 0;
    hw_cycles(ctx, 1);  // est: the counter
    do {
      r[a0] = 0;
      r[a1] = r[s0];
      r[a2] = r[s1];
      hw_cycles(ctx, 5);  // est: three arguments, the call and its delay slot
      HW_CALL(0, kSndStopRequest);
      r[s1] += 1;
      load_work(ctx, v0);
      r[v0] = hw_lw(ctx, r[v0] + kBanks + (r[s0] << 3) + kBankCountField, v0);
      hw_cycles(ctx, 5);  // est: the increment, the shift, the sum, the compare and its branch
    } while (r[s1] < r[v0]);
  }
  hw_frame_close(ctx, kBankFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(800730F0, kSndStopMaskInner, HW_NO_FLAGS, hw_call(kSndStopBankInner).with_args(1))
SND_LOCKED_BODY(func_800730F0, kBankLocked)

// The selective stops: the running slots their own test selects.
HW_GAME(80073154, kSndStopMask, HW_NO_RESULT, hw_call(kSndSlotRelease).with_args(1))
SND_SLOT_SCAN_BODY(func_80073154, kMaskScan)

HW_GAME(80073240, kSndStopIdInner, HW_NO_FLAGS, hw_call(kSndStopMaskInner).with_args(1))
SND_LOCKED_BODY(func_80073240, kMaskLocked)

HW_GAME(800732A4, kSndStopId, HW_NO_RESULT, hw_call(kSndSlotRelease).with_args(1))
SND_SLOT_SCAN_BODY(func_800732A4, kIdScan)

HW_GAME(80073384, kSndStopAllInner, HW_NO_FLAGS, hw_call(kSndStopIdInner).with_args(1))
SND_LOCKED_BODY(func_80073384, kIdLocked)

// Stop all: the locked mask stop with mask 0, so the lock is raised twice.
HW_GAME(800733E8, kSndStopAll, HW_NO_RESULT, hw_call(kSndStopMask).with_args(1))
HW_BODY(func_800733E8) {
  HW_BEGIN(func_800733E8);
  hw_frame_open(ctx, kRequestFrame);
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(0, kSndStopMask);
  hw_frame_close(ctx, kRequestFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80073408, kSndStopGroupInner, HW_NO_FLAGS, hw_call(kSndStopAllInner).with_args(0))
SND_LOCKED_BODY(func_80073408, kAllLocked)

HW_GAME(8007346C, kSndStopGroup, HW_NO_RESULT, hw_call(kSndSlotRelease).with_args(1))
SND_SLOT_SCAN_BODY(func_8007346C, kGroupScan)

HW_GAME(8007354C, kSndPlayerFadeSet, HW_NO_FLAGS, hw_call(kSndStopGroupInner).with_args(1))
SND_LOCKED_BODY(func_8007354C, kGroupLocked)

HW_PART_END(game_sound_driver_sound_stop)
