// The voice attribute setter and the envelope level read. The setter walks
// the 24 voices of a request's voice mask and writes the request's attributes
// (every one when its attribute mask is 0) into each voice's registers, in a
// fixed order: raw pitch, base note, pitch from a note, the two volumes, the
// start and loop addresses, the raw envelope words, then the single envelope
// fields merged over them. A volume mode 1..7 goes through a table in the
// game's read-only data to one of seven case entries of the setter's own code,
// each of which loads its sweep code and joins the volume's common path; the
// jump leaves through the dispatcher, so the case entries are entries of one
// shared body and everything live across it stays in s0-s5.
//
// Timing basis: the described steps and the routines' lengths (382 and 7
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_voice_attributes)

namespace {
using namespace voice_tables;
constexpr uint32_t kLeftModeTable = 0x80011DA4u;   // seven case addresses, read-only data of the image
constexpr uint32_t kRightModeTable = 0x80011DC4u;  // the same for the right volume
constexpr uint32_t kSweepModes = 7;

// VoiceSetRequest fields beyond those its builders write.
constexpr uint32_t kReqLeftMode = 12, kReqRightMode = 14, kReqNote = 22, kReqBaseNote = 24, kReqLoop = 32,
                   kReqAttackMode = 36, kReqSustainMode = 40, kReqReleaseMode = 44, kReqAttack = 48,
                   kReqDecay = 50, kReqSustain = 52, kReqRelease = 54, kReqSustainLevel = 56;
// Attribute bits beyond those of the shared layout.
constexpr uint32_t kAttrLeftMode = 0x4, kAttrRightMode = 0x8, kAttrNote = 0x20, kAttrBaseNote = 0x40,
                   kAttrAttackMode = 0x100, kAttrSustainMode = 0x200, kAttrReleaseMode = 0x400,
                   kAttrAttack = 0x800, kAttrDecay = 0x1000, kAttrSustain = 0x2000, kAttrRelease = 0x4000,
                   kAttrSustainLevel = 0x8000, kAttrLoop = 0x10000;
// Voice register offsets.
constexpr uint32_t kRegLeft = 0, kRegRight = 2, kRegPitch = 4, kRegEnv1 = 8, kRegEnv2 = 10, kRegLevel = 12;
// The address writer's register numbers: the voice's index | 3 (start) and | 7 (loop).
constexpr uint32_t kStartIndex = 3, kLoopIndex = 7;

// One volume's attribute and mode bits, request fields, mode table, case entries and register.
struct Volume {
  uint32_t bit, mode_bit, field, mode_field, table, cases[kSweepModes], reg;
};
constexpr Volume kLeftVolume{kAttrLeft,  kAttrLeftMode, kReqLeft, kReqLeftMode, kLeftModeTable,
                             {0x8008C8BCu, 0x8008C8C4u, 0x8008C8CCu, 0x8008C8D4u, 0x8008C8DCu, 0x8008C8E4u, 0x8008C8ECu},
                             kRegLeft};
constexpr Volume kRightVolume{kAttrRight, kAttrRightMode, kReqRight, kReqRightMode, kRightModeTable,
                              {0x8008C99Cu, 0x8008C9A4u, 0x8008C9ACu, 0x8008C9B4u, 0x8008C9BCu, 0x8008C9C4u, 0x8008C9CCu},
                              kRegRight};

constexpr hw::Frame kFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {ra, 48}}};
constexpr uint32_t kDelayCount = 16, kDelayValue = 20;  // the closing delay's words in the frame

// Whether an attribute is taken: every one when the mask was 0, else its bit.
bool taken(CPUState* ctx, uint32_t bit) {
  const uint32_t* r = ctx->gpr;
  hw_cycles(ctx, 3);  // est: the flag test, the bit test and its branch
  return r[s2] != 0 || (r[s1] & bit) != 0;
}

// v0 = the current voice's register block, from the base pointer read afresh.
void voice_block(CPUState* ctx) {
  uint32_t* r = ctx->gpr;
  r[v0] = hw_lw(ctx, kSpuRegisterBasePtr, v0);
  r[v0] += 2 * r[s3];
  hw_cycles(ctx, 3);  // est: the pointer's half, the doubled index, the sum
}

// A rate field limited to `limit` (compared unsigned) into a0.
void limited(CPUState* ctx, uint32_t field, uint32_t limit) {
  uint32_t* r = ctx->gpr;
  r[a0] = hw_lhu(ctx, r[s0] + field, a0);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (r[a0] > limit) {
    r[a0] = limit;
    hw_cycles(ctx, 1);  // est: the limit
  }
}

