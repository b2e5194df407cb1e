// The boot shell's own CD-ROM access: no driver and no interrupt, a poll
// routine that reads the controller's interrupt flags itself, acknowledges
// them and runs the step that the cause and the sequence's state select. The
// sequence initialises the drive, queries it, sets its mode, reads sector 16
// and then the root directory's first sector into the shell's sector buffer
// by DMA channel 3, and ends in state 14 when the directory names one of the
// shell's two files (the sector tests are disc_volume_check.cpp's).
//
// The poll routine is one guest routine (0x80030DB0-0x800313CB, one 56-byte
// frame, s0 = s2 = 0x80040000) split into pieces at the entries other code
// jumps to: the table steps, the shared tails and the common exit. A step
// reached through a table leaves through the common exit, directly or
// through a tail: the tail at 0x80030FC8 stores v0 as the state, 0x80031030
// issues the byte in v1 as the command, 0x80031048 issues 0x13, 0x80031358
// stores v1 as the state and issues 0x06, and 0x80031104 (in the volume
// check) stores v0 as the retry wait.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads, including the controller's registers, timed by
// their helpers.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_cd_drive_access)

namespace {
using shell_image::ram;

// The controller's byte registers; the reply FIFO and the flags are read
// through the uncached mirror.
constexpr uint32_t kCdIndex = 0x1F801800u, kCdCommand = 0x1F801801u, kCdParameter = 0x1F801802u,
                   kCdRequest = 0x1F801803u;
constexpr uint32_t kCdReply = 0xBF801801u, kCdFlags = 0xBF801803u;
constexpr uint32_t kCdBusDelay = 0x1F801018u, kCommonDelay = 0x1F801020u;
constexpr uint32_t kDmaMadr3 = 0x1F8010B0u, kDmaBcr3 = 0x1F8010B4u, kDmaChcr3 = 0x1F8010B8u;
constexpr uint32_t kDmaControl = 0x1F8010F0u, kDmaInterrupt = 0x1F8010F4u;
constexpr uint32_t kDmaBusy = 0x01000000u;

// The jump tables in the image's data: by cause - 1, and by state - 1.
constexpr uint32_t kCauseTable = 0x800435B4u, kStateTableA = 0x800435C8u, kStateTableB = 0x800435FCu;

// The tails other pieces jump to.
constexpr uint32_t kStoreStateTail = ram(0x0FC8), kIssueV1Tail = ram(0x1030), kIssue13Tail = ram(0x1048);
constexpr uint32_t kInitTailCall = ram(0x0EEC), kStep3 = ram(0x0E24), kIssue06Tail = ram(0x1358);
constexpr uint32_t kRetryWaitTail = ram(0x1104);

constexpr hw::Frame kPollFrame{56, {{s0, 28}, {ra, 52}, {s5, 48}, {s4, 44}, {s3, 40}, {s2, 36}, {s1, 32}}};
constexpr hw::Frame kPollExitFrame{56, {{ra, 52}, {s5, 48}, {s4, 44}, {s3, 40}, {s2, 36}, {s1, 32}, {s0, 28}}};

inline void select_index(CPUState* ctx, uint32_t n) { hw_sb(ctx, kCdIndex, n); }
inline void pop_reply(CPUState* ctx) { (void)hw_lbu(ctx, kCdReply); }

// The DMA interrupt register with its flags kept but for `set`.
inline void dma_interrupt_set(CPUState* ctx, uint32_t set) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, kDmaInterrupt, v0);
  r[v0] = (r[v0] & 0x00FFFFFFu) | set;
  hw_cycles(ctx, 4);  // est: the mask's halves, the and, the or
  hw_sw(ctx, kDmaInterrupt, r[v0]);
}
}  // namespace

