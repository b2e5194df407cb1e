// The shell module player's per-tick effect pass: on every tick of a row but
// its first, each channel's effect carried on (arpeggio, the portamentos,
// vibrato, tremolo, volume slides, retrigger and note cut) and written to the
// channel's SPU voice. One guest routine in pieces reached through the effect
// table and shared tails, with its state in registers:
//
//   t0 channel c, t1 its voice block, t2 7093789, t3 its cell, t4 the effect
//   table, t6 the channel count, a3 its record; a handler starts with v0 the
//   parameter, a0 its high nibble x, a1 its low nibble y, a2 1.
//
// Channels before the first real command pass without a frame; from the
// first dispatched channel the pass keeps ra in a 24-byte frame (the volume
// output calls the voice volume routine, which leaves the t registers alone).
// The pitch output lies at 0x80032BE0 (arpeggio, portamentos) and again at
// 0x80032D50 (tone portamento, vibrato); the volume output at 0x80032F44
// (tremolo, volume slide, note cut); the slides of commands 5 and 6 have
// their own.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, multiplies and
// divisions by their helpers where their results are read.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell_music/shell_snd_channel.h"
#include "generated/bios/shell_music/shell_snd_module.h"
#include "generated/bios/shell_music/shell_snd_pitch.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_music_per_tick_effects)

namespace {
using namespace bios_symbols;
using shell_image::ram;
namespace ch = shell_snd_channel;

constexpr uint32_t kLoopTest = ram(0x2B60), kFirstCell = ram(0x304C), kAdvanceStep = ram(0x2C20);
constexpr uint32_t kPitchOut = ram(0x2BE0), kPitchOut2 = ram(0x2D50), kVolumeOut = ram(0x2F44);
constexpr uint32_t kPeriodLookup = ram(0x2C4C);
constexpr uint32_t kKeyOnLow = 0x1F801D88u, kKeyOnHigh = 0x1F801D8Au;
constexpr uint32_t kPortaMin = 108, kPortaMax = 907;
constexpr uint32_t kNoCommand = 15;

constexpr hw::Frame kPassFrame{24, {{ra, 20}}};

// The cell at t3: v1 the command, v0 the parameter, a0 x, a1 y, a2 (command < 15).
inline void decode_cell(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lbu(ctx, r[t3] + 2u, v1) & 0xFu;
  r[v0] = hw_lbu(ctx, r[t3] + 3u, v0);
  r[a1] = r[v0] & 0xFu;
  r[a0] = r[v0] >> 4;
  r[a2] = r[v1] < kNoCommand ? 1u : 0u;
  hw_cycles(ctx, 6);  // est: the mask, the two nibbles, the compare, the branch and its slot
}

// The volume slide of commands 5, 6 and A: the new volume stored and left in v0.
inline void volume_slide(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lbu(ctx, r[a3] + ch::kVolume, v1);
  if (r[v0] < 16u) {
    r[v0] = r[v1] - r[v0];
    if (static_cast<int32_t>(r[v0]) < 0) r[v0] = 0;
  } else {
    r[v0] = r[v1] + r[a0];
    if (r[v0] >= 64u) r[v0] = 63u;
  }
  hw_sb(ctx, r[a3] + ch::kVolume, r[v0]);
  hw_cycles(ctx, 6);  // est: the compare and its branch, the sum, the clamp's compare, branch and value
}

// The placement of level v0 (taken as v * 256, signed 16 bits): a1 left, a2 right.
inline void place_level(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  const uint32_t level = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v0] << 8)));
  r[v1] = hw_lw(ctx, kShellSndPanEnable, v1);
  r[a1] = level;
  r[a2] = level;
  hw_cycles(ctx, 6);  // est: the shift pair, the copies, the branch and its slot
  if (r[v1] == 0) return;
  if ((r[t0] >> 1) == (r[t0] & 1u)) {
    r[a2] = 0;
  } else {
    r[a1] = 0;
  }
  hw_cycles(ctx, 5);  // est: the shift, the and, the branch and its slot, the clearing
}

