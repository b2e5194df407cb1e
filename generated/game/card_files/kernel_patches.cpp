// The controller and memory-card layer's patches of the kernel's own code in
// RAM: six patch routines ask the kernel for its B0 or C0 call table, take a
// kernel routine's address from it (E: B0 call 0x5B's routine; H: the
// exception handler, C0 call 6) and overwrite words at fixed offsets from it,
// then flush the cache; one copy routine puts two small relocatable routines
// into free kernel RAM at 0xDF80; the three relocatable routines themselves;
// and the stubs of B0 calls 0x4A, 0x4B and 0x4C that lie among them.
//
// A patch routine keeps its return address in a fixed word of its own, not
// on the stack, so none may run nested in another. The kernel's table calls
// hand the caller's return address to its patch detection, which may rewrite
// the caller's code that follows; the one-word patch, whose code the kernel
// rewrites that way in this game, always runs from the player's bytes.
//
// Timing basis: the described steps and the routines' lengths (28, 26, 17,
// 37, 28, 13, 28, 11, 17 and 4 words), estimated per stretch; loads timed by
// their helpers; the stubs' four words.
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_kernel_patches)

namespace {
constexpr uint32_t kSlotsSavedRa = 0x800E8490u;  // the slot patch's return address
constexpr uint32_t kZerosSavedRa = 0x800E84A0u;  // the zero patch's return address
constexpr uint32_t kCardSavedRa = 0x800E84B0u;   // shared by the three patches of the card start
constexpr uint32_t kRestoreSavedRa = 0x800E84C0u;  // the handler restore's return address
constexpr uint32_t kB0TableCall = 0x57u, kC0TableCall = 0x56u;
constexpr uint32_t kRoutine5B = 0x16Cu;   // B0 call 0x5B's routine in the B0 table
constexpr uint32_t kHandler = 0x18u;      // the exception handler (C0 call 6) in the C0 table
constexpr uint32_t kHookArea = 0x0000DF80u;   // kernel RAM: the copies of the two relocatable routines
constexpr uint32_t kHookResume = 0x0000DFFCu;  // kernel RAM: where the wait hook's copy resumes the kernel
constexpr uint32_t kWaitHookCopy = 0xA000DFACu;  // the wait hook's copy, uncached
constexpr uint32_t kJumpWords = 0x8008DAECu;  // the library's five words copied into E (and the end of the jump's copy)
constexpr uint32_t kRestoreWords = 0x8008DCB4u, kRestoreWordsEnd = 0x8008DCC0u;  // three words put back into H

// A copy loop as the patches write it: word by word from src up to end.
void copy_words(CPUState* ctx, uint32_t src_reg, uint32_t end_reg, uint32_t dst_reg, uint32_t word_reg) {
  uint32_t* const r = ctx->gpr;
  do {
    r[word_reg] = hw_lw(ctx, r[src_reg], word_reg);
    r[src_reg] += 4;
    hw_sw(ctx, r[dst_reg], r[word_reg]);
    r[dst_reg] += 4;
    hw_cycles(ctx, 5);  // est: the source step, the store, the destination step, the compare's branch and its slot
  } while (r[src_reg] != r[end_reg]);
}

// A = the two halves of the handler's words at +0x70 and +0x74, the low one unsigned.
uint32_t handler_address(CPUState* ctx, uint32_t h) {
  const uint32_t high = hw_lw(ctx, h + 0x70u, hw::regs::v1);
  const uint32_t low = hw_lw(ctx, h + 0x74u, hw::regs::v0);
  hw_cycles(ctx, 4);  // est: the load's delay slot, the two masks, the shift
  return ((high & 0xFFFFu) << 16) + (low & 0xFFFFu);
}
}  // namespace

// The common frame: ra kept in the routine's own word, the critical section entered.
#define PATCH_ENTER(SAVED)                                                                  \
  hw_sw(ctx, (SAVED), r[ra]);                                                               \
  hw_cycles(ctx, 4); /* est: the address half, the store, the call and its delay slot */   \
  HW_CALL(0, kEnterCritical)
#define PATCH_RETURN(SAVED)                                                              \
  hw_cycles(ctx, 1); /* est: the address half */                                         \
  r[ra] = hw_lw(ctx, (SAVED), ra);                                                       \
  hw_cycles(ctx, 3); /* est: the load's delay slot, the return and its delay slot */     \
  HW_RETURN()

// The table call: t2 = 0xB0, the call through it, the number in its delay slot.
#define TABLE_CALL(K, NUMBER)                                       \
  r[t2] = kB0CallVector;                                            \
  r[t1] = (NUMBER);                                                 \
  hw_cycles(ctx, 3); /* est: the vector, the call and the number */ \
  HW_CALL_REG(K, r[t2])

