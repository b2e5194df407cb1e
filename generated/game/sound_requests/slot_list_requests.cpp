// Requests by sound id over a slot list: stop, fade out (to 0 over 60
// ticks), pause or resume, the presence test and the playing test, each one
// slot-list scan (the first listed slot that holds the id decides; later
// slots are never tried) and one call of the sound driver; and their
// wrappers, which fix the requester key, the list and its length.
//
// Timing basis: the described steps and the routines' frames, estimated per
// stretch; loads timed by their helpers.
#include "generated/game/sound_requests/sound_area_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_requests_slot_list_requests)

namespace {
constexpr uint32_t kFadeTicks = 60, kEffectSlots = 4, kSideSlots = 3;
constexpr hw::Frame kStopFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
constexpr hw::Frame kFadeFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {ra, 48}}};
constexpr hw::Frame kPauseFrame{48, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {ra, 40}}};
constexpr hw::Frame kPresenceFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kPlayingFrame{32, {{s0, 24}, {ra, 28}}};
constexpr hw::Frame kWrapperFrame{24, {{ra, 16}}};
constexpr hw::Frame kFifthFrame{32, {{ra, 24}}};
constexpr uint32_t kReference = 16;  // the playing test's sound reference: slot, index

// The scan's registers from the arguments: s0 key, s1 id, s2 list, s3 count, s4 index.
void scan_set_up(CPUState* ctx, uint32_t key, uint32_t id, uint32_t list, uint32_t count) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  r[s0] = key;
  r[s1] = id;
  r[s2] = list;
  r[s3] = count;
  r[s4] = 0;
  hw_cycles(ctx, 7);  // est: five moves, the test, its branch
}
// The next scan step's arguments: the list word and the id.
void scan_arguments(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  r[a0] = hw_lw(ctx, r[s2] + 4 * r[s4], a0);
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // est: the index, the sum, the call's delay slot
}
// The action's arguments after a hit (v0 the index): key, the list word read again, the index.
void hit_arguments(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  r[a2] = r[v0];
  r[a0] = r[s0];
  r[a1] = hw_lw(ctx, r[s2] + 4 * r[s4], a1);
  hw_cycles(ctx, 4);  // est: two moves, the index, the sum
}
bool scan_more(CPUState* ctx) {
  using namespace hw::regs;
  hw_cycles(ctx, 2);  // est: the compare, its branch
  return static_cast<int32_t>(ctx->gpr[s4]) < static_cast<int32_t>(ctx->gpr[s3]);
}
void scan_next(CPUState* ctx) {
  ctx->gpr[hw::regs::s4] += 1;
  hw_cycles(ctx, 1);  // est: the increment
}
}  // namespace

// ---- bodies ---------------------------------------------------------------------

// a0 key, a1 id, a2 list, a3 count: the found sound stopped.
HW_GAME(80012E5C, kStopMusic, HW_NO_RESULT, hw_call(kSndFindSoundId).with_args(2),
        hw_call(kSndStopRequest).with_args(3))
