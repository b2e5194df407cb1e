// The game's card operation results in the current port's flag word: the
// completion step (once the card wait reports the completion, bits 0x8000,
// 0x0002 and 0x0001 cleared and the completion code's flag added through the
// completion table of the game's data; codes outside it add 0x0001) and the
// result application (bits 0x8000, 0x0008, 0x0002 and 0x0001 cleared, the
// code's flag added through the result table; codes of 8 and above store the
// cleared word with 0x2000). The result handlers are leaf routines that
// return straight to the application's caller.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/save_data/card_port_flags.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_card_operation_results)

namespace {
using namespace card_port_flags;
constexpr uint32_t kCompletionTable = 0x80010584u;  // game data: 8 handler addresses
constexpr uint32_t kResultTable = 0x800105A4u;      // game data: 8 handler addresses
constexpr uint32_t kCases = 8;
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFFu))); }
}  // namespace

// s0 = the wait's result, sign-extended.
HW_ALIAS_BODY(80016C24, kGameCardApplyResult, HW_NO_FLAGS, hw_call(kGameCardWait).with_args(0),
              hw_call(kGameCardLastResult).with_args(0), hw_entry(kGameCardCompletionFlag1),
              hw_entry(kGameCardCompletionFlag8), hw_entry(kGameCardCompletionFlag2),
              hw_entry(kGameCardCompletionFlag4), hw_entry(kGameCardCompletionFlag10),
              hw_entry(kGameCardCompletionFlag80), hw_entry(kGameCardCompletionFlag20),
              hw_entry(kGameCardCompletionNone))
HW_ALIAS_BODY_HEAD(psx_alias_body_80016C24) {
  HW_ALIAS_BEGIN(psx_alias_body_80016C24);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kGameCardWait);
  r[s0] = sext16(r[v0]);
  hw_cycles(ctx, 5);  // est: sll / sra / addiu / bne / nop
  if (r[s0] != 1) goto out;
  r[s1] = flag_word(ctx);
  hw_sw(ctx, r[s1], hw_lw(ctx, r[s1], v0) & ~(kOutstanding | kNoCard | kFailed));
  hw_cycles(ctx, 7);  // est: sll / addu / lui / ori / nor / and / sw, then jal
  HW_CALL(1, kGameCardLastResult);
  r[v0] = sext16(r[v0]);
  hw_cycles(ctx, 4);  // est: sll / sra / sltiu / beq
  if (r[v0] >= kCases) {
    update(ctx, kFailed, 0);
    goto out;
  }
  r[v0] = hw_lw(ctx, kCompletionTable + (r[v0] << 2), v0);
  hw_cycles(ctx, 5);  // est: sll / lui / addu / jr / nop
  HW_EXIT_TO(r[v0]);
  HW_ENTRY_AT(kGameCardCompletionFlag1);
  update(ctx, kFailed, 0);
  goto joined;
  HW_ENTRY_AT(kGameCardCompletionFlag8);
  update(ctx, kBit8, 0);
  goto joined;
  HW_ENTRY_AT(kGameCardCompletionFlag2);
  update(ctx, kNoCard, 0);
  goto joined;
  HW_ENTRY_AT(kGameCardCompletionFlag4);
  update(ctx, kBit4, 0);
  goto joined;
  HW_ENTRY_AT(kGameCardCompletionFlag10);
  update(ctx, kNoFile, 0);
  goto joined;
  HW_ENTRY_AT(kGameCardCompletionFlag80);
  update(ctx, kBit80, 0);
  goto joined;
  HW_ENTRY_AT(kGameCardCompletionFlag20);
  update(ctx, kNoRoom, 0);
joined:
  hw_cycles(ctx, 2);  // est: j / nop
  HW_ENTRY_AT(kGameCardCompletionNone);
out:
  r[v0] = r[s0];
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: move v0 / jr ra
  HW_RETURN();
  HW_END();
}

HW_ALIAS_THUNK(80016C24, 80016C24)
HW_ALIAS_THUNK(80016CB4, 80016C24)
HW_ALIAS_THUNK(80016CCC, 80016C24)
HW_ALIAS_THUNK(80016CEC, 80016C24)
HW_ALIAS_THUNK(80016D0C, 80016C24)
HW_ALIAS_THUNK(80016D2C, 80016C24)
HW_ALIAS_THUNK(80016D4C, 80016C24)
HW_ALIAS_THUNK(80016D6C, 80016C24)
HW_ALIAS_THUNK(80016DAC, 80016C24)

