// The shell module player's row effects: the handlers the tick jumps to
// through the row-effect table (effects 3-F) and, for effect E, through the
// extended table (x 1-E). They store parameters in the channel record or the
// player's globals, or act once for the row, and jump back into the channel
// loop at 0x80033834. They work on the tick's row context: t1 the channel,
// a3 its record, t6 its voice block, t4 the cell's period, t0 the parameter,
// s5 x, t2 y, t8 the sample index. The volume output (0x8003390C, the level
// in a2) and the pitch output (0x800339AC, the period in v0) are shared
// tails; the handler of effect F lives with the tick.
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

HW_PART_BEGIN(bios_shell_music_row_effects)

namespace {
using namespace bios_symbols;
using shell_image::ram;
namespace ch = shell_snd_channel;
namespace md = shell_snd_module;

constexpr uint32_t kVolumeOut = ram(0x390C), kPitchOut = ram(0x39AC);
constexpr uint32_t kVolumeCap = 63;

// A nibble of the record's byte at `field` set, the other kept.
inline void set_low_nibble(CPUState* ctx, uint32_t field, uint32_t value) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, r[a3] + field, v0);
  r[v0] = (r[v0] & 0xF0u) | value;
  hw_sb(ctx, r[a3] + field, r[v0]);
  hw_cycles(ctx, 3);  // est: the and, the or, the store
}
inline void set_high_nibble(CPUState* ctx, uint32_t field, uint32_t value) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, r[a3] + field, v0);
  r[v0] = (value << 4) | (r[v0] & 0x0Fu);
  hw_sb(ctx, r[a3] + field, r[v0]);
  hw_cycles(ctx, 4);  // est: the shift, the and, the or, the store
}

}  // namespace

// Effect 3: a parameter sets the speed; a period in the cell sets the target
// to the period of the note the row found.
HW_BIOS_SHELL(1FC0DD00, kShellSndRowNext, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x3808)),
              hw_label(ram(0x380C)), hw_label(ram(0x3814)))
HW_BODY(VedoDAZU_func_1FC0DD00) {
  HW_BEGIN(VedoDAZU_func_1FC0DD00);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[t0] == 0) HW_GOTO_AT(ram(0x380C));
  HW_LABEL_AT(ram(0x3808));
  hw_sb(ctx, r[a3] + ch::kPortaSpeed, r[t0]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x380C));
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[t4] == 0) HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(ram(0x3814));
  r[v0] = hw_lhu(ctx, r[a3] + ch::kNote, v0);
  r[v0] = hw_lhu(ctx, kShellSndPeriodTable + 2u * r[v0], v0);
  hw_sh(ctx, r[a3] + ch::kPortaTarget, r[v0]);
  hw_cycles(ctx, 6);  // est: the index, the table's halves, the sum, the jump and the store in its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Effects 4 and 7: x the step (low nibble), y the depth (high), each only
// when not 0, of the vibrato's or the tremolo's byte.
#define ROW_NIBBLES(HEX, END, field, low, high, done)                                              \
  HW_BIOS_SHELL(HEX, END, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(low)), hw_label(ram(high)), \
                hw_label(ram(done)))                                                               \
  HW_BODY(VedoDAZU_func_##HEX) {                                                                   \
    HW_BEGIN(VedoDAZU_func_##HEX);                                                                 \
    hw_cycles(ctx, 2); /* est: the test and its slot */                                            \
    if (r[s5] == 0) HW_GOTO_AT(ram(high));                                                         \
    HW_LABEL_AT(ram(low));                                                                         \
    set_low_nibble(ctx, (field), r[s5]);                                                           \
    HW_LABEL_AT(ram(high));                                                                        \
    hw_cycles(ctx, 2); /* est: the test and its slot */                                            \
    if (r[t2] != 0) set_high_nibble(ctx, (field), r[t2]);                                          \
    HW_LABEL_AT(ram(done));                                                                        \
    hw_cycles(ctx, 2); /* est: the jump and its slot */                                            \
    HW_EXIT_TO(kShellSndRowNext);                                                                  \
    HW_END();                                                                                      \
  }

ROW_NIBBLES(1FC0DD48, kShellSndRowTremolo, ch::kVibratoCmd, 0x3850, 0x3864, 0x386C)
ROW_NIBBLES(1FC0DD84, kShellSndRowSampleOffset, ch::kTremoloCmd, 0x388C, 0x38A0, 0x38A8)

// Effect 9: a parameter sets the sample offset to 128 times it; 0 keeps it.
HW_BIOS_SHELL(1FC0DDC0, kShellSndRowJump, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x38C8)))
HW_BODY(VedoDAZU_func_1FC0DDC0) {
  HW_BEGIN(VedoDAZU_func_1FC0DDC0);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[t0] == 0) HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(ram(0x38C8));
  hw_sh(ctx, r[a3] + ch::kSampleOffset, r[t0] << 7);
  hw_cycles(ctx, 3);  // est: the shift, the jump and the store in its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Effect B: the first position jump of the row (or one the intro posted) stays.
