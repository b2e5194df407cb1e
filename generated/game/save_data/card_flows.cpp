// The game's card flows over the card operation layer, whose outcomes reach
// the menus only through the current port's flag word: the card monitor step
// (a pending card request served with library operation 2, a wait with
// nothing awaited answered by a new card check, a completion turned into
// flags through the monitor table of the game's data), the directory load
// and save-file check, the card file check, and two blocking variants: the
// card check through the check table and the low-level card probe.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/save_data/card_port_flags.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_card_flows)

namespace {
using namespace card_port_flags;
constexpr uint32_t kMonitorTable = 0x80010554u;  // game data: 5 handler addresses
constexpr uint32_t kCheckTable = 0x8001056Cu;    // game data: 5 handler addresses
constexpr uint32_t kMonitorCases = 5, kCheckCases = 5;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kProbeFrame{32, {{s0, 24}, {ra, 28}}};
constexpr uint32_t kCommandWord = 16, kResultWord = 20;  // the probe's words in its frame

// The current port's flag word, both words re-read.
uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFFu))); }
}  // namespace

// The monitor step and its handlers; every path answers 0x8000.
HW_ALIAS_BODY(80016660, kGameCardDirCheck, HW_NO_FLAGS, hw_call(kGameCardWait).with_args(0),
              hw_call(kGameCardOperation2).with_args(1), hw_call(kGameCardCheck).with_args(1),
              hw_call(kGameCardLastResult).with_args(0), hw_call(kGameCardLastOperation).with_args(0),
              hw_entry(kGameCardMonitorFlag1), hw_entry(kGameCardMonitorOnly8), hw_entry(kGameCardMonitorOnly2),
              hw_entry(kGameCardMonitorOperation2), hw_call(kGameCardOperation2).with_args(1),
              hw_entry(kGameCardMonitorDirectory), hw_call(kGameCardDirCheck).with_args(0))
HW_ALIAS_BODY_HEAD(psx_alias_body_80016660) {
  HW_ALIAS_BEGIN(psx_alias_body_80016660);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kGameCardWait);
  hw_sh(ctx, kGameCardWaitResult, r[v0]);
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] != 0 && hw_lhu(ctx, kGameCardRequestFlag, v1) != 0) {
    hw_sh(ctx, kGameCardRequestFlag, 0);
    store(ctx, kOutstanding | kServing);
    r[a0] = port(ctx);
    hw_cycles(ctx, 3);  // est: sh / jal / nop
    HW_CALL(1, kGameCardOperation2);
    goto exit;
  }
  r[v0] = sext16(hw_lhu(ctx, kGameCardWaitResult, v0));
  hw_cycles(ctx, 4);  // est: sll / sra / addiu / bne
  if (r[v0] == 0xFFFFFFFFu) {  // nothing awaited: a new check
    r[a0] = port(ctx);
    hw_cycles(ctx, 2);  // est: jal / nop
    HW_CALL(2, kGameCardCheck);
    update(ctx, kOutstanding, 0);
    goto exit;
  }
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] == 0) {
    update(ctx, kOutstanding, 0);
    goto exit;
  }
  update(ctx, 0, kOutstanding | kServing);  // a completion
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(3, kGameCardLastResult);
  hw_sh(ctx, kGameCardCodeCopy, r[v0]);
  hw_cycles(ctx, 2);  // est: jal / sh (delay slot)
  HW_CALL(4, kGameCardLastOperation);
  hw_sh(ctx, kGameCardArgumentCopy, r[v0]);
  r[v0] = sext16(hw_lhu(ctx, kGameCardCodeCopy, v0));
  hw_cycles(ctx, 5);  // est: sh / sll / sra / sltiu / beq
  if (r[v0] >= kMonitorCases) {
    update(ctx, kFailed, 0);
    goto exit;
  }
  r[v0] = hw_lw(ctx, kMonitorTable + (r[v0] << 2), v0);
  hw_cycles(ctx, 5);  // est: sll / lui / addu / jr / nop
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kGameCardMonitorFlag1);
  update(ctx, kFailed, 0);
  hw_cycles(ctx, 2);  // est: j / nop
  goto exit;
  HW_ENTRY_AT(kGameCardMonitorOnly8);
  store(ctx, kBit8);
  hw_cycles(ctx, 2);  // est: j / nop
  goto exit;
  HW_ENTRY_AT(kGameCardMonitorOnly2);
  store(ctx, kNoCard);
  hw_cycles(ctx, 2);  // est: j / nop
  goto exit;
  HW_ENTRY_AT(kGameCardMonitorOperation2);
  store(ctx, kOutstanding | kServing);
  r[a0] = port(ctx);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(9, kGameCardOperation2);
  hw_cycles(ctx, 2);  // est: j / nop
  goto exit;
  HW_ENTRY_AT(kGameCardMonitorDirectory);
  r[v0] = hw_lw(ctx, flag_word(ctx), v0) & kDirectoryRead;
  hw_cycles(ctx, 5);  // est: sll / addu / andi / bne / nop
  if (r[v0] == 0) {
    hw_cycles(ctx, 2);  // est: jal / nop
    HW_CALL(11, kGameCardDirCheck);
  }
