#pragma once
// The sound driver's work area (SoundDriverWork, 17,920 bytes, found through
// the word kSndWorkPtr) and the records inside it: sequence players, their
// channels, tracks, voices, bank rows, sound slots and the fades. Every
// driver routine reloads the work pointer and addresses the block by these
// offsets; the game's sound services keep their own fields behind it.
//
// Also the driver lock every locked entry point takes around its inner
// operation: raised unless already above 0x0FFFFFFE, lowered only while
// above 0, so it never wraps and never goes negative.
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace sound_work {

inline constexpr uint32_t kSize = 17920;

// SoundDriverWork.
inline constexpr uint32_t kPlayers = 0, kPlayerSize = 908, kPlayerCount = 12;
inline constexpr uint32_t kActivePlayers = 10896, kFreePlayers = 10900;
inline constexpr uint32_t kTracks = 10904, kTrackSize = 188, kTrackCount = 32;
inline constexpr uint32_t kFreeTracks = 16920;
inline constexpr uint32_t kVoices = 16924, kVoiceSize = 28, kVoiceCount = 24;
inline constexpr uint32_t kFreeVoices = 17596, kReleasedVoices = 17600;
inline constexpr uint32_t kBanks = 17608, kBankSize = 8, kBankCount = 8;
inline constexpr uint32_t kSlots = 17672, kSlotSize = 16, kSlotCount = 10, kSlotsEnd = 17832;
inline constexpr uint32_t kToneBanks = 17832;
inline constexpr uint32_t kSavedVblankCallback = 17896, kVoiceMask = 17900, kLockCount = 17904;
inline constexpr uint32_t kMasterFade = 17908, kMonoOutput = 17916;

// SoundFade (four signed halfwords).
inline constexpr uint32_t kFadeCurrent = 0, kFadeTarget = 2, kFadeStep = 4, kFadeTicksLeft = 6;
inline constexpr uint32_t kFullLevel = 4096;

// SequencePlayer.
inline constexpr uint32_t kPrev = 0, kNext = 4;  // list links of players, tracks and voices
inline constexpr uint32_t kEventRoutine = 8, kOwnerSlot = 12, kTrackList = 16, kChannels = 20;
inline constexpr uint32_t kDataStart = 852, kHeaderWord = 856, kPlayerVoiceMask = 860, kTickPhase = 864,
                          kTickRate = 868, kHeaderByte = 872, kTrackCountField = 874, kRunningTracks = 876,
                          kDivision = 878, kKind = 880, kIndex = 881, kFrameCount = 884, kPlayerFlags = 888,
                          kFormat = 892, kPlayerPriority = 896, kPlayerFade = 900;
inline constexpr uint32_t kFlagStarted = 1, kFlagRunning = 2, kFlagPaused = 4, kFlagFadeMoved = 8;
inline constexpr uint32_t kFormatTwo = 2;

// SequenceChannel (52 bytes, 16 per player).
inline constexpr uint32_t kChannelSize = 52, kChannelCount = 16, kDrumChannel = 9;
inline constexpr uint32_t kChPlayer = 0, kChVoiceMask = 12, kChVoiceList = 20, kChIsDrum = 24, kChToneBank = 25,
                          kChDrumToneBank = 26, kChByte27 = 27, kChIndex = 28, kChProgram = 29, kChPan = 30,
                          kChVolume = 31, kChVolume2 = 32, kChModDepth = 33, kChBendByte = 34, kChByte35 = 35,
                          kChByte36 = 36, kChByte37 = 37, kChBend = 38, kChModPhase = 40, kChModLimit = 42,
                          kChModStep = 44, kChModRate = 46, kChHalf48 = 48, kChModDelay = 50;

// SequenceTrack (188 bytes).
inline constexpr uint32_t kTrPlayer = 8, kTrCurrentChannel = 12, kTrStart = 16, kTrWord20 = 20, kTrReadPtr = 24,
                          kTrReturn = 28, kTrLoopStart = 32, kTrWait = 36, kTrIndex = 44, kTrWord48 = 48,
                          kTrWord52 = 52, kTrPendingCount = 184;
inline constexpr uint32_t kTrLastStatus = 41, kTrLastVelocity = 42, kTrLoopCount = 45;
// The track's event ring: eight entries of channel, gate time, note and velocity words.
inline constexpr uint32_t kTrRing = 56, kRingEntrySize = 16, kRingEntries = 8;
inline constexpr uint32_t kRgChannel = 0, kRgGate = 4, kRgNote = 8, kRgVelocity = 12;

// SoundVoice (28 bytes).
inline constexpr uint32_t kVoChannel = 8, kVoDuration = 12, kVoBend = 16, kVoNote = 18, kVoVelocity = 19,
                          kVoVolLeft = 20, kVoVolRight = 21, kVoNumber = 22, kVoPriority = 23, kVoSrcBank = 24,
                          kVoSrcProgram = 25, kVoSrcTone = 26;

// SoundBank row and SoundBankEntry (16 bytes).
inline constexpr uint32_t kBankCountField = 0, kBankEntries = 4;
inline constexpr uint32_t kEntrySize = 16, kEnData = 0, kEnPriority = 4, kEnToneBank = 5, kEnDrumToneBank = 6,
                          kEnByte7 = 7, kEnSoundId = 8, kEnGroup = 10, kEnFlags = 12;

// SoundSlot (16 bytes).
inline constexpr uint32_t kSlPriority = 0, kSlPlayerIndex = 1, kSlEntryIndex = 2, kSlGroup = 4, kSlBankIndex = 6,
                          kSlFlags = 8, kSlRequestId = 12;

// The lock's ceiling: a raise stores only while the count is not above it.
inline constexpr int32_t kLockCeiling = 0x0FFFFFFE;

// The work pointer into `reg`.
static inline uint32_t load_work(CPUState* ctx, unsigned reg) {
  hw_cycles(ctx, 1);  // est: the pointer's upper half
  ctx->gpr[reg] = hw_lw(ctx, game_symbols::kSndWorkPtr, reg);
  return ctx->gpr[reg];
}

// Raises the lock: the work pointer in `wreg`, the count read in `creg`.
static inline void lock_raise(CPUState* ctx, unsigned wreg, unsigned creg) {
  uint32_t* const r = ctx->gpr;
  load_work(ctx, wreg);
  r[creg] = hw_lw(ctx, r[wreg] + kLockCount, creg);
  hw_cycles(ctx, 4);  // est: the ceiling's halves, the compare and its branch
  if (static_cast<int32_t>(r[creg]) <= kLockCeiling) {
    r[creg] += 1;
    hw_sw(ctx, r[wreg] + kLockCount, r[creg]);
    hw_cycles(ctx, 2);  // est: the increment and the store
  }
}

// Lowers the lock: the work pointer in `wreg`, the count read minus 1 left in
// `creg` whether or not it was stored.
static inline void lock_lower(CPUState* ctx, unsigned wreg, unsigned creg) {
  uint32_t* const r = ctx->gpr;
  load_work(ctx, wreg);
  r[creg] = hw_lw(ctx, r[wreg] + kLockCount, creg);
  const bool above = static_cast<int32_t>(r[creg]) > 0;
  r[creg] -= 1;
  hw_cycles(ctx, 3);  // est: the test, its branch, the decrement in its slot
  if (above) {
    hw_sw(ctx, r[wreg] + kLockCount, r[creg]);
    hw_cycles(ctx, 1);  // est: the store
  }
}

// The frames of the locked entry points: ra alone, or ra above the fifth
// argument word they pass on.
inline constexpr hw::Frame kLockedFrame{24, {{hw::regs::ra, 16}}};
inline constexpr hw::Frame kLockedFrameFive{32, {{hw::regs::ra, 24}}};

// The list primitives on the head word at a0 and the record in a1, as every
// list of the work area links its records (players, tracks and voices).
// Push: the record's next and the old first's prev, its prev, then the head.
static inline void list_push(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  using namespace hw::regs;
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    hw_sw(ctx, r[a1] + kNext, 0);
    hw_cycles(ctx, 2);  // est: the store and the jump
  } else {
    hw_sw(ctx, r[a1] + kNext, r[v0]);
    hw_sw(ctx, r[v0] + kPrev, r[a1]);
    hw_cycles(ctx, 2);  // est: the two stores
  }
  hw_sw(ctx, r[a1] + kPrev, 0);
  hw_sw(ctx, r[a0], r[a1]);
  hw_cycles(ctx, 4);  // est: two stores, the return and its slot
}

