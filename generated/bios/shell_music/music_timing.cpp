// The shell's music clock and song steering: the idle routine that the field
// wait calls over and over (CD-ROM poll, then music poll), the music start
// and stop around root counter 1 counting horizontal retraces, the poll that
// runs at most one player tick a call when the counter reaches the due count
// (a signed 16-bit difference), and the four section requests that post
// position jumps for the player's next row.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads, the counter's registers among them, timed by
// their helpers.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_music_music_timing)

namespace {
using namespace bios_symbols;
using shell_image::ram;

constexpr uint32_t kRc1Count = 0xBF801110u, kRc1Mode = 0xBF801114u;
constexpr uint32_t kRc1HorizontalRetrace = 0x0100u;
constexpr uint32_t kSavedMode = 0x80044E84u, kNextTick = 0x80044E86u;
constexpr uint32_t kSeenPattern = 0x80043D30u, kSeenOrderPos = 0x80043D34u, kSeenRow = 0x80043D38u;
constexpr uint32_t kHoldRow = 60, kHeldRow = 59, kSectionRow = 30;

constexpr hw::Frame kIdleFrame{24, {{ra, 20}}};
constexpr hw::Frame kMusicFrame{24, {{s0, 16}, {ra, 20}}};

// The song is past row 30 of order position 1.
inline bool past_section_row(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, kShellSndOrderPos, v0);
  hw_cycles(ctx, 3);  // est: the base, the test and its slot
  if (r[v0] == 0) return false;
  hw_cycles(ctx, 3);  // est: the constant, the test and its slot
  if (r[v0] != 1u) return true;
  r[v1] = hw_lw(ctx, kShellSndRow, v1);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  return r[v1] > kSectionRow;
}

// A position jump to `position`: pending first, then the target.
inline void post_jump(CPUState* ctx, uint32_t position) {
  hw_sw(ctx, kShellSndJumpPending, 1u);
  hw_sw(ctx, kShellSndJumpTarget, position);
  hw_cycles(ctx, 3);  // est: the two constants and the base
}
}  // namespace

// Idle routine: the CD-ROM poll with a0 = 0, then a jump into the music
// poll, which returns to this routine's caller.
HW_BIOS_SHELL(1FC0C2AC, kShellColourBlend, HW_NO_RESULT,
              hw_call(kShellCdPoll).returns_to(ram(0x1DBC)).with_args(1))
HW_BODY(VedoDAZU_func_1FC0C2AC) {
  HW_BEGIN(VedoDAZU_func_1FC0C2AC);
  hw_frame_open(ctx, kIdleFrame);
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(0, kShellCdPoll);
  hw_frame_close(ctx, kIdleFrame);
  hw_cycles(ctx, 1);  // est: the jump
  HW_EXIT_TO(kShellMusicPoll);
  HW_END();
}

// Music start: the counter's mode saved and set to count retraces, the
// module set up, the first tick due one interval after. v0 = the count plus
// the interval (32 bits).
HW_BIOS_SHELL(1FC0CC40, kShellMusicPoll, HW_NO_FLAGS,
              hw_call(kShellSndSetupOwn).returns_to(ram(0x2770)).with_args(1))