// Sector DMA start: the bus delays, the request register cleared and then
// set for the sector's data, DMA channel 3 into the sector buffer, command
// 0x09. Changes v0, v1 and a0.
HW_BIOS_SHELL(1FC0B184, kShellCdInit, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC0B184) {
  HW_BEGIN(VedoDAZU_func_1FC0B184);
  r[v0] = 0x1F800000u;
  r[v1] = 0x00020943u;
  hw_sw(ctx, kCdBusDelay, r[v1]);
  r[v1] = 0x0000132Cu;
  hw_sw(ctx, kCommonDelay, r[v1]);
  select_index(ctx, 0);
  hw_cycles(ctx, 8);  // est: the base, the two values' halves, the three stores
  (void)hw_lbu(ctx, kCdIndex, v1);
  hw_sb(ctx, kCdRequest, 0);
  (void)hw_lbu(ctx, kCdRequest, v1);
  select_index(ctx, 0);
  r[v1] = 0x80u;
  hw_sb(ctx, kCdRequest, r[v1]);
  hw_cycles(ctx, 5);  // est: three stores, the request value, one no-op
  dma_interrupt_set(ctx, 0x00880000u);
  r[v1] = hw_lw(ctx, kDmaControl, v1);
  hw_sw(ctx, kDmaControl, r[v1] | 0x8000u);
  r[a0] = bios_symbols::kShellCdSector;
  hw_sw(ctx, kDmaMadr3, r[a0]);
  r[v1] = 0x00010200u;
  hw_sw(ctx, kDmaBcr3, r[v1]);
  r[v1] = 0x11000000u;
  hw_sw(ctx, kDmaChcr3, r[v1]);
  hw_cycles(ctx, 13);  // est: the store of the interrupt register, the or and its store, the buffer's and the two values' halves, three stores
  select_index(ctx, 0);
  r[v1] = 0x09u;
  hw_sb(ctx, kCdCommand, r[v1]);
  hw_cycles(ctx, 4);  // est: the command, two stores, the return (one in its slot)
  HW_RETURN();
  HW_END();
}

// Drive init: every flag acknowledged and enabled, command 0x0A, state 1.
HW_BIOS_SHELL(1FC0B218, kShellCdFinished, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC0B218) {
  HW_BEGIN(VedoDAZU_func_1FC0B218);
  r[v0] = 0x1F800000u;
  r[v1] = 1u;
  select_index(ctx, r[v1]);
  r[a0] = 0x1Fu;
  hw_sb(ctx, kCdRequest, r[a0]);
  select_index(ctx, r[v1]);
  hw_sb(ctx, kCdParameter, r[a0]);
  select_index(ctx, 0);
  r[v1] = 0x0Au;
  hw_sb(ctx, kCdCommand, r[v1]);
  r[v1] = 1u;
  hw_sw(ctx, bios_symbols::kShellCdState, r[v1]);
  hw_cycles(ctx, 14);  // est: the base, the values, the seven stores, the state's base, the return and its slot
  HW_RETURN();
  HW_END();
}

// Finished query: 1 when the state is 0 (the count is then not read) or the
// error count is at least 10. Changes v0 and v1.
HW_BIOS_SHELL(1FC0B250, kShellCdFound, HW_LEAF, hw_label(ram(0x0D64)), hw_label(ram(0x0D78)))
HW_BODY(VedoDAZU_func_1FC0B250) {
  HW_BEGIN(VedoDAZU_func_1FC0B250);
  r[v1] = hw_lw(ctx, bios_symbols::kShellCdState, v1);
  r[v0] = 1u;
  hw_cycles(ctx, 4);  // est: the base, one no-op, the test and the result in its slot
  if (r[v1] == 0) HW_GOTO_AT(ram(0x0D78));
  HW_LABEL_AT(ram(0x0D64));
  r[v0] = hw_lw(ctx, bios_symbols::kShellCdErrorCount, v0);
  r[v0] = r[v0] < 10u ? 1u : 0u;
  r[v0] ^= 1u;
  hw_cycles(ctx, 4);  // est: the base, one no-op, the compare, the flip
  HW_LABEL_AT(ram(0x0D78));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Found query: 1 when the state is 14 or 15. Changes v0 only.
HW_BIOS_SHELL(1FC0B280, kShellCdState15, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0B280) {
  HW_BEGIN(VedoDAZU_func_1FC0B280);
  r[v0] = hw_lw(ctx, bios_symbols::kShellCdState, v0);
  r[v0] = r[v0] - 14u < 2u ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: the base, one no-op, the subtraction, the return, the compare in its slot
  HW_RETURN();
  HW_END();
}

// State-15 query: 1 when the state is 15 (which no routine stores). Changes v0 only.
HW_BIOS_SHELL(1FC0B298, kShellCdPoll, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0B298) {
  HW_BEGIN(VedoDAZU_func_1FC0B298);
  r[v0] = hw_lw(ctx, bios_symbols::kShellCdState, v0);
  r[v0] = (r[v0] ^ 15u) < 1u ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: the base, one no-op, the xor, the return, the compare in its slot
  HW_RETURN();
  HW_END();
}

// Poll routine: a0 = the retry limit in poll calls (0: a pending retry is
// never counted down). The ending DMA of states 8 and 12 first, then a
// pending retry wait, then the controller's flags.
HW_BIOS_SHELL(1FC0B2B0, kShellCdPollExit, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x0DE0)), hw_label(ram(0x0DEC)),
              hw_label(ram(0x0DF4)), hw_label(ram(0x0E08)), hw_label(ram(0x0E24)), hw_label(ram(0x0E28)),
              hw_label(ram(0x0E2C)), hw_label(ram(0x0E3C)), hw_label(ram(0x0E44)), hw_label(ram(0x0E4C)),
              hw_label(ram(0x0E5C)), hw_label(ram(0x0E68)))