HW_BIOS_SHELL(1FC0DDD0, kShellSndRowVolume, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x38E0)))
HW_BODY(VedoDAZU_func_1FC0DDD0) {
  HW_BEGIN(VedoDAZU_func_1FC0DDD0);
  r[v0] = hw_lw(ctx, kShellSndJumpPending, v0);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] != 0) HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(ram(0x38E0));
  hw_sw(ctx, kShellSndJumpPending, 1u);
  hw_sw(ctx, kShellSndJumpTarget, r[t0]);
  hw_cycles(ctx, 4);  // est: the constant, the two stores, the jump
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Effect C: the volume, 63 at most; from 0x8003390C the volume output of the
// level in a2 (placed left or right when the placement is on).
HW_BIOS_SHELL(1FC0DDF0, kShellSndRowBreak, HW_NO_RESULT | HW_PIECE, hw_label(ram(0x3900)), hw_label(ram(0x3908)),
              hw_label(kVolumeOut), hw_label(ram(0x3928)), hw_label(ram(0x3938)), hw_label(ram(0x3940)),
              hw_call(kShellSpuVoiceVolume).returns_to(ram(0x3948)))
HW_BODY(VedoDAZU_func_1FC0DDF0) {
  HW_BEGIN(VedoDAZU_func_1FC0DDF0);
  r[a2] = r[t0];
  hw_cycles(ctx, 3);  // est: the copy, the compare and its branch
  if (r[a2] < 64u) HW_GOTO_AT(ram(0x3908));
  HW_LABEL_AT(ram(0x3900));
  r[a2] = kVolumeCap;
  hw_cycles(ctx, 1);  // est: the cap
  HW_LABEL_AT(ram(0x3908));
  hw_sb(ctx, r[a3] + ch::kVolume, r[a2]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(kVolumeOut);
  r[a1] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[a2] << 8)));
  r[a2] = r[a1];
  r[v0] = hw_lw(ctx, kShellSndPanEnable, v0);
  hw_cycles(ctx, 5);  // est: the shift pair, the copy, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x3940));
  HW_LABEL_AT(ram(0x3928));
  hw_cycles(ctx, 4);  // est: the shift, the and, the branch and its slot
  if ((r[t1] >> 1) == (r[t1] & 1u)) {
    r[a2] = 0;  // left
    hw_cycles(ctx, 2);  // est: the clearing and the jump
    HW_GOTO_AT(ram(0x3940));
  }
  HW_LABEL_AT(ram(0x3938));
  r[a1] = 0;  // right
  hw_cycles(ctx, 1);  // est: the clearing
  HW_LABEL_AT(ram(0x3940));
  r[a0] = r[t1];
  hw_cycles(ctx, 1);  // est: the voice in the call's slot
  HW_CALL(6, kShellSpuVoiceVolume);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Effect D: the first pattern break of the row stays.
