// Small helpers of the SPU transfers: DMA channel 4's priority, the memory-bus
// setting before a DMA write or read, the settling delay, the transfer-complete
// event's kernel-call stub and the completion callback's registration.
//
// Timing basis: the routines' steps and lengths (22, 10, 10, 23, 4 and 9
// words), estimated per stretch; the delay's loop charged per pass.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_transfer_support)

namespace {
constexpr uint32_t kDmaControlPtr = 0x800A5968u, kBusConfigPtr = 0x800A596Cu;
constexpr uint32_t kChannel4Priority = 0x70000, kHighPriority = 0x30000, kLowPriority = 0x50000;
constexpr uint32_t kBusField = 0x0F000000, kBusWrite = 0x20000000, kBusRead = 0x22000000;
constexpr uint32_t kSettlePasses = 60, kFactor = 13;
constexpr uint32_t kSpuChannel = 4;
constexpr hw::Frame kDelayFrame{8, {}};
constexpr hw::Frame kCallbackFrame{24, {{ra, 16}}};
}  // namespace

// The priority field is written as 0 first, then with the new priority.
HW_GAME(8008AB60, kSpuBusWrite, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8008AB60) {
  HW_BEGIN(func_8008AB60);
  r[v1] = hw_lw(ctx, kDmaControlPtr, v1);
  hw_sw(ctx, r[v1], hw_lw(ctx, r[v1], v0) & ~kChannel4Priority);
  r[v0] = hw_lw(ctx, r[v1], v0) | (r[a0] != 0 ? kHighPriority : kLowPriority);
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 16);  // est: the pointer, two reads, the mask, the test, the field, the or, two stores, the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008ABB8, kSpuBusRead, HW_LEAF)
HW_BODY(func_8008ABB8) {
  HW_BEGIN(func_8008ABB8);
  r[v1] = hw_lw(ctx, kBusConfigPtr, v1);
  r[v0] = (hw_lw(ctx, r[v1], v0) & ~kBusField) | kBusWrite;
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 10);  // est: the pointer, the read, the mask's halves, the and, the or, the return, the store
  HW_RETURN();
  HW_END();
}

HW_GAME(8008ABE0, kSpuShortDelay, HW_LEAF)
HW_BODY(func_8008ABE0) {
  HW_BEGIN(func_8008ABE0);
  r[v1] = hw_lw(ctx, kBusConfigPtr, v1);
  r[v0] = (hw_lw(ctx, r[v1], v0) & ~kBusField) | kBusRead;
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 10);  // est: the pointer, the read, the mask's halves, the and, the or, the return, the store
  HW_RETURN();
  HW_END();
}

// The delay: both counters live in the stack frame and go through memory on
// every pass, as the guest's do; nothing reads a timer.
HW_GAME(8008AC08, 0x8008AC08u + 92, HW_LEAF)  // the entry + its 92 bytes
HW_BODY(func_8008AC08) {
  HW_BEGIN(func_8008AC08);
  hw_frame_open(ctx, kDelayFrame);
  hw_sw(ctx, r[sp] + 4, kFactor);
  hw_sw(ctx, r[sp], 0);
  hw_cycles(ctx, 5);  // est: the constant, two stores, the jump to the test and its slot
  while (static_cast<int32_t>(hw_lw(ctx, r[sp], v0)) < static_cast<int32_t>(kSettlePasses)) {
    r[v0] = hw_lw(ctx, r[sp] + 4, v0);
    hw_sw(ctx, r[sp] + 4, ((r[v0] * 2 + r[v0]) * 4) + r[v0]);
    hw_sw(ctx, r[sp], hw_lw(ctx, r[sp], v0) + 1);
    hw_cycles(ctx, 16);  // est: the body's 11 words and the test's 5
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0;
  hw_cycles(ctx, 4);  // est: the last test, the result, the return and the frame's release
  hw_frame_close(ctx, kDelayFrame);
  HW_RETURN();
  HW_END();
}

HW_GAME_KERNEL_CALL_INTO_NEXT(8008AC70, kSetSpuDmaCallback, 0xB0u, 0x07u)

HW_GAME(8008AC80, 0x8008AC80u + 36, HW_NO_FLAGS,  // the entry + its 36 bytes
        hw_call(kIrqCallSetDmaCallback).returns_to(0x8008AC94u).with_args(2))
HW_BODY(func_8008AC80) {
  HW_BEGIN(func_8008AC80);
  hw_frame_open(ctx, kCallbackFrame);
  r[a1] = r[a0];
  r[a0] = kSpuChannel;
  hw_cycles(ctx, 3);  // est: the move, the call, the channel in its slot
  HW_CALL(0, kIrqCallSetDmaCallback);
  hw_frame_close(ctx, kCallbackFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_transfer_support)
