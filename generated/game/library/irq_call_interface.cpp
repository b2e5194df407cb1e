// The game library's call interface to its interrupt and callback manager:
// seven wrappers that call an entry of the manager's function table (loaded
// afresh on every call, so a changed entry takes effect at the next call), and
// three accessors of the dispatching flag and the interrupt mask register.
//
// Timing basis: the routine's description gives the wrappers' shape and lengths (12 or 13
// words: the table's two-word load, the frame, the entry's load, the register
// call and its delay slot, the epilogue) and the accessors' lengths; loads are
// timed by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_irq_call_interface)

namespace {
constexpr uint32_t kIrqTablePtr = 0x800A56B8u;   // the address of GameIrqTable
constexpr uint32_t kDispatching = 0x800A4632u;   // GameIrqState +2: set while the dispatcher runs
constexpr uint32_t kMaskRegPtr = 0x800A56C0u;    // the address of the interrupt mask register

// The wrapper's head: the table, the frame with ra, the entry at `offset` in v0.
void wrapper_head(CPUState* ctx, uint32_t offset) {
  uint32_t* const r = ctx->gpr;
  hw_cycles(ctx, 1);  // est: the pointer's upper half
  r[v0] = hw_lw(ctx, kIrqTablePtr, v0);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[ra]);
  hw_cycles(ctx, 2);  // est: the frame and the store
  r[v0] = hw_lw(ctx, r[v0] + offset, v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the call and its delay slot
}
// The wrapper's tail after the entry returned: v0 stays the entry's.
void wrapper_tail(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[ra] = hw_lw(ctx, r[sp] + 16, ra);
  r[sp] += 24;
  hw_cycles(ctx, 3);  // est: the load's delay slot, the return, the frame's release in its delay slot
}
}  // namespace

#define GAMELIB_IRQ_WRAPPER(HEX, END, OFFSET)  \
  HW_GAME(HEX, END, 0, hw_call_reg())          \
  HW_BODY(func_##HEX) {                        \
    HW_BEGIN(func_##HEX);                      \
    wrapper_head(ctx, OFFSET);                 \
    HW_CALL_REG(0, r[v0]);                     \
    wrapper_tail(ctx);                         \
    HW_RETURN();                               \
    HW_END();                                  \
  }

// Starts the manager (entry +12).
GAMELIB_IRQ_WRAPPER(80084A10, 0x80084A40u, 12)
// Sets an interrupt bit's handler (entry +8).
GAMELIB_IRQ_WRAPPER(80084A40, 0x80084A70u, 8)
// Sets a DMA channel's completion callback (entry +4).
GAMELIB_IRQ_WRAPPER(80084A70, 0x80084AA0u, 4)

// Sets vertical-blank callback slot 4, the per-frame registration: the
// caller's routine moves to a1 and a0 becomes 4 in the call's delay slot.
HW_GAME(80084AA0, 0x80084AD4u, 0, hw_call_reg())
HW_BODY(func_80084AA0) {
  HW_BEGIN(func_80084AA0);
  wrapper_head(ctx, 20);
  r[a1] = r[a0];
  r[a0] = 4;
  hw_cycles(ctx, 1);  // est: the move
  HW_CALL_REG(0, r[v0]);
  wrapper_tail(ctx);
  HW_RETURN();
  HW_END();
}

// Sets the caller's vertical-blank callback slot (entry +20).
GAMELIB_IRQ_WRAPPER(80084AD4, 0x80084B04u, 20)
// Entries +16 and +24, which no compiled routine reaches through these.
GAMELIB_IRQ_WRAPPER(80084B04, 0x80084B34u, 16)
GAMELIB_IRQ_WRAPPER(80084B34, 0x80084B64u, 24)

#undef GAMELIB_IRQ_WRAPPER

// The dispatching flag: 1 while the manager's dispatcher runs.
HW_GAME(80084B64, 0x80084B74u, HW_LEAF)
HW_BODY(func_80084B64) {
  HW_BEGIN(func_80084B64);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lhu(ctx, kDispatching, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The interrupt mask register's 16 bits.
HW_GAME(80084B74, 0x80084B8Cu, HW_LEAF)
HW_BODY(func_80084B74) {
  HW_BEGIN(func_80084B74);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lw(ctx, kMaskRegPtr, v0);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  r[v0] = hw_lhu(ctx, r[v0], v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Sets the interrupt mask and returns the previous one; read and write lie in
// one block, so no handler runs between them.
HW_GAME(80084B8C, 0x80084BA4u, HW_LEAF)
HW_BODY(func_80084B8C) {
  HW_BEGIN(func_80084B8C);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v1] = hw_lw(ctx, kMaskRegPtr, v1);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  r[v0] = hw_lhu(ctx, r[v1], v0);
  hw_sh(ctx, r[v1], r[a0] & 0xFFFFu);
  hw_cycles(ctx, 2);  // est: the return and the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_irq_call_interface)