HW_BODY(VedoDAZU_func_1FC0B2B0) {
  HW_BEGIN(VedoDAZU_func_1FC0B2B0);
  hw_frame_open(ctx, kPollFrame);
  r[s0] = 0x80040000u;
  r[v1] = hw_lw(ctx, r[s0] + 0x3D8Cu, v1);
  r[v0] = 12u;
  hw_cycles(ctx, 3);  // est: the base, the constant, the branch (s1's store in its slot)
  if (r[v1] == r[v0]) HW_EXIT_TO(kShellCdDmaCheck);
  HW_LABEL_AT(ram(0x0DE0));
  r[v0] = 14u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] == r[v0]) HW_EXIT_TO(kShellCdPollExit);  // found: nothing more is done
  HW_LABEL_AT(ram(0x0DEC));
  r[v0] = 8u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(kStep3);
  HW_LABEL_AT(ram(0x0DF4));  // state 8: has the sector's DMA ended?
  r[v0] = hw_lw(ctx, kDmaChcr3, v0);
  r[v0] &= kDmaBusy;
  hw_cycles(ctx, 5);  // est: the base, the bit's half, the and, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(kStep3);
  HW_LABEL_AT(ram(0x0E08));
  dma_interrupt_set(ctx, 0x88000000u);  // channel 3's flag acknowledged
  r[v0] = 9u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_cycles(ctx, 3);  // est: the store of the interrupt register, the state and its store
  HW_LABEL_AT(kStep3);
  r[s2] = 0x80040000u;
  r[v0] = hw_lw(ctx, r[s2] + 0x4594u, v0);
  hw_cycles(ctx, 3);  // est: the base, one no-op, the branch
  if (r[v0] == 0) HW_EXIT_TO(kShellCdFlagPoll);
  HW_LABEL_AT(ram(0x0E28));
  hw_cycles(ctx, 1);  // est: the branch
  if (r[a0] == 0) HW_EXIT_TO(kShellCdPollExit);  // a pending retry is only counted with a limit
  HW_LABEL_AT(ram(0x0E2C));
  r[at] = r[v0] < r[a0] ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the compare, the branch and its slot, one no-op
  if (r[at] != 0) HW_GOTO_AT(ram(0x0E68));
  HW_LABEL_AT(ram(0x0E3C));  // the wait has run out: retry by state
  hw_sw(ctx, r[s2] + 0x4594u, 0);
  r[v1] = hw_lw(ctx, r[s0] + 0x3D8Cu, v1);
  r[v0] = 3u;
  hw_cycles(ctx, 2);  // est: the store, the constant
  if (r[v1] == r[v0]) HW_EXIT_TO(kIssue13Tail);
  HW_LABEL_AT(ram(0x0E44));
  r[v0] = r[v1] - 1u;
  r[v0] = r[v0] < 2u ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the subtraction, the compare, the branch and its slot
  if (r[v0] != 0) HW_EXIT_TO(kInitTailCall);  // states 1 and 2 start again from the drive init
  HW_LABEL_AT(ram(0x0E4C));
  r[v0] = 4u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] == r[v0]) HW_EXIT_TO(kShellCdIssue1A);
  HW_LABEL_AT(ram(0x0E5C));  // state 0 and states from 5 up wait for a reply
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_LABEL_AT(ram(0x0E68));
  r[v0] += 1u;
  hw_sw(ctx, r[s2] + 0x4594u, r[v0]);
  hw_cycles(ctx, 3);  // est: the count, the jump, the store in its slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_END();
}