HW_GAME(8008D90C, kPatchPadSlots + 112, HW_NO_RESULT, hw_call(kEnterCritical).with_args(0), hw_call_reg(),
        hw_call(kA0Call44).with_args(0))  // the entry + 112 bytes
HW_BODY(func_8008D90C) {
  HW_BEGIN(func_8008D90C);
  PATCH_ENTER(kSlotsSavedRa);
  TABLE_CALL(1, kB0TableCall);
  r[v0] = hw_lw(ctx, r[v0] + kRoutine5B, v0);
  hw_cycles(ctx, 4);  // est: the load's delay slot, the two sums
  r[v1] = r[v0] + 0x884u;
  hw_sw(ctx, kKernelRoutineSlot1, r[v1]);
  r[v1] = r[v0] + 0x894u;
  hw_sw(ctx, kKernelRoutineSlot2, r[v1]);
  r[t1] = 11;
  hw_cycles(ctx, 4);  // est: the address half, the stores, the count
  do {
    hw_sw(ctx, r[v0] + 0x594u, 0);
    r[v0] += 4;
    r[t1] -= 1;
    hw_cycles(ctx, 5);  // est: the store, two steps, the branch and its slot
  } while (r[t1] != 0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kA0Call44);
  PATCH_RETURN(kSlotsSavedRa);
  HW_END();
}

HW_GAME(8008D984, kPatchPadZeros + 104, HW_NO_RESULT, hw_call(kEnterCritical).with_args(0), hw_call_reg(),
        hw_call(kA0Call44).with_args(0), hw_call(kExitCritical).with_args(0))  // the entry + 104 bytes
HW_BODY(func_8008D984) {
  HW_BEGIN(func_8008D984);
  PATCH_ENTER(kZerosSavedRa);
  TABLE_CALL(1, kB0TableCall);
  r[v0] = hw_lw(ctx, r[v0] + kRoutine5B, v0);
  r[t2] = 9;
  hw_cycles(ctx, 3);  // est: the count, the load's delay slot, the sum
  r[v1] = r[v0] + 0x62Cu;
  do {
    hw_sw(ctx, r[v1], 0);
    r[v1] += 4;
    r[t2] -= 1;
    hw_cycles(ctx, 5);  // est: the store, two steps, the branch and its slot
  } while (r[t2] != 0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kA0Call44);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kExitCritical);
  PATCH_RETURN(kZerosSavedRa);
  HW_END();
}

HW_GAME_KERNEL_CALL_INTO_NEXT(8008D9F4, kB0Call4B, kB0CallVector, 0x4Au)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008DA04, kB0Call4C, kB0CallVector, 0x4Bu)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008DA14, kPatchCardWord, kB0CallVector, 0x4Cu)

// No critical section of its own: its caller's covers it. The zero word is
// stored in the flush call's delay slot, before the flush.
HW_GAME(8008DA24, kPortControlHook, HW_NO_RESULT | HW_KEEP_INTERPRETED, hw_call_reg(),
        hw_call(kA0Call44).with_args(0))