// Unlink, not checking membership: the first record hands the head its next;
// another has its neighbours joined; both links of the record become 0.
static inline void list_unlink(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  using namespace hw::regs;
  r[v1] = hw_lw(ctx, r[a0], v1);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[a1] == r[v1]) {
    r[v0] = hw_lw(ctx, r[a1] + kNext, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      hw_sw(ctx, r[v0] + kPrev, 0);
      hw_cycles(ctx, 1);  // est: the store
    }
    hw_sw(ctx, r[a0], r[v0]);
    hw_cycles(ctx, 2);  // est: the store and the jump
  } else {
    r[v0] = hw_lw(ctx, r[a1] + kNext, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[a2] = hw_lw(ctx, r[a1] + kPrev, a2);
      hw_sw(ctx, r[v0] + kPrev, r[a2]);
      hw_cycles(ctx, 1);  // est: the store
    }
    r[v0] = hw_lw(ctx, r[a1] + kPrev, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[a2] = hw_lw(ctx, r[a1] + kNext, a2);
      hw_sw(ctx, r[v0] + kNext, r[a2]);
      hw_cycles(ctx, 1);  // est: the store
    }
    hw_sw(ctx, r[a0], r[v1]);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_sw(ctx, r[a1] + kPrev, 0);
  hw_sw(ctx, r[a1] + kNext, 0);
  hw_cycles(ctx, 4);  // est: two stores, the return and its slot
}