exit:
  r[v0] = kOutstanding;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: ori v0 / jr ra
  HW_RETURN();
  HW_END();
}

// The step's entry and the table's targets; the first takes every resume
// point of the body.
HW_ALIAS_THUNK(80016660, 80016660)
HW_ALIAS_THUNK(80016774, 80016660)
HW_ALIAS_THUNK(8001678C, 80016660)
HW_ALIAS_THUNK(800167A8, 80016660)
HW_ALIAS_THUNK(800167C4, 80016660)
HW_ALIAS_THUNK(800167F0, 80016660)

HW_GAME(8001685C, kGameCardProbeBlocking, HW_NO_FLAGS, hw_call(kGameCardDirLoadOwn).with_args(1),
        hw_call(kGameCardFindOwnFile).with_args(1), hw_call(kGameCardFreeBlocks).with_args(1))
HW_BODY(func_8001685C) {
  HW_BEGIN(func_8001685C);
  hw_frame_open(ctx, kFrame);
  update(ctx, 0, kNoFile | kNoRoom | kRejected);
  r[a0] = port(ctx);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kGameCardDirLoadOwn);
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if ((r[v0] & 0xFFFFu) != 0) {
    update(ctx, kFailed, 0);
    goto out;
  }
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(1, kGameCardFindOwnFile);
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if ((r[v0] & 0xFFFFu) != 0) update(ctx, kNoFile, 0);
  r[a0] = port(ctx);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kGameCardFreeBlocks);
  hw_cycles(ctx, 3);  // est: andi / bne / nop
  if ((r[v0] & 0xFFFFu) == 0 && (hw_lw(ctx, flag_word(ctx), v0) & kNoFile) != 0) update(ctx, kNoRoom, 0);
  update(ctx, kDirectoryRead, 0);
out:
  r[v0] = 0;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: move v0 / jr ra
  HW_RETURN();
  HW_END();
}

// s0 = the tries left for result code 2.
HW_GAME(80016968, kGameCardCheckBlocking, HW_NO_FLAGS, hw_call(kCardProbeRequest).with_args(1),
        hw_call(kCardProbeResult).with_args(3))
HW_BODY(func_80016968) {
  HW_BEGIN(func_80016968);
  hw_frame_open(ctx, kProbeFrame);
  r[s0] = 4;
  hw_cycles(ctx, 1);  // est: addiu
  for (;;) {
    r[v0] = 0;
    while (r[v0] == 0) {
      r[a0] = hw_lw(ctx, kGameCardPort, a0) << 4;
      hw_cycles(ctx, 3);  // est: sll / jal / nop
      HW_CALL(0, kCardProbeRequest);
      hw_cycles(ctx, 2);  // est: beq / nop
    }
    r[a0] = 0;
    r[a1] = r[sp] + kCommandWord;
    r[a2] = r[sp] + kResultWord;
    hw_cycles(ctx, 4);  // est: move / addiu / jal / addiu (delay slot)
    HW_CALL(1, kCardProbeResult);
    r[v0] = hw_lw(ctx, r[sp] + kResultWord, v0);
    hw_cycles(ctx, 3);  // est: addiu / beq / nop
    if (r[v0] == 1) {
      hw_sh(ctx, kGameCardProbeFlag, 0);
      store(ctx, kNoCard);
      break;
    }
    if (r[v0] == 0 || r[v0] == 3) {
      r[v0] = 1;
      hw_sh(ctx, kGameCardProbeFlag, r[v0]);
      hw_cycles(ctx, 4);  // est: the tests / addiu / sh
      break;
    }
    if (r[v0] != 2) break;
    hw_sh(ctx, kGameCardProbeFlag, 0);
    r[s0] -= 1;
    hw_cycles(ctx, 4);  // est: sh / addiu / bne / nop
    if (r[s0] == 0) break;
  }
  r[v0] = 0;
  hw_frame_close(ctx, kProbeFrame);
  hw_cycles(ctx, 2);  // est: move v0 / jr ra
  HW_RETURN();
  HW_END();
}