// The waveform value of position `pos` (signed byte) under control bits `wave`.
inline uint32_t waveform(CPUState* ctx, uint32_t pos, uint32_t wave) {
  const uint32_t i = pos & 31u;
  hw_cycles(ctx, 4);  // est: the index, the control's mask, the compare and its branch
  if (wave == 1u) return static_cast<int32_t>(pos) >= 0 ? i * 8u : 255u - i * 8u;
  if (wave == 2u) return 255u;
  return hw_lbu(ctx, kShellSndWaveTable + i);
}

// A vibrato or tremolo position moved by `step`, wrapped into -32..31.
inline uint32_t next_position(uint32_t pos, uint32_t step) {
  uint32_t n = static_cast<uint32_t>(static_cast<int8_t>(pos + step));
  if (static_cast<int32_t>(n) >= 32) n -= 64u;
  return n;
}
}  // namespace

// The pass's entry: the registers loaded, the loop test (0x80032B60, also
// where channels without a command come back to), then the first-cell code.
HW_BIOS_SHELL(1FC0D024, kShellSndPassNextCell, HW_LEAF | HW_NO_RESULT, hw_label(kLoopTest), hw_label(ram(0x2B68)))
HW_BODY(VedoDAZU_func_1FC0D024) {
  HW_BEGIN(VedoDAZU_func_1FC0D024);
  r[t3] = hw_lw(ctx, kShellSndRowCells, t3);
  r[a3] = kShellSndChannels;
  r[t1] = ch::kVoices;
  r[t4] = kShellSndEffectTable;
  r[t6] = hw_lw(ctx, kShellSndChannelCountValue, t6);
  r[t0] = 0;
  r[t7] = 1u;
  r[t2] = ch::kPaulaClock;
  hw_cycles(ctx, 10);  // est: the bases and the constants' halves
  HW_LABEL_AT(kLoopTest);
  hw_cycles(ctx, 2);  // est: the compare and its slot
  if (r[t0] == r[t6]) HW_RETURN();
  HW_LABEL_AT(ram(0x2B68));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kFirstCell);
  HW_END();
}

// Next-cell read (inside the frame): a cell without a command goes to the
// advance step, any other on into the dispatch.
HW_BIOS_SHELL(1FC0D070, kShellSndPassDispatch, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_1FC0D070) {
  HW_BEGIN(VedoDAZU_func_1FC0D070);
  decode_cell(ctx);
  if (r[a2] == 0) HW_EXIT_TO(kShellSndPassAdvance);
  HW_FALL_INTO(kShellSndPassDispatch);
  HW_END();
}

// Dispatch: the handler of the command in v1, from the effect table.
HW_BIOS_SHELL(1FC0D08C, kShellSndArpeggio, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0D08C) {
  HW_BEGIN(VedoDAZU_func_1FC0D08C);
  r[v1] = hw_lw(ctx, r[t4] + 4u * r[v1], v1);
  hw_cycles(ctx, 4);  // est: the scaling, the sum, the jump and its slot
  HW_EXIT_TO(r[v1]);
  HW_END();
}

// Arpeggio (parameter not 0): by the tick's low byte mod 3 the current
// period, note + x or note + y; then the pitch output (0x80032BE0, a period
// in v0), which ends at the advance step.
HW_BIOS_SHELL(1FC0D0A4, kShellSndPassAdvance, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x2BAC)),
              hw_label(ram(0x2BBC)), hw_label(ram(0x2BC0)), hw_label(ram(0x2BD0)), hw_label(ram(0x2BDC)),
              hw_label(kPitchOut), hw_label(ram(0x2BE4)), hw_label(ram(0x2BF4)), hw_label(ram(0x2BF8)),
              hw_label(ram(0x2BFC)), hw_label(ram(0x2C10)), hw_label(ram(0x2C14)))
