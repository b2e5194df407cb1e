// The shell module player's tick: the effect pass on every tick of a row but
// its first; on a row tick (or a pattern delay's) the position jump and the
// pattern break of the previous row applied, the row's cells located, and
// per channel the cell decoded, the sample and its volume set, the note
// started and its pitch set, then the row handler of the cell's effect,
// which comes back into the channel loop at 0x80033834; after the last
// channel the row advanced and, at a pattern's end or on a break, the order
// position.
//
// One guest routine with a 64-byte frame (s0-s7, fp, ra; the row handler
// table's address at +16 while a row plays). The order advance (0x80033B04),
// the epilogue and the pattern delay's path (0x80033B48) lie after the
// handler of effect 0xF, whose range they share. s1 holds the pattern delay
// byte outside the row (the samples' address inside it) and t9 the globals'
// base; the row context is t1 the channel, a3 its record, t6 its voice
// block, t5 its cell, t4 the cell's period, t0 the parameter, s5 x, t2 y,
// t8 the sample index, t3 the effect, s6 the channel count.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the divisions by their
// helpers where their results are read.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell_music/shell_snd_channel.h"
#include "generated/bios/shell_music/shell_snd_module.h"
#include "generated/bios/shell_music/shell_snd_pitch.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_music_player_tick)

namespace {
using namespace bios_symbols;
using shell_image::ram;
namespace ch = shell_snd_channel;
namespace md = shell_snd_module;

constexpr uint32_t kBase = 0x80040000u;
constexpr uint32_t kKeyOnLow = 0x1F801D88u, kKeyOnHigh = 0x1F801D8Au;
constexpr uint32_t kEffectPassCall = ram(0x3420), kLoopTest = ram(0x34A4), kRowEnd = ram(0x37A8);
constexpr uint32_t kOrderAdvance = ram(0x3B04), kEpilogue = ram(0x3B24), kDelayPath = ram(0x3B48);
constexpr uint32_t kRowNextCell = ram(0x3838);
constexpr uint32_t kRowTableSlot = 16;
constexpr uint32_t kRows = 64, kVolumeCap = 63;

constexpr hw::Frame kTickFrame{64, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48},
                                    {s7, 52}, {fp, 56}, {ra, 60}}};

// The order-table byte at position p.
inline uint32_t order_byte(CPUState* ctx, uint32_t p) {
  const uint32_t table = hw_lw(ctx, kShellSndOrderTable);
  hw_cycles(ctx, 1);  // est: the sum
  return hw_lbu(ctx, table + p);
}

}  // namespace

HW_BIOS_SHELL(1FC0D8C4, kShellSndRowTonePorta, HW_NO_RESULT, hw_label(ram(0x3418)), hw_label(kEffectPassCall),
              hw_call(kShellSndEffectPass).returns_to(ram(0x3428)).with_args(0), hw_label(ram(0x3430)),
              hw_label(ram(0x3450)), hw_label(ram(0x3490)), hw_label(kLoopTest), hw_label(ram(0x34D8)),
              hw_label(ram(0x34F8)), hw_label(ram(0x34FC)), hw_label(ram(0x3518)), hw_label(ram(0x3578)),
              hw_label(ram(0x3580)), hw_label(ram(0x3598)), hw_label(ram(0x35A8)), hw_label(ram(0x35AC)),
              hw_label(ram(0x35E0)), hw_label(ram(0x35E8)), hw_call(kShellSpuVoiceVolume).returns_to(ram(0x3628)),
              hw_label(ram(0x362C)), hw_label(ram(0x3634)), hw_label(ram(0x3658)), hw_label(ram(0x365C)),
              hw_label(ram(0x3668)), hw_label(ram(0x3684)), hw_label(ram(0x3694)), hw_label(ram(0x369C)),
              hw_label(ram(0x36A4)), hw_label(ram(0x36C0)), hw_call(kShellSpuIdleWait).returns_to(ram(0x36C8)).with_args(0),
              hw_label(ram(0x36D8)), hw_label(ram(0x36E8)), hw_label(ram(0x36F4)), hw_label(ram(0x3734)),
              hw_label(ram(0x3738)), hw_label(ram(0x3744)), hw_label(ram(0x3748)), hw_label(ram(0x3758)),
              hw_label(ram(0x3760)), hw_label(ram(0x3790)), hw_label(kRowEnd), hw_label(ram(0x37AC)),
              hw_label(ram(0x37C4)), hw_label(ram(0x37C8)), hw_label(ram(0x37D0)), hw_label(ram(0x37E4)))