HW_BODY(VedoDAZU_func_1FC0CC40) {
  HW_BEGIN(VedoDAZU_func_1FC0CC40);
  hw_frame_open(ctx, kMusicFrame);
  r[s0] = 0x80040000u;
  r[v0] = hw_lhu(ctx, kRc1Mode, v0);
  hw_sh(ctx, kSavedMode, r[v0]);
  hw_sh(ctx, kRc1Mode, kRc1HorizontalRetrace);
  r[a0] = kShellSndIntroModule;
  hw_cycles(ctx, 7);  // est: the bases, the mode's value, the two stores, the module's halves
  HW_CALL(0, kShellSndSetupOwn);
  r[v0] = hw_lhu(ctx, kRc1Count, v0);
  r[v1] = hw_lw(ctx, kShellSndTickLines, v1);
  r[v0] += r[v1];
  hw_sh(ctx, kNextTick, r[v0]);
  hw_cycles(ctx, 4);  // est: the bases, the sum, the store
  hw_frame_close(ctx, kMusicFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Music poll: one tick when (due - now) as a signed 16-bit value is not
// positive; the due count moved on, the row held at 59 past position 0, the
// copies refreshed when the song moved.
HW_BIOS_SHELL(1FC0CC98, kShellMusicStop, HW_NO_RESULT, hw_label(ram(0x27CC)),
              hw_call(kShellSndTick).returns_to(ram(0x27D4)).with_args(0), hw_label(ram(0x2800)),
              hw_label(ram(0x2810)), hw_label(ram(0x2818)), hw_label(ram(0x281C)), hw_label(ram(0x2838)),
              hw_label(ram(0x2848)), hw_label(ram(0x2858)), hw_label(ram(0x2864)))
HW_BODY(VedoDAZU_func_1FC0CC98) {
  HW_BEGIN(VedoDAZU_func_1FC0CC98);
  hw_frame_open(ctx, kMusicFrame);
  r[s0] = 0x80040000u;
  r[v0] = hw_lhu(ctx, kRc1Count, v0);
  r[v1] = hw_lhu(ctx, kNextTick, v1);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v1] - r[v0])));
  hw_cycles(ctx, 7);  // est: the bases, the difference, the sign extension's two shifts, the branch and its slot
  if (static_cast<int32_t>(r[v0]) > 0) HW_GOTO_AT(ram(0x2864));
  HW_LABEL_AT(ram(0x27CC));  // the tick is due
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(1, kShellSndTick);
  r[v0] = hw_lhu(ctx, kNextTick, v0);
  r[v1] = hw_lw(ctx, kShellSndTickLines, v1);
  r[v0] += r[v1];
  hw_sh(ctx, kNextTick, r[v0]);
  r[v1] = hw_lw(ctx, kShellSndOrderPos, v1);
  hw_cycles(ctx, 5);  // est: the bases, the sum, the store, the branch
  if (r[v1] == 0) HW_GOTO_AT(ram(0x2818));
  HW_LABEL_AT(ram(0x2800));  // past position 0 the row is held at 59
  r[v0] = hw_lw(ctx, kShellSndRow, v0);
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v0] != kHoldRow) HW_GOTO_AT(ram(0x2818));
  HW_LABEL_AT(ram(0x2810));
  hw_sw(ctx, kShellSndRow, kHeldRow);
  hw_cycles(ctx, 2);  // est: the constant and the store
  HW_LABEL_AT(ram(0x2818));  // the copies
  r[v1] = hw_lw(ctx, kShellSndRow, v1);
  hw_cycles(ctx, 1);  // est: the base
  HW_LABEL_AT(ram(0x281C));
  r[v0] = hw_lw(ctx, kSeenRow, v0);
  hw_cycles(ctx, 3);  // est: the base, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x2858));
  HW_LABEL_AT(ram(0x2838));
  r[v1] = hw_lw(ctx, kShellSndOrderPos, v1);
  r[v0] = hw_lw(ctx, kSeenOrderPos, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x2858));
  HW_LABEL_AT(ram(0x2848));
  r[v1] = hw_lw(ctx, kShellSndPattern, v1);
  r[v0] = hw_lw(ctx, kSeenPattern, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] == r[v0]) HW_GOTO_AT(ram(0x2864));
  HW_LABEL_AT(ram(0x2858));
  r[v0] = hw_lw(ctx, kShellSndRow, v0);
  hw_sw(ctx, kSeenRow, r[v0]);
  r[v0] = hw_lw(ctx, kShellSndOrderPos, v0);
  hw_sw(ctx, kSeenOrderPos, r[v0]);
  r[v0] = hw_lw(ctx, kShellSndPattern, v0);
  hw_sw(ctx, kSeenPattern, r[v0]);
  hw_cycles(ctx, 4);  // est: the bases and the three stores
  HW_LABEL_AT(ram(0x2864));
  hw_frame_close(ctx, kMusicFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Music stop: the saved mode back, then a jump into the silence routine,
// which returns to this routine's caller.
HW_BIOS_SHELL(1FC0CD74, kShellSection2Repeat, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0CD74) {
  HW_BEGIN(VedoDAZU_func_1FC0CD74);
  r[v0] = hw_lhu(ctx, kSavedMode, v0);
  hw_sh(ctx, kRc1Mode, r[v0]);
  hw_cycles(ctx, 4);  // est: the bases, the store, the jump
  HW_EXIT_TO(kShellSndSilence);
  HW_END();
}

// Section-2 repeat request: with the flag set and the song past row 30 of
// position 1, a jump to position 2.
HW_BIOS_SHELL(1FC0CD8C, kShellSection2, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x28A0)), hw_label(ram(0x28B0)),
              hw_label(ram(0x28B8)), hw_label(ram(0x28CC)), hw_label(ram(0x28E4)))