// The player record of slot index or player index `i`.
constexpr uint32_t player_at(uint32_t work, uint32_t i) { return work + kPlayerSize * i; }

// A slot is running when it holds an entry, names a player and that player
// still has running tracks; the fields are read in that order and the first
// that fails ends the test. Leaves the player index in v1.
static inline bool slot_running(CPUState* ctx, uint32_t work, uint32_t slot) {
  uint32_t* const r = ctx->gpr;
  using hw::regs::v0;
  using hw::regs::v1;
  r[v0] = hw_lh(ctx, slot + kSlEntryIndex, hw::regs::v0);
  hw_cycles(ctx, 3);  // est: the constant -1, the compare and its delay slot
  if (r[hw::regs::v0] == 0xFFFFFFFFu) return false;
  r[v1] = hw_lb(ctx, slot + kSlPlayerIndex, hw::regs::v1);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[hw::regs::v1] == 0xFFFFFFFFu) return false;
  r[v0] = hw_lhu(ctx, player_at(work, r[hw::regs::v1]) + kRunningTracks, hw::regs::v0);
  hw_cycles(ctx, 8);  // est: the multiply by 908 in shifts and adds, the sum, the test and its delay slot
  return r[hw::regs::v0] != 0;
}

// A fade's set-up on the SoundFade at `fade`: the step from the level now,
// the divider's -1 or 1 for a zero tick count (so no fade runs); target,
// ticks and step stored in that order, the step left in v0.
static inline void fade_set_up(CPUState* ctx, uint32_t fade, uint32_t target, uint32_t ticks) {
  uint32_t* const r = ctx->gpr;
  using hw::regs::v0;
  r[v0] = hw_lh(ctx, fade + kFadeCurrent, v0);
  r[v0] = target - r[v0];
  hw_div(ctx, r[v0], ticks);
  hw_cycles(ctx, 2);  // est: the difference and the divide
  hw_sh(ctx, fade + kFadeTarget, target);
  hw_sh(ctx, fade + kFadeTicksLeft, ticks);
  hw_cycles(ctx, 2);  // est: the two stores
  r[v0] = hw_mflo(ctx);
  hw_sh(ctx, fade + kFadeStep, r[v0]);
  hw_cycles(ctx, 2);  // est: the quotient's move and the store
}

