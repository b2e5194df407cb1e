// The game library's call interface to its interrupt and callback manager:
// seven wrappers that call an entry of the manager's function table (loaded
// afresh on every call, so a changed entry takes effect at the next call), and
// three accessors of the dispatching flag and the interrupt mask register.
//
// Timing basis: the routines' shape and lengths (12 or 13 words for a wrapper:
// the table's two-word load, the frame, the entry's load, the register call
// and its delay slot, the epilogue; 4 to 6 for an accessor), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_irq_call_interface)

namespace {
constexpr uint32_t kDispatching = kGameIrqState + 2;  // set while the dispatcher runs
constexpr uint32_t kFrameCallbackSlot = 4;             // the per-frame vertical-blank callback
// Offsets of the table's entries.
constexpr uint32_t kDmaCallbackEntry = 4, kHandlerEntry = 8, kStartEntry = 12, kEntry16 = 16,
                   kVblankCallbackEntry = 20, kEntry24 = 24;
constexpr hw::Frame kFrame{24, {{ra, 16}}};

// The wrapper's head: the table, the frame with ra, the entry at `offset` in v0.
void wrapper_head(CPUState* ctx, uint32_t offset) {
  uint32_t* const r = ctx->gpr;
  hw_cycles(ctx, 1);  // est: the pointer's upper half
  r[v0] = hw_lw(ctx, kGameIrqTablePtr, v0);
  hw_frame_open(ctx, kFrame);
  r[v0] = hw_lw(ctx, r[v0] + offset, v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the call and its delay slot
}
// The wrapper's tail after the entry returned: v0 stays the entry's.
void wrapper_tail(CPUState* ctx) {
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the load's delay slot and the return
}
}  // namespace

// Starts the manager.
HW_GAME(80084A10, kIrqCallSetHandler, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80084A10) {
  HW_BEGIN(func_80084A10);
  wrapper_head(ctx, kStartEntry);
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

// Sets an interrupt bit's handler.
HW_GAME(80084A40, kIrqCallSetDmaCallback, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80084A40) {
  HW_BEGIN(func_80084A40);
  wrapper_head(ctx, kHandlerEntry);
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

// Sets a DMA channel's completion callback.
HW_GAME(80084A70, kIrqCallSetFrameCallback, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80084A70) {
  HW_BEGIN(func_80084A70);
  wrapper_head(ctx, kDmaCallbackEntry);
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

// Sets vertical-blank callback slot 4, the per-frame registration: the
// caller's routine moves to a1 and a0 becomes 4 in the call's delay slot.
HW_GAME(80084AA0, kIrqCallSetVblankCallback, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80084AA0) {
  HW_BEGIN(func_80084AA0);
  wrapper_head(ctx, kVblankCallbackEntry);
  r[a1] = r[a0];
  r[a0] = kFrameCallbackSlot;
  hw_cycles(ctx, 1);  // est: the move
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

// Sets the caller's vertical-blank callback slot.
HW_GAME(80084AD4, kIrqCallEntry16, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80084AD4) {
  HW_BEGIN(func_80084AD4);
  wrapper_head(ctx, kVblankCallbackEntry);
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

// Entries +16 and +24, which no compiled routine reaches through these.
HW_GAME(80084B04, kIrqCallEntry24, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80084B04) {
  HW_BEGIN(func_80084B04);
  wrapper_head(ctx, kEntry16);
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

HW_GAME(80084B34, kIrqDispatching, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80084B34) {
  HW_BEGIN(func_80084B34);
  wrapper_head(ctx, kEntry24);
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

// The dispatching flag: 1 while the manager's dispatcher runs.
HW_GAME(80084B64, kIrqMask, HW_LEAF)
HW_BODY(func_80084B64) {
  HW_BEGIN(func_80084B64);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lhu(ctx, kDispatching, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The interrupt mask register's 16 bits.
HW_GAME(80084B74, kIrqSetMask, HW_LEAF)
HW_BODY(func_80084B74) {
  HW_BEGIN(func_80084B74);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lw(ctx, kIrqMaskRegisterPtr, v0);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  r[v0] = hw_lhu(ctx, r[v0], v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Sets the interrupt mask and returns the previous one; read and write lie in
// one block, so no handler runs between them.
HW_GAME(80084B8C, kIrqManagerStart, HW_LEAF)
HW_BODY(func_80084B8C) {
  HW_BEGIN(func_80084B8C);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v1] = hw_lw(ctx, kIrqMaskRegisterPtr, v1);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  r[v0] = hw_lhu(ctx, r[v1], v0);
  hw_sh(ctx, r[v1], r[a0] & 0xFFFFu);
  hw_cycles(ctx, 2);  // est: the return and the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_irq_call_interface)