// a0 = the result code. v0 = the cleared flag word, v1 its address, for the
// default; the handlers return to the caller.
HW_ALIAS_BODY(80016DC8, kGameCardResultFlag8, HW_LEAF | HW_NO_RESULT, hw_entry(kGameCardResultFlag1))
HW_ALIAS_BODY_HEAD(psx_alias_body_80016DC8) {
  HW_ALIAS_BEGIN(psx_alias_body_80016DC8);
  r[v1] = flag_word(ctx);
  r[v0] = hw_lw(ctx, r[v1], v0) & ~(kOutstanding | kBit8 | kNoCard | kFailed);
  hw_sw(ctx, r[v1], r[v0]);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 9);  // est: sll / addu / lui / ori / nor / and / sw / andi / sltiu, beq
  if (r[a0] >= kCases) HW_EXIT_TO(kGameCardResultDefault);
  r[t0] = hw_lw(ctx, kResultTable + (r[a0] << 2), t0);
  hw_cycles(ctx, 5);  // est: sll / lui / addu / jr / nop
  HW_EXIT_TO(r[t0]);
  HW_ENTRY_AT(kGameCardResultFlag1);
  update(ctx, kFailed, 0);
  hw_cycles(ctx, 2);  // est: lui / jr ra (the store in its slot)
  HW_RETURN();
  HW_END();
}

HW_ALIAS_THUNK(80016DC8, 80016DC8)
HW_ALIAS_THUNK(80016E2C, 80016DC8)

// The family: the current port's flag word with one flag ORed in, the store
// in the return's delay slot.
#define GAME_CARD_RESULT_FLAG(FLAG) \
  update(ctx, FLAG, 0);              \
  hw_cycles(ctx, 4); /* est: lui / lw of the port / lui / jr ra (the store in its slot) */ \
  HW_RETURN();

HW_GAME(80016E54, kGameCardResultFlag2, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80016E54) {
  HW_BEGIN(func_80016E54);
  GAME_CARD_RESULT_FLAG(kBit8)
  HW_END();
}

HW_GAME(80016E7C, kGameCardResultFlag4, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80016E7C) {
  HW_BEGIN(func_80016E7C);
  GAME_CARD_RESULT_FLAG(kNoCard)
  HW_END();
}

HW_GAME(80016EA4, kGameCardResultFlag10, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80016EA4) {
  HW_BEGIN(func_80016EA4);
  GAME_CARD_RESULT_FLAG(kBit4)
  HW_END();
}

HW_GAME(80016ECC, kGameCardResultFlag80, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80016ECC) {
  HW_BEGIN(func_80016ECC);
  GAME_CARD_RESULT_FLAG(kNoFile)
  HW_END();
}

HW_GAME(80016EF4, kGameCardResultFlag20, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80016EF4) {
  HW_BEGIN(func_80016EF4);
  GAME_CARD_RESULT_FLAG(kBit80)
  HW_END();
}

HW_GAME(80016F1C, kGameCardResultDefault, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80016F1C) {
  HW_BEGIN(func_80016F1C);
  GAME_CARD_RESULT_FLAG(kNoRoom)
  HW_END();
}

#undef GAME_CARD_RESULT_FLAG

// The default (v0 = the cleared word, v1 its address, from the application),
// then the no-flag handler's plain return.
HW_ALIAS_BODY(80016F44, kGameCardInitialiseCurrent, HW_LEAF | HW_NO_RESULT, hw_entry(kGameCardResultNone))
HW_ALIAS_BODY_HEAD(psx_alias_body_80016F44) {
  HW_ALIAS_BEGIN(psx_alias_body_80016F44);
  r[v0] |= kOverRange;
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 2);  // est: ori / sw
  HW_ENTRY_AT(kGameCardResultNone);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_ALIAS_THUNK(80016F44, 80016F44)
HW_ALIAS_THUNK(80016F4C, 80016F44)

HW_PART_END(game_save_data_card_operation_results)