HW_BODY(VedoDAZU_func_1FC0D0A4) {
  HW_BEGIN(VedoDAZU_func_1FC0D0A4);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == 0) HW_EXIT_TO(kShellSndPassAdvance);
  HW_LABEL_AT(ram(0x2BAC));
  r[v1] = hw_lbu(ctx, kShellSndTickCount, v1);
  r[v0] = 3u;
  SHELL_GUARDED_DIV(hw_divu, ram(0x2BBC), ram(0x2BC0), r[v1], r[v0])
  r[v1] = hw_mfhi(ctx);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (r[v1] == 1u) HW_EXIT_TO(kShellSndArpeggioX);
  HW_LABEL_AT(ram(0x2BD0));
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] == 2u) HW_EXIT_TO(kShellSndArpeggioY);
  HW_LABEL_AT(ram(0x2BDC));
  r[v0] = hw_lh(ctx, r[a3] + ch::kPeriod, v0);
  hw_cycles(ctx, 1);  // est: the load's slot
  HW_LABEL_AT(kPitchOut);
  r[v0] <<= 1;
  hw_cycles(ctx, 1);  // est: the doubling
  HW_LABEL_AT(ram(0x2BE4));
  SHELL_SND_PITCH(ram(0x2BF4), ram(0x2BF8), ram(0x2C10), ram(0x2C14))
  hw_cycles(ctx, 1);  // est: the move
  HW_LABEL_AT(ram(0x2BFC));
  hw_sh(ctx, r[t1] + ch::kVoicePitch, r[v0]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kShellSndPassAdvance);
  HW_END();
}

// Advance: the next channel (0x80032C20 is entered with c already counted);
// after the last one the frame released and the pass returns.
HW_BIOS_SHELL(1FC0D11C, kShellSndArpeggioX, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(kAdvanceStep),
              hw_label(ram(0x2C30)))
HW_BODY(VedoDAZU_func_1FC0D11C) {
  HW_BEGIN(VedoDAZU_func_1FC0D11C);
  r[t0] += 1u;
  hw_cycles(ctx, 1);  // est: the count
  HW_LABEL_AT(kAdvanceStep);
  r[t3] += ch::kSize / 4u;
  r[a3] += ch::kSize;
  r[t1] += ch::kVoiceSize;
  hw_cycles(ctx, 5);  // est: the three steps, the branch and its slot
  if (r[t0] != r[t6]) HW_EXIT_TO(kShellSndPassNextCell);
  HW_LABEL_AT(ram(0x2C30));
  hw_frame_close(ctx, kPassFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Arpeggio's second step: note + x; at its second block the period look-up of the
// index in v1, then the pitch output.
HW_BIOS_SHELL(1FC0D140, kShellSndArpeggioY, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(kPeriodLookup))
HW_BODY(VedoDAZU_func_1FC0D140) {
  HW_BEGIN(VedoDAZU_func_1FC0D140);
  r[v1] = hw_lhu(ctx, r[a3] + ch::kNote, v1);
  r[v1] += r[a0];
  hw_cycles(ctx, 2);  // est: the load's slot and the sum
  HW_LABEL_AT(kPeriodLookup);
  r[v0] = hw_lh(ctx, kShellSndPeriodTable + 2u * r[v1], v0);
  hw_cycles(ctx, 5);  // est: the scaling, the table's halves, the sum, the jump
  HW_EXIT_TO(kPitchOut);
  HW_END();
}

// Arpeggio's third step: note + y, then the look-up.
HW_BIOS_SHELL(1FC0D168, kShellSndPortaUp, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0D168) {
  HW_BEGIN(VedoDAZU_func_1FC0D168);
  r[v1] = hw_lhu(ctx, r[a3] + ch::kNote, v1);
  r[v1] += r[a1];
  hw_cycles(ctx, 2);  // est: the jump and the sum in its slot
  HW_EXIT_TO(kPeriodLookup);
  HW_END();
}

// Portamento up: the period less the parameter, not below 108.
HW_BIOS_SHELL(1FC0D174, kShellSndPortaDown, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x2C8C)),
              hw_label(ram(0x2C90)))
HW_BODY(VedoDAZU_func_1FC0D174) {
  HW_BEGIN(VedoDAZU_func_1FC0D174);
  r[v1] = hw_lh(ctx, r[a3] + ch::kPeriod, v1);
  r[v0] = r[v1] - r[v0];
  hw_cycles(ctx, 4);  // est: the subtraction, the compare, the branch and its slot
  if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(kPortaMin)) HW_GOTO_AT(ram(0x2C90));
  HW_LABEL_AT(ram(0x2C8C));
  r[v0] = kPortaMin;
  hw_cycles(ctx, 1);  // est: the floor
  HW_LABEL_AT(ram(0x2C90));
  hw_sh(ctx, r[a3] + ch::kPeriod, r[v0]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kPitchOut);
  HW_END();
}

