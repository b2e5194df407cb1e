// The card transfer's kernel exception-handler hook: the installer (a block
// armed for the block-transfer handler, the four kernel words at the
// exception handler + 0x70 found once through the C0 table and replaced by
// a call of the handler, the three they displace kept in the handler's
// placeholders), the removal (those three put back), the template of the
// four words, and the compare that tells whether they are in place.
//
// The installer makes its B0 call inline, and the kernel's patch recognition
// is handed the installer's own return address: its code always runs from
// the guest's bytes. The template is data copied out of the code, never run
// in place; it too stays interpreted. Both routines keep their return
// address in the one word the handler's pass-through also uses, so they run
// with interrupts disabled and never nested.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; the template's four words and the
// no-op after them; the compare charges its loads, its compare, its steps
// and its branch per pass.
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_kernel_hook)

namespace {
constexpr uint32_t kC0TableCall = 0x56u;
constexpr uint32_t kExceptionHandler = 0x18u;  // the C0 table's entry 6: the exception handler
constexpr uint32_t kHookOffset = 0x70u;        // the replaced words' place in the handler
constexpr uint32_t kTemplateEnd = kCardHookTemplate + 16;  // the template's four words

// Three words from src to dst, in ascending order (v1 carries each).
void copy_three(CPUState* ctx, uint32_t src, uint32_t dst) {
  uint32_t* const r = ctx->gpr;
  for (uint32_t k = 0; k < 12; k += 4) {
    r[hw::regs::v1] = hw_lw(ctx, src + k, hw::regs::v1);
    hw_sw(ctx, dst + k, r[hw::regs::v1]);
    hw_cycles(ctx, 1);  // est: the store
  }
}
}  // namespace

// Install: a0 = direction (non-zero sends), a1 = buffer, a2 = byte count,
// a3 = checksum byte's address. The block record is filled whether or not
// the hook is already in place.
HW_GAME(80098ED4, kCardRemoveHook, HW_NO_RESULT | HW_KEEP_INTERPRETED, hw_call_reg(),
        hw_call(kCardHookCompare).with_args(0), hw_call(kA0Call44).with_args(0))
HW_BODY(func_80098ED4) {
  HW_BEGIN(func_80098ED4);
  hw_sw(ctx, kCardHookSavedRa, r[ra]);
  hw_sw(ctx, kCharSearchForward, 0);
  hw_sw(ctx, kCardBlockDirection, r[a0]);
  hw_sw(ctx, kCardBlockBuffer, r[a1]);
  hw_sw(ctx, kCardBlockCount, r[a2]);
  hw_sw(ctx, kCardBlockChecksumPtr, r[a3]);
  r[v0] = hw_lw(ctx, kCardHookLocation, v0);
  hw_cycles(ctx, 12);  // est: the addresses' halves, six stores, the test and its delay slot
  if (r[v0] == 0) {
    r[t2] = kB0CallVector;
    r[t1] = kC0TableCall;
    hw_cycles(ctx, 3);  // est: the vector, the call and the number in its delay slot
    HW_CALL_REG(0, r[t2]);
    r[v0] = hw_lw(ctx, r[v0] + kExceptionHandler, v0) + kHookOffset;
    hw_sw(ctx, kCardHookLocation, r[v0]);
    hw_cycles(ctx, 4);  // est: the load's delay slot, the sum, the address half, the store
  }
  r[v0] = hw_lw(ctx, kCardHookLocation, v0);
  hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
  HW_CALL(1, kCardHookCompare);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = hw_lw(ctx, kCardHookLocation, v0);
    copy_three(ctx, r[v0], kCardHookDisplaced);
    r[v0] = hw_lw(ctx, kCardHookLocation, v0);
    for (uint32_t k = 0; k < 16; k += 4) {
      r[v1] = hw_lw(ctx, kCardHookTemplate + k, v1);
      hw_sw(ctx, r[v0] + k, r[v1]);
      hw_cycles(ctx, 1);  // est: the store
    }
    hw_cycles(ctx, 6);  // est: the addresses' halves, the call and its delay slot
    HW_CALL(2, kA0Call44);
  }
  r[ra] = hw_lw(ctx, kCardHookSavedRa, ra);
  hw_cycles(ctx, 4);  // est: the address half, the load's delay slot, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Remove: the displaced words back, when a hook location is known and the
// template stands there. The fourth kernel word keeps the template's no-op.
HW_GAME(80098FC8, kCardHookTemplate, HW_NO_RESULT, hw_call(kCardHookCompare).with_args(0),
        hw_call(kA0Call44).with_args(0))
HW_BODY(func_80098FC8) {
  HW_BEGIN(func_80098FC8);
  hw_sw(ctx, kCardHookSavedRa, r[ra]);
  r[v0] = hw_lw(ctx, kCardHookLocation, v0);
  hw_cycles(ctx, 5);  // est: the addresses' halves, the store, the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kCardHookCompare);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v0] = hw_lw(ctx, kCardHookLocation, v0);
      copy_three(ctx, kCardHookDisplaced, r[v0]);
      hw_cycles(ctx, 4);  // est: the addresses' halves, the call and its delay slot
      HW_CALL(1, kA0Call44);
    }
  }
  r[ra] = hw_lw(ctx, kCardHookSavedRa, ra);
  hw_cycles(ctx, 4);  // est: the address half, the load's delay slot, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The template, as it runs at the hook location: v0 = the handler, called
// with ra just after it. In place it would go on through the no-op after it
// into the compare.
HW_GAME(80099040, kCardHookCompare, HW_FALLS_INTO_NEXT | HW_KEEP_INTERPRETED, hw_call_reg())
HW_BODY(func_80099040) {
  HW_BEGIN(func_80099040);
  r[v0] = 0x800A0000u;
  r[v0] += hw_sext16(0x9094u);
  hw_cycles(ctx, 4);  // lui / addiu / jalr / nop
  HW_CALL_REG(0, r[v0]);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(kCardHookCompare);
  HW_END();
}

// Compare: v0 = the address of 16 bytes; 1 when they are the template's four
// words, else 0 by the routine after it. t2 walks the template, t1 is its end.
HW_GAME(80099054, kCardHookCompareFail, HW_LEAF)
HW_BODY(func_80099054) {
  HW_BEGIN(func_80099054);
  r[t2] = kCardHookTemplate;
  r[t1] = kTemplateEnd;
  hw_cycles(ctx, 4);  // est: the two addresses' halves
  // The template's step sits in the mismatch branch's delay slot, the
  // address's in the loop branch's.
  for (;;) {
    r[v1] = hw_lw(ctx, r[t2], v1);
    r[t0] = hw_lw(ctx, r[v0], t0);
    r[t2] += 4;
    hw_cycles(ctx, 3);  // est: the load's shadow, the compare and the step in its delay slot
    if (r[v1] != r[t0]) {
      HW_EXIT_TO(kCardHookCompareFail);
    }
    r[v0] += 4;
    hw_cycles(ctx, 2);  // est: the compare and the step in its delay slot
    if (r[t2] == r[t1]) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: the return, the result in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8009908C, kCardBlockHandler, HW_LEAF)
HW_BODY(func_8009908C) {
  HW_BEGIN(func_8009908C);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the result in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_kernel_hook)
