// The game library's interrupt and callback manager: its start (a set-jump
// whose buffer the kernel resumes after each interrupt, on the manager's own
// stack), the dispatcher that acknowledges and serves every pending, unmasked,
// handled interrupt bit, the handler setter, stop and restart, the zero fill
// and the module's kernel-call stubs.
//
// Timing basis: the routines' lengths and step shapes (26, 24, 4, 116, 82, 40
// and 30 words); loads timed by their helpers; the rest estimated per stretch.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_irq_callback_manager)

namespace {
constexpr uint32_t kState = kGameIrqState;      // +0 started, +2 dispatching
constexpr uint32_t kHandlers = 0x800A4634u;     // eleven handler words
constexpr uint32_t kHandled = 0x800A4660u;
constexpr uint32_t kJmpBuf = 0x800A4668u;
constexpr uint32_t kJmpBufSp = 0x800A466Cu;
constexpr uint32_t kDispatchStack = 0x800A5648u;
constexpr uint32_t kStatusPtr = 0x800A56BCu;
constexpr uint32_t kMaskPtr = kIrqMaskRegisterPtr;
constexpr uint32_t kDmaControlPtr = 0x800A56C4u;
constexpr uint32_t kStuckCount = 0x800A56C8u;
constexpr uint32_t kNotStartedText = 0x80011CC8u;
constexpr uint32_t kStuckText = 0x80011CE4u;
constexpr uint32_t kStateWords = 1050;
constexpr uint32_t kBits = 11;
// Offsets of the manager's function table's entries the start fills.
constexpr uint32_t kDmaCallbackEntry = 4, kVblankCallbackEntry = 20;
constexpr hw::Frame kStartFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kDispatchFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};

// Pending bits the dispatcher serves: status AND mask AND handled.
uint32_t served_bits(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, kStatusPtr, v0);
  r[v0] = hw_lhu(ctx, r[v0], v0);
  r[v1] = hw_lw(ctx, kMaskPtr, v1);
  r[v1] = hw_lhu(ctx, r[v1], v1);
  r[a0] = hw_lhu(ctx, kHandled, a0);
  hw_cycles(ctx, 5);  // est: the address halves and the two ands
  return r[v0] & r[v1] & r[a0];
}
}  // namespace

// Start, first half: a second start returns 0 untouched; otherwise every
// interrupt is masked and acknowledged, DMA disabled, the state cleared and
// the jump buffer filled; the set-jump's return is the second half's entry.
HW_GAME(80084BA4, kIrqManagerStartResume, HW_NO_FLAGS, hw_call(kIrqZeroFill).with_args(2),
        hw_call(kSetJump).returns_to(kIrqManagerStartResume).with_args(1).returns_elsewhere())
HW_BODY(func_80084BA4) {
  HW_BEGIN(func_80084BA4);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = kState;
  hw_cycles(ctx, 2);  // est: the state's halves
  r[v0] = hw_lhu(ctx, r[s0], v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
    HW_EXIT_TO(kIrqManagerStartExit);
  }
  r[v1] = hw_lw(ctx, kStatusPtr, v1);
  r[a0] = hw_lw(ctx, kMaskPtr, a0);
  hw_sh(ctx, r[a0], 0);
  r[v0] = hw_lhu(ctx, r[a0], v0);
  hw_sh(ctx, r[v1], r[v0]);
  r[v0] = hw_lw(ctx, kDmaControlPtr, v0);
  hw_sw(ctx, r[v0], 0x33333333u);
  r[a0] = r[s0];
  r[a1] = kStateWords;
  hw_cycles(ctx, 10);  // est: the address halves, the constant, three stores, the arguments, the call and its delay slot
  HW_CALL(0, kIrqZeroFill);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, 3);  // est: the buffer's halves, the call and its delay slot
  HW_CALL_OUT(1, kSetJump);
  HW_END();
}

// Start, second half: reached with the set-jump's result; a non-zero one is
// the kernel resuming the buffer after an interrupt.
HW_GAME(80084C0C, kIrqManagerStartExit, HW_FALLS_INTO_NEXT,
        hw_call(kIrqDispatcher).returns_to(0x80084C1Cu).with_args(0), hw_call(kB0Call19).with_args(1),
        hw_call(kVblankCallbacksStart).with_args(0), hw_call(kDmaCallbacksStart).with_args(0),
        hw_call(kA0Call72).with_args(0), hw_call(kExitCritical).with_args(0))