HW_BIOS_SHELL(1FC0DE50, kShellSndRowExtended, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x3960)))
HW_BODY(VedoDAZU_func_1FC0DE50) {
  HW_BEGIN(VedoDAZU_func_1FC0DE50);
  r[v0] = hw_lw(ctx, kShellSndBreakPending, v0);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] != 0) HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(ram(0x3960));
  hw_sw(ctx, kShellSndBreakPending, 1u);
  hw_sw(ctx, kShellSndBreakRow, r[t0]);
  hw_cycles(ctx, 4);  // est: the constant, the two stores, the jump
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Effect E: the extended handler of x 1-E; x 0 and F do nothing.
HW_BIOS_SHELL(1FC0DE70, kShellSndRowFineDown, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x3984)))
HW_BODY(VedoDAZU_func_1FC0DE70) {
  HW_BEGIN(VedoDAZU_func_1FC0DE70);
  r[v0] = (r[s5] - 1u) & 0xFFu;
  hw_cycles(ctx, 4);  // est: the subtraction, the mask, the compare, the branch
  if (r[v0] >= 14u) HW_EXIT_TO(kShellSndRowNext);
  HW_LABEL_AT(ram(0x3984));
  r[v0] = hw_lw(ctx, kShellSndExtendedEffectTable + 4u * r[v0], v0);
  hw_cycles(ctx, 5);  // est: the scaling, the table's halves, the sum, the jump
  HW_EXIT_TO(r[v0]);
  HW_END();
}

// Extended 1: the period less y; from 0x800339AC the pitch output of the
// period in v0 (stored first), no limit on the period.
HW_BIOS_SHELL(1FC0DEA0, kShellSndRowFineUp, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(kPitchOut),
              hw_label(ram(0x39C4)), hw_label(ram(0x39C8)), hw_label(ram(0x39E0)), hw_label(ram(0x39E4)))
HW_BODY(VedoDAZU_func_1FC0DEA0) {
  HW_BEGIN(VedoDAZU_func_1FC0DEA0);
  r[v0] = hw_lh(ctx, r[a3] + ch::kPeriod, v0) - r[t2];
  hw_cycles(ctx, 1);  // est: the subtraction
  HW_LABEL_AT(kPitchOut);
  hw_sh(ctx, r[a3] + ch::kPeriod, r[v0]);
  r[v0] <<= 1;
  hw_cycles(ctx, 4);  // est: the store, the doubling, the constant's halves
  SHELL_SND_PITCH(ram(0x39C4), ram(0x39C8), ram(0x39E0), ram(0x39E4))
  hw_sh(ctx, r[t6] + ch::kVoicePitch, r[v0]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Extended 2: the period plus y, then the pitch output.
HW_BIOS_SHELL(1FC0DEF4, kShellSndRowVibratoWave, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0DEF4) {
  HW_BEGIN(VedoDAZU_func_1FC0DEF4);
  r[v0] = hw_lh(ctx, r[a3] + ch::kPeriod, v0) + r[t2];
  hw_cycles(ctx, 2);  // est: the jump and the sum in its slot
  HW_EXIT_TO(kPitchOut);
  HW_END();
}

// Extended 4: the vibrato's waveform control (low nibble) = y.
HW_BIOS_SHELL(1FC0DF00, kShellSndRowFinetune, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0DF00) {
  HW_BEGIN(VedoDAZU_func_1FC0DF00);
  set_low_nibble(ctx, ch::kWaveControl, r[t2]);
  hw_cycles(ctx, 1);  // est: the jump
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Extended 5: the finetune of sample t8 (the cell's, else the first) = y.
HW_BIOS_SHELL(1FC0DF18, kShellSndRowPatternLoop, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0DF18) {
  HW_BEGIN(VedoDAZU_func_1FC0DF18);
  hw_sb(ctx, kShellSndSamples + md::kSampleSize * r[t8] + md::kSampleFinetune, r[t2]);
  hw_cycles(ctx, 5);  // est: the index scaled, the table's halves, the sum, the jump and the store in its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Extended 6: the pattern loop's counter down by one, or y when no loop
// runs; while it is not 0 the row goes back to the loop row.
HW_BIOS_SHELL(1FC0DF30, kShellSndRowTremoloWave, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x3A44)),
              hw_label(ram(0x3A48)), hw_label(ram(0x3A50)), hw_label(ram(0x3A60)))
HW_BODY(VedoDAZU_func_1FC0DF30) {
  HW_BEGIN(VedoDAZU_func_1FC0DF30);
  r[v0] = hw_lw(ctx, kShellSndLoopCount, v0);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x3A48));
  HW_LABEL_AT(ram(0x3A44));
  r[v0] -= 1u;
  hw_cycles(ctx, 2);  // est: the decrement and the jump
  HW_GOTO_AT(ram(0x3A50));
  HW_LABEL_AT(ram(0x3A48));
  r[v0] = r[t2];
  hw_cycles(ctx, 1);  // est: the copy
  HW_LABEL_AT(ram(0x3A50));
  hw_sw(ctx, kShellSndLoopCount, r[v0]);
  hw_cycles(ctx, 3);  // est: the store, the test and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x3A60));
  r[v1] = hw_lw(ctx, kShellSndLoopRow, v1);
  hw_sw(ctx, kShellSndRow, r[v1]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x3A60));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Extended 7: the tremolo's waveform control (high nibble) = y.
HW_BIOS_SHELL(1FC0DF68, kShellSndRowFineVolumeUp, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0DF68) {
  HW_BEGIN(VedoDAZU_func_1FC0DF68);
  set_high_nibble(ctx, ch::kWaveControl, r[t2]);
  hw_cycles(ctx, 1);  // est: the jump
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

// Extended A: the volume plus y, 63 when 64 or more (16 bits); then the volume output.
HW_BIOS_SHELL(1FC0DF80, kShellSndRowFineVolumeDown, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x3AA0)),
              hw_label(ram(0x3AA4)))