// Portamento down: the period plus the parameter; 908 and more become 907.
HW_BIOS_SHELL(1FC0D198, kShellSndSlideTonePorta, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x2CB0)))
HW_BODY(VedoDAZU_func_1FC0D198) {
  HW_BEGIN(VedoDAZU_func_1FC0D198);
  r[v1] = hw_lh(ctx, r[a3] + ch::kPeriod, v1);
  r[v0] = r[v1] + r[v0];
  if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(kPortaMax + 1u)) r[v0] = kPortaMax;
  hw_cycles(ctx, 5);  // est: the sum, the compare, the branch and the ceiling in its slot
  HW_LABEL_AT(ram(0x2CB0));
  hw_sh(ctx, r[a3] + ch::kPeriod, r[v0]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kPitchOut);
  HW_END();
}

// Commands 5 and 6: the volume slide and its own volume output, then on
// into the tone portamento or the vibrato that follows.
#define SLIDE_THEN(HEX, NEXT, l0, l1, l2, l3, l4, ret)                                                \
  HW_BIOS_SHELL(HEX, NEXT, HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT, hw_label(ram(l0)), hw_label(ram(l1)), \
                hw_label(ram(l2)), hw_label(ram(l3)), hw_label(ram(l4)),                              \
                hw_call(kShellSpuVoiceVolume).returns_to(ram(ret)))                                   \
  HW_BODY(VedoDAZU_func_##HEX) {                                                                      \
    HW_BEGIN(VedoDAZU_func_##HEX);                                                                    \
    hw_cycles(ctx, 2); /* est: the compare and its branch */                                          \
    HW_LABEL_AT(ram(l0));                                                                             \
    HW_LABEL_AT(ram(l1));                                                                             \
    HW_LABEL_AT(ram(l2));                                                                             \
    volume_slide(ctx);                                                                                \
    HW_LABEL_AT(ram(l3));                                                                             \
    place_level(ctx);                                                                                 \
    HW_LABEL_AT(ram(l4));                                                                             \
    r[a0] = r[t0];                                                                                    \
    hw_cycles(ctx, 1); /* est: the voice in the call's slot */                                        \
    HW_CALL(5, kShellSpuVoiceVolume);                                                                 \
    hw_cycles(ctx, 1); /* est: the join */                                                            \
    HW_FALL_INTO(NEXT);                                                                               \
    HW_END();                                                                                         \
  }

SLIDE_THEN(1FC0D1B8, kShellSndTonePorta, 0x2CC8, 0x2CD0, 0x2CD4, 0x2CF4, 0x2D04, 0x2D0C)

// Tone portamento: the period moved by the speed towards the target, not
// past it; then (0x80032D50, a period in v0) the pitch output.
HW_BIOS_SHELL(1FC0D214, kShellSndSlideVibrato, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x2D2C)),
              hw_label(ram(0x2D3C)), hw_label(ram(0x2D44)), hw_label(ram(0x2D48)), hw_label(kPitchOut2),
              hw_label(ram(0x2D58)), hw_label(ram(0x2D5C)), hw_label(ram(0x2D64)), hw_label(ram(0x2D74)),
              hw_label(ram(0x2D7C)), hw_label(ram(0x2D88)))