// The poll routine's common exit: the saved registers back, the frame popped.
HW_BIOS_SHELL(1FC0B378, kShellCdDmaCheck, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0B378) {
  HW_BEGIN(VedoDAZU_func_1FC0B378);
  hw_frame_close(ctx, kPollExitFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// State 12: the directory sector's DMA has ended when channel 3's busy bit is clear.
HW_BIOS_SHELL(1FC0B39C, kShellCdIssue1A, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x0EB4)),
              hw_label(ram(0x0ED4)))
HW_BODY(VedoDAZU_func_1FC0B39C) {
  HW_BEGIN(VedoDAZU_func_1FC0B39C);
  r[v0] = hw_lw(ctx, kDmaChcr3, v0);
  r[v0] &= kDmaBusy;
  hw_cycles(ctx, 5);  // est: the base, the bit's half, the and, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x0ED4));
  HW_LABEL_AT(ram(0x0EB4));
  dma_interrupt_set(ctx, 0x88000000u);
  r[v0] = 13u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_cycles(ctx, 3);  // est: the store of the interrupt register, the state and its store
  HW_LABEL_AT(ram(0x0ED4));
  hw_cycles(ctx, 2);  // est: the jump back to the retry test and its slot
  HW_EXIT_TO(kStep3);
  HW_END();
}

// Issue 0x1A (state 4's retry); at 0x80030EEC the poll routine's tail call
// of the drive init for states 1 and 2: the frame popped, the init returns
// straight to the poll routine's caller.
HW_BIOS_SHELL(1FC0B3E0, kShellCdFlagPoll, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(kInitTailCall, kShellCdPoll))
HW_BODY(VedoDAZU_func_1FC0B3E0) {
  HW_BEGIN(VedoDAZU_func_1FC0B3E0);
  r[v1] = 0x1Au;
  hw_cycles(ctx, 3);  // est: the command, the jump and its slot
  HW_EXIT_TO(kIssueV1Tail);
  HW_ENTRY_AT(kInitTailCall);
  hw_frame_close(ctx, kPollExitFrame);
  hw_cycles(ctx, 1);  // est: the jump
  HW_EXIT_TO(kShellCdInit);
  HW_END();
}

// Flag poll: the flags read through index 1, any cause acknowledged with 7,
// the two further flags with their own bits, then the step of the cause.
HW_BIOS_SHELL(1FC0B410, kShellCdDataReady, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x0F30)),
              hw_label(ram(0x0F3C)), hw_label(ram(0x0F48)), hw_label(ram(0x0F54)), hw_label(ram(0x0F68)))
HW_BODY(VedoDAZU_func_1FC0B410) {
  HW_BEGIN(VedoDAZU_func_1FC0B410);
  r[a0] = 1u;
  select_index(ctx, r[a0]);
  r[v1] = hw_lbu(ctx, kCdFlags, v1);
  r[v0] = r[v1] & 7u;
  hw_cycles(ctx, 7);  // est: the bases, the index, its store, the mask, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x0F3C));
  HW_LABEL_AT(ram(0x0F30));
  select_index(ctx, r[a0]);
  hw_sb(ctx, kCdRequest, 7u);
  hw_cycles(ctx, 3);  // est: the value, the two stores
  HW_LABEL_AT(ram(0x0F3C));
  r[a1] = r[v1] & 0x18u;
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if (r[a1] == 0) HW_GOTO_AT(ram(0x0F54));
  HW_LABEL_AT(ram(0x0F48));
  select_index(ctx, r[a0]);
  hw_sb(ctx, kCdRequest, r[a1]);
  hw_cycles(ctx, 2);  // est: the two stores
  HW_LABEL_AT(ram(0x0F54));
  r[v0] = (r[v0] - 1u) & 0xFFu;
  r[at] = r[v0] < 5u ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: the subtraction, the mask, the compare, the branch and its slot
  if (r[at] == 0) HW_EXIT_TO(kShellCdPollExit);  // cause 0, 6 or 7: no step
  HW_LABEL_AT(ram(0x0F68));
  r[v0] = hw_lw(ctx, kCauseTable + 4u * r[v0], v0);
  hw_cycles(ctx, 5);  // est: the index scaled, the table's half, the sum, the jump and its slot
  HW_EXIT_TO(r[v0]);
  HW_END();
}

