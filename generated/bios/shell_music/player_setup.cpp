// The shell module player's set-up and silence, and the shell's stub of
// kernel call A0 0x3F. The set-up resets the SPU, reads the signature (an
// unknown module changes nothing further), builds the sample table from the
// 31 sample records (sound RAM from 0x1010 on), counts the patterns from all
// 128 order bytes, uploads the sample data (from the module, from another
// address, or not at all), puts the player at row 0 of position 0 with speed
// and tick 6, clears the 24 voices and the channel records, unmutes the SPU
// and sets tempo 125. Silence resets the SPU and clears the 24 voices.
//
// The set-up keeps the module in t0 and the source in t1 across the reset
// and the signature (which leave them alone), the voice count in v1 and the
// end in a1 across the voice clear; s0 holds the channel count and s1 the
// distance to the sample data.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell_music/shell_snd_channel.h"
#include "generated/bios/shell_music/shell_snd_module.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_music_player_setup)

namespace {
using namespace bios_symbols;
using shell_image::ram;
namespace md = shell_snd_module;

constexpr uint32_t kSpuControl = 0x1F801DAAu;
constexpr uint32_t kNoUpload = 0xFFFFFFFFu;
constexpr uint32_t kVoices = shell_snd_channel::kCount;
constexpr uint32_t kStartSpeed = 6, kStartTempo = 125;

constexpr hw::Frame kSetupFrame{32, {{s1, 24}, {ra, 28}, {s0, 20}}};
constexpr hw::Frame kSilenceFrame{24, {{ra, 20}}};
}  // namespace

// Set-up: a0 = the module, a1 = the sample source (0 the module's own,
// 0xFFFFFFFF none, else its address). v0 = 0 for an unknown signature, else
// 132 + 256 patterns channels.
HW_BIOS_SHELL(1FC0D698, kShellSndSetupOwn, HW_NO_FLAGS, hw_call(kShellSpuReset).returns_to(ram(0x31B0)).with_args(0),
              hw_call(kShellSndChannelCount).returns_to(ram(0x31B8)).with_args(1), hw_label(ram(0x31C4)),
              hw_label(ram(0x31DC)), hw_label(ram(0x3214)), hw_label(ram(0x3230)), hw_label(ram(0x3244)),
              hw_label(ram(0x3248)), hw_label(ram(0x3254)), hw_label(ram(0x326C)), hw_label(ram(0x3274)),
              hw_label(ram(0x327C)), hw_call(kShellSpuUpload).returns_to(ram(0x32D8)).with_args(2),
              hw_label(ram(0x32E0)), hw_label(ram(0x32E8)),
              hw_call(kShellSpuVoiceClear).returns_to(ram(0x3324)).with_args(1), hw_label(ram(0x3338)),
              hw_call(kShellByteFill).returns_to(ram(0x3350)).with_args(3),
              hw_call(kShellSndTempo).returns_to(ram(0x3364)).with_args(1), hw_label(ram(0x336C)))
