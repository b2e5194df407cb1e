// The game's card operation layer over the card file library and the
// low-level card transfer: the card start and stop, the completion callback
// and its arming, the non-blocking card wait (1 the armed operation has
// completed, 0 wait longer, -1 nothing awaited) and its blocking form, the
// completion's accessors, the wrappers of the library's single operations
// (a port becomes the channel port x 16, answers reduced to 16 bits), the
// current card port's change (only when the wait reports nothing
// outstanding) and the card check on the current port, which marks the
// port's flag word.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_card_operations)

namespace {
constexpr uint32_t kArmed = 1, kCompleted = 2;
constexpr uint32_t kSectorBytes = 128;
constexpr uint32_t kCheckStarted = 0x8000u;  // the port flag word's bit for a started card check
constexpr hw::Frame kSmallFrame{24, {{ra, 16}}};
constexpr hw::Frame kWaitFrame{24, {{ra, 16}}};
constexpr hw::Frame kTransferFrame{32, {{ra, 24}}};
constexpr hw::Frame kClearFrame{152, {{s0, 144}, {ra, 148}}};
constexpr hw::Frame kPortFrame{24, {{s0, 16}, {ra, 20}}};

uint32_t channel_of(uint32_t port) { return (port & 0xFFFFu) << 4; }
uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFFu))); }
}  // namespace

// a0 = the card file library's start argument.
HW_GAME(80015CF0, kGameCardStop, HW_NO_FLAGS, hw_call(kMemCardServiceStart).with_args(1), hw_call(kMemCardLibraryStart).with_args(0),
        hw_call(kCardTransferStart).with_args(0))
HW_BODY(func_80015CF0) {
  HW_BEGIN(func_80015CF0);
  hw_frame_open(ctx, kSmallFrame);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / jal / nop
  HW_CALL(0, kMemCardServiceStart);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(1, kMemCardLibraryStart);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardTransferStart);
  hw_sw(ctx, kGameCardCompletionState, 0);
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 2);  // est: sw / jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80015D20, kGameCardCallback, HW_NO_FLAGS, hw_call(kMemCardLibraryStop).with_args(0),
        hw_call(kMemCardSetCallback).with_args(1), hw_call(kCardTransferStop).with_args(0),
        hw_call(kMemCardServiceStop).with_args(0))