// Data ready (cause 1): one reply byte; in state 7 and in state 11 the
// sector's DMA, then states 8 and 12. Its tail at 0x80030FC8 stores v0 as
// the state and leaves.
HW_BIOS_SHELL(1FC0B484, kShellCdDispatchA, HW_NO_RESULT | HW_PIECE, hw_label(ram(0x0FA4)),
              hw_call(kShellCdSectorDma).returns_to(ram(0x0FAC)).with_args(0), hw_label(ram(0x0FB4)),
              hw_label(ram(0x0FBC)), hw_call(kShellCdSectorDma).returns_to(ram(0x0FC4)).with_args(0),
              hw_label(kStoreStateTail))
HW_BODY(VedoDAZU_func_1FC0B484) {
  HW_BEGIN(VedoDAZU_func_1FC0B484);
  select_index(ctx, 0);
  pop_reply(ctx);
  r[v1] = hw_lw(ctx, r[s0] + 0x3D8Cu, v1);
  r[v0] = 7u;
  hw_cycles(ctx, 6);  // est: the two bases, the index's store, the constants, the branch
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x0FB4));
  HW_LABEL_AT(ram(0x0FA4));
  hw_cycles(ctx, 2);  // est: the call and its slot
  HW_CALL(1, kShellCdSectorDma);
  r[v0] = 8u;
  hw_cycles(ctx, 2);  // est: the jump and the state in its slot
  HW_GOTO_AT(kStoreStateTail);
  HW_LABEL_AT(ram(0x0FB4));
  r[v0] = 11u;
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != r[v0]) HW_EXIT_TO(kShellCdPollExit);
  HW_LABEL_AT(ram(0x0FBC));
  hw_cycles(ctx, 2);  // est: the call and its slot
  HW_CALL(4, kShellCdSectorDma);
  r[v0] = 12u;
  hw_cycles(ctx, 1);  // est: the state
  HW_LABEL_AT(kStoreStateTail);
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_cycles(ctx, 2);  // est: the jump, the store in its slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_END();
}

// Second and first replies (causes 2 and 3): one reply byte, then the step of
// states 1-13 through table a.
HW_BIOS_SHELL(1FC0B4D0, kShellCdStep2, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x0FF8)))
HW_BODY(VedoDAZU_func_1FC0B4D0) {
  HW_BEGIN(VedoDAZU_func_1FC0B4D0);
  select_index(ctx, 0);
  pop_reply(ctx);
  r[v1] = hw_lw(ctx, r[s0] + 0x3D8Cu, v1);
  r[v0] = r[v1] - 1u;
  r[at] = r[v0] < 13u ? 1u : 0u;
  hw_cycles(ctx, 7);  // est: the two bases, the index's store, the subtraction, the compare, the branch and its slot
  if (r[at] == 0) HW_EXIT_TO(kShellCdPollExit);
  HW_LABEL_AT(ram(0x0FF8));
  r[v0] = hw_lw(ctx, kStateTableA + 4u * r[v0], v0);
  hw_cycles(ctx, 5);  // est: the index scaled, the table's half, the sum, the jump and its slot
  HW_EXIT_TO(r[v0]);
  HW_END();
}