HW_BODY(VedoDAZU_func_1FC0D8C4) {
  HW_BEGIN(VedoDAZU_func_1FC0D8C4);
  hw_frame_open(ctx, kTickFrame);
  r[t9] = kBase;
  r[v0] = hw_lw(ctx, kShellSndTickCount, v0) + 1u;
  hw_sw(ctx, kShellSndTickCount, r[v0]);
  r[s1] = hw_lbu(ctx, kShellSndPatternDelay, s1);
  r[v1] = hw_lw(ctx, kShellSndSpeed, v1);
  hw_cycles(ctx, 5);  // est: the base, the sum, the compare, the branch and its slot
  if (r[v0] < r[v1]) HW_GOTO_AT(kEffectPassCall);
  HW_LABEL_AT(ram(0x3418));  // a row tick
  hw_sw(ctx, kShellSndTickCount, 0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[s1] != 0) HW_EXIT_TO(kDelayPath);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x3430));
  HW_LABEL_AT(kEffectPassCall);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(2, kShellSndEffectPass);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kEpilogue);
  HW_LABEL_AT(ram(0x3430));  // the position jump requested in the previous row
  r[v0] = hw_lw(ctx, kShellSndJumpPending, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x3450));
  hw_sw(ctx, kShellSndRow, 0);
  r[v0] = hw_lw(ctx, kShellSndJumpTarget, v0);
  r[v1] = hw_lw(ctx, kShellSndSongLength, v1);
  if (r[v0] >= r[v1]) r[v0] = 0;
  hw_sw(ctx, kShellSndOrderPos, r[v0]);
  r[v0] = order_byte(ctx, r[v0]);
  hw_sw(ctx, kShellSndPattern, r[v0]);
  hw_cycles(ctx, 6);  // est: the compare, the branch, the clearing, three stores' bases
  HW_LABEL_AT(ram(0x3450));  // the pattern break
  r[v0] = hw_lw(ctx, kShellSndBreakPending, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x3490));
  r[v0] = hw_lw(ctx, kShellSndBreakRow, v0);
  r[v0] = 10u * ((r[v0] >> 4) & 0xFu) + (r[v0] & 0xFu);
  if (r[v0] >= kRows) r[v0] = 0;
  hw_sw(ctx, kShellSndRow, r[v0]);
  r[v0] = hw_lw(ctx, kShellSndJumpPending, v0);
  hw_cycles(ctx, 10);  // est: the nibbles, the times ten by shifts and sums, the compare and clearing, the branch
  if (r[v0] != 0) {
    // A jump and a break together: the order position moves on by one.
    r[v0] = hw_lw(ctx, kShellSndOrderPos, v0) + 1u;
    r[v1] = hw_lw(ctx, kShellSndSongLength, v1);
    if (r[v0] >= r[v1]) r[v0] = 0;
    hw_sw(ctx, kShellSndOrderPos, r[v0]);
    r[v0] = order_byte(ctx, r[v0]);
    hw_sw(ctx, kShellSndPattern, r[v0]);
    hw_cycles(ctx, 5);  // est: the sum, the compare, the branch, the clearing, the base
  }
  HW_LABEL_AT(ram(0x3490));  // the row's cells and the row context
  r[s6] = hw_lw(ctx, kShellSndChannelCountValue, s6);
  r[v0] = hw_lw(ctx, kShellSndPattern, v0);
  r[v1] = hw_lw(ctx, kShellSndRow, v1);
  r[t5] = hw_lw(ctx, kShellSndOrderTable, t5);
  r[t5] += md::kPatternsFromOrder + 4u * ((r[v0] * md::kRowCells + r[v1]) * r[s6]);
  hw_sw(ctx, kShellSndRowCells, r[t5]);
  hw_sw(ctx, kShellSndBreakPending, 0);
  hw_sw(ctx, kShellSndJumpPending, 0);
  r[s0] = r[s2] = r[s3] = r[s4] = r[s7] = r[t7] = kBase;
  r[s1] = kShellSndSamples;
  r[t1] = 0;
  r[a3] = kShellSndChannels;
  r[t6] = ch::kVoices;
  r[v0] = kShellSndRowEffectTable;
  hw_sw(ctx, r[sp] + kRowTableSlot, r[v0]);
  hw_cycles(ctx, 22);  // est: the products by shifts and sums, the bases, the context's constants, four stores
  HW_LABEL_AT(kLoopTest);  // one channel a pass
  hw_cycles(ctx, 2);  // est: the compare and its slot
  if (r[t1] == r[s6]) HW_GOTO_AT(kRowEnd);
  r[v0] = hw_lbu(ctx, r[t5] + 0u, v0);
  r[v1] = hw_lbu(ctx, r[t5] + 1u, v1);
  r[a0] = hw_lbu(ctx, r[t5] + 2u, a0);
  r[t0] = hw_lbu(ctx, r[t5] + 3u, t0);
  hw_cycles(ctx, 1);  // est: the last load's slot
  HW_LABEL_AT(ram(0x34D8));  // the cell decoded
  r[t4] = ((r[v0] & 0xFu) << 8) | r[v1];
  r[a1] = (r[v0] & 0xF0u) | (r[a0] >> 4);  // the sample number
  r[t3] = r[a0] & 0xFu;
  r[s5] = r[t0] >> 4;
  r[t2] = r[t0] & 0xFu;
  r[t8] = r[a1] != 0 ? r[a1] - 1u : 0u;
  hw_cycles(ctx, 12);  // est: the masks, shifts and ors of the fields, the index, the compare and its branch
  if (r[t3] == 9u) HW_GOTO_AT(ram(0x34FC));
  HW_LABEL_AT(ram(0x34F8));
  hw_sh(ctx, r[a3] + ch::kSampleOffset, 0);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x34FC));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[a1] == 0) HW_GOTO_AT(ram(0x3634));
  HW_LABEL_AT(ram(0x3518));  // a sample named: its volume, the sample, the start address
  r[a2] = hw_lbu(ctx, r[s1] + md::kSampleSize * r[t8] + md::kSampleVolume, a2);
  hw_cycles(ctx, 5);  // est: the index scaled, the sum, the compare, the branch and its slot
  if (r[a2] < kRows) HW_GOTO_AT(ram(0x3580));
  HW_LABEL_AT(ram(0x3578));
  r[a2] = kVolumeCap;
  hw_cycles(ctx, 1);  // est: the cap
  HW_LABEL_AT(ram(0x3580));
  hw_sb(ctx, r[a3] + ch::kSample, r[t8]);
  hw_sb(ctx, r[a3] + ch::kVolume, r[a2]);
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[t3] == 7u) HW_GOTO_AT(ram(0x362C));  // the tremolo keeps the voice's volume
  HW_LABEL_AT(ram(0x3598));
  r[a1] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[a2] << 8)));
  r[a2] = r[a1];
  r[v0] = hw_lw(ctx, kShellSndPanEnable, v0);
  hw_cycles(ctx, 5);  // est: the shift pair, the copy, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x35E8));
  HW_LABEL_AT(ram(0x35A8));
  hw_cycles(ctx, 1);  // est: the shift
  HW_LABEL_AT(ram(0x35AC));
  hw_cycles(ctx, 4);  // est: the and, the compare, the branch and its slot
  if ((r[t1] >> 1) == (r[t1] & 1u)) {
    r[a2] = 0;  // channels 0 and 3: left
    hw_cycles(ctx, 2);  // est: the clearing and the jump
    HW_GOTO_AT(ram(0x35E8));
  }
  HW_LABEL_AT(ram(0x35E0));
  r[a1] = 0;
  hw_cycles(ctx, 1);  // est: the clearing
  HW_LABEL_AT(ram(0x35E8));
  r[a0] = r[t1];
  hw_cycles(ctx, 1);  // est: the voice in the call's slot
  HW_CALL(18, kShellSpuVoiceVolume);
  HW_LABEL_AT(ram(0x362C));
  r[v0] = hw_lhu(ctx, r[s1] + md::kSampleSize * r[t8] + md::kSampleStart, v0);
  r[v1] = hw_lhu(ctx, r[a3] + ch::kSampleOffset, v1);
  r[v0] = ((r[v0] << 4) + r[v1]) >> 3;
  hw_sh(ctx, r[t6] + ch::kVoiceStart, r[v0]);
  hw_cycles(ctx, 6);  // est: the index, the sums, the two shifts, the store
  HW_LABEL_AT(ram(0x3634));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[t4] == 0) HW_GOTO_AT(ram(0x3760));
  r[v1] = ch::kPeriodRow - 1u;  // the search, from entry 35 down
  hw_cycles(ctx, 1);  // est: the start
  HW_LABEL_AT(ram(0x3658));
  r[v0] = hw_lhu(ctx, kShellSndPeriodTable + 2u * r[v1], v0);
  hw_cycles(ctx, 3);  // est: the index, the sum, the compare
  HW_LABEL_AT(ram(0x365C));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == r[t4]) HW_GOTO_AT(ram(0x3684));
  HW_LABEL_AT(ram(0x3668));
  r[v1] -= 1u;
  hw_cycles(ctx, 3);  // est: the step, the branch and its slot
  if (static_cast<int32_t>(r[v1]) >= 0) HW_GOTO_AT(ram(0x3658));
  HW_LABEL_AT(ram(0x3684));  // the note: the current sample's finetune row, the position found (or -1)
  r[v0] = hw_lbu(ctx, r[a3] + ch::kSample, v0);
  r[v0] = hw_lbu(ctx, r[s1] + md::kSampleSize * r[v0] + md::kSampleFinetune, v0);
  r[v0] = r[v0] * ch::kPeriodRow + r[v1];
  hw_sh(ctx, r[a3] + ch::kNote, r[v0]);
  hw_cycles(ctx, 6);  // est: the index, the times 36 by shifts and sums, the sum, the store
  HW_LABEL_AT(ram(0x3694));
  r[v0] = hw_lbu(ctx, r[a3] + ch::kWaveControl, v0);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & 0x0Cu) != 0) HW_GOTO_AT(ram(0x36A4));
  HW_LABEL_AT(ram(0x369C));
  hw_sb(ctx, r[a3] + ch::kVibratoPos, 0);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x36A4));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[v0] < 0x40u) hw_sb(ctx, r[a3] + ch::kTremoloPos, 0);
  HW_LABEL_AT(ram(0x36C0));
  hw_cycles(ctx, 5);  // est: the two compares, their branches and a slot
  if (r[t3] == 3u || r[t3] == 5u) HW_GOTO_AT(ram(0x36F4));
  HW_CALL(29, kShellSpuIdleWait);
  HW_LABEL_AT(ram(0x36D8));  // the note started
  r[v0] = 1u << (r[t1] & 31u);
  hw_sh(ctx, kKeyOnLow, r[v0] & 0xFFFFu);
  hw_sh(ctx, kKeyOnHigh, r[v0] >> 16);
  hw_cycles(ctx, 5);  // est: the shift, the mask, the high half's shift, the two stores
  HW_LABEL_AT(ram(0x36E8));
  r[v0] = hw_lhu(ctx, r[a3] + ch::kNote, v0);
  r[v0] = hw_lhu(ctx, kShellSndPeriodTable + 2u * r[v0], v0);
  hw_sh(ctx, r[a3] + ch::kPeriod, r[v0]);
  hw_cycles(ctx, 4);  // est: the index, the sum, the store
  HW_LABEL_AT(ram(0x36F4));  // the pitch from the channel's period
  r[v0] = hw_lh(ctx, r[a3] + ch::kPeriod, v0) << 1;
  hw_cycles(ctx, 3);  // est: the doubling, the constant's halves
  SHELL_SND_PITCH(ram(0x3734), ram(0x3738), ram(0x3744), ram(0x3748))
  hw_cycles(ctx, 1);  // est: the move
  HW_LABEL_AT(ram(0x3758));
  hw_sh(ctx, r[t6] + ch::kVoicePitch, r[v0]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x3760));  // the row handler of effects 3-F
  r[v0] = (r[t3] - 3u) & 0xFFu;
  hw_cycles(ctx, 4);  // est: the subtraction, the mask, the compare, the branch
  if (r[v0] < 13u) {
    r[v1] = hw_lw(ctx, r[sp] + kRowTableSlot, v1);
    r[v1] = hw_lw(ctx, r[v1] + 4u * r[v0], v1);
    hw_cycles(ctx, 3);  // est: the scaling, the sum, the jump (its slot in the next)
    HW_EXIT_TO(r[v1]);
  }
  HW_LABEL_AT(ram(0x3790));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(kRowEnd);  // the row advanced, or the order position
  r[v0] = hw_lw(ctx, kShellSndRow, v0) + 1u;
  hw_cycles(ctx, 1);  // est: the sum
  HW_LABEL_AT(ram(0x37AC));
  r[s1] = hw_lbu(ctx, kShellSndPatternDelay, s1);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  HW_LABEL_AT(ram(0x37C4));
  if (r[v0] >= kRows) HW_EXIT_TO(kOrderAdvance);
  HW_LABEL_AT(ram(0x37C8));
  r[v1] = hw_lw(ctx, kShellSndBreakPending, v1);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != 0) HW_EXIT_TO(kOrderAdvance);
  HW_LABEL_AT(ram(0x37D0));
  hw_sw(ctx, kShellSndRow, r[v0]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x37E4));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kEpilogue);
  HW_END();
}

