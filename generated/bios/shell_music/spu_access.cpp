// The shell's register-level sound routines: the SPU and DMA-channel-4
// reset, the clearing of one voice, the scaled volume write of one voice,
// the wait for an idle SPU and the upload of sample data into sound RAM at
// byte 0x1010 by DMA channel 4. All leaves; the callers keep their loop
// state in the registers these leave alone (the voice volume changes only
// v0, v1 and a0).
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads, the registers' among them, timed by their
// helpers; the idle wait's delay loop three instructions a pass.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell_music/shell_snd_channel.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_music_spu_access)

namespace {
using namespace bios_symbols;
using shell_image::ram;

constexpr uint32_t kSpuDelay = 0x1F801014u;
constexpr uint32_t kDma4Madr = 0x1F8010C0u, kDma4Bcr = 0x1F8010C4u, kDma4Chcr = 0x1F8010C8u;
constexpr uint32_t kDmaControl = 0x1F8010F0u;
constexpr uint32_t kMainLeft = 0x1F801D80u, kMainRight = 0x1F801D82u;
constexpr uint32_t kKeyOnLow = 0x1F801D88u, kKeyOnHigh = 0x1F801D8Au;
constexpr uint32_t kKeyOffLow = 0x1F801D8Cu, kKeyOffHigh = 0x1F801D8Eu;
constexpr uint32_t kPitchModLow = 0x1F801D90u, kPitchModHigh = 0x1F801D92u;
constexpr uint32_t kNoiseLow = 0x1F801D94u, kNoiseHigh = 0x1F801D96u;
constexpr uint32_t kReverbLow = 0x1F801D98u, kReverbHigh = 0x1F801D9Au;
constexpr uint32_t kTransferAddress = 0x1F801DA6u, kControl = 0x1F801DAAu, kTransferControl = 0x1F801DACu;
constexpr uint32_t kStatus = 0x1F801DAEu;
constexpr uint32_t kCdLeft = 0x1F801DB0u, kCdRight = 0x1F801DB2u, kExtLeft = 0x1F801DB4u, kExtRight = 0x1F801DB6u;

constexpr uint32_t kIdleDelay = 0x7FDu;   // passes of the idle wait's delay
constexpr uint32_t kDmaBusy = 0x01000000u;
constexpr uint32_t kUploadAddress = 0x0202u;  // sound-RAM byte 0x1010 in 8-byte units
}  // namespace

// Reset: DMA channel 4 enabled at priority 3, main volumes, the SPU off,
// every voice keyed off, the transfer control, CD audio, modulation, noise,
// reverb and external audio off, then the SPU on and muted. Changes v0, v1, a0.
HW_BIOS_SHELL(1FC0CE9C, kShellSpuVoiceClear, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC0CE9C) {
  HW_BEGIN(VedoDAZU_func_1FC0CE9C);
  r[v0] = hw_lw(ctx, kDmaControl, v0);
  r[v0] |= 0x000B0000u;
  hw_sw(ctx, kDmaControl, r[v0]);
  r[v1] = 0x3800u;
  hw_sh(ctx, kMainLeft, r[v1]);
  hw_sh(ctx, kMainRight, r[v1]);
  hw_sh(ctx, kControl, 0);
  hw_sh(ctx, kKeyOnLow, 0);
  hw_sh(ctx, kKeyOnHigh, 0);
  r[a0] = 0xFFFFu;
  hw_sh(ctx, kKeyOffLow, r[a0]);
  hw_sh(ctx, kKeyOffHigh, r[a0]);
  r[v1] = 4u;
  hw_sh(ctx, kTransferControl, r[v1]);
  hw_cycles(ctx, 14);  // est: the bases, the or's half and the or, the values, nine stores
  hw_sh(ctx, kCdLeft, 0);
  hw_sh(ctx, kCdRight, 0);
  hw_sh(ctx, kPitchModLow, 0);
  hw_sh(ctx, kPitchModHigh, 0);
  hw_sh(ctx, kNoiseLow, 0);
  hw_sh(ctx, kNoiseHigh, 0);
  hw_sh(ctx, kReverbLow, 0);
  hw_sh(ctx, kReverbHigh, 0);
  hw_sh(ctx, kExtLeft, 0);
  hw_sh(ctx, kExtRight, 0);
  r[v1] = 0x8000u;
  hw_sh(ctx, kControl, r[v1]);
  hw_cycles(ctx, 14);  // est: eleven stores, the value, the return and its slot
  HW_RETURN();
  HW_END();
}

// Voice clear: a0 = the voice (not range-tested); the envelope's high word last.
HW_BIOS_SHELL(1FC0CF14, kShellSpuVoiceVolume, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC0CF14) {
  HW_BEGIN(VedoDAZU_func_1FC0CF14);
  r[a0] = shell_snd_channel::voice(r[a0]);
  r[v0] = 0x000Fu;
  hw_sh(ctx, r[a0] + 0x0u, 0);
  hw_sh(ctx, r[a0] + 0x2u, 0);
  hw_sh(ctx, r[a0] + 0x4u, 0);
  hw_sh(ctx, r[a0] + 0x6u, 0);
  hw_sh(ctx, r[a0] + 0x8u, r[v0]);
  hw_sh(ctx, r[a0] + 0xCu, 0);
  hw_sh(ctx, r[a0] + 0xEu, 0);
  hw_sh(ctx, r[a0] + 0xAu, 0);
  hw_cycles(ctx, 14);  // est: the base's halves, the scaling and sum, the value, eight stores, the return
  HW_RETURN();
  HW_END();
}

