// The kernel exception handler's patch and the kernel-call stubs: inside a
// critical section the handler's six words from +40 are compared with
// handler_patch_match and, all six equal, replaced by handler_patch_code
// (both tables follow the patch's code in the executable); the kernel's
// cache flush and the end of the critical section follow in every case.
// The stubs: the A0 call 0x44 (the cache flush, straight back to the stub's
// caller) and the two critical-section system calls.
//
// The patch has no frame: its return address waits in
// handler_patch_saved_ra across its calls, so it is not re-entrant.
//
// Timing basis: the described steps and the routines' lengths (43, 4, 4 and
// 4 words), estimated per stretch; loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_handler_patch)

namespace {
constexpr uint32_t kSavedRa = 0x800E7078u;    // handler_patch_saved_ra
constexpr uint32_t kPatchMatch = 0x8008126Cu;  // handler_patch_match: six words
constexpr uint32_t kPatchCode = 0x80081284u;   // handler_patch_code: six words
constexpr uint32_t kPatchWords = 6;
constexpr uint32_t kPatchOffset = 40;          // from the handler's start
constexpr uint32_t kTableCall = 0x56;          // B0 call: the C0 table's address
constexpr uint32_t kHandlerSlot = 24;          // the C0 table's word 6
constexpr uint32_t kEnter = 1, kLeave = 2;     // the critical-section system calls
}  // namespace

HW_GAME(800811C0, kPatchExceptionHandler + 172, HW_NO_RESULT,  // the entry + 172 bytes
        hw_call(kEnterCritical).with_args(0), hw_call_reg(), hw_call(kA0Call44).with_args(0),
        hw_call(kExitCritical).with_args(0))
HW_BODY(func_800811C0) {
  HW_BEGIN(func_800811C0);
  hw_sw(ctx, kSavedRa, r[ra]);
  hw_cycles(ctx, 4);  // est: the address half, the store, the call and its delay slot
  HW_CALL(0, kEnterCritical);
  r[t2] = kB0CallVector;
  r[t1] = kTableCall;
  hw_cycles(ctx, 3);  // est: the vector, the call through it and the number in its delay slot
  HW_CALL_REG(1, r[t2]);
  // v0 = the C0 table: its word 6 is the handler.
  r[v0] = hw_lw(ctx, r[v0] + kHandlerSlot, v0);
  r[a0] = r[v0] + kPatchOffset;
  r[a1] = kPatchMatch;
  r[a2] = 0;
  hw_cycles(ctx, 4);  // est: the load's delay slot, the address, the table's halves
  while (true) {
    r[v0] = hw_lw(ctx, r[a1], v0);
    r[v1] = hw_lw(ctx, r[a0], v1);
    hw_cycles(ctx, 3);  // est: the load's delay slot, the compare and its branch
    if (r[v0] != r[v1]) goto flush;
    r[a2] += 1;
    r[a1] += 4;
    r[a0] += 4;
    hw_cycles(ctx, 5);  // est: three steps, the compare and its branch
    if (r[a2] >= kPatchWords) break;
    HW_LOOP_SAFE_POINT();
  }
  // All six matched: the replacement, in ascending order.
  r[a0] -= kPatchWords * 4;
  r[a1] = kPatchCode;
  r[a2] = 0;
  hw_cycles(ctx, 4);  // est: the address's step back, the table's halves, the count
  while (true) {
    r[v0] = hw_lw(ctx, r[a1], v0);
    hw_sw(ctx, r[a0], r[v0]);
    r[a2] += 1;
    r[a1] += 4;
    r[a0] += 4;
    hw_cycles(ctx, 7);  // est: the load's delay slot, the store, three steps, the compare and its branch
    if (r[a2] >= kPatchWords) break;
    HW_LOOP_SAFE_POINT();
  }

flush:
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kA0Call44);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kExitCritical);
  hw_cycles(ctx, 1);  // est: the address half
  r[ra] = hw_lw(ctx, kSavedRa, ra);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// A0 call 0x44, the kernel's cache flush: the kernel returns to the caller.
HW_GAME_KERNEL_CALL_INTO_NEXT(800812A0, kEnterCritical, kA0CallVector, 0x44u)

// The critical-section system calls: a0 = 1 begins one (v0 = the
// interrupts' previous enable bit), a0 = 2 ends it (v0 = 0).
#define CRITICAL_SECTION_CALL(FUNCTION)                          \
  r[a0] = (FUNCTION);                                            \
  hw_cycles(ctx, 2); /* est: the argument, the system call */    \
  HW_SYSCALL(0, 0);                                              \
  hw_cycles(ctx, 2); /* est: the return and its delay slot */    \
  HW_RETURN();

HW_GAME(800812B0, kExitCritical, HW_NO_FLAGS, hw_syscall_site())
HW_BODY(func_800812B0) {
  HW_BEGIN(func_800812B0);
  CRITICAL_SECTION_CALL(kEnter)
  HW_END();
}

HW_GAME(800812C0, kExitCritical + 16, HW_NO_FLAGS, hw_syscall_site())  // the entry + 16 bytes
HW_BODY(func_800812C0) {
  HW_BEGIN(func_800812C0);
  CRITICAL_SECTION_CALL(kLeave)
  HW_END();
}

#undef CRITICAL_SECTION_CALL

HW_PART_END(game_graphics_library_handler_patch)