// A sweep rate (the volume read signed) limited to 0..127 into a0.
void sweep_rate(CPUState* ctx, uint32_t field) {
  uint32_t* r = ctx->gpr;
  r[a0] = hw_lh(ctx, r[s0] + field, a0);
  hw_cycles(ctx, 4);  // est: the two compares and their branches
  if (static_cast<int32_t>(r[a0]) >= 128) {
    r[a0] = 127;
  } else if (static_cast<int32_t>(r[a0]) < 0) {
    r[a0] = 0;
  }
}

// A request halfword written unchanged to the voice's register at `off`.
void raw(CPUState* ctx, uint32_t field, uint32_t off) {
  uint32_t* r = ctx->gpr;
  voice_block(ctx);
  r[v1] = hw_lhu(ctx, r[s0] + field, v1);
  hw_cycles(ctx, 1);  // est: the store
  hw_sh(ctx, r[v0] + off, r[v1]);
}

// v1 = `bit` when the mode attribute is taken and its word is `mode`, else 0.
void mode_bit(CPUState* ctx, uint32_t attr, uint32_t field, uint32_t mode, uint32_t bit) {
  uint32_t* r = ctx->gpr;
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the bit cleared
  if (!taken(ctx, attr)) return;
  r[v0] = hw_lw(ctx, r[s0] + field, v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its branch
  if (r[v0] == mode) r[v1] = bit;
}

// The voice's register at `off` read, its `keep` bits kept, `bits` or'ed in, written back.
void merge(CPUState* ctx, uint32_t off, uint32_t keep, uint32_t bits) {
  uint32_t* r = ctx->gpr;
  voice_block(ctx);
  r[a1] = hw_lhu(ctx, r[v0] + off, a1);
  hw_cycles(ctx, 3);  // est: the mask, the OR, the store
  hw_sh(ctx, r[v0] + off, (r[a1] & keep) | bits);
}
}  // namespace

// Case entry j of a volume: its sweep code, then the jump to the common path
// (the last entry runs on into it).
#define SWEEP_CASE(P, J, COMMON)                                          \
  HW_ENTRY_AT(P.cases[J]);                                                \
  r[v1] = 0x8000u + 0x1000u * (J);                                        \
  hw_cycles(ctx, 2); /* est: the jump and the code in its delay slot */   \
  goto COMMON

// One volume (code in v1, value in a0): direct, or a sweep whose code the
// mode's case entry loads, reached through the game's table; then DONE.
#define VOICE_VOLUME(P, COMMON, DONE)                                                          \
  if (!taken(ctx, P.bit)) goto DONE;                                                           \
  r[v1] = 0;                                                                                   \
  r[a0] = hw_lhu(ctx, r[s0] + P.field, a0) & 0x7FFFu;                                          \
  hw_cycles(ctx, 2); /* est: the code cleared, the mask */                                     \
  if (taken(ctx, P.mode_bit)) {                                                                \
    r[v0] = hw_sext16(hw_lhu(ctx, r[s0] + P.mode_field, v0) - 1u);                             \
    hw_cycles(ctx, 5); /* est: the decrement, the extension pair, the compare and its branch */ \
    if (r[v0] < kSweepModes) {                                                                 \
      r[v0] = hw_lw(ctx, P.table + 4 * r[v0], v0);                                             \
      hw_cycles(ctx, 5); /* est: the scale, the table's halves, the jump and its delay slot */  \
      HW_EXIT_TO(r[v0]);                                                                       \
    }                                                                                          \
  }                                                                                            \
  hw_cycles(ctx, 2); /* est: the jump to the common path and its delay slot */                 \
  goto COMMON;                                                                                 \
  SWEEP_CASE(P, 0, COMMON);                                                                    \
  SWEEP_CASE(P, 1, COMMON);                                                                    \
  SWEEP_CASE(P, 2, COMMON);                                                                    \
  SWEEP_CASE(P, 3, COMMON);                                                                    \
  SWEEP_CASE(P, 4, COMMON);                                                                    \
  SWEEP_CASE(P, 5, COMMON);                                                                    \
  HW_ENTRY_AT(P.cases[6]);                                                                     \
  r[v1] = 0xE000u;                                                                             \
  hw_cycles(ctx, 1); /* est: the code */                                                       \
  COMMON:                                                                                      \
  hw_cycles(ctx, 2); /* est: the code test and its branch */                                   \
  if (r[v1] != 0) sweep_rate(ctx, P.field);                                                    \
  voice_block(ctx);                                                                            \
  hw_cycles(ctx, 2); /* est: the OR, the store */                                              \
  hw_sh(ctx, r[v0] + P.reg, r[v1] | r[a0])