// How a slot scan selects before its running test: every slot, flags AND a
// mask (every slot for mask 0), the request id's 32 bits, the group's 16.
enum Select : uint32_t { kEvery, kByMask, kById, kByGroup };
static inline bool scan_selects(CPUState* ctx, Select select, uint32_t slot, uint32_t key) {
  uint32_t* const r = ctx->gpr;
  using hw::regs::v0;
  if (select == kEvery || (select == kByMask && key == 0)) return true;
  if (select == kByMask) {
    r[v0] = hw_lw(ctx, slot + kSlFlags, v0) & key;
    hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
    return r[v0] != 0;
  }
  r[v0] = select == kById ? hw_lw(ctx, slot + kSlRequestId, v0) : hw_lhu(ctx, slot + kSlGroup, v0);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  return r[v0] == key;
}

// A scan over the slots: how it selects, the per-slot operation it calls on
// each running slot it selects, and whether it passes a fade's target and
// ticks on with the slot.
struct SlotScan {
  Select select;
  uint32_t op;
  bool passes_fade;
};
inline constexpr hw::Frame kScanFrame{40, {{hw::regs::s0, 16}, {hw::regs::s1, 20}, {hw::regs::s2, 24},
                                           {hw::regs::s3, 28}, {hw::regs::ra, 32}}};

// A list walk's found return.
struct Walk {
  uint32_t found;
};

// What distinguishes one locked entry point from another: its inner
// operation, the registers its raise and lower use for the work pointer, and
// what it does to its arguments and its result.
struct Locked {
  uint32_t inner;
  uint8_t raise_reg;        // the work pointer's register while raising
  bool keeps_value;         // returns the inner v0 (else the lowered count minus 1)
  uint32_t result_mask;     // a value-keeping result masked (0xFFFFFFFF: whole)
  uint32_t a0_mask;         // a0 narrowed before the call (0xFFFFFFFF: unchanged)
  bool fifth;               // passes its caller's fifth argument word on in its own
  uint8_t sext16_reg = 0;   // an argument register sign-extended from 16 bits first (0: none)
};

}  // namespace sound_work

// A slot scan's body: s0 the key (a group cut to 16 bits), s1 and s2 the
// fade's target and ticks, s3 the slot; the table's end re-read through the
// work pointer after each slot, the slots taken in table order.
#define SND_SLOT_SCAN_BODY(F, P)                                                        \
  HW_BODY(F) {                                                                          \
    HW_BEGIN(F);                                                                        \
    hw_frame_open(ctx, sound_work::kScanFrame);                                         \
    if ((P).passes_fade && (P).select == sound_work::kEvery) {                          \
      r[s1] = r[a0];                                                                    \
      r[s2] = r[a1];                                                                    \
    } else {                                                                            \
      r[s0] = (P).select == sound_work::kByGroup ? (r[a0] & 0xFFFFu) : r[a0];           \
      r[s1] = r[a1];                                                                    \
      r[s2] = r[a2];                                                                    \
    }                                                                                   \
    r[s3] = sound_work::load_work(ctx, v0) + sound_work::kSlots;                        \
    hw_cycles(ctx, 5); /* est: the copies, the mask, the first slot */                  \
    while (r[s3] < sound_work::load_work(ctx, v0) + sound_work::kSlotsEnd) {            \
      hw_cycles(ctx, 3); /* est: the end's sum, the compare and its branch */           \
      if (sound_work::scan_selects(ctx, (P).select, r[s3], r[s0]) &&                    \
          sound_work::slot_running(ctx, sound_work::load_work(ctx, a0), r[s3])) {       \
        r[a0] = r[s3];                                                                  \
        r[a1] = r[s1];                                                                  \
        r[a2] = r[s2];                                                                  \
        hw_cycles(ctx, (P).passes_fade ? 4 : 2); /* est: the arguments, the call's pair */ \
        HW_CALL(0, (P).op);                                                             \
      }                                                                                 \
      r[s3] += sound_work::kSlotSize;                                                   \
      hw_cycles(ctx, 1); /* est: the step */                                            \
      HW_LOOP_SAFE_POINT();                                                             \
    }                                                                                   \
    hw_frame_close(ctx, sound_work::kScanFrame);                                        \
    hw_cycles(ctx, 1); /* est: the return */                                            \
    HW_RETURN();                                                                        \
    HW_END();                                                                           \
  }

