// Two set-up routines of the boot intro: the builder of the shell's cosine
// table (512 8.24 entries for a quarter turn of 2048 steps, from a two-term
// recurrence; the last entry forced to 0 for the right angle), and the
// animation presets, which restart the animation channels from the current
// values of the variables they drive and give them one of five sets of
// targets and per-field steps.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the recurrence's
// multiply by the multiply helper where its result is read.
#include "generated/bios/shell/shell_anim_channel.h"
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_cosine_table_and_presets)

namespace {
using shell_image::ram;
namespace ch = shell_anim_channel;

constexpr uint32_t kCosOne = 0x01000000u;
constexpr uint32_t kCosStep = kCosOne - 79u;  // 2 cos(2 pi / 2048) with 23 fraction bits
constexpr uint32_t kCosEntries = 512;

// A colour channel's target (channels 0-2): its low half and its third byte;
// the fourth byte stays.
inline void colour_target(CPUState* ctx, uint32_t k, uint32_t rgb) {
  hw_sh(ctx, ch::channel(k) + ch::kTarget, rgb & 0xFFFFu);
  hw_sb(ctx, ch::channel(k) + ch::kTarget + 2u, (rgb >> 16) & 0xFFu);
  hw_cycles(ctx, 4);  // est: the two values, the two stores
}
inline void word_target(CPUState* ctx, uint32_t k, uint32_t v) {
  hw_sw(ctx, ch::channel(k) + ch::kTarget, v);
  hw_cycles(ctx, 2);  // est: the value, the store
}
inline void step(CPUState* ctx, uint32_t k, uint32_t v) {
  hw_sw(ctx, ch::channel(k) + ch::kStep, v);
  hw_cycles(ctx, 1);  // est: the store
}
}  // namespace

// Cosine table: T[0] = 1.0, T[1] = K, T[n + 1] = bits 23-54 of T[n] x K less
// T[n - 1] for n = 1 to 509, T[511] = 0. a0 walks T[n], a1 is &T[510].
HW_BIOS_SHELL(1FC0B8CC, kShellGpuReadyWait, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x13EC)), hw_label(ram(0x1420)))
HW_BODY(VedoDAZU_func_1FC0B8CC) {
  HW_BEGIN(VedoDAZU_func_1FC0B8CC);
  r[a0] = kShellCosTable;
  r[v0] = kCosOne;
  hw_sw(ctx, r[a0], r[v0]);
  r[v1] = kCosStep;
  hw_sw(ctx, r[a0] + 4u, r[v1]);
  r[a0] += 4u;
  r[a1] = kShellCosTable + 4u * (kCosEntries - 2u);
  hw_cycles(ctx, 8);  // est: the table's halves, 1.0, two stores, K's halves, the pointer
  HW_LABEL_AT(ram(0x13EC));
  r[v0] = hw_lw(ctx, r[a0], v0);
  r[a2] = hw_lw(ctx, r[a0] - 4u, a2);
  hw_mult(ctx, r[v0], r[v1]);
  r[v0] = (hw_mflo(ctx) >> 23) | (hw_mfhi(ctx) << 9);
  r[v0] -= r[a2];
  hw_sw(ctx, r[a0] + 4u, r[v0]);
  r[a0] += 4u;
  hw_cycles(ctx, 8);  // est: the multiply, the two shifts, the or, the difference, the store, the step, the branch
  if (r[a0] != r[a1]) HW_GOTO_AT(ram(0x13EC));
  HW_LABEL_AT(ram(0x1420));
  hw_sw(ctx, r[a1] + 4u, 0);  // the right angle exactly 0
  hw_cycles(ctx, 2);  // est: the return, the store in its slot
  HW_RETURN();
  HW_END();
}

// Animation preset a0 (3 and 4 tested first, then 1, then 2; any other value
// is preset 0): channels 0-5 restart from their variables' current values
// with progress 0, steps of the frame step for channels 0, 1, 3, 4 and 5,
// then the preset's targets and steps.
HW_BIOS_SHELL(1FC0C110, kShellIdle, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x1C9C)), hw_label(ram(0x1CA8)),
              hw_label(ram(0x1CB4)), hw_label(ram(0x1CBC)), hw_label(ram(0x1CD4)), hw_label(ram(0x1CF4)),
              hw_label(ram(0x1D10)), hw_label(ram(0x1D40)), hw_label(ram(0x1D80)))