// State 2, the error count cleared, command 0x0A. Its tail at 0x80031030
// issues the byte in v1 as the command.
HW_BIOS_SHELL(1FC0B514, kShellCdStep3, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(kIssueV1Tail))
HW_BODY(VedoDAZU_func_1FC0B514) {
  HW_BEGIN(VedoDAZU_func_1FC0B514);
  r[v0] = 2u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_sw(ctx, bios_symbols::kShellCdErrorCount, 0);
  r[v1] = 0x0Au;
  hw_cycles(ctx, 6);  // est: the state, two stores, the count's base, the command
  HW_ENTRY_AT(kIssueV1Tail);
  select_index(ctx, 0);
  hw_sb(ctx, kCdCommand, r[v1]);
  hw_cycles(ctx, 4);  // est: the base, the index's store, the jump, the command's store in its slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_END();
}

// State 3, the error count cleared, command 0x13 (its tail at 0x80031048).
HW_BIOS_SHELL(1FC0B538, kShellCdStep5, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(kIssue13Tail))
HW_BODY(VedoDAZU_func_1FC0B538) {
  HW_BEGIN(VedoDAZU_func_1FC0B538);
  r[v0] = 3u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_sw(ctx, bios_symbols::kShellCdErrorCount, 0);
  hw_cycles(ctx, 4);  // est: the state, two stores, the count's base
  HW_ENTRY_AT(kIssue13Tail);
  select_index(ctx, 0);
  r[v1] = 0x13u;
  hw_sb(ctx, kCdCommand, r[v1]);
  hw_cycles(ctx, 4);  // est: the base, the command, the jump, the store in its slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_END();
}

// The drive's answer to 0x13: seven reply bytes, then command 0x0E with
// parameter 0x00 and state 5.
HW_BIOS_SHELL(1FC0B558, kShellCdVolumeCheck, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x1068)),
              hw_label(ram(0x1078)))
HW_BODY(VedoDAZU_func_1FC0B558) {
  HW_BEGIN(VedoDAZU_func_1FC0B558);
  select_index(ctx, 0);
  r[v1] = 7u;
  hw_cycles(ctx, 4);  // est: the base, the store, the count, the mirror's base
  HW_LABEL_AT(ram(0x1068));
  pop_reply(ctx);
  r[v1] -= 1u;
  hw_cycles(ctx, 3);  // est: the count, the branch and its slot
  if (r[v1] != 0) HW_GOTO_AT(ram(0x1068));
  HW_LABEL_AT(ram(0x1078));
  select_index(ctx, 0);
  hw_sb(ctx, kCdParameter, 0);
  r[v1] = 0x0Eu;
  hw_sb(ctx, kCdCommand, r[v1]);
  r[v0] = 5u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_cycles(ctx, 7);  // est: three stores, the command, the state, the jump, the store in its slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_END();
}

// Error replies (cause 5) and the other causes of some states: the step of
// states 1-10 through table b, without reading a reply byte here.
HW_BIOS_SHELL(1FC0B7A0, kShellCdStepPop, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x12B8)))
HW_BODY(VedoDAZU_func_1FC0B7A0) {
  HW_BEGIN(VedoDAZU_func_1FC0B7A0);
  r[v1] = hw_lw(ctx, r[s0] + 0x3D8Cu, v1);
  r[v0] = r[v1] - 1u;
  r[at] = r[v0] < 10u ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: one no-op, the subtraction, the compare, the branch and its slot
  if (r[at] == 0) HW_EXIT_TO(kShellCdPollExit);
  HW_LABEL_AT(ram(0x12B8));
  r[v0] = hw_lw(ctx, kStateTableB + 4u * r[v0], v0);
  hw_cycles(ctx, 5);  // est: the index scaled, the table's half, the sum, the jump and its slot
  HW_EXIT_TO(r[v0]);
  HW_END();
}

// One reply byte, nothing more.
HW_BIOS_SHELL(1FC0B7D4, kShellCdStep4, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0B7D4) {
  HW_BEGIN(VedoDAZU_func_1FC0B7D4);
  pop_reply(ctx);
  hw_cycles(ctx, 3);  // est: the base, the jump (the load in its slot), one no-op
  HW_EXIT_TO(kShellCdPollExit);
  HW_END();
}