HW_BODY(func_8008DA24) {
  HW_BEGIN(func_8008DA24);
  hw_sw(ctx, kCardSavedRa, r[ra]);
  hw_cycles(ctx, 2);  // est: the address half, the store
  TABLE_CALL(0, kB0TableCall);
  r[v0] = hw_lw(ctx, r[v0] + kRoutine5B, v0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the call
  hw_sw(ctx, r[v0] + 0x1988u, 0);
  hw_cycles(ctx, 1);  // est: the store in the call's delay slot
  HW_CALL(1, kA0Call44);
  PATCH_RETURN(kCardSavedRa);
  HW_END();
}

// Runs as its copy at 0xDF80: v0 = bits to set, v1 = the port's register block.
HW_GAME(8008DA68, kPortWaitHook, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8008DA68) {
  HW_BEGIN(func_8008DA68);
  r[t7] = hw_lhu(ctx, r[v1] + 10, t7);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the two ORs
  r[t8] = r[t7] | r[v0];
  r[t9] = r[t8] | 0x12u;
  hw_sh(ctx, r[v1] + 10, r[t9]);
  r[t0] = 40;
  hw_cycles(ctx, 2);  // est: the store, the count
  do {
    r[t0] -= 1;
    hw_cycles(ctx, 2);  // est: the decrement and its branch
  } while (r[t0] != 0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Runs as its copy at 0xDFAC with v1 = 0x1F800000: when the port's interrupt
// is enabled it waits for the port's status bit 7 to clear and resumes the
// kernel through the word at 0xDFFC.
HW_GAME(8008DA94, kHandlerHookJump, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8008DA94) {
  HW_BEGIN(func_8008DA94);
  r[t7] = hw_lw(ctx, r[v1] + 0x1074u, t7);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the bit and its branch
  if ((r[t7] & 0x80u) == 0) {
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  while (true) {
    r[t7] = hw_lw(ctx, r[v1] + 0x1044u, t7);
    hw_cycles(ctx, 4);  // est: the load's delay slot, the bit, its branch and its slot
    if ((r[t7] & 0x80u) == 0) break;
    HW_LOOP_SAFE_POINT();
  }
  r[t7] = hw_lw(ctx, kHookResume, t7);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the jump and its delay slot
  HW_EXIT_TO(r[t7]);
  HW_END();
}

// Copied with the word after it into the exception handler: the jump to the
// wait hook's copy.
HW_GAME(8008DAD8, kHandlerHookJump + 16, HW_LEAF | HW_NO_RESULT)  // the entry + 16 bytes
HW_BODY(func_8008DAD8) {
  HW_BEGIN(func_8008DAD8);
  r[v0] = kWaitHookCopy;
  hw_cycles(ctx, 4);  // est: the address's halves, the jump and its delay slot
  HW_EXIT_TO(r[v0]);
  HW_END();
}

HW_GAME(8008DB00, kPatchCardCopy, HW_NO_RESULT, hw_call(kEnterCritical).with_args(0), hw_call_reg(),
        hw_call(kA0Call44).with_args(0))
HW_BODY(func_8008DB00) {
  HW_BEGIN(func_8008DB00);
  PATCH_ENTER(kCardSavedRa);
  TABLE_CALL(1, kC0TableCall);
  r[v0] = hw_lw(ctx, r[v0] + kHandler, v0);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  r[v0] = handler_address(ctx, r[v0]) + 0x28u;
  r[t2] = kHandlerHookJump;
  r[t1] = kJumpWords;
  hw_cycles(ctx, 5);  // est: the sum, the source's and the end's halves
  copy_words(ctx, t2, t1, v0, v1);
  hw_cycles(ctx, 2);  // est: the address half, the call
  hw_sw(ctx, kHookResume, r[v0]);
  hw_cycles(ctx, 1);  // est: the store in the call's delay slot
  HW_CALL(2, kA0Call44);
  PATCH_RETURN(kCardSavedRa);
  HW_END();
}

HW_GAME(8008DB94, kCopyKernelHooks, HW_NO_RESULT, hw_call(kEnterCritical).with_args(0), hw_call_reg(),
        hw_call(kA0Call44).with_args(0))
HW_BODY(func_8008DB94) {
  HW_BEGIN(func_8008DB94);
  PATCH_ENTER(kCardSavedRa);
  TABLE_CALL(1, kB0TableCall);
  r[v0] = hw_lw(ctx, r[v0] + kRoutine5B, v0);
  r[t2] = kJumpWords;
  r[t1] = kPatchHandlerHook;
  hw_cycles(ctx, 5);  // est: the source's and the end's halves, the load's delay slot
  r[t0] = r[v0] + 0x9C8u;
  copy_words(ctx, t2, t1, t0, v1);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kA0Call44);
  PATCH_RETURN(kCardSavedRa);
  HW_END();
}

// A plain leaf: no critical section, no flush (the handler hook's flush right
// after it covers these words too).
HW_GAME(8008DC04, kCopyKernelHooks + 52, HW_LEAF | HW_NO_RESULT)  // the entry + 52 bytes
HW_BODY(func_8008DC04) {
  HW_BEGIN(func_8008DC04);
  r[v0] = kHookArea;
  r[t2] = kPortControlHook;
  r[t1] = kHandlerHookJump;
  hw_cycles(ctx, 5);  // est: the destination, the source's and the end's halves
  copy_words(ctx, t2, t1, v0, v1);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8008DC44, kPatchHandlerRestore + 112, HW_NO_RESULT, hw_call(kEnterCritical).with_args(0), hw_call_reg(),
        hw_call(kA0Call44).with_args(0), hw_call(kExitCritical).with_args(0))  // the entry + 112 bytes
HW_BODY(func_8008DC44) {
  HW_BEGIN(func_8008DC44);
  PATCH_ENTER(kRestoreSavedRa);
  TABLE_CALL(1, kC0TableCall);
  r[v0] = hw_lw(ctx, r[v0] + kHandler, v0);
  r[t2] = kRestoreWords;
  r[t1] = kRestoreWordsEnd;
  hw_cycles(ctx, 5);  // est: the source's and the end's halves, the load's delay slot
  r[v0] += 0x70u;
  copy_words(ctx, t2, t1, v0, v1);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kA0Call44);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kExitCritical);
  PATCH_RETURN(kRestoreSavedRa);
  HW_END();
}

HW_PART_END(game_card_files_kernel_patches)