HW_BODY(VedoDAZU_func_1FC0D214) {
  HW_BEGIN(VedoDAZU_func_1FC0D214);
  r[v0] = hw_lh(ctx, r[a3] + ch::kPeriod, v0);
  r[v1] = hw_lhu(ctx, r[a3] + ch::kPortaTarget, v1);
  r[a0] = hw_lbu(ctx, r[a3] + ch::kPortaSpeed, a0);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(r[v1])) HW_GOTO_AT(ram(0x2D3C));
  HW_LABEL_AT(ram(0x2D2C));  // below the target: up, not past it
  r[v0] += r[a0];
  if (static_cast<int32_t>(r[v0]) > static_cast<int32_t>(r[v1])) r[v0] = r[v1];
  hw_cycles(ctx, 5);  // est: the sum, the compare, the branch, the clamp, the jump
  HW_GOTO_AT(ram(0x2D48));
  HW_LABEL_AT(ram(0x2D3C));
  hw_cycles(ctx, 2);  // est: the compare of equality and its branch
  if (r[v0] == r[v1]) HW_GOTO_AT(ram(0x2D48));
  HW_LABEL_AT(ram(0x2D44));  // above it: down, not past it
  r[v0] -= r[a0];
  if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(r[v1])) r[v0] = r[v1];
  hw_cycles(ctx, 4);  // est: the subtraction, the compare, the branch, the clamp
  HW_LABEL_AT(ram(0x2D48));
  hw_sh(ctx, r[a3] + ch::kPeriod, r[v0]);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v0])));
  hw_cycles(ctx, 2);  // est: the store and the period read back as stored
  HW_LABEL_AT(kPitchOut2);
  r[v0] <<= 1;
  hw_cycles(ctx, 1);  // est: the doubling
  SHELL_SND_PITCH(ram(0x2D58), ram(0x2D5C), ram(0x2D74), ram(0x2D7C))
  hw_cycles(ctx, 1);  // est: the move
  HW_LABEL_AT(ram(0x2D64));
  HW_LABEL_AT(ram(0x2D88));
  hw_sh(ctx, r[t1] + ch::kVoicePitch, r[v0]);
  hw_cycles(ctx, 2);  // est: the jump and the store in its slot
  HW_EXIT_TO(kShellSndPassAdvance);
  HW_END();
}

SLIDE_THEN(1FC0D29C, kShellSndVibrato, 0x2DAC, 0x2DB4, 0x2DB8, 0x2DD8, 0x2DE8, 0x2DF0)

// Vibrato: the period moved by depth times the waveform / 128 for this tick
// only, the position stepped; then the pitch output at 0x80032D50.
HW_BIOS_SHELL(1FC0D2F8, kShellSndTremolo, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x2E0C)),
              hw_label(ram(0x2E18)), hw_label(ram(0x2E28)), hw_label(ram(0x2E48)), hw_label(ram(0x2E4C)),
              hw_label(ram(0x2E68)), hw_label(ram(0x2E6C)), hw_label(ram(0x2E78)), hw_label(ram(0x2E88)),
              hw_label(ram(0x2E90)), hw_label(ram(0x2E98)))
HW_BODY(VedoDAZU_func_1FC0D2F8) {
  HW_BEGIN(VedoDAZU_func_1FC0D2F8);
  r[a0] = hw_lb(ctx, r[a3] + ch::kVibratoPos, a0);
  r[a1] = hw_lbu(ctx, r[a3] + ch::kWaveControl, a1) & 3u;
  hw_cycles(ctx, 2);  // est: the mask and the index
  HW_LABEL_AT(ram(0x2E0C));
  HW_LABEL_AT(ram(0x2E18));
  HW_LABEL_AT(ram(0x2E28));
  HW_LABEL_AT(ram(0x2E48));
  HW_LABEL_AT(ram(0x2E4C));
  r[v1] = waveform(ctx, r[a0], r[a1]);
  HW_LABEL_AT(ram(0x2E68));
  r[a2] = hw_lbu(ctx, r[a3] + ch::kVibratoCmd, a2);
  hw_multu(ctx, r[a2] >> 4, r[v1]);
  r[v1] = hw_mflo(ctx) >> 7;
  r[v0] = hw_lh(ctx, r[a3] + ch::kPeriod, v0);
  hw_cycles(ctx, 4);  // est: the depth's shift, the shift, the sign's test and its branch
  if (static_cast<int32_t>(r[a0]) < 0) HW_GOTO_AT(ram(0x2E78));
  HW_LABEL_AT(ram(0x2E6C));
  r[v0] += r[v1];
  hw_cycles(ctx, 3);  // est: the sum, the jump and its slot
  HW_GOTO_AT(ram(0x2E88));
  HW_LABEL_AT(ram(0x2E78));
  r[v0] -= r[v1];
  hw_cycles(ctx, 1);  // est: the difference
  HW_LABEL_AT(ram(0x2E88));
  r[a0] = next_position(r[a0], r[a2] & 0xFu);
  hw_cycles(ctx, 5);  // est: the step's mask, the sum, the sign extension, the compare and its branch
  HW_LABEL_AT(ram(0x2E90));
  hw_sb(ctx, r[a3] + ch::kVibratoPos, r[a0]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x2E98));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kPitchOut2);
  HW_END();
}

