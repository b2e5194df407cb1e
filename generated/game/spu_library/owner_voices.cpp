// Operations on every library voice of one owner id: the key-off (voices in
// the reserved mask are left sounding) and the pitch bend of the voices that
// play a given bank and program, counted.
//
// Timing basis: the routines' steps and lengths (44 and 55 words), estimated
// per stretch; loads timed by their helpers.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_owner_voices)

namespace {
using namespace voice_tables;
constexpr hw::Frame kKeyOffFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kBendFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {ra, 52}}};
}  // namespace

HW_GAME(80089800, kSelectBankProgram, HW_NO_RESULT, hw_call(kVoiceKeyOff).returns_to(0x8008987Cu).with_args(1))
HW_BODY(func_80089800) {
  HW_BEGIN(func_80089800);
  hw_frame_open(ctx, kKeyOffFrame);
  r[s1] = hw_sext16(r[a0]);
  r[s0] = 0;
  hw_cycles(ctx, 3);  // est: the extension pair, the counter
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(hw_lb(ctx, kCtxVoiceCount, v0))) {
    r[v0] = hw_lw(ctx, kReservedVoices, v0);
    hw_cycles(ctx, 6);  // est: the compare and its branch, the shift, the test and its branch, the record's address
    if (((r[v0] >> (r[s0] & 31)) & 1u) == 0 && hw_lh(ctx, state(r[s0]) + kOwner, v0) == r[s1]) {
      hw_sh(ctx, kCtxVoice, r[s0]);
      r[a0] = 0;
      hw_cycles(ctx, 5);  // est: the compare, its branch, the store, the argument, the call
      HW_CALL(0, kVoiceKeyOff);
    }
    r[s0] += 1;
    hw_cycles(ctx, 1);  // est: the counter
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kKeyOffFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The selection's result is not looked at: a refused one leaves the last
// selection's tone records for the single-voice bend.
HW_GAME(8008914C, 0x8008914Cu + 220, HW_NO_FLAGS,  // the entry + its 220 bytes
        hw_call(kSelectBankProgram).returns_to(0x8008918Cu).with_args(2), hw_call(kVoicePitchBend).returns_to(0x800891CCu))
HW_BODY(func_8008914C) {
  HW_BEGIN(func_8008914C);
  hw_frame_open(ctx, kBendFrame);
  r[s1] = hw_sext16(r[a0]);
  r[s2] = hw_sext16(r[a1]);
  r[s3] = hw_sext16(r[a2]);
  r[s4] = r[a3] & 0xFFFFu;
  r[a0] = r[s2];
  r[a1] = r[s3];
  hw_cycles(ctx, 10);  // est: three extension pairs, the mask, the arguments, the call
  HW_CALL(0, kSelectBankProgram);
  hw_sh(ctx, kCtxOwner, r[s1]);
  r[s5] = 0;
  r[s0] = 0;
  hw_cycles(ctx, 4);  // est: the address half, the store, two counters
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(hw_lb(ctx, kCtxVoiceCount, v0))) {
    r[a0] = r[s0];
    r[a1] = r[s1];
    r[a2] = r[s2];
    r[a3] = r[s3];
    hw_sw(ctx, r[sp] + 16, r[s4]);
    hw_cycles(ctx, 7);  // est: the compare and its branch, four arguments, the store, the call
    HW_CALL(1, kVoicePitchBend);
    r[s5] += hw_sext16(r[v0]);
    r[s0] += 1;
    hw_cycles(ctx, 4);  // est: the extension pair, the sum, the counter
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = r[s5];
  hw_frame_close(ctx, kBendFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_owner_voices)
