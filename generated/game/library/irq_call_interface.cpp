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
constexpr hw::Frame kFrame{24, {{ra, 16}}};

// A wrapper: the end of its code and the offset of the table entry it calls.
struct TableWrapper {
  uint32_t end, offset;
};
constexpr TableWrapper kStartWrapper{kIrqCallSetHandler, 12};
constexpr TableWrapper kHandlerWrapper{kIrqCallSetDmaCallback, 8};
constexpr TableWrapper kDmaCallbackWrapper{kIrqCallSetFrameCallback, 4};
constexpr TableWrapper kFrameCallbackWrapper{kIrqCallSetVblankCallback, 20};
constexpr TableWrapper kVblankCallbackWrapper{kIrqCallEntry16, 20};
constexpr TableWrapper kEntry16Wrapper{kIrqCallEntry24, 16};
constexpr TableWrapper kEntry24Wrapper{kIrqDispatching, 24};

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

// The wrappers that pass the caller's registers on unchanged.
#define GAMELIB_IRQ_WRAPPER(HEX, P)                      \
  HW_GAME(HEX, P.end, HW_NO_FLAGS, hw_call_reg())        \
  HW_BODY(func_##HEX) {                                  \
    HW_BEGIN(func_##HEX);                                \
    wrapper_head(ctx, P.offset);                         \
    HW_CALL_REG(0, r[v0]);                               \
    wrapper_tail(ctx);                                   \
    HW_RETURN();                                         \
    HW_END();                                            \
  }

// Starts the manager.
GAMELIB_IRQ_WRAPPER(80084A10, kStartWrapper)
// Sets an interrupt bit's handler.
GAMELIB_IRQ_WRAPPER(80084A40, kHandlerWrapper)
// Sets a DMA channel's completion callback.
GAMELIB_IRQ_WRAPPER(80084A70, kDmaCallbackWrapper)

// Sets vertical-blank callback slot 4, the per-frame registration: the
// caller's routine moves to a1 and a0 becomes 4 in the call's delay slot.
HW_GAME(80084AA0, kFrameCallbackWrapper.end, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80084AA0) {
  HW_BEGIN(func_80084AA0);
  wrapper_head(ctx, kFrameCallbackWrapper.offset);
  r[a1] = r[a0];
  r[a0] = kFrameCallbackSlot;
  hw_cycles(ctx, 1);  // est: the move
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

// Sets the caller's vertical-blank callback slot.
GAMELIB_IRQ_WRAPPER(80084AD4, kVblankCallbackWrapper)
// Entries +16 and +24, which no compiled routine reaches through these.
GAMELIB_IRQ_WRAPPER(80084B04, kEntry16Wrapper)
GAMELIB_IRQ_WRAPPER(80084B34, kEntry24Wrapper)

#undef GAMELIB_IRQ_WRAPPER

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