// Tremolo: the volume moved by depth times the waveform / 64 for this tick
// only (63 at most, a negative level passed on), the position stepped; then
// the volume output (0x80032F44, the level in v0), which calls the voice
// volume routine, counts the channel and goes to 0x80032C20.
HW_BIOS_SHELL(1FC0D3A8, kShellSndVolumeSlide, HW_NO_RESULT | HW_PIECE, hw_label(ram(0x2EC8)), hw_label(ram(0x2ED4)),
              hw_label(ram(0x2EE4)), hw_label(ram(0x2F04)), hw_label(ram(0x2F08)), hw_label(ram(0x2F2C)),
              hw_label(ram(0x2F30)), hw_label(ram(0x2F40)), hw_label(kVolumeOut), hw_label(ram(0x2F60)),
              hw_label(ram(0x2F70)), hw_label(ram(0x2F78)), hw_call(kShellSpuVoiceVolume).returns_to(ram(0x2F80)),
              hw_label(ram(0x2F88)), hw_label(ram(0x2F90)))
HW_BODY(VedoDAZU_func_1FC0D3A8) {
  HW_BEGIN(VedoDAZU_func_1FC0D3A8);
  r[a0] = hw_lb(ctx, r[a3] + ch::kTremoloPos, a0);
  r[a1] = (hw_lbu(ctx, r[a3] + ch::kWaveControl, a1) >> 4) & 3u;
  hw_cycles(ctx, 3);  // est: the shift, the mask and the index
  HW_LABEL_AT(ram(0x2EC8));
  HW_LABEL_AT(ram(0x2ED4));
  HW_LABEL_AT(ram(0x2EE4));
  HW_LABEL_AT(ram(0x2F04));
  HW_LABEL_AT(ram(0x2F08));
  r[v1] = waveform(ctx, r[a0], r[a1]);
  HW_LABEL_AT(ram(0x2F2C));
  r[a2] = hw_lbu(ctx, r[a3] + ch::kTremoloCmd, a2);
  hw_multu(ctx, r[a2] >> 4, r[v1]);
  r[v1] = hw_mflo(ctx) >> 6;
  r[v0] = hw_lbu(ctx, r[a3] + ch::kVolume, v0);
  r[v0] = static_cast<int32_t>(r[a0]) >= 0 ? r[v0] + r[v1] : r[v0] - r[v1];
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v0])));
  r[a0] = r[a0] + (r[a2] & 0xFu);
  r[a0] = static_cast<uint32_t>(static_cast<int8_t>(r[a0]));
  hw_cycles(ctx, 9);  // est: the depth's shift, the shift, the sign test and branch, the sum, the shift pair, the step
  if (static_cast<int32_t>(r[a0]) >= 32) HW_GOTO_AT(ram(0x2F90));
  HW_LABEL_AT(ram(0x2F30));
  hw_cycles(ctx, 1);  // est: the join
  HW_LABEL_AT(ram(0x2F40));
  hw_sb(ctx, r[a3] + ch::kTremoloPos, r[a0]);
  hw_cycles(ctx, 3);  // est: the store, the compare and its branch
  if (static_cast<int32_t>(r[v0]) >= 64) HW_GOTO_AT(ram(0x2F88));
  HW_LABEL_AT(kVolumeOut);
  place_level(ctx);
  HW_LABEL_AT(ram(0x2F60));
  HW_LABEL_AT(ram(0x2F70));
  HW_LABEL_AT(ram(0x2F78));
  r[a0] = r[t0];
  hw_cycles(ctx, 1);  // est: the voice in the call's slot
  HW_CALL(12, kShellSpuVoiceVolume);
  r[t0] += 1u;
  hw_cycles(ctx, 2);  // est: the jump and the count in its slot
  HW_EXIT_TO(kAdvanceStep);
  HW_LABEL_AT(ram(0x2F88));  // a level of 64 or more plays at 63
  r[v0] = 63u;
  hw_cycles(ctx, 2);  // est: the jump and the value in its slot
  HW_GOTO_AT(kVolumeOut);
  HW_LABEL_AT(ram(0x2F90));  // a position of 32 or more wraps
  r[a0] -= 64u;
  hw_cycles(ctx, 2);  // est: the jump and the subtraction in its slot
  HW_GOTO_AT(ram(0x2F40));
  HW_END();
}