HW_BODY(func_80084C0C) {
  HW_BEGIN(func_80084C0C);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kIrqDispatcher);
  }
  hw_sw(ctx, kJmpBufSp, kDispatchStack);
  r[a0] = kJmpBuf;
  hw_cycles(ctx, 7);  // est: the constants' halves, the store, the argument, the call and its delay slot
  HW_CALL(1, kB0Call19);
  hw_sh(ctx, r[s0], 1);
  hw_cycles(ctx, 4);  // est: the constant, the store, the call and its delay slot
  HW_CALL(2, kVblankCallbacksStart);
  r[v1] = hw_lw(ctx, kGameIrqTablePtr, v1);
  hw_sw(ctx, r[v1] + kVblankCallbackEntry, r[v0]);
  hw_cycles(ctx, 5);  // est: the address half, the load's delay slot, the store, the call and its delay slot
  HW_CALL(3, kDmaCallbacksStart);
  r[v1] = hw_lw(ctx, kGameIrqTablePtr, v1);
  hw_sw(ctx, r[v1] + kDmaCallbackEntry, r[v0]);
  hw_cycles(ctx, 5);  // est: likewise
  HW_CALL(4, kA0Call72);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(5, kExitCritical);
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: the result
  HW_FALL_INTO(kIrqManagerStartExit);
  HW_END();
}

// The start's shared exit, reached by the start's jump and by the second
// half's run-on: it closes their frame; v0 passes through.
HW_GAME(80084C6C, kIrqDispatcher, HW_LEAF | HW_PIECE)
HW_BODY(func_80084C6C) {
  HW_BEGIN(func_80084C6C);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Dispatcher: each served bit is acknowledged alone just before its handler
// runs; an unmasked bit without a handler stays pending and is counted.
HW_GAME(80084C7C, kIrqSetHandler, HW_NO_RESULT, hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kB0Call17).with_args(0), hw_call_reg(), hw_call(kGameFormattedPrint).with_args(3),
        hw_call(kB0Call17).with_args(0))