// The blocking check: s0 = the start's answer (u16), through the check table.
HW_ALIAS_BODY(80016A34, kGameCardFileCheck, HW_NO_FLAGS, hw_call(kGameCardOperation2).with_args(1),
              hw_call(kGameCardWaitBlocking).with_args(0), hw_entry(kGameCardCheckOnly1),
              hw_entry(kGameCardCheckOnly8), hw_entry(kGameCardCheckOnly2), hw_entry(kGameCardCheckDirectory),
              hw_call(kGameCardDirCheck).with_args(0))
HW_ALIAS_BODY_HEAD(psx_alias_body_80016A34) {
  HW_ALIAS_BEGIN(psx_alias_body_80016A34);
  hw_frame_open(ctx, kProbeFrame);
  store(ctx, 0);
  r[a0] = port(ctx);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kGameCardOperation2);
  r[s0] = r[v0] & 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / jal / nop
  HW_CALL(1, kGameCardWaitBlocking);
  hw_cycles(ctx, 2);  // est: sltiu / beq
  if (r[s0] >= kCheckCases) {
    store(ctx, kFailed);
    goto exit;
  }
  r[v0] = hw_lw(ctx, kCheckTable + (r[s0] << 2), v0);
  hw_cycles(ctx, 5);  // est: sll / lui / addu / jr / nop
  HW_EXIT_TO(r[v0]);
  HW_ENTRY_AT(kGameCardCheckOnly1);
  store(ctx, kFailed);
  hw_cycles(ctx, 2);  // est: j / nop
  goto exit;
  HW_ENTRY_AT(kGameCardCheckOnly8);
  store(ctx, kBit8);
  hw_cycles(ctx, 2);  // est: j / nop
  goto exit;
  HW_ENTRY_AT(kGameCardCheckOnly2);
  store(ctx, kNoCard);
  hw_cycles(ctx, 2);  // est: j / nop
  goto exit;
  HW_ENTRY_AT(kGameCardCheckDirectory);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(6, kGameCardDirCheck);
exit:
  r[v0] = 0;
  hw_frame_close(ctx, kProbeFrame);
  hw_cycles(ctx, 2);  // est: move v0 / jr ra
  HW_RETURN();
  HW_END();
}

HW_ALIAS_THUNK(80016A34, 80016A34)
HW_ALIAS_THUNK(80016A98, 80016A34)
HW_ALIAS_THUNK(80016AB8, 80016A34)
HW_ALIAS_THUNK(80016AD8, 80016A34)
HW_ALIAS_THUNK(80016AF8, 80016A34)

// a0 = the name selector.
HW_GAME(80016B34, kGameCardCompletionStep, HW_NO_FLAGS | HW_NO_RESULT, hw_call(kGameCardSelectFileName).with_args(1),
        hw_call(kGameCardDirLoadOwn).with_args(1), hw_call(kGameCardDirFind).with_args(2),
        hw_call(kGameCardFreeBlocks).with_args(1))
HW_BODY(func_80016B34) {
  HW_BEGIN(func_80016B34);
  hw_frame_open(ctx, kFrame);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / jal / nop
  HW_CALL(0, kGameCardSelectFileName);
  r[v0] = hw_lw(ctx, flag_word(ctx), v0) & kDirectoryRead;
  hw_cycles(ctx, 5);  // est: sll / addu / andi / bne / nop
  if (r[v0] == 0) {
    r[a0] = port(ctx);
    hw_cycles(ctx, 2);  // est: jal / nop
    HW_CALL(1, kGameCardDirLoadOwn);
  }
  update(ctx, 0, kNoFile | kNoRoom | kRejected);
  r[a0] = port(ctx);
  r[a1] = kGameCardFileNameBuffer;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu (delay slot)
  HW_CALL(2, kGameCardDirFind);
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if ((r[v0] & 0xFFFFu) != 0) update(ctx, kNoFile, 0);
  r[a0] = port(ctx);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(3, kGameCardFreeBlocks);
  hw_cycles(ctx, 3);  // est: andi / bne / nop
  if ((r[v0] & 0xFFFFu) == 0 && (hw_lw(ctx, flag_word(ctx), v0) & kNoFile) != 0) update(ctx, kNoRoom, 0);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_save_data_card_flows)