// The list walks of players, tracks and voices, with their found returns.
// The membership walk: a first record of 0 reads nothing; a match leaves
// through the found return with v0 = 1.
#define SND_WALK_BODY(F, P)                                                  \
  HW_BODY(F) {                                                               \
    HW_BEGIN(F);                                                             \
    for (;;) {                                                               \
      hw_cycles(ctx, 2);  /* est: the test and its delay slot */            \
      if (r[a0] == 0) break;                                                 \
      r[v0] = 1;                                                             \
      hw_cycles(ctx, 3);  /* est: the result, the compare and its delay slot */ \
      if (r[a0] == r[a1]) HW_EXIT_TO((P).found);                             \
      r[a0] = hw_lw(ctx, r[a0] + sound_work::kNext, a0);                                 \
      hw_cycles(ctx, 1);  /* est: the branch back */                        \
      HW_LOOP_SAFE_POINT();                                                  \
    }                                                                        \
    r[v0] = 0;                                                               \
    hw_cycles(ctx, 2);  /* est: the result and the return */                \
    HW_RETURN();                                                             \
    HW_END();                                                                \
  }

// The found return: two instructions, nothing changed.
#define SND_FOUND_BODY(F)                                                    \
  HW_BODY(F) {                                                               \
    HW_BEGIN(F);                                                             \
    hw_cycles(ctx, 2);  /* est: the return and its empty slot */            \
    HW_RETURN();                                                             \
    HW_END();                                                                \
  }

// A locked entry point's body: raise the lock, call the inner operation with
// the arguments as they came (narrowed where P says), lower the lock. A
// value-keeping one keeps the inner v0 in a1 across the lowering (work pointer
// in a0, count in v1); a plain one lowers with the work pointer in v1 and
// returns the count it read minus 1.
#define SND_LOCKED_BODY(F, P)                                                              \
  HW_BODY(F) {                                                                             \
    HW_BEGIN(F);                                                                           \
    if ((P).fifth)                                                                         \
      hw_frame_open(ctx, sound_work::kLockedFrameFive);                                    \
    else                                                                                   \
      hw_frame_open(ctx, sound_work::kLockedFrame);                                        \
    sound_work::lock_raise(ctx, (P).raise_reg, (P).raise_reg == v0 ? v1 : v0);             \
    if ((P).fifth) {                                                                       \
      r[v0] = hw_lw(ctx, r[sp] + 48, v0);                                                  \
      hw_sw(ctx, r[sp] + 16, r[v0]);                                                       \
      hw_cycles(ctx, 1); /* est: the store of the fifth word */                            \
    }                                                                                      \
    if ((P).sext16_reg != 0) {                                                             \
      r[(P).sext16_reg] = hw_sext16(r[(P).sext16_reg]);                                    \
      hw_cycles(ctx, 2); /* est: the extension's shift pair */                             \
    }                                                                                      \
    if ((P).a0_mask != 0xFFFFFFFFu) {                                                      \
      r[a0] &= (P).a0_mask;                                                                \
      hw_cycles(ctx, 1); /* est: the mask */                                               \
    }                                                                                      \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                              \
    HW_CALL(0, (P).inner);                                                                 \
    if ((P).keeps_value) {                                                                 \
      r[a1] = r[v0];                                                                       \
      hw_cycles(ctx, 1); /* est: the copy */                                               \
      sound_work::lock_lower(ctx, a0, v1);                                                 \
      r[v0] = r[a1] & (P).result_mask;                                                     \
      hw_cycles(ctx, (P).result_mask != 0xFFFFFFFFu ? 2 : 1); /* est: the result, masked */ \
    } else {                                                                               \
      sound_work::lock_lower(ctx, v1, v0);                                                 \
    }                                                                                      \
    if ((P).fifth)                                                                         \
      hw_frame_close(ctx, sound_work::kLockedFrameFive);                                   \
    else                                                                                   \
      hw_frame_close(ctx, sound_work::kLockedFrame);                                       \
    hw_cycles(ctx, 1); /* est: the return */                                               \
    HW_RETURN();                                                                           \
    HW_END();                                                                              \
  }