HW_BODY(func_80084C7C) {
  HW_BEGIN(func_80084C7C);
  hw_frame_open(ctx, kDispatchFrame);
  r[s1] = kState;
  hw_cycles(ctx, 2);  // est: the state's halves
  r[v0] = hw_lhu(ctx, r[s1], v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = hw_lw(ctx, kStatusPtr, v0);
    r[a1] = hw_lhu(ctx, r[v0], a1);
    r[a0] = kNotStartedText;
    hw_cycles(ctx, 5);  // est: the address halves, the text's halves, the call and its delay slot
    HW_CALL(0, kGameFormattedPrint);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kB0Call17);
  }
  hw_sh(ctx, r[s1] + 2, 1);
  hw_cycles(ctx, 2);  // est: the constant and the store
  r[s0] = served_bits(ctx);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  while (r[s0] != 0) {
    r[s2] = 0;
    r[s3] = kHandlers;
    hw_cycles(ctx, 3);  // est: the bit number and the handler address's halves
    while (r[s2] < kBits && ((r[s0] >> r[s2]) & 0xFFFFu) != 0) {
      hw_cycles(ctx, 4);  // est: the shift, the test and their delay slots
      if ((r[s0] >> r[s2]) & 1u) {
        r[v1] = hw_lw(ctx, kStatusPtr, v1);
        hw_sh(ctx, r[v1], ~(1u << r[s2]) & 0xFFFFu);
        r[v0] = hw_lw(ctx, r[s3], v0);
        hw_cycles(ctx, 7);  // est: the bit's shift, the not, the store, the test and its delay slot
        if (r[v0] != 0) {
          hw_cycles(ctx, 2);  // est: the call and its delay slot
          HW_CALL_REG(2, r[v0]);
        }
      }
      r[s2] += 1;
      r[s3] += 4;
      hw_cycles(ctx, 5);  // est: two additions, the bound's compare and the branch
      HW_LOOP_SAFE_POINT();
    }
    r[s0] = served_bits(ctx);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
  }
  r[v0] = hw_lw(ctx, kStatusPtr, v0);
  r[s2] = hw_lhu(ctx, r[v0], s2);
  r[v1] = hw_lw(ctx, kMaskPtr, v1);
  r[s3] = hw_lhu(ctx, r[v1], s3);
  hw_cycles(ctx, 5);  // est: the address halves, the and, the test and its delay slot
  if ((r[s2] & r[s3]) != 0) {
    r[v0] = hw_lw(ctx, kStuckCount, v0);
    hw_sw(ctx, kStuckCount, r[v0] + 1);
    hw_cycles(ctx, 5);  // est: the address half, the addition, the store, the compare and its branch
    if (static_cast<int32_t>(r[v0]) >= 2049) {
      r[a0] = kStuckText;
      r[a1] = r[s2];
      r[a2] = r[s3];
      hw_cycles(ctx, 6);  // est: the text's halves, the arguments, the call and its delay slot
      HW_CALL(3, kGameFormattedPrint);
      hw_sw(ctx, kStuckCount, 0);
      r[v0] = hw_lw(ctx, kStatusPtr, v0);
      hw_sh(ctx, r[v0], 0);
      hw_cycles(ctx, 4);  // est: the address halves and the two stores
    }
  } else {
    hw_sw(ctx, kStuckCount, 0);
    hw_cycles(ctx, 2);  // est: the address half and the store
  }
  hw_sh(ctx, r[s1] + 2, 0);
  hw_cycles(ctx, 3);  // est: the store, the call and its delay slot
  HW_CALL(4, kB0Call17);
  hw_frame_close(ctx, kDispatchFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Handler setter: changes nothing before the first start or for the routine
// already installed; otherwise the mask register is 0 while the handler and
// the handled bits change, and bits 0 and 4 to 6 tell the kernel too.
HW_GAME(80084E4C, kIrqManagerStop, HW_NO_FLAGS, hw_call(kB0Call5B).with_args(1), hw_call(kC0Call0A).with_args(2),
        hw_call(kC0Call0A).with_args(2))
HW_BODY(func_80084E4C) {
  HW_BEGIN(func_80084E4C);
  hw_frame_open(ctx, kDispatchFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = kHandlers + (r[s0] << 2);
  hw_cycles(ctx, 6);  // est: two moves, the shift, the address's halves and addition
  r[s3] = hw_lw(ctx, r[s2], s3);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the compare and its delay slot
  if (r[s3] != r[s1]) {
    r[v0] = hw_lhu(ctx, kState, v0);
    hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
    if (r[v0] != 0) {
      r[v0] = hw_lw(ctx, kMaskPtr, v0);
      r[s4] = hw_lhu(ctx, r[v0], s4);
      hw_sh(ctx, r[v0], 0);
      r[v1] = 1u << (r[s0] & 31u);  // the shift uses the low five bits, as on the guest
      r[a0] = hw_lhu(ctx, kHandled, a0);
      hw_cycles(ctx, 6);  // est: the address halves, the store, the bit's constant and shift, the test
      if (r[s1] != 0) {
        hw_sw(ctx, r[s2], r[s1]);
        r[s4] |= r[v1];
        hw_sh(ctx, kHandled, r[a0] | r[v1]);
        hw_cycles(ctx, 5);  // est: the store, two ors, the store, the jump
      } else {
        hw_sw(ctx, r[s2], 0);
        r[v1] = ~r[v1];
        r[s4] &= r[v1];
        hw_sh(ctx, kHandled, r[a0] & r[v1]);
        hw_cycles(ctx, 5);  // est: the store, the not, two ands, the store
      }
      hw_cycles(ctx, 3);  // est: the bit number's compare and its delay slot, the flag
      if (r[s0] == 0) {
        r[a0] = r[s1] == 0 ? 1u : 0u;
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL(0, kB0Call5B);
        r[a0] = 3;
        r[a1] = r[s1] == 0 ? 1u : 0u;
        hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
        HW_CALL(1, kC0Call0A);
      } else if (r[s0] - 4u < 3u) {
        r[a0] = r[s0] - 4u;
        r[a1] = r[s1] == 0 ? 1u : 0u;
        hw_cycles(ctx, 7);  // est: the range's compares, the arguments, the call and its delay slot
        HW_CALL(2, kC0Call0A);
      }
      r[v0] = hw_lw(ctx, kMaskPtr, v0);
      hw_sh(ctx, r[v0], r[s4]);
      hw_cycles(ctx, 2);  // est: the address half and the store
    }
  }
  r[v0] = r[s3];
  hw_frame_close(ctx, kDispatchFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// Stop: masks, acknowledges and disables everything after saving the mask and
// the DMA control word; the critical section it enters stays entered.
HW_GAME(80084F94, kIrqManagerRestart, HW_NO_FLAGS, hw_call(kEnterCritical).with_args(0),
        hw_call(kB0Call18).with_args(0))
HW_BODY(func_80084F94) {
  HW_BEGIN(func_80084F94);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = kState;
  hw_cycles(ctx, 2);  // est: the state's halves
  r[v0] = hw_lhu(ctx, r[s0], v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = 0;
  } else {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kEnterCritical);
    r[v0] = hw_lw(ctx, kMaskPtr, v0);
    r[v0] = hw_lhu(ctx, r[v0], v0);
    hw_sh(ctx, r[s0] + 50, r[v0]);
    r[v1] = hw_lw(ctx, kDmaControlPtr, v1);
    r[v1] = hw_lw(ctx, r[v1], v1);
    hw_sw(ctx, r[s0] + 52, r[v1]);
    r[a0] = hw_lw(ctx, kMaskPtr, a0);
    hw_sh(ctx, r[a0], 0);
    r[v0] = hw_lhu(ctx, r[a0], v0);
    r[v1] = hw_lw(ctx, kStatusPtr, v1);
    hw_sh(ctx, r[v1], r[v0]);
    r[a0] = hw_lw(ctx, kDmaControlPtr, a0);
    r[v0] = hw_lw(ctx, r[a0], v0);
    hw_sw(ctx, r[a0], r[v0] & 0x77777777u);
    hw_cycles(ctx, 14);  // est: the address halves, the mask's halves, the and, six stores, the call and its delay slot
    HW_CALL(1, kB0Call18);
    hw_sh(ctx, r[s0], 0);
    r[v0] = r[s0];
    hw_cycles(ctx, 2);  // est: the store and the result
  }
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Restart: registers the start's buffer again and puts back what stop saved.
HW_GAME(80085034, kIrqZeroFill, HW_NO_FLAGS, hw_call(kB0Call19).with_args(1), hw_call(kExitCritical).with_args(0))
HW_BODY(func_80085034) {
  HW_BEGIN(func_80085034);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = kState;
  hw_cycles(ctx, 2);  // est: the state's halves
  r[v0] = hw_lhu(ctx, r[s0], v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 0;
  } else {
    r[a0] = kJmpBuf;
    hw_cycles(ctx, 4);  // est: the buffer's halves, the call and its delay slot
    HW_CALL(0, kB0Call19);
    hw_sh(ctx, r[s0], 1);
    r[v1] = hw_lw(ctx, kMaskPtr, v1);
    r[v0] = hw_lhu(ctx, r[s0] + 50, v0);
    hw_sh(ctx, r[v1], r[v0]);
    r[v1] = hw_lw(ctx, kDmaControlPtr, v1);
    r[v0] = hw_lw(ctx, r[s0] + 52, v0);
    hw_sw(ctx, r[v1], r[v0]);
    hw_cycles(ctx, 8);  // est: the constant, the address halves, three stores, the call and its delay slot
    HW_CALL(1, kExitCritical);
    r[v0] = r[s0];
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Zero fill: a1 words (unsigned, none for 0) from a0 upwards.
HW_GAME(800850AC, 0x800850ACu + 4 * 9, HW_LEAF | HW_NO_RESULT)  // the entry + 4 x 9 instructions
HW_BODY(func_800850AC) {
  HW_BEGIN(func_800850AC);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  while (r[a1] != 0) {
    hw_sw(ctx, r[a0], 0);
    r[a1] -= 1;
    r[a0] += 4;
    hw_cycles(ctx, 4);  // est: the store, two additions and the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Kernel-call stubs: t2 = the vector, the jump, t1 = the number in its delay
// slot; the kernel returns straight to the caller.
HW_GAME_KERNEL_CALL(800850D8, kB0Call17, 0xA0u, 0x72u)
HW_GAME_KERNEL_CALL(800850F0, kB0Call18, 0xB0u, 0x17u)
HW_GAME_KERNEL_CALL(80085100, kB0Call19, 0xB0u, 0x18u)
HW_GAME_KERNEL_CALL(80085110, kSetJump, 0xB0u, 0x19u)

HW_PART_END(game_library_irq_callback_manager)