// Voice volume: a0 = the voice, a1 and a2 = the left and right levels, each
// written as bits 16-31 of the low word of scale times level.
HW_BIOS_SHELL(1FC0CF50, kShellSpuIdleWait, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC0CF50) {
  HW_BEGIN(VedoDAZU_func_1FC0CF50);
  r[v1] = hw_lw(ctx, kShellSndVolumeScale, v1);
  r[a0] = shell_snd_channel::voice(r[a0]);
  hw_mult(ctx, r[v1], r[a1]);
  r[v0] = hw_mflo(ctx) >> 16;
  hw_sh(ctx, r[a0] + shell_snd_channel::kVoiceLeft, r[v0]);
  hw_mult(ctx, r[v1], r[a2]);
  r[v0] = hw_mflo(ctx) >> 16;
  hw_sh(ctx, r[a0] + shell_snd_channel::kVoiceRight, r[v0]);
  hw_cycles(ctx, 10);  // est: the bases, the scaling and sum, two multiplies' issue, two shifts, the return and its slot
  HW_RETURN();
  HW_END();
}

// Idle wait: a delay of 2045 passes, then the status; while any of its bits
// 0-10 is set, the delay again. No time-out.
HW_BIOS_SHELL(1FC0CF90, kShellSndTempo, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x2A98)), hw_label(ram(0x2AA4)),
              hw_label(ram(0x2AB8)))
HW_BODY(VedoDAZU_func_1FC0CF90) {
  HW_BEGIN(VedoDAZU_func_1FC0CF90);
  r[v0] = kIdleDelay;
  hw_cycles(ctx, 2);  // est: the count and the status's base
  HW_LABEL_AT(ram(0x2A98));  // the delay: decrement, branch, slot
  r[v0] -= 1u;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(ram(0x2A98));
  HW_LABEL_AT(ram(0x2AA4));
  r[v1] = hw_lhu(ctx, kStatus, v1);
  r[v1] &= 0x07FFu;
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if (r[v1] == 0) HW_GOTO_AT(ram(0x2AB8));
  r[v0] = kIdleDelay;
  hw_cycles(ctx, 2);  // est: the jump back and the count in its slot
  HW_GOTO_AT(ram(0x2A98));
  HW_LABEL_AT(ram(0x2AB8));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Upload: a0 = the source, a1 = the byte count in 64-byte blocks (a partial
// one counted whole); transfer mode 2 set and waited for, the SPU delay's
// bits 24-27 cleared, the block transfer started and waited for. The mode
// stays set. Changes v0, v1, a0, a1 and a2.
HW_BIOS_SHELL(1FC0D588, kShellSndChannelCount, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x30C4)),
              hw_label(ram(0x30D8)), hw_label(ram(0x3108)), hw_label(ram(0x311C)))
HW_BODY(VedoDAZU_func_1FC0D588) {
  HW_BEGIN(VedoDAZU_func_1FC0D588);
  r[a2] = r[a1] >> 6;
  r[v0] = r[a1] & 0x3Fu;
  if (r[v0] != 0) r[a2] += 1u;
  hw_sh(ctx, kTransferAddress, kUploadAddress);
  r[v0] = hw_lhu(ctx, kControl, v0);
  r[v0] = (r[v0] & 0xFFCFu) | 0x0020u;
  hw_sh(ctx, kControl, r[v0]);
  hw_cycles(ctx, 12);  // est: the shift, the mask, the test and the increment, the bases, the value, two stores, and, or
  HW_LABEL_AT(ram(0x30C4));  // until the control register shows the DMA write mode
  r[v0] = hw_lhu(ctx, kControl, v0);
  r[v0] &= 0x0030u;
  hw_cycles(ctx, 4);  // est: the mask, the compare, the branch and its slot
  if (r[v0] != 0x0020u) HW_GOTO_AT(ram(0x30C4));
  HW_LABEL_AT(ram(0x30D8));
  r[v0] = hw_lw(ctx, kSpuDelay, v0);
  r[v0] &= 0xF0FFFFFFu;
  hw_sw(ctx, kSpuDelay, r[v0]);
  hw_sw(ctx, kDma4Madr, r[a0]);
  r[v0] = (r[a2] << 16) | 0x0010u;
  hw_sw(ctx, kDma4Bcr, r[v0]);
  r[v0] = 0x01000201u;
  hw_sw(ctx, kDma4Chcr, r[v0]);
  hw_cycles(ctx, 12);  // est: the bases, the mask's halves and the and, four stores, the shift, the or, the value's halves
  HW_LABEL_AT(ram(0x3108));  // until channel 4 has completed
  r[v0] = hw_lw(ctx, kDma4Chcr, v0);
  r[v0] &= kDmaBusy;
  hw_cycles(ctx, 4);  // est: the bit's half, the and, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x3108));
  HW_LABEL_AT(ram(0x311C));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_shell_music_spu_access)