HW_BODY(func_80015D20) {
  HW_BEGIN(func_80015D20);
  hw_frame_open(ctx, kSmallFrame);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kMemCardLibraryStop);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(1, kMemCardSetCallback);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardTransferStop);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(3, kMemCardServiceStop);
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = the finished operation's code, a1 = its result code; the state last.
HW_GAME(80015D58, kGameCardArm, HW_LEAF)
HW_BODY(func_80015D58) {
  HW_BEGIN(func_80015D58);
  hw_sw(ctx, kGameCardCompletionArgument, r[a0]);
  hw_sw(ctx, kGameCardCompletionCode, r[a1]);
  r[v0] = kCompleted;
  hw_sw(ctx, kGameCardCompletionState, r[v0]);
  hw_cycles(ctx, 2);  // est: addiu / jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80015D70, kGameCardWait, HW_NO_FLAGS, hw_call(kMemCardSetCallback).with_args(1))
HW_BODY(func_80015D70) {
  HW_BEGIN(func_80015D70);
  hw_frame_open(ctx, kSmallFrame);
  r[v0] = kArmed;
  hw_sw(ctx, kGameCardCompletionState, r[v0]);
  r[a0] = kGameCardCallback;
  hw_cycles(ctx, 4);  // est: addiu / lui / jal / addiu a0 (delay slot)
  HW_CALL(0, kMemCardSetCallback);
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80015D9C, kGameCardWaitBlocking, HW_NO_FLAGS, hw_call(kMemCardWaitDone).with_args(3))
HW_BODY(func_80015D9C) {
  HW_BEGIN(func_80015D9C);
  hw_frame_open(ctx, kWaitFrame);
  r[a0] = 1;
  r[a1] = kGameCardPolledCode;
  r[a2] = kGameCardPolledResult;
  hw_cycles(ctx, 5);  // est: addiu / addiu / jal / addiu (delay slot) / nop
  HW_CALL(0, kMemCardWaitDone);
  r[v1] = sext16(r[v0]);
  hw_cycles(ctx, 4);  // est: sll / sra / beq / nop
  if (r[v1] == 0) {
    r[v0] = 0;
  } else if (r[v1] == 1) {
    r[v0] = hw_lw(ctx, kGameCardCompletionState, v0);
    hw_cycles(ctx, 3);  // est: addiu / bne / nop
    if (r[v0] == kCompleted) {
      hw_sw(ctx, kGameCardCompletionState, 0);
      r[v0] = 1;
      hw_cycles(ctx, 2);  // est: sw / addiu
    } else {
      r[v0] = 0;
      hw_cycles(ctx, 1);  // est: move
    }
  } else {
    r[v0] = hw_lw(ctx, kGameCardCompletionState, v0);
    hw_cycles(ctx, 3);  // est: addiu / bne / nop
    r[v0] = r[v0] == kArmed ? 0u : 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kWaitFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// Calls the wait until it answers, then that answer (sign-extended).
HW_GAME(80015E14, kGameCardLastOperation, HW_NO_FLAGS, hw_call(kGameCardWait).with_args(0))
HW_BODY(func_80015E14) {
  HW_BEGIN(func_80015E14);
  hw_frame_open(ctx, kSmallFrame);
  r[v0] = 0;
  while (r[v0] == 0) {
    hw_cycles(ctx, 2);  // est: jal / nop
    HW_CALL(0, kGameCardWait);
    r[v0] = sext16(r[v0]);
    hw_cycles(ctx, 4);  // est: sll / sra / beq / nop
  }
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80015E44, kGameCardLastResult, HW_LEAF)
HW_BODY(func_80015E44) {
  HW_BEGIN(func_80015E44);
  r[v0] = hw_lw(ctx, kGameCardCompletionArgument, v0);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_GAME(80015E50, kGameCardOperation2, HW_LEAF)
HW_BODY(func_80015E50) {
  HW_BEGIN(func_80015E50);
  r[v0] = hw_lw(ctx, kGameCardCompletionCode, v0);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

// The single operations on a port's channel, answers to 16 bits.
#define GAME_CARD_WRAPPER(CALLEE)                                  \
  hw_frame_open(ctx, kSmallFrame);                                  \
  r[a0] = channel_of(r[a0]);                                        \
  hw_cycles(ctx, 3); /* est: andi / jal / sll (delay slot) */       \
  HW_CALL(0, CALLEE);                                               \
  r[v0] &= 0xFFFFu;                                                 \
  hw_frame_close(ctx, kSmallFrame);                                 \
  hw_cycles(ctx, 2); /* est: andi / jr ra */                        \
  HW_RETURN();

HW_GAME(80015E5C, kGameCardCheck, HW_NO_FLAGS, hw_call(kMemCardDirectoryCheckStart).with_args(1))
HW_BODY(func_80015E5C) {
  HW_BEGIN(func_80015E5C);
  GAME_CARD_WRAPPER(kMemCardDirectoryCheckStart)
  HW_END();
}

// Armed first: the check's completion reaches the callback.
HW_GAME(80015E80, kGameCardInitialise, HW_NO_FLAGS, hw_call(kGameCardArm).with_args(0),
        hw_call(kMemCardCheckStart).with_args(1))
HW_BODY(func_80015E80) {
  HW_BEGIN(func_80015E80);
  hw_frame_open(ctx, kPortFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: jal / move s0 (delay slot)
  HW_CALL(0, kGameCardArm);
  r[a0] = channel_of(r[s0]);
  hw_cycles(ctx, 3);  // est: andi / jal / sll (delay slot)
  HW_CALL(1, kMemCardCheckStart);
  r[v0] &= 0xFFFFu;
  hw_frame_close(ctx, kPortFrame);
  hw_cycles(ctx, 2);  // est: andi / jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80015EB4, kGameCardDirLoadOwn, HW_NO_FLAGS, hw_call(kMemCardFormat).with_args(1))
HW_BODY(func_80015EB4) {
  HW_BEGIN(func_80015EB4);
  GAME_CARD_WRAPPER(kMemCardFormat)
  HW_END();
}

// a1 = name, a2 = size in blocks (16 bits).
HW_GAME(800162B4, kGameCardDelete, HW_NO_FLAGS, hw_call(kMemCardCreate).with_args(3))
HW_BODY(func_800162B4) {
  HW_BEGIN(func_800162B4);
  r[a2] &= 0xFFFFu;
  hw_cycles(ctx, 1);  // est: andi
  GAME_CARD_WRAPPER(kMemCardCreate)
  HW_END();
}

HW_GAME(800162DC, kGameCardWrite, HW_NO_FLAGS, hw_call(kMemCardDelete).with_args(2))
HW_BODY(func_800162DC) {
  HW_BEGIN(func_800162DC);
  GAME_CARD_WRAPPER(kMemCardDelete)
  HW_END();
}

// Sector-addressed transfers: a0 = port, a1 = name, a2 = buffer, a3 = the
// first sector, the caller's sp + 16 = the sector count (u16). Armed first.
#define GAME_CARD_TRANSFER(CALLEE)                                                           \
  hw_frame_open(ctx, kTransferFrame);                                                        \
  hw_sw(ctx, r[sp] + 32, r[a0]);                                                             \
  hw_sw(ctx, r[sp] + 36, r[a1]);                                                             \
  hw_sw(ctx, r[sp] + 40, r[a2]);                                                             \
  hw_sw(ctx, r[sp] + 44, r[a3]);                                                             \
  hw_cycles(ctx, 2); /* est: jal / nop */                                                    \
  HW_CALL(0, kGameCardArm);                                                                  \
  r[v0] = hw_lhu(ctx, r[sp] + 48, v0);                                                       \
  r[v0] *= kSectorBytes;                                                                     \
  hw_sw(ctx, r[sp] + 16, r[v0]);                                                             \
  r[a0] = channel_of(hw_lw(ctx, r[sp] + 32, a0));                                            \
  r[a1] = hw_lw(ctx, r[sp] + 36, a1);                                                        \
  r[a2] = hw_lw(ctx, r[sp] + 40, a2);                                                        \
  r[a3] = (hw_lw(ctx, r[sp] + 44, a3) & 0xFFFFu) * kSectorBytes;                              \
  hw_cycles(ctx, 9); /* est: sll / sw / andi / sll / andi / sll / jal and the loads' slots */ \
  HW_CALL(1, CALLEE);                                                                        \
  r[v0] &= 0xFFFFu;                                                                          \
  hw_frame_close(ctx, kTransferFrame);                                                       \
  hw_cycles(ctx, 2); /* est: andi / jr ra */                                                 \
  HW_RETURN();

HW_GAME(80016300, kGameCardRead, HW_NO_FLAGS, hw_call(kGameCardArm).with_args(0), hw_call(kMemCardWriteFileStart))
HW_BODY(func_80016300) {
  HW_BEGIN(func_80016300);
  GAME_CARD_TRANSFER(kMemCardWriteFileStart)
  HW_END();
}

HW_GAME(80016380, kGameCardClearSector0, HW_NO_FLAGS, hw_call(kGameCardArm).with_args(0), hw_call(kMemCardReadFileStart))
HW_BODY(func_80016380) {
  HW_BEGIN(func_80016380);
  GAME_CARD_TRANSFER(kMemCardReadFileStart)
  HW_END();
}

// 128 zero bytes in the frame written to sector 0 of the port's card.
HW_GAME(80016400, kGameCardSetPort, HW_NO_FLAGS, hw_call(kByteFill).with_args(3), hw_call(kB0Call4E).with_args(3))
HW_BODY(func_80016400) {
  HW_BEGIN(func_80016400);
  hw_frame_open(ctx, kClearFrame);
  r[s0] = channel_of(r[a0]);
  r[a0] = r[sp] + 16;
  r[a1] = 0;
  r[a2] = kSectorBytes;
  hw_cycles(ctx, 6);  // est: andi / sll / addiu / move / jal / addiu (delay slot)
  HW_CALL(0, kByteFill);
  r[a0] = r[s0];
  r[a1] = 0;
  r[a2] = r[sp] + 16;
  hw_cycles(ctx, 4);  // est: move / move / jal / addiu (delay slot)
  HW_CALL(1, kB0Call4E);
  hw_frame_close(ctx, kClearFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// The current port as a word into v0, then the body.
HW_GAME(80016444, kGameCardSetPortBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80016444) {
  HW_BEGIN(func_80016444);
  r[v0] = hw_lw(ctx, kGameCardPort, v0);
  HW_FALL_INTO(kGameCardSetPortBody);
  HW_END();
}

// a0 = the wanted port, v0 = the value to compare with. s0 = the wanted port.
HW_GAME(80016448, kGameCardPortQuery, HW_NO_FLAGS, hw_call(kGameCardWait).with_args(0))
HW_BODY(func_80016448) {
  HW_BEGIN(func_80016448);
  hw_frame_open(ctx, kPortFrame);
  r[s0] = r[a0] & 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[s0] != r[v0]) {
    hw_cycles(ctx, 2);  // est: jal / nop
    HW_CALL(0, kGameCardWait);
    r[v0] &= 0xFFFFu;
    hw_cycles(ctx, 3);  // est: andi / beq / nop
    if (r[v0] != 0) hw_sw(ctx, kGameCardPort, r[s0]);
  }
  r[v0] = hw_lhu(ctx, kGameCardPort, v0);
  hw_frame_close(ctx, kPortFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80016488, kGameCardProbeStart, HW_LEAF)
HW_BODY(func_80016488) {
  HW_BEGIN(func_80016488);
  r[v0] = hw_lhu(ctx, kGameCardPort, v0);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_GAME(80016608, kGameCardCheckCurrent, HW_LEAF)
HW_BODY(func_80016608) {
  HW_BEGIN(func_80016608);
  r[v0] = 1;
  hw_sh(ctx, kGameCardRequestFlag, r[v0]);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: addiu / jr ra / move (delay slot)
  HW_RETURN();
  HW_END();
}

// The current port as a halfword into a0, then the body.
HW_GAME(80016618, kGameCardCheckPort, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80016618) {
  HW_BEGIN(func_80016618);
  r[a0] = hw_lhu(ctx, kGameCardPort, a0);
  HW_FALL_INTO(kGameCardCheckPort);
  HW_END();
}

// a0 = port: the check started, then the flag word of the current port
// (read after the call) marked.
HW_GAME(8001661C, kGameCardMonitorStep, HW_NO_FLAGS, hw_call(kGameCardCheck).with_args(1))
HW_BODY(func_8001661C) {
  HW_BEGIN(func_8001661C);
  hw_frame_open(ctx, kSmallFrame);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kGameCardCheck);
  r[v1] = hw_lw(ctx, kGameCardPort, v1);
  r[v1] = kGameCardPortFlags + (r[v1] << 2);
  r[v0] = hw_lw(ctx, r[v1], v0);
  r[v0] |= kCheckStarted;
  hw_sw(ctx, r[v1], r[v0]);
  r[v0] = 1;
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 6);  // est: sll / addu / ori / sw / addiu / jr ra
  HW_RETURN();
  HW_END();
}

#undef GAME_CARD_WRAPPER
#undef GAME_CARD_TRANSFER

HW_PART_END(game_save_data_card_operations)