// The channel loop's continuation: the next cell (a handler that stepped
// t5 itself enters at 0x80033838), channel, record and voice block.
HW_BIOS_SHELL(1FC0DD34, kShellSndRowVibrato, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(kRowNextCell))
HW_BODY(VedoDAZU_func_1FC0DD34) {
  HW_BEGIN(VedoDAZU_func_1FC0DD34);
  r[t5] += md::kCellSize;
  hw_cycles(ctx, 1);  // est: the step
  HW_LABEL_AT(kRowNextCell);
  r[t1] += 1u;
  r[a3] += ch::kSize;
  r[t6] += ch::kVoiceSize;
  hw_cycles(ctx, 4);  // est: the three steps and the jump
  HW_EXIT_TO(kLoopTest);
  HW_END();
}

// Row effect F: parameter 0 nothing, 1-31 the speed, 32 on the tempo. From
// 0x80033B04 the tick's order advance, then its epilogue; at
// 0x80033B48 the pattern delay's path: one row tick less, then the effect pass.
HW_BIOS_SHELL(1FC0DFDC, kShellA0Call3F, HW_NO_RESULT | HW_PIECE, hw_label(ram(0x3AE4)), hw_label(ram(0x3AEC)),
              hw_call(kShellSndTempo).returns_to(ram(0x3AF4)).with_args(1), hw_label(ram(0x3AFC)),
              hw_label(kOrderAdvance), hw_label(ram(0x3B20)), hw_label(kEpilogue), hw_label(ram(0x3B40)),
              hw_label(kDelayPath))
