// The card transfer's block-transfer interrupt handler: one byte of an armed
// block moved between the buffer and serial port 0 per serial interrupt,
// both acknowledged, the byte XORed into the checksum byte and counted down;
// then a return to the caller (as the acknowledge handler's subroutine) or
// the handler's own exception return (entered from the kernel hook). With no
// block armed or no serial interrupt pending it passes through, running the
// three words the hook displaced from the kernel. The exception return's
// routine also holds the forward character search, entered by its own row.
//
// The handler keeps to at, v0, v1, k0 and ra, as the kernel's exception
// processing around the hook expects. Its placeholder words and the search's
// first word are rewritten by the hook installer: once they differ from the
// loaded no-ops and branch, the text guard runs these routines from the
// guest's bytes, so the native bodies meet only the loaded words.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; the search charges its load, its
// compares and its step per pass.
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_block_transfer_handler)

namespace {
constexpr uint32_t kIoBase = 0x1F800000u;  // v1: the I/O page the handler addresses by offset
constexpr uint32_t kDataHalf = 0x800A0000u;  // the upper half of the block record's addresses
constexpr uint32_t kSioData = 0x1040, kSioControl = 0x104A, kIStat = 0x1070;
constexpr uint32_t kSioLine = 0x80u, kAckSioLine = 0xFFFFFF7Fu, kControlAcknowledge = 0x0010;
// The saved register record: general register n at 8 + 4n (k0 points 8 in),
// the resume address at 136.
constexpr uint32_t kSavedAt = 4, kSavedV0 = 8, kSavedV1 = 12, kSavedRa = 124, kSavedPc = 128;
}  // namespace

HW_GAME(80099094, kCardExceptionReturn, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80099094) {
  HW_BEGIN(func_80099094);
  r[v0] = hw_lw(ctx, kCardBlockCount, v0);
  r[v1] = kIoBase;
  hw_cycles(ctx, 3);  // est: the address half, the test and the page in its delay slot
  if (r[v0] == 0) goto pass;
  r[v0] = hw_lw(ctx, r[v1] + kIStat, v0) & kSioLine;
  hw_cycles(ctx, 3);  // est: the and, the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = kDataHalf;  // the next address half, in the delay slot
    goto pass;
  }
  r[v0] = hw_lw(ctx, kCardBlockDirection, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] != 0) {
    r[at] = hw_lbu(ctx, r[v1] + kSioData, at);  // the byte the card sent back, dropped
    r[at] = hw_lw(ctx, kCardBlockBuffer, at);
    r[v0] = hw_lbu(ctx, r[at], v0);
    hw_sb(ctx, r[v1] + kSioData, r[v0]);
    r[at] += 1;
    hw_sw(ctx, kCardBlockBuffer, r[at]);
    hw_cycles(ctx, 6);  // est: the address halves, the store, the step, the store, the jump
  } else {
    r[at] = hw_lw(ctx, kCardBlockBuffer, at);
    r[v0] = hw_lbu(ctx, r[v1] + kSioData, v0);
    hw_sb(ctx, r[v1] + kSioData, 0);  // starts the next byte's exchange
    hw_sb(ctx, r[at], r[v0]);
    r[at] += 1;
    hw_sw(ctx, kCardBlockBuffer, r[at]);
    hw_cycles(ctx, 6);  // est: the address half, three stores, the step, the address half
  }
  r[k0] = kAckSioLine;
  hw_sw(ctx, r[v1] + kIStat, r[k0]);
  r[k0] = hw_lhu(ctx, r[v1] + kSioControl, k0) | kControlAcknowledge;
  hw_sh(ctx, r[v1] + kSioControl, r[k0]);
  r[k0] = hw_lw(ctx, kCardBlockChecksumPtr, k0);
  r[v1] = hw_lbu(ctx, r[k0], v1) ^ r[v0];
  hw_sb(ctx, r[k0], r[v1]);
  r[at] = kDataHalf;
  r[v0] = hw_lw(ctx, kCardBlockCount, v0) - 1;
  hw_sw(ctx, kCardBlockCount, r[v0]);
  r[v0] = hw_lw(ctx, kCardPhase, v0) + 1;
  hw_sw(ctx, kCardPhase, r[v0]);
  r[v0] = hw_lw(ctx, kCardBlockCallMode, v0);
  hw_cycles(ctx, 18);  // est: the constant, the or, the xor, the steps, six stores, the address halves, the test
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  hw_cycles(ctx, 2);  // est: the jump and its delay slot
  HW_EXIT_TO(kCardExceptionReturn);
pass:
  // Pass-through: ra kept while the three placeholder words run (their
  // loaded no-ops here), then one no-op.
  r[at] = kDataHalf;
  hw_sw(ctx, kCardHookSavedRa, r[ra]);
  hw_cycles(ctx, 6);  // est: the address half, the store, the three placeholder words, the no-op
  r[ra] = hw_lw(ctx, kCardHookSavedRa, ra);
  hw_cycles(ctx, 3);  // est: the address half, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The exception ended here: at, v0, v1 and ra of the interrupted thread
// restored from its register record, the status register's mode stack
// popped and the thread resumed at its saved address. The kernel's own
// exception processing is not returned into.
HW_GAME(800991CC, kCharSearchBackward, HW_LEAF, hw_entry(kCharSearchForward))
HW_BODY(func_800991CC) {
  HW_BEGIN(func_800991CC);
  r[k0] = hw_lw(ctx, kProcessTable, k0);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  r[k0] = hw_lw(ctx, r[k0], k0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the record's step
  r[k0] += 8;
  r[v0] = hw_lw(ctx, r[k0] + kSavedV0, v0);
  r[v1] = hw_lw(ctx, r[k0] + kSavedV1, v1);
  r[ra] = hw_lw(ctx, r[k0] + kSavedRa, ra);
  r[at] = hw_lw(ctx, r[k0] + kSavedAt, at);
  r[k0] = hw_lw(ctx, r[k0] + kSavedPc, k0);
  hw_cycles(ctx, 3);  // est: the no-op, the jump and the return from exception in its slot
  hw_rfe(ctx);
  HW_EXIT_TO(r[k0]);

  // Forward search: a0 = string, a1 = the character (its low byte, signed).
  // v0 = the first byte equal to it, else 0; the character is compared
  // before the terminator, so a search for 0 finds the terminator.
  // The shift's first half sits in the null test's delay slot; the step in
  // the terminator test's.
  HW_ENTRY_AT(kCharSearchForward);
  hw_cycles(ctx, 2);  // est: the test and the first shift in its delay slot
  if (r[a0] == 0) {
    r[a1] <<= 24;
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the return, the result in its delay slot
    HW_RETURN();
  }
  r[a1] = hw_sext8(r[a1]);
  hw_cycles(ctx, 1);  // est: the second shift
  for (;;) {
    r[v1] = hw_lb(ctx, r[a0], v1);
    hw_cycles(ctx, 3);  // est: the load's shadow, the compare and its delay slot
    if (r[v1] == r[a1]) {
      r[v0] = r[a0];
      hw_cycles(ctx, 2);  // est: the return, the result in its delay slot
      HW_RETURN();
    }
    r[a0] += 1;
    hw_cycles(ctx, 2);  // est: the terminator's test, the step in its delay slot
    if (r[v1] == 0) {
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: the return, the result in its delay slot
      HW_RETURN();
    }
    HW_LOOP_SAFE_POINT();
  }
  HW_END();
}

HW_PART_END(game_controllers_block_transfer_handler)