HW_BODY(func_80012E5C) {
  HW_BEGIN(func_80012E5C);
  hw_frame_open(ctx, kStopFrame);
  scan_set_up(ctx, r[a0], r[a1], r[a2], r[a3]);
  while (scan_more(ctx)) {
    scan_arguments(ctx);
    HW_CALL(0, kSndFindSoundId);
    hw_cycles(ctx, 2);  // est: the test, its branch
    if (static_cast<int32_t>(r[v0]) >= 0) {
      hit_arguments(ctx);
      HW_CALL(1, kSndStopRequest);
      break;
    }
    scan_next(ctx);
  }
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 key, a1 id, a2 list, a3 count: the found sound faded to 0 over 60 ticks.
HW_GAME(800130A4, kFadeMusic, HW_NO_RESULT, hw_call(kSndFindSoundId).with_args(2),
        hw_call(kSndFadeRequest))
HW_BODY(func_800130A4) {
  HW_BEGIN(func_800130A4);
  hw_frame_open(ctx, kFadeFrame);
  scan_set_up(ctx, r[a0], r[a1], r[a2], r[a3]);
  while (scan_more(ctx)) {
    scan_arguments(ctx);
    HW_CALL(0, kSndFindSoundId);
    hw_cycles(ctx, 2);  // est: the test, its branch
    if (static_cast<int32_t>(r[v0]) >= 0) {
      hit_arguments(ctx);
      r[a3] = 0;
      hw_sw(ctx, r[sp] + 16, kFadeTicks);
      hw_cycles(ctx, 3);  // est: the level, the ticks and their store
      HW_CALL(1, kSndFadeRequest);
      break;
    }
    scan_next(ctx);
  }
  hw_frame_close(ctx, kFadeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 key, a1 id, a2 list, a3 count, stack: pause (non-zero) or resume (0),
// read once at entry into s5.
HW_GAME(80013360, kPauseEffect, HW_NO_RESULT, hw_call(kSndFindSoundId).with_args(2),
        hw_call(kSndPauseRequest).with_args(3), hw_call(kSndResumeRequest).with_args(3))
HW_BODY(func_80013360) {
  HW_BEGIN(func_80013360);
  hw_frame_open(ctx, kPauseFrame);
  r[s5] = hw_lw(ctx, r[sp] + kPauseFrame.size + 16, s5);
  scan_set_up(ctx, r[a0], r[a1], r[a2], r[a3]);
  while (scan_more(ctx)) {
    scan_arguments(ctx);
    HW_CALL(0, kSndFindSoundId);
    hw_cycles(ctx, 2);  // est: the test, its branch
    if (static_cast<int32_t>(r[v0]) >= 0) {
      hit_arguments(ctx);
      hw_cycles(ctx, 2);  // est: the flag's test, its branch
      if (r[s5] != 0) {
        HW_CALL(1, kSndPauseRequest);
      } else {
        HW_CALL(2, kSndResumeRequest);
      }
      break;
    }
    scan_next(ctx);
  }
  hw_frame_close(ctx, kPauseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 id, a1 list, a2 count: 0 when a listed slot holds the id, else -1.
HW_GAME(800134F0, kSoundPresentMusic, HW_NO_FLAGS, hw_call(kSndFindSoundId).with_args(2))
HW_BODY(func_800134F0) {
  HW_BEGIN(func_800134F0);
  hw_frame_open(ctx, kPresenceFrame);
  // s0 id, s1 list, s2 count, s3 index.
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = 0;
  r[v1] = 0xFFFFFFFFu;
  hw_cycles(ctx, 7);  // est: four moves, the result, the test, its branch
  while (static_cast<int32_t>(r[s3]) < static_cast<int32_t>(r[s2])) {
    r[a0] = hw_lw(ctx, r[s1] + 4 * r[s3], a0);
    r[a1] = r[s0];
    hw_cycles(ctx, 3);  // est: the index, the sum, the call's delay slot
    HW_CALL(0, kSndFindSoundId);
    hw_cycles(ctx, 2);  // est: the test, its branch
    if (static_cast<int32_t>(r[v0]) >= 0) {
      r[v1] = 0;
      break;
    }
    r[s3] += 1;
    r[v1] = 0xFFFFFFFFu;
    hw_cycles(ctx, 4);  // est: the increment, the result, the compare, its branch
  }
  r[v0] = r[v1];
  hw_frame_close(ctx, kPresenceFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// a0 id, a1 list, a2 count: 1 when one of the ten song handles holds the
// slot and index that the scan finds, whatever its key.
HW_GAME(80013658, kSoundPlayingMusic, HW_NO_FLAGS, hw_call(kFindSound), hw_call(kSndWorkAddress).with_args(0))
HW_BODY(func_80013658) {
  HW_BEGIN(func_80013658);
  hw_frame_open(ctx, kPlayingFrame);
  r[a3] = r[a2];
  r[a2] = r[a1];
  r[a1] = r[a0];
  r[a0] = r[sp] + kReference;
  hw_cycles(ctx, 4);  // est: four moves
  HW_CALL(0, kFindSound);
  hw_cycles(ctx, 2);  // est: the test, its branch
  if (r[v0] == 0) goto done;
  HW_CALL(1, kSndWorkAddress);
  {
    const uint32_t slot = hw_lw(ctx, r[sp] + kReference, a0);
    const uint32_t index = hw_lw(ctx, r[sp] + kReference + 4, a1);
    uint32_t found = 0;
    for (uint32_t n = 0; n < sound_area::kSongHandleCount && !found; n++) {
      const uint32_t handle = r[v0] + sound_area::kSongHandles + sound_area::kSongHandleBytes * n;
      const uint32_t handle_slot = hw_lh(ctx, handle + sound_area::kHandleSlot, v1);
      hw_cycles(ctx, 3);  // est: the compare, its branch, the handle's step
      if (handle_slot != slot) continue;
      const uint32_t handle_index = hw_lh(ctx, handle + sound_area::kHandleIndex, v1);
      hw_cycles(ctx, 2);  // est: the compare, its branch
      found = handle_index == index;
    }
    r[v0] = found;
    hw_cycles(ctx, 1);  // est: the result
  }
done:
  hw_frame_close(ctx, kPlayingFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// ---- wrappers -------------------------------------------------------------------

// a0 the slot list number, a1 id: the start request through the list table.
#define LISTED_START(HEX, END)                                         \
  HW_GAME(HEX, END, HW_NO_FLAGS, hw_call(kStartListedSound).with_args(2)) \
  HW_BODY(func_##HEX) {                                                \
    HW_BEGIN(func_##HEX);                                              \
    hw_frame_open(ctx, kWrapperFrame);                                 \
    hw_cycles(ctx, 1); /* est: the call's delay slot */                \
    HW_CALL(0, kStartListedSound);                                     \
    hw_frame_close(ctx, kWrapperFrame);                                \
    hw_cycles(ctx, 1); /* est: the return */                           \
    HW_RETURN();                                                       \
    HW_END();                                                          \
  }
LISTED_START(80012E1C, kListedSoundEntryB)
LISTED_START(80012E3C, kStopListedSound)
#undef LISTED_START

// Wrappers of a scan body: SET puts key, id, list and count where the body
// takes them.
#define SCAN_WRAPPER(HEX, END, FLAGS, TARGET, ARGS, SET)                 \
  HW_GAME(HEX, END, FLAGS, hw_call(TARGET).with_args(ARGS))            \
  HW_BODY(func_##HEX) {                                                \
    HW_BEGIN(func_##HEX);                                              \
    hw_frame_open(ctx, kWrapperFrame);                                 \
    SET;                                                               \
    HW_CALL(0, TARGET);                                                \
    hw_frame_close(ctx, kWrapperFrame);                                \
    hw_cycles(ctx, 1); /* est: the return */                           \
    HW_RETURN();                                                       \
    HW_END();                                                          \
  }

namespace {
// key 0, id a0, the given list.
void key0_id_a0(CPUState* ctx, uint32_t list, uint32_t count) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  r[a1] = r[a0];
  r[a0] = 0;
  r[a2] = list;
  r[a3] = count;
  hw_cycles(ctx, 5);  // est: the moves, the list's halves, the count
}
// key 0, id a0 (the wrappers that add key 0 in front).
void key0_first(CPUState* ctx) {
  using namespace hw::regs;
  ctx->gpr[a1] = ctx->gpr[a0];
  ctx->gpr[a0] = 0;
  hw_cycles(ctx, 2);  // est: the arguments
}
// key a0, id a1, the given list.
void keyed(CPUState* ctx, uint32_t list, uint32_t count) {
  using namespace hw::regs;
  ctx->gpr[a2] = list;
  ctx->gpr[a3] = count;
  hw_cycles(ctx, 3);  // est: the list's halves, the count
}
// key 0, id a1, the even or odd list by the selector in a0.
void by_selector(CPUState* ctx, bool odd) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  r[a2] = odd ? kOddSlotList : kEvenSlotList;
  r[a0] = 0;
  r[a3] = kSideSlots;
  hw_cycles(ctx, 6);  // est: the test, its branch, the list's halves, the key, the count
}
// id a0, the given list (presence and playing tests).
void id_first(CPUState* ctx, uint32_t list, uint32_t count) {
  using namespace hw::regs;
  ctx->gpr[a1] = list;
  ctx->gpr[a2] = count;
  hw_cycles(ctx, 3);  // est: the list's halves, the count
}
}  // namespace

SCAN_WRAPPER(80012EE8, kStopEffect, HW_NO_RESULT, kStopListedSound, 4, key0_id_a0(ctx, kMusicSlotList, 1))
SCAN_WRAPPER(80012F18, kStopEffectKeyed, HW_NO_RESULT, kStopEffectKeyed, 2, key0_first(ctx))
SCAN_WRAPPER(80012F3C, kStopBySelector, HW_NO_RESULT, kStopListedSound, 4, keyed(ctx, kEffectSlotList, kEffectSlots))
SCAN_WRAPPER(80012F64, kStopKeySounds, HW_NO_RESULT, kStopListedSound, 4, by_selector(ctx, r[a0] & 1))
SCAN_WRAPPER(80013144, kFadeEffect, HW_NO_RESULT, kFadeListedSound, 4, key0_id_a0(ctx, kMusicSlotList, 1))
SCAN_WRAPPER(80013174, kFadeEffectKeyed, HW_NO_RESULT, kFadeEffectKeyed, 2, key0_first(ctx))
SCAN_WRAPPER(80013198, kFadeBySelector, HW_NO_RESULT, kFadeListedSound, 4, keyed(ctx, kEffectSlotList, kEffectSlots))
SCAN_WRAPPER(800131C0, kFadeSlotOne, HW_NO_RESULT, kFadeListedSound, 4, by_selector(ctx, r[a0] != 0))
SCAN_WRAPPER(80013564, kSoundPresentEffect, HW_NO_FLAGS, kSoundPresent, 3, id_first(ctx, kMusicSlotList, 1))
SCAN_WRAPPER(8001358C, kSoundPresentBySelector, HW_NO_FLAGS, kSoundPresent, 3,
             id_first(ctx, kEffectSlotList, kEffectSlots))
SCAN_WRAPPER(800136E8, kSoundPlayingEffect, HW_NO_FLAGS, kSoundPlaying, 3, id_first(ctx, kMusicSlotList, 1))
SCAN_WRAPPER(80013710, kDiagnosticPrint, HW_NO_FLAGS, kSoundPlaying, 3, id_first(ctx, kEffectSlotList, kEffectSlots))

#undef SCAN_WRAPPER

// a0 id, a1 pause flag: the effect list, key 0, the flag as the fifth argument.
HW_GAME(80013410, kMasterFadeOut, HW_NO_RESULT, hw_call(kPauseListedSound))
HW_BODY(func_80013410) {
  HW_BEGIN(func_80013410);
  hw_frame_open(ctx, kFifthFrame);
  hw_sw(ctx, r[sp] + 16, r[a1]);
  r[a1] = r[a0];
  r[a0] = 0;
  r[a2] = kEffectSlotList;
  r[a3] = kEffectSlots;
  hw_cycles(ctx, 6);  // est: the store, the arguments, the list's halves, the call's delay slot
  HW_CALL(0, kPauseListedSound);
  hw_frame_close(ctx, kFifthFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 selector (bit 0: odd list), a1 id: exactly 0 when present, else -1.
HW_GAME(800135B4, kSetOutputMode, HW_NO_FLAGS, hw_call(kSoundPresent).with_args(3))
HW_BODY(func_800135B4) {
  HW_BEGIN(func_800135B4);
  hw_frame_open(ctx, kWrapperFrame);
  r[v1] = r[a0] & 1;
  r[a0] = r[a1];
  r[a1] = r[v1] != 0 ? kOddSlotList : kEvenSlotList;
  r[a2] = kSideSlots;
  hw_cycles(ctx, 6);  // est: the test, its branch, the list's halves, the count, the call's slot
  HW_CALL(0, kSoundPresent);
  r[v0] = static_cast<int32_t>(r[v0]) >= 0 ? 0 : 0xFFFFFFFFu;
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 3);  // est: the test, the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_requests_slot_list_requests)