HW_BODY(VedoDAZU_func_1FC0C110) {
  HW_BEGIN(VedoDAZU_func_1FC0C110);
  r[t0] = kShellAnimChannels;
  r[a1] = hw_lw(ctx, kShellFrameStep, a1);
  hw_cycles(ctx, 3);  // est: the channels' halves, the step's base
  for (uint32_t k = 0; k < 6u; k++) {
    r[v0] = hw_lw(ctx, r[t0] + ch::kSize * k + ch::kVariable, v0);
    r[v0] = hw_lw(ctx, r[v0], v0);
    hw_sw(ctx, r[t0] + ch::kSize * k + ch::kStart, r[v0]);
    hw_sw(ctx, r[t0] + ch::kSize * k + ch::kProgress, 0);
    hw_cycles(ctx, 2);  // est: the two stores
  }
  for (uint32_t k : {0u, 1u, 3u, 4u, 5u}) step(ctx, k, r[a1]);
  r[v0] = 3u;
  r[a2] = static_cast<uint32_t>(static_cast<int32_t>(r[a1]) >> 2);  // a quarter of the frame step
  hw_cycles(ctx, 4);  // est: the constant, the shift, the branch and its slot
  if (r[a0] == r[v0]) HW_GOTO_AT(ram(0x1D40));
  HW_LABEL_AT(ram(0x1C9C));
  r[v0] = 4u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[a0] == r[v0]) HW_GOTO_AT(ram(0x1D10));
  HW_LABEL_AT(ram(0x1CA8));
  r[v0] = 1u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[a0] == r[v0]) HW_GOTO_AT(ram(0x1CD4));
  HW_LABEL_AT(ram(0x1CB4));
  r[v0] = 2u;
  hw_cycles(ctx, 2);  // est: the constant, the branch
  if (r[a0] == r[v0]) HW_GOTO_AT(ram(0x1CF4));
  HW_LABEL_AT(ram(0x1CBC));  // preset 0 (and any other value)
  colour_target(ctx, 0, 0x5B4000u);
  colour_target(ctx, 1, 0xDADC9Cu);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x1D80));
  HW_LABEL_AT(ram(0x1CD4));  // preset 1
  colour_target(ctx, 0, 0x005B24u);
  colour_target(ctx, 1, 0x9BE098u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x1D80));
  HW_LABEL_AT(ram(0x1CF4));  // preset 2
  colour_target(ctx, 0, 0x00123Cu);
  colour_target(ctx, 1, 0x9C9CDCu);
  word_target(ctx, 3, 0);
  word_target(ctx, 4, 0x0AAAu);
  word_target(ctx, 5, 0);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_LABEL_AT(ram(0x1D10));  // preset 4: the colours towards black at a quarter step
  colour_target(ctx, 0, 0);
  colour_target(ctx, 1, 0);
  colour_target(ctx, 2, 0);
  step(ctx, 0, r[a2]);
  step(ctx, 1, r[a2]);
  step(ctx, 2, r[a2]);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_LABEL_AT(ram(0x1D40));  // preset 3: the colours towards white at a quarter step, channel 6 too; 3-5 stop
  colour_target(ctx, 0, 0xFFFFFFu);
  colour_target(ctx, 1, 0xFFFFFFu);
  colour_target(ctx, 2, 0xFFFFFFu);
  step(ctx, 0, r[a2]);
  step(ctx, 1, r[a2]);
  step(ctx, 2, r[a2]);
  step(ctx, 6, r[a2]);
  step(ctx, 3, 0);
  step(ctx, 4, 0);
  step(ctx, 5, 0);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_LABEL_AT(ram(0x1D80));  // presets 0 and 1: the scale and the two spin channels
  word_target(ctx, 3, 0x3000u);
  word_target(ctx, 4, 0x2AAAu);
  word_target(ctx, 5, 0x2000u);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_shell_cosine_table_and_presets)