HW_BODY(VedoDAZU_func_1FC0D698) {
  HW_BEGIN(VedoDAZU_func_1FC0D698);
  hw_frame_open(ctx, kSetupFrame);
  r[t0] = r[a0];
  r[t1] = r[a1];
  hw_cycles(ctx, 2);  // est: the two copies (one in the call's slot)
  HW_CALL(0, kShellSpuReset);
  r[a0] = r[t0];
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(1, kShellSndChannelCount);
  hw_sw(ctx, kShellSndChannelCountValue, r[v0]);
  hw_cycles(ctx, 4);  // est: the base, the store, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x336C));  // an unknown module: v0 = 0
  HW_LABEL_AT(ram(0x31C4));
  r[s0] = r[v0];
  r[v0] = md::kSoundRamBase;
  r[v1] = r[t0] + md::kSampleRecords;
  r[a2] = kShellSndSamples;
  r[a3] = md::kSampleCount;
  hw_cycles(ctx, 7);  // est: the copy, the constants' halves, the pointers
  HW_LABEL_AT(ram(0x31DC));  // one sample record a pass
  hw_sh(ctx, r[a2] + md::kSampleStart, r[v0] >> 4);
  r[a0] = hw_lbu(ctx, r[v1] + md::kRecordFinetune, a0);
  hw_sb(ctx, r[a2] + md::kSampleFinetune, r[a0]);
  r[a0] = hw_lbu(ctx, r[v1] + md::kRecordVolume, a0);
  hw_sb(ctx, r[a2] + md::kSampleVolume, r[a0]);
  hw_cycles(ctx, 4);  // est: the shift, the three stores
  HW_LABEL_AT(ram(0x3214));
  r[a0] = hw_lbu(ctx, r[v1] + md::kRecordLength, a0);
  r[a1] = hw_lbu(ctx, r[v1] + md::kRecordLength + 1u, a1);
  r[v0] += (r[a0] << 8) | r[a1];
  r[v1] += md::kSampleRecordSize;
  r[a2] += md::kSampleSize;
  r[a3] -= 1u;
  hw_cycles(ctx, 6);  // est: the shift, the or, the sum, the three steps
  HW_LABEL_AT(ram(0x3230));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[a3] != 0) HW_GOTO_AT(ram(0x31DC));
  r[a0] = hw_lbu(ctx, r[t0] + md::kSongLength, a0);
  hw_sw(ctx, kShellSndSongLength, r[a0]);
  r[a1] = 0;  // the largest order byte
  r[a2] = r[t0] + md::kOrderTable;
  r[a3] = md::kOrderCount;
  hw_cycles(ctx, 6);  // est: the base, the store, the pointer, the count, the largest
  HW_LABEL_AT(ram(0x3244));  // the order table, all 128 bytes
  r[a0] = hw_lbu(ctx, r[a2], a0);
  hw_cycles(ctx, 1);  // est: the load's slot
  HW_LABEL_AT(ram(0x3248));
  if (r[a1] < r[a0]) r[a1] = r[a0];
  hw_cycles(ctx, 3);  // est: the compare, the branch, the copy
  HW_LABEL_AT(ram(0x3254));
  r[a2] += 1u;
  r[a3] -= 1u;
  hw_cycles(ctx, 4);  // est: the two steps, the branch and its slot
  if (r[a3] != 0) HW_GOTO_AT(ram(0x3244));
  r[a3] = r[a1] + 1u;  // the patterns
  r[s1] = ((r[a3] * r[s0]) << 8) + md::kPatternsFromOrder;
  r[a0] = r[t0] + md::kOrderTable;
  hw_sw(ctx, kShellSndOrderTable, r[a0]);
  r[a1] = r[v0] - md::kSoundRamBase;
  hw_cycles(ctx, 9);  // est: the count, the product by shifts and sums, the pointer, the store, the bytes, the branch
  if (r[t1] != 0) HW_GOTO_AT(ram(0x3274));
  HW_LABEL_AT(ram(0x326C));  // the module's own samples
  r[a0] = r[t0] + md::kOrderTable + r[s1];
  hw_cycles(ctx, 3);  // est: the sum, the jump and its slot
  HW_GOTO_AT(ram(0x327C));
  HW_LABEL_AT(ram(0x3274));
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[t1] == kNoUpload) HW_GOTO_AT(ram(0x32E0));
  r[a0] = r[t1];
  hw_cycles(ctx, 1);  // est: the source
  HW_LABEL_AT(ram(0x327C));
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(12, kShellSpuUpload);
  hw_cycles(ctx, 1);  // est: the join
  HW_LABEL_AT(ram(0x32E0));  // the start position
  hw_sw(ctx, kShellSndOrderPos, 0);
  r[v1] = hw_lbu(ctx, r[t0] + md::kOrderTable, v1);
  hw_sw(ctx, kShellSndPattern, r[v1]);
  hw_sw(ctx, kShellSndRow, 0);
  hw_sw(ctx, kShellSndSpeed, kStartSpeed);
  hw_sw(ctx, kShellSndTickCount, kStartSpeed);
  r[v1] = r[t0] + md::kOrderTable + md::kPatternsFromOrder + ((r[v1] * r[s0]) << 8);
  hw_sw(ctx, kShellSndRowCells, r[v1]);
  hw_cycles(ctx, 12);  // est: the bases, the constant, six stores, the product and the sums
  HW_LABEL_AT(ram(0x32E8));
  r[v1] = 0;
  r[a1] = kVoices;
  hw_cycles(ctx, 2);  // est: the count and the end
  while (r[v1] != r[a1]) {
    r[a0] = r[v1];
    hw_cycles(ctx, 1);  // est: the voice in the call's slot
    HW_CALL(15, kShellSpuVoiceClear);
    r[v1] += 1u;
    hw_cycles(ctx, 1);  // est: the count
    HW_LABEL_AT(ram(0x3338));
    hw_cycles(ctx, 2);  // est: the branch and its slot
  }
  hw_sw(ctx, kShellSndBreakPending, 0);
  hw_sw(ctx, kShellSndJumpPending, 0);
  hw_sw(ctx, kShellSndLoopRow, 0);
  hw_sw(ctx, kShellSndLoopCount, 0);
  hw_sb(ctx, kShellSndPatternDelay, 0);
  r[a0] = kShellSndChannels;
  r[a1] = 0;
  r[a2] = shell_snd_channel::kCount * shell_snd_channel::kSize;
  hw_cycles(ctx, 11);  // est: the bases, five stores, the arguments' halves, the call's slot
  HW_CALL(17, kShellByteFill);
  hw_sh(ctx, kSpuControl, 0xC000u);
  r[a0] = kStartTempo;
  hw_cycles(ctx, 4);  // est: the value, the base, the store, the argument in the call's slot
  HW_CALL(18, kShellSndTempo);
  r[v0] = r[s1];
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(ram(0x336C));
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Set-up with the module's own sample data: a jump with a1 = 0 in its slot.
HW_BIOS_SHELL(1FC0D884, kShellSndSilence, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0D884) {
  HW_BEGIN(VedoDAZU_func_1FC0D884);
  r[a1] = 0;
  hw_cycles(ctx, 2);  // est: the jump and a1 in its slot
  HW_EXIT_TO(kShellSndSetup);
  HW_END();
}

