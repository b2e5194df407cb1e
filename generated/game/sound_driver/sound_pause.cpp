// Pause and resume of sounds: one slot, the first slot of a request, every
// entry of a bank, every playing sound. A sound whose flags have bit 0 clear
// is paused through the sequencer's player pause (its voices released); one
// with bit 0 set has its voices keyed off directly, records kept, and keyed
// on again from those records when it resumes.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sound_pause)

namespace {
using namespace sound_work;
constexpr hw::Frame kPauseFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kResumeFrame{48, {{s0, 32}, {s1, 36}, {s2, 40}, {ra, 44}}};
constexpr hw::Frame kRequestFrame{24, {{ra, 16}}};
constexpr hw::Frame kBankFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr uint32_t kDirect = 1;  // slot flags bit 0: voices keyed off and on directly

constexpr Locked kPauseRequestLocked{kSndPauseRequestInner, a3, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kPauseBankLocked{kSndPauseBankInner, a1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kPauseAllLocked{kSndPauseAllInner, a0, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kResumeRequestLocked{kSndResumeRequestInner, a3, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kResumeBankLocked{kSndResumeBankInner, a1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kResumeAllLocked{kSndResumeAllInner, a0, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};

struct Reach {
  uint32_t slot_op, request_locked;
};
constexpr Reach kPause{kSndPauseSlot, kSndPauseRequest}, kResume{kSndResumeSlot, kSndResumeRequest};
constexpr SlotScan kPauseAllScan{kEvery, kSndPauseSlot, false}, kResumeAllScan{kEvery, kSndResumeSlot, false};
}  // namespace

// One request: the first slot the lookup finds.
#define SND_REQUEST_BODY(F, P)                                                      \
  HW_BODY(F) {                                                                      \
    HW_BEGIN(F);                                                                    \
    hw_frame_open(ctx, kRequestFrame);                                              \
    hw_cycles(ctx, 2);  /* est: the call and its delay slot */                     \
    HW_CALL(0, kSndSlotLookup);                                                     \
    hw_cycles(ctx, 2);  /* est: the test and its delay slot */                     \
    if (static_cast<int32_t>(r[v0]) >= 0) {                                         \
      load_work(ctx, a0);                                                           \
      r[a0] += kSlots + (r[v0] << 4);                                               \
      hw_cycles(ctx, 4);  /* est: the shift, the sums, the call's delay slot */    \
      HW_CALL(1, (P).slot_op);                                                      \
    }                                                                               \
    hw_frame_close(ctx, kRequestFrame);                                             \
    hw_cycles(ctx, 1);  /* est: the return */                                      \
    HW_RETURN();                                                                    \
    HW_END();                                                                       \
  }

// A bank: the count read once; each entry through the locked request entry
// point with request id 0.
#define SND_BANK_BODY(F, P)                                                         \
  HW_BODY(F) {                                                                      \
    HW_BEGIN(F);                                                                    \
    hw_frame_open(ctx, kBankFrame);                                                 \
    r[s0] = r[a0];                                                                  \
    load_work(ctx, v0);                                                             \
    r[s2] = hw_lw(ctx, r[v0] + kBanks + (r[s0] << 3) + kBankCountField, s2);        \
    r[s1] = 0;                                                                      \
    hw_cycles(ctx, 6);  /* est: the copy, the row's shift and sum, the counter, the test */ \
    while (static_cast<int32_t>(r[s1]) < static_cast<int32_t>(r[s2])) {             \
      r[a0] = 0;                                                                    \
      r[a1] = r[s0];                                                                \
      r[a2] = r[s1];                                                                \
      hw_cycles(ctx, 5);  /* est: three arguments, the call and its delay slot */  \
      HW_CALL(0, (P).request_locked);                                               \
      r[s1] += 1;                                                                   \
      hw_cycles(ctx, 3);  /* est: the increment, the compare and its branch */     \
    }                                                                               \
    hw_frame_close(ctx, kBankFrame);                                                \
    hw_cycles(ctx, 1);  /* est: the return */                                      \
    HW_RETURN();                                                                    \
    HW_END();                                                                       \
  }

// Pause one slot. Direct: the pause bit set, then each voice of the player's
// mask keyed off; records and masks stay. A second pause finds the bit set.
HW_GAME(800721D0, kSndPauseRequestInner, HW_NO_RESULT, hw_call(kSndPlayerPause).with_args(1),
        hw_call(kSpuKeyOffVoice).with_args(1))
HW_BODY(func_800721D0) {
  HW_BEGIN(func_800721D0);
  hw_frame_open(ctx, kPauseFrame);
  r[v1] = hw_lb(ctx, r[a0] + kSlPlayerIndex, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(r[v1]) >= 0) {
    r[v0] = hw_lw(ctx, r[a0] + kSlFlags, v0);
    hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
    if ((r[v0] & kDirect) == 0) {
      r[a0] = r[v1];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL(0, kSndPlayerPause);
    } else {
      load_work(ctx, s1);
      r[a1] = player_at(r[s1], r[v1]);
      r[v0] = hw_lw(ctx, r[a1] + kPlayerFlags, v0);
      hw_cycles(ctx, 9);  // est: the multiply by 908 in shifts and adds, the shift, the mask, the test
      if (((r[v0] >> 2) & 1u) == 0) {
        r[s0] = hw_lw(ctx, r[a1] + kPlayerVoiceMask, s0);
        r[v0] |= kFlagPaused;
        hw_sw(ctx, r[a1] + kPlayerFlags, r[v0]);
        r[s1] += kVoices;
        hw_cycles(ctx, 5);  // est: the bit, the store, the first voice, the test and its delay slot
        while (r[s0] != 0) {
          hw_cycles(ctx, 3);  // est: the bit's mask, the test and its delay slot
          if (r[s0] & 1u) {
            r[a0] = hw_lbu(ctx, r[s1] + kVoNumber, a0);
            hw_cycles(ctx, 2);  // est: the call and its delay slot
            HW_CALL(1, kSpuKeyOffVoice);
          }
          r[s0] >>= 1;
          r[s1] += kVoiceSize;
          hw_cycles(ctx, 3);  // est: the shift, the step, the branch
          HW_LOOP_SAFE_POINT();
        }
      }
    }
  }
  hw_frame_close(ctx, kPauseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8007229C, kSndPauseRequest, HW_NO_RESULT, hw_call(kSndSlotLookup).with_args(3),
        hw_call(kSndPauseSlot).with_args(1))
SND_REQUEST_BODY(func_8007229C, kPause)

HW_GAME(800722DC, kSndPauseBankInner, HW_NO_FLAGS, hw_call(kSndPauseRequestInner).with_args(3))
SND_LOCKED_BODY(func_800722DC, kPauseRequestLocked)

HW_GAME(80072340, kSndPauseBank, HW_NO_RESULT, hw_call(kSndPauseRequest).with_args(3))
SND_BANK_BODY(func_80072340, kPause)

HW_GAME(800723B0, kSndPauseAllInner, HW_NO_FLAGS, hw_call(kSndPauseBankInner).with_args(1))
SND_LOCKED_BODY(func_800723B0, kPauseBankLocked)

// Every playing sound: the running slots in table order.
HW_GAME(80072414, kSndPauseAll, HW_NO_RESULT, hw_call(kSndPauseSlot).with_args(1))
SND_SLOT_SCAN_BODY(func_80072414, kPauseAllScan)

HW_GAME(800724D8, kSndResumeSlot, HW_NO_FLAGS, hw_call(kSndPauseAllInner).with_args(0))
SND_LOCKED_BODY(func_800724D8, kPauseAllLocked)

// Resume one slot: the sequencer's resume always; a direct sound then has
// every voice of its player's mask keyed on from its record, pitch bend
// after, from bit 0 upwards (paused or not).
HW_GAME(8007253C, kSndResumeRequestInner, HW_NO_RESULT, hw_call(kSndPlayerResume).with_args(1),
        hw_call(kSpuKeyOnVoice), hw_call(kSpuPitchBendVoice))
HW_BODY(func_8007253C) {
  HW_BEGIN(func_8007253C);
  hw_frame_open(ctx, kResumeFrame);
  r[s0] = r[a0];
  r[a0] = hw_lb(ctx, r[a0] + kSlPlayerIndex, a0);
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (static_cast<int32_t>(r[a0]) >= 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kSndPlayerResume);
    r[v0] = hw_lw(ctx, r[s0] + kSlFlags, v0);
    hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
    if (r[v0] & kDirect) {
      r[v1] = hw_lb(ctx, r[s0] + kSlPlayerIndex, v1);
      load_work(ctx, s2);
      r[s1] = hw_lw(ctx, player_at(r[s2], r[v1]) + kPlayerVoiceMask, s1);
      r[s2] += kVoices;
      hw_cycles(ctx, 9);  // est: the multiply by 908 in shifts and adds, the first voice, the test
      while (r[s1] != 0) {
        hw_cycles(ctx, 3);  // est: the bit's mask, the test and its delay slot
        if (r[s1] & 1u) {
          r[a0] = hw_lbu(ctx, r[s2] + kVoNumber, a0);
          r[a1] = hw_lbu(ctx, r[s2] + kVoSrcBank, a1);
          r[a2] = hw_lbu(ctx, r[s2] + kVoSrcProgram, a2);
          r[a3] = hw_lbu(ctx, r[s2] + kVoSrcTone, a3);
          r[v0] = hw_lbu(ctx, r[s2] + kVoNote, v0);
          hw_sw(ctx, r[sp] + 16, r[v0]);
          hw_sw(ctx, r[sp] + 20, 0);
          r[v0] = hw_lbu(ctx, r[s2] + kVoVolLeft, v0);
          hw_sw(ctx, r[sp] + 24, r[v0]);
          r[v0] = hw_lbu(ctx, r[s2] + kVoVolRight, v0);
          hw_sw(ctx, r[sp] + 28, r[v0]);
          hw_cycles(ctx, 6);  // est: four stores, the call and its delay slot
          HW_CALL(1, kSpuKeyOnVoice);
          r[a0] = hw_lbu(ctx, r[s2] + kVoNumber, a0);
          r[a1] = hw_lbu(ctx, r[s2] + kVoSrcBank, a1);
          r[a2] = hw_lbu(ctx, r[s2] + kVoSrcProgram, a2);
          r[a3] = hw_lbu(ctx, r[s2] + kVoNote, a3);
          r[v0] = hw_lh(ctx, r[s2] + kVoBend, v0);
          hw_sw(ctx, r[sp] + 16, r[v0]);
          hw_cycles(ctx, 3);  // est: the store, the call and its delay slot
          HW_CALL(2, kSpuPitchBendVoice);
        }
        r[s1] = static_cast<uint32_t>(static_cast<int32_t>(r[s1]) >> 1);
        r[s2] += kVoiceSize;
        hw_cycles(ctx, 3);  // est: the shift, the step, the branch
        HW_LOOP_SAFE_POINT();
      }
    }
  }
  hw_frame_close(ctx, kResumeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8007263C, kSndResumeRequest, HW_NO_RESULT, hw_call(kSndSlotLookup).with_args(3),
        hw_call(kSndResumeSlot).with_args(1))
SND_REQUEST_BODY(func_8007263C, kResume)

HW_GAME(8007267C, kSndResumeBankInner, HW_NO_FLAGS, hw_call(kSndResumeRequestInner).with_args(3))
SND_LOCKED_BODY(func_8007267C, kResumeRequestLocked)

HW_GAME(800726E0, kSndResumeBank, HW_NO_RESULT, hw_call(kSndResumeRequest).with_args(3))
SND_BANK_BODY(func_800726E0, kResume)

HW_GAME(80072750, kSndResumeAllInner, HW_NO_FLAGS, hw_call(kSndResumeBankInner).with_args(1))
SND_LOCKED_BODY(func_80072750, kResumeBankLocked)

HW_GAME(800727B4, kSndResumeAll, HW_NO_RESULT, hw_call(kSndResumeSlot).with_args(1))
SND_SLOT_SCAN_BODY(func_800727B4, kResumeAllScan)

HW_GAME(80072878, kSndFindSoundIdInner, HW_NO_FLAGS, hw_call(kSndResumeAllInner).with_args(0))
SND_LOCKED_BODY(func_80072878, kResumeAllLocked)

HW_PART_END(game_sound_driver_sound_pause)