// Three reply bytes (the first through the mirror, the others not), state 4,
// command 0x1A.
HW_BIOS_SHELL(1FC0B7EC, kShellCdStep6, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0B7EC) {
  HW_BEGIN(VedoDAZU_func_1FC0B7EC);
  pop_reply(ctx);
  (void)hw_lbu(ctx, kCdCommand);
  (void)hw_lbu(ctx, kCdCommand);
  r[v0] = 4u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  r[v1] = 0x1Au;
  hw_cycles(ctx, 6);  // est: the two bases, the state and its store, the command, the jump
  HW_EXIT_TO(kIssueV1Tail);
  HW_END();
}

// One reply byte, then command 0x02 to sector 16 (minute 0, second 2,
// sector 16 in BCD) and state 6, in that order.
HW_BIOS_SHELL(1FC0B810, kShellCdStep7, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0B810) {
  HW_BEGIN(VedoDAZU_func_1FC0B810);
  pop_reply(ctx);
  select_index(ctx, 0);
  hw_sb(ctx, kCdParameter, 0x00u);
  r[v1] = 0x02u;
  hw_sb(ctx, kCdParameter, r[v1]);
  r[v1] = 0x16u;
  hw_sb(ctx, kCdParameter, r[v1]);
  r[v1] = 0x02u;
  hw_sb(ctx, kCdCommand, r[v1]);
  r[v0] = 6u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_cycles(ctx, 12);  // est: the two bases, the three values, five stores, the jump, the state's store in its slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_END();
}

// One reply byte, state 7, command 0x06. Its tail at 0x80031358 stores v1 as
// the state and issues 0x06.
HW_BIOS_SHELL(1FC0B844, kShellCdStep11, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(kIssue06Tail))
HW_BODY(VedoDAZU_func_1FC0B844) {
  HW_BEGIN(VedoDAZU_func_1FC0B844);
  pop_reply(ctx);
  r[v1] = 7u;
  hw_cycles(ctx, 2);  // est: the base, the state
  HW_ENTRY_AT(kIssue06Tail);
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v1]);
  select_index(ctx, 0);
  r[v1] = 0x06u;
  hw_sb(ctx, kCdCommand, r[v1]);
  hw_cycles(ctx, 6);  // est: the store, the base, the index's store, the command, the jump, its store in the slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_END();
}

// One reply byte, state 11, command 0x06 (through the tail of the step before).
HW_BIOS_SHELL(1FC0B868, kShellCdStep0, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0B868) {
  HW_BEGIN(VedoDAZU_func_1FC0B868);
  pop_reply(ctx);
  r[v1] = 11u;
  hw_cycles(ctx, 4);  // est: the base, one no-op, the jump, the state in its slot
  HW_EXIT_TO(kIssue06Tail);
  HW_END();
}

// State 0: the sequence stops.
HW_BIOS_SHELL(1FC0B880, kShellCdErrorStep, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC0B880) {
  HW_BEGIN(VedoDAZU_func_1FC0B880);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the jump, the state in its slot
  HW_EXIT_TO(kStoreStateTail);
  HW_END();
}

// Error step: two reply bytes; the error count goes up, and the count before
// this error being exactly 20 restarts the sequence from state 1; then a
// retry wait of 1.
HW_BIOS_SHELL(1FC0B888, kShellBuildCosTable, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(ram(0x13BC)),
              hw_label(ram(0x13C4)))
HW_BODY(VedoDAZU_func_1FC0B888) {
  HW_BEGIN(VedoDAZU_func_1FC0B888);
  select_index(ctx, 0);
  pop_reply(ctx);
  pop_reply(ctx);
  r[v1] = hw_lw(ctx, bios_symbols::kShellCdErrorCount, v1);
  r[v0] = r[v1] + 1u;
  hw_sw(ctx, bios_symbols::kShellCdErrorCount, r[v0]);
  r[v0] = 20u;
  hw_cycles(ctx, 9);  // est: the bases, the index's store, the count's base, the increment and its store, the constant, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x13C4));
  HW_LABEL_AT(ram(0x13BC));
  r[v0] = 1u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_cycles(ctx, 2);  // est: the state and its store
  HW_LABEL_AT(ram(0x13C4));
  r[v0] = 1u;
  hw_cycles(ctx, 2);  // est: the jump, the wait in its slot
  HW_EXIT_TO(kRetryWaitTail);
  HW_END();
}

HW_PART_END(bios_shell_cd_drive_access)