// Silence: the SPU reset (a1 = 24 set in the call's slot), then voices 0-23
// cleared; the player's state is not touched.
HW_BIOS_SHELL(1FC0D88C, kShellSndTick, HW_NO_RESULT, hw_call(kShellSpuReset).returns_to(ram(0x339C)).with_args(0),
              hw_label(ram(0x33A4)), hw_call(kShellSpuVoiceClear).returns_to(ram(0x33AC)).with_args(1),
              hw_label(ram(0x33B4)))
HW_BODY(VedoDAZU_func_1FC0D88C) {
  HW_BEGIN(VedoDAZU_func_1FC0D88C);
  hw_frame_open(ctx, kSilenceFrame);
  r[a1] = kVoices;
  hw_cycles(ctx, 1);  // est: the end in the call's slot
  HW_CALL(0, kShellSpuReset);
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the count
  HW_LABEL_AT(ram(0x33A4));  // one voice a pass
  r[a0] = r[v1];
  hw_cycles(ctx, 1);  // est: the voice in the call's slot
  HW_CALL(2, kShellSpuVoiceClear);
  r[v1] += 1u;
  hw_cycles(ctx, 3);  // est: the count, the branch and its slot
  if (r[v1] != r[a1]) HW_GOTO_AT(ram(0x33A4));
  HW_LABEL_AT(ram(0x33B4));
  hw_frame_close(ctx, kSilenceFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Kernel call A0 0x3F: t2 = the vector, a jump with t1 = 0x3F in its slot;
// the kernel returns straight to the caller.
HW_BIOS_SHELL(1FC0E050, shell_image::kData, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0E050) {
  HW_BEGIN(VedoDAZU_func_1FC0E050);
  r[t2] = kA0CallVector;
  r[t1] = 0x3Fu;
  hw_cycles(ctx, 3);  // est: the vector, the jump and the number in its slot
  HW_EXIT_TO(kA0CallVector);
  HW_END();
}

HW_PART_END(bios_shell_music_player_setup)