HW_ALIAS_BODY(8008C780, 0x8008C780u + 1528, HW_NO_FLAGS,  // the entry + its 1528 bytes
              hw_label(0x8008C7B8u), hw_call(kNoteToPitch).returns_to(0x8008C844u), hw_entry(kLeftVolume.cases[0]),
              hw_entry(kLeftVolume.cases[1]), hw_entry(kLeftVolume.cases[2]), hw_entry(kLeftVolume.cases[3]),
              hw_entry(kLeftVolume.cases[4]), hw_entry(kLeftVolume.cases[5]), hw_entry(kLeftVolume.cases[6]),
              hw_entry(kRightVolume.cases[0]), hw_entry(kRightVolume.cases[1]), hw_entry(kRightVolume.cases[2]),
              hw_entry(kRightVolume.cases[3]), hw_entry(kRightVolume.cases[4]), hw_entry(kRightVolume.cases[5]),
              hw_entry(kRightVolume.cases[6]), hw_call(kSpuWriteAddress).returns_to(0x8008CA34u).with_args(2),
              hw_call(kSpuWriteAddress).returns_to(0x8008CA54u).with_args(2))
HW_ALIAS_BODY_HEAD(psx_alias_body_8008C780) {
  HW_ALIAS_BEGIN(psx_alias_body_8008C780);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = hw_lw(ctx, r[s0] + kReqMask, s1);
  r[s2] = r[s1] == 0 ? 1u : 0u;
  r[s4] = 0;
  r[s5] = kSpuBaseNotes;
  hw_cycles(ctx, 5);  // est: the copy, the flag, the counter, the table's halves

  HW_LABEL_AT(0x8008C7B8u);
  r[v0] = hw_lw(ctx, r[s0] + kReqVoices, v0);
  hw_cycles(ctx, 4);  // est: the bit, the shift, the AND and its branch
  if ((r[v0] & (1u << (r[s4] & 31u))) == 0) goto next_voice;
  r[s3] = r[s4] << 3;
  hw_cycles(ctx, 1);  // est: the shift

  if (taken(ctx, kAttrPitch)) raw(ctx, kReqPitch, kRegPitch);
  if (taken(ctx, kAttrBaseNote)) {
    r[v0] = hw_lhu(ctx, r[s0] + kReqBaseNote, v0);
    hw_cycles(ctx, 1);  // est: the store
    hw_sh(ctx, r[s5], r[v0]);
  }
  if (taken(ctx, kAttrNote)) {
    r[v0] = hw_lhu(ctx, r[s5], v0);
    r[v1] = hw_lhu(ctx, r[s0] + kReqNote, v1);
    r[a0] = r[v0] >> 8;
    r[a1] = r[v0] & 0xFFu;
    r[a2] = r[v1] >> 8;
    r[a3] = r[v1] & 0xFFu;
    hw_cycles(ctx, 6);  // est: two shifts, two masks, the call and its delay slot
    HW_CALL(1, kNoteToPitch);
    r[v1] = r[v0];
    voice_block(ctx);
    hw_cycles(ctx, 2);  // est: the result kept, the store
    hw_sh(ctx, r[v0] + kRegPitch, r[v1]);
  }

  VOICE_VOLUME(kLeftVolume, left_common, right_volume);
right_volume:
  VOICE_VOLUME(kRightVolume, right_common, addresses);

addresses:
  if (taken(ctx, kAttrStart)) {
    r[a0] = r[s3] | kStartIndex;
    r[a1] = hw_lw(ctx, r[s0] + kReqStart, a1);
    hw_cycles(ctx, 3);  // est: the register number, the call and its delay slot
    HW_CALL(16, kSpuWriteAddress);
  }
  if (taken(ctx, kAttrLoop)) {
    r[a0] = r[s3] | kLoopIndex;
    r[a1] = hw_lw(ctx, r[s0] + kReqLoop, a1);
    hw_cycles(ctx, 3);  // est: the register number, the call and its delay slot
    HW_CALL(17, kSpuWriteAddress);
  }
  if (taken(ctx, kAttrEnv1)) raw(ctx, kReqEnv1, kRegEnv1);
  if (taken(ctx, kAttrEnv2)) raw(ctx, kReqEnv2, kRegEnv2);

  // The single envelope fields, each merged over what the register holds.
  if (taken(ctx, kAttrAttack)) {
    limited(ctx, kReqAttack, 127);
    mode_bit(ctx, kAttrAttackMode, kReqAttackMode, 5, 0x80);
    hw_cycles(ctx, 2);  // est: the OR, the shift
    merge(ctx, kRegEnv1, 0x00FFu, (r[a0] | r[v1]) << 8);
  }
  if (taken(ctx, kAttrDecay)) {
    limited(ctx, kReqDecay, 15);
    hw_cycles(ctx, 1);  // est: the shift
    merge(ctx, kRegEnv1, 0xFF0Fu, r[a0] << 4);
  }
  if (taken(ctx, kAttrSustain)) {
    limited(ctx, kReqSustain, 127);
    r[v1] = 0x100;
    hw_cycles(ctx, 1);  // est: the default direction
    if (taken(ctx, kAttrSustainMode)) {
      r[v0] = hw_lw(ctx, r[s0] + kReqSustainMode, v0);
      hw_cycles(ctx, 6);  // est: three compares and their branches
      if (r[v0] == 1) {
        r[v1] = 0;
      } else if (r[v0] == 5) {
        r[v1] = 0x200;
      } else if (r[v0] == 7) {
        r[v1] = 0x300;
      }
    }
    hw_cycles(ctx, 2);  // est: the OR, the shift
    merge(ctx, kRegEnv2, 0x003Fu, (r[a0] | r[v1]) << 6);
  }
  if (taken(ctx, kAttrRelease)) {
    limited(ctx, kReqRelease, 31);
    mode_bit(ctx, kAttrReleaseMode, kReqReleaseMode, 7, 0x20);
    hw_cycles(ctx, 1);  // est: the OR
    merge(ctx, kRegEnv2, 0xFFC0u, r[a0] | r[v1]);
  }
  if (taken(ctx, kAttrSustainLevel)) {
    limited(ctx, kReqSustainLevel, 15);
    merge(ctx, kRegEnv1, 0xFFF0u, r[a0]);
  }

next_voice:
  r[s4] += 1;
  r[s5] += 2;
  hw_cycles(ctx, 4);  // est: the two increments, the compare and its branch
  if (static_cast<int32_t>(r[s4]) < static_cast<int32_t>(kVoices)) HW_GOTO_AT(0x8008C7B8u);

  // The closing delay: a count of two in the frame, multiplying a scratch word by 13.
  r[v0] = 1;
  hw_sw(ctx, r[sp] + kDelayValue, r[v0]);
  hw_sw(ctx, r[sp] + kDelayCount, 0);
  hw_cycles(ctx, 3);  // est: the constant, two stores
  while (true) {
    r[v0] = hw_lw(ctx, r[sp] + kDelayCount, v0);
    hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
    if (static_cast<int32_t>(r[v0]) >= 2) break;
    r[v0] = hw_lw(ctx, r[sp] + kDelayValue, v0);
    r[v1] = r[v0] * 2 + r[v0];
    r[v1] = r[v1] * 4 + r[v0];
    hw_cycles(ctx, 5);  // est: two shifts, two sums, the store
    hw_sw(ctx, r[sp] + kDelayValue, r[v1]);
    r[v0] = hw_lw(ctx, r[sp] + kDelayCount, v0) + 1;
    hw_cycles(ctx, 2);  // est: the increment, the store
    hw_sw(ctx, r[sp] + kDelayCount, r[v0]);
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kFrame);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

#undef VOICE_VOLUME
#undef SWEEP_CASE

// Resume rows of the body name the first thunk; the routine's entry is its own thunk.
HW_ALIAS_THUNK(8008C8BC, 8008C780)
HW_ALIAS_THUNK(8008C8C4, 8008C780)
HW_ALIAS_THUNK(8008C8CC, 8008C780)
HW_ALIAS_THUNK(8008C8D4, 8008C780)
HW_ALIAS_THUNK(8008C8DC, 8008C780)
HW_ALIAS_THUNK(8008C8E4, 8008C780)
HW_ALIAS_THUNK(8008C8EC, 8008C780)
HW_ALIAS_THUNK(8008C99C, 8008C780)
HW_ALIAS_THUNK(8008C9A4, 8008C780)
HW_ALIAS_THUNK(8008C9AC, 8008C780)
HW_ALIAS_THUNK(8008C9B4, 8008C780)
HW_ALIAS_THUNK(8008C9BC, 8008C780)
HW_ALIAS_THUNK(8008C9C4, 8008C780)
HW_ALIAS_THUNK(8008C9CC, 8008C780)
HW_ALIAS_THUNK(8008C780, 8008C780)

// One voice's current envelope level, also stored at a1; the voice is not checked.
HW_GAME(8008CF80, 0x8008CF80u + 28, HW_LEAF)  // the entry + its 28 bytes
HW_BODY(func_8008CF80) {
  HW_BEGIN(func_8008CF80);
  r[v0] = hw_lw(ctx, kSpuRegisterBasePtr, v0);
  r[a0] = (r[a0] << 4) + r[v0];
  hw_cycles(ctx, 3);  // est: the shift, the pointer's half, the sum
  r[v0] = hw_lhu(ctx, r[a0] + kRegLevel, v0);
  hw_cycles(ctx, 1);  // est: the return
  hw_sh(ctx, r[a1], r[v0]);
  hw_cycles(ctx, 1);  // est: the store in the return's delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_voice_attributes)