// Command A: the volume slide, then the volume output.
HW_BIOS_SHELL(1FC0D4A0, kShellSndExtended, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x2FB0)),
              hw_label(ram(0x2FB8)), hw_label(ram(0x2FBC)), hw_label(ram(0x2FC4)), hw_label(ram(0x2FD4)))
HW_BODY(VedoDAZU_func_1FC0D4A0) {
  HW_BEGIN(VedoDAZU_func_1FC0D4A0);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  HW_LABEL_AT(ram(0x2FB0));
  HW_LABEL_AT(ram(0x2FB8));
  HW_LABEL_AT(ram(0x2FBC));
  HW_LABEL_AT(ram(0x2FC4));
  volume_slide(ctx);
  HW_LABEL_AT(ram(0x2FD4));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kVolumeOut);
  HW_END();
}

// Command E by x: 9 retriggers the voice when the tick is a multiple of y;
// 12 cuts the note when the tick equals y; others do nothing. From
// 0x8003304C the pass's first-cell code: a cell without a command is passed
// over without a frame, the first other one opens the frame and dispatches.
HW_BIOS_SHELL(1FC0D4DC, kShellSpuUpload, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x2FE8)),
              hw_label(ram(0x2FF0)), hw_label(ram(0x3000)), hw_label(ram(0x300C)), hw_label(ram(0x3020)),
              hw_label(ram(0x3024)), hw_label(ram(0x3030)), hw_label(kFirstCell), hw_label(ram(0x3068)),
              hw_label(ram(0x307C)))
HW_BODY(VedoDAZU_func_1FC0D4DC) {
  HW_BEGIN(VedoDAZU_func_1FC0D4DC);
  r[v1] = 9u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[a0] != r[v1]) HW_GOTO_AT(ram(0x3024));
  HW_LABEL_AT(ram(0x2FE8));  // retrigger
  r[v1] = hw_lw(ctx, kShellSndTickCount, v1);
  SHELL_GUARDED_DIV(hw_divu, ram(0x2FF0), ram(0x3000), r[v1], r[a1])
  r[v1] = hw_mfhi(ctx);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != 0) HW_GOTO_AT(ram(0x3020));
  HW_LABEL_AT(ram(0x300C));
  r[v1] = r[t7] << (r[t0] & 31u);
  hw_sh(ctx, kKeyOnLow, r[v1] & 0xFFFFu);
  hw_sh(ctx, kKeyOnHigh, r[v1] >> 16);
  hw_cycles(ctx, 5);  // est: the shift, the mask, the base, the high half's shift, the two stores
  HW_LABEL_AT(ram(0x3020));
  r[t0] += 1u;
  hw_cycles(ctx, 2);  // est: the jump and the count in its slot
  HW_EXIT_TO(kAdvanceStep);
  HW_LABEL_AT(ram(0x3024));
  r[v1] = 12u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[a0] != r[v1]) HW_EXIT_TO(kShellSndPassAdvance);
  HW_LABEL_AT(ram(0x3030));  // note cut
  r[v1] = hw_lw(ctx, kShellSndTickCount, v1);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != r[a1]) HW_EXIT_TO(kShellSndPassAdvance);
  hw_sb(ctx, r[a3] + shell_snd_channel::kVolume, 0);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the store, the jump and the level in its slot
  HW_EXIT_TO(kVolumeOut);
  HW_LABEL_AT(kFirstCell);
  decode_cell(ctx);
  if (r[a2] != 0) HW_GOTO_AT(ram(0x307C));
  HW_LABEL_AT(ram(0x3068));  // no command: the next channel, no frame
  r[t3] += 4u;
  r[t0] += 1u;
  r[a3] += shell_snd_channel::kSize;
  r[t1] += shell_snd_channel::kVoiceSize;
  hw_cycles(ctx, 5);  // est: the four steps, the jump (one in its slot)
  HW_EXIT_TO(kLoopTest);
  HW_LABEL_AT(ram(0x307C));
  hw_frame_open(ctx, kPassFrame);
  hw_cycles(ctx, 1);  // est: the jump
  HW_EXIT_TO(kShellSndPassDispatch);
  HW_END();
}

HW_PART_END(bios_shell_music_per_tick_effects)