HW_BODY(VedoDAZU_func_1FC0DFDC) {
  HW_BEGIN(VedoDAZU_func_1FC0DFDC);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[t0] == 0) HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(ram(0x3AE4));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[t0] < 32u) HW_GOTO_AT(ram(0x3AFC));
  HW_LABEL_AT(ram(0x3AEC));
  r[a0] = r[t0];
  hw_cycles(ctx, 1);  // est: the tempo in the call's slot
  HW_CALL(2, kShellSndTempo);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(ram(0x3AFC));
  hw_sw(ctx, kShellSndSpeed, r[t0]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(kOrderAdvance);
  hw_sw(ctx, kShellSndRow, 0);
  r[v0] = hw_lw(ctx, kShellSndOrderPos, v0) + 1u;
  r[v1] = hw_lw(ctx, kShellSndSongLength, v1);
  hw_cycles(ctx, 4);  // est: the sum, the compare, the branch and its slot
  if (r[v0] < r[v1]) HW_GOTO_AT(ram(0x3B20));
  r[v0] = 0;  // past the song's end: position 0
  hw_cycles(ctx, 1);  // est: the clearing
  HW_LABEL_AT(ram(0x3B20));
  hw_sw(ctx, kShellSndOrderPos, r[v0]);
  r[v0] = order_byte(ctx, r[v0]);
  hw_sw(ctx, kShellSndPattern, r[v0]);
  hw_cycles(ctx, 2);  // est: the stores' bases
  HW_LABEL_AT(kEpilogue);
  hw_sb(ctx, r[t9] + (kShellSndPatternDelay - kBase), r[s1]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x3B40));
  hw_frame_close(ctx, kTickFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_LABEL_AT(kDelayPath);
  r[s1] -= 1u;
  hw_cycles(ctx, 2);  // est: the jump and the decrement in its slot
  HW_EXIT_TO(kEffectPassCall);
  HW_END();
}

HW_PART_END(bios_shell_music_player_tick)
