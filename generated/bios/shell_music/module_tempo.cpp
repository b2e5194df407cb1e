// The shell's module tempo and channel count: the tick length in root-
// counter-1 counts (2.5 retrace rates of the video standard and the
// console's region, divided by the tempo), and the channel count from the
// module's 4-byte signature ("HIT" and one digit, or "HM" and two; digits
// not validated).
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the divide by its
// helper where its result is read.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell_music/shell_snd_module.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_music_module_tempo)

namespace {
using namespace bios_symbols;
using shell_image::ram;

constexpr uint32_t kGpuStat = 0x1F801814u, kPalBit = 0x00100000u;
constexpr uint32_t kRegionByte = 0xBFC7FF52u, kRegionE = 0x45u;
// 2.5 retraces a second: PAL and NTSC, on a console whose region byte is 'E' or another.
constexpr uint32_t kPalE = 0x9896u, kPalOther = 0x99FEu, kNtscE = 0x9841u, kNtscOther = 0x99A8u;
constexpr uint32_t kSignature = shell_snd_module::kSignature;
}  // namespace

// Tempo: a0 = beats per minute; the tempo kept, the tick length =
// K / a0 (unsigned), K by the video mode and the region byte. Changes v0,
// v1, a1, HI and LO.
HW_BIOS_SHELL(1FC0CFC0, kShellSndEffectPass, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x2AEC)), hw_label(ram(0x2AF4)),
              hw_label(ram(0x2AF8)), hw_label(ram(0x2B00)), hw_label(ram(0x2B04)), hw_label(ram(0x2B14)),
              hw_label(ram(0x2B1C)))
HW_BODY(VedoDAZU_func_1FC0CFC0) {
  HW_BEGIN(VedoDAZU_func_1FC0CFC0);
  hw_sw(ctx, kShellSndTempoValue, r[a0]);
  r[v0] = hw_lw(ctx, kGpuStat, v0);
  r[v0] &= kPalBit;
  r[v1] = hw_lb(ctx, kRegionByte, v1);
  r[a1] = kRegionE;
  hw_cycles(ctx, 8);  // est: the bases, the store, the bit's half, the and, the constant, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x2B00));
  HW_LABEL_AT(ram(0x2AEC));  // NTSC
  r[v0] = kNtscE;
  hw_cycles(ctx, 2);  // est: the branch and the value in its slot
  if (r[v1] == r[a1]) HW_GOTO_AT(ram(0x2B04));
  HW_LABEL_AT(ram(0x2AF4));
  r[v0] = kNtscOther;
  hw_cycles(ctx, 1);  // est: the value
  HW_LABEL_AT(ram(0x2AF8));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x2B04));
  HW_LABEL_AT(ram(0x2B00));  // PAL
  r[v0] = r[v1] == r[a1] ? kPalE : kPalOther;
  hw_cycles(ctx, 3);  // est: the value, the branch and the other value
  HW_LABEL_AT(ram(0x2B04));
  hw_divu(ctx, r[v0], r[a0]);
  hw_cycles(ctx, 3);  // est: the divide, the divisor's test and its slot
  if (r[a0] != 0) HW_GOTO_AT(ram(0x2B1C));
  HW_LABEL_AT(ram(0x2B14));
  psx_break(ctx, 7, ram(0x2B14));
  HW_LABEL_AT(ram(0x2B1C));
  r[v0] = hw_mflo(ctx);
  hw_sw(ctx, kShellSndTickLines, r[v0]);
  hw_cycles(ctx, 3);  // est: the base, the return and the store in its slot
  HW_RETURN();
  HW_END();
}

// Channel count: a0 = the module. "H" then "IT" and a digit (that many), or
// "M" and two digits; else 0. Changes v0 and v1 only. The game profile
// guards a stray store at the routine's second block (by its ROM storage
// address); the routine as documented makes no store, so the site is
// declared for the guard and nothing is stored there.
HW_BIOS_SHELL(1FC0D624, kShellSndSetup, HW_LEAF, hw_label(ram(0x3134)), hw_store_site(ram(0x3134)), hw_label(ram(0x313C)),
              hw_label(ram(0x314C)), hw_label(ram(0x315C)), hw_label(ram(0x3160)), hw_label(ram(0x3168)),
              hw_label(ram(0x3174)))
HW_BODY(VedoDAZU_func_1FC0D624) {
  HW_BEGIN(VedoDAZU_func_1FC0D624);
  r[v1] = hw_lb(ctx, r[a0] + kSignature, v1);
  r[v0] = 0x48u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x3174));
  HW_LABEL_AT(ram(0x3134));
  r[v1] = hw_lb(ctx, r[a0] + kSignature + 1u, v1);
  r[v0] = 0x49u;
  hw_cycles(ctx, 1);  // est: the constant
  HW_LABEL_AT(ram(0x313C));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x315C));
  HW_LABEL_AT(ram(0x314C));  // H I T and one digit
  r[v1] = hw_lb(ctx, r[a0] + kSignature + 2u, v1);
  r[v0] = 0x54u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x3174));
  r[v0] = hw_lbu(ctx, r[a0] + kSignature + 3u, v0);
  r[v0] -= 0x30u;
  hw_cycles(ctx, 3);  // est: the subtraction, the return and its slot
  HW_RETURN();
  HW_LABEL_AT(ram(0x315C));
  r[v0] = 0x4Du;
  hw_cycles(ctx, 1);  // est: the constant
  HW_LABEL_AT(ram(0x3160));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x3174));
  HW_LABEL_AT(ram(0x3168));  // H M and two digits
  r[v1] = hw_lbu(ctx, r[a0] + kSignature + 2u, v1);
  r[v0] = hw_lbu(ctx, r[a0] + kSignature + 3u, v0);
  r[v1] = (r[v1] - 0x30u) * 10u;
  r[v0] = r[v1] + r[v0] - 0x30u;
  hw_cycles(ctx, 7);  // est: the subtraction, the times ten by shifts and sums, the sum, the return
  HW_RETURN();
  HW_LABEL_AT(ram(0x3174));
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_shell_music_module_tempo)