HW_BODY(VedoDAZU_func_1FC0DF80) {
  HW_BEGIN(VedoDAZU_func_1FC0DF80);
  r[a2] = hw_lbu(ctx, r[a3] + ch::kVolume, a2) + r[t2];
  hw_cycles(ctx, 4);  // est: the sum, the mask, the compare and its branch
  if ((r[a2] & 0xFFFFu) < 64u) HW_GOTO_AT(ram(0x3AA4));
  HW_LABEL_AT(ram(0x3AA0));
  r[a2] = kVolumeCap;
  hw_cycles(ctx, 1);  // est: the cap
  HW_LABEL_AT(ram(0x3AA4));
  hw_sb(ctx, r[a3] + ch::kVolume, r[a2]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kVolumeOut);
  HW_END();
}

// Extended B: the volume less y, 0 when negative (16 bits); then the volume output.
HW_BIOS_SHELL(1FC0DFAC, kShellSndRowPatternDelay, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x3ACC)))
HW_BODY(VedoDAZU_func_1FC0DFAC) {
  HW_BEGIN(VedoDAZU_func_1FC0DFAC);
  r[a2] = hw_lbu(ctx, r[a3] + ch::kVolume, a2) - r[t2];
  if (static_cast<int16_t>(r[a2]) < 0) r[a2] = 0;
  hw_cycles(ctx, 5);  // est: the difference, the shift pair, the branch and the clearing
  HW_LABEL_AT(ram(0x3ACC));
  hw_sb(ctx, r[a3] + ch::kVolume, r[a2]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kVolumeOut);
  HW_END();
}

// Extended E: the pattern delay = y (the tick reads it back at the row's end).
HW_BIOS_SHELL(1FC0DFD4, kShellSndRowSpeed, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0DFD4) {
  HW_BEGIN(VedoDAZU_func_1FC0DFD4);
  hw_sb(ctx, kShellSndPatternDelay, r[t2]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kShellSndRowNext);
  HW_END();
}

HW_PART_END(bios_shell_music_row_effects)