HW_BODY(VedoDAZU_func_1FC0CD8C) {
  HW_BEGIN(VedoDAZU_func_1FC0CD8C);
  r[v0] = hw_lw(ctx, kShellSndSection2Flag, v0);
  hw_cycles(ctx, 3);  // est: the base, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x28E4));
  HW_LABEL_AT(ram(0x28A0));
  hw_cycles(ctx, 1);  // est: the order position's base
  if (!past_section_row(ctx)) HW_GOTO_AT(ram(0x28E4));
  HW_LABEL_AT(ram(0x28B0));
  hw_cycles(ctx, 1);  // est: the join
  HW_LABEL_AT(ram(0x28B8));
  hw_cycles(ctx, 1);  // est: the join
  HW_LABEL_AT(ram(0x28CC));
  post_jump(ctx, 2);
  HW_LABEL_AT(ram(0x28E4));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Section-2 request: the first time (flag clear) the flag is set and a jump
// to position 2 posted.
HW_BIOS_SHELL(1FC0CDEC, kShellSection3, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x2900)), hw_label(ram(0x2918)))
HW_BODY(VedoDAZU_func_1FC0CDEC) {
  HW_BEGIN(VedoDAZU_func_1FC0CDEC);
  r[v0] = hw_lw(ctx, kShellSndSection2Flag, v0);
  hw_cycles(ctx, 3);  // est: the base, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x2918));
  HW_LABEL_AT(ram(0x2900));
  hw_sw(ctx, kShellSndSection2Flag, 1u);
  post_jump(ctx, 2);
  HW_LABEL_AT(ram(0x2918));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Section-3 request: the flag cleared; past row 30 of position 1, a jump to
// position 3.
HW_BIOS_SHELL(1FC0CE20, kShellSection4, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x293C)), hw_label(ram(0x2944)),
              hw_label(ram(0x2958)), hw_label(ram(0x2970)))
HW_BODY(VedoDAZU_func_1FC0CE20) {
  HW_BEGIN(VedoDAZU_func_1FC0CE20);
  hw_sw(ctx, kShellSndSection2Flag, 0);
  hw_cycles(ctx, 2);  // est: the base and the store
  if (!past_section_row(ctx)) HW_GOTO_AT(ram(0x2970));
  HW_LABEL_AT(ram(0x293C));
  hw_cycles(ctx, 1);  // est: the join
  HW_LABEL_AT(ram(0x2944));
  hw_cycles(ctx, 1);  // est: the join
  HW_LABEL_AT(ram(0x2958));
  post_jump(ctx, 3);
  HW_LABEL_AT(ram(0x2970));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Section-4 request: the flag cleared, a jump to position 4 posted always.
HW_BIOS_SHELL(1FC0CE78, kShellSpuReset, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC0CE78) {
  HW_BEGIN(VedoDAZU_func_1FC0CE78);
  hw_sw(ctx, kShellSndSection2Flag, 0);
  post_jump(ctx, 4);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_shell_music_music_timing)
