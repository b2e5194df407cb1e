// The CD-ROM core's handler of interrupt line 2, which drains every pending
// controller interrupt through the decoder and calls the data and completion
// callbacks per event, restoring the index the interrupted code had
// selected; the hook set-up that clears the callbacks and installs it; and a
// setter of a word nothing reads.
//
// Timing basis: the described steps (54, 19 and 3 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_cd_interrupt_handler)

namespace {
using namespace cd_library_state;
constexpr uint32_t kCdLine = 2;
constexpr hw::Frame kHandlerFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kHookFrame{24, {{ra, 16}}};
}  // namespace

// Callbacks cleared (data, completion, then both status words), the
// manager's callbacks reset, this library's handler on line 2; returns the
// handler installed before.
HW_GAME(80084184, kCdInit, HW_NO_FLAGS, hw_call(kIrqCallStart).with_args(0), hw_call(kIrqCallSetHandler).with_args(2))
HW_BODY(func_80084184) {
  HW_BEGIN(func_80084184);
  hw_frame_open(ctx, kHookFrame);
  hw_sw(ctx, kDataCallback, 0);
  hw_sw(ctx, kCompletionCallback, 0);
  hw_sw(ctx, kStatusSecond, 0);
  hw_sw(ctx, kStatus, 0);
  hw_cycles(ctx, 7);  // est: the address half, four stores, the call and its delay slot
  HW_CALL(0, kIrqCallStart);
  r[a0] = kCdLine;
  r[a1] = kCdInterruptHandler;
  hw_cycles(ctx, 5);  // est: the line, the handler's halves, the call and its delay slot
  HW_CALL(1, kIrqCallSetHandler);
  hw_frame_close(ctx, kHookFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Stores a0 at a word nothing reads.
HW_GAME(80084518, kCdInterruptHandler, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80084518) {
  HW_BEGIN(func_80084518);
  hw_sw(ctx, kUnusedWord, r[a0]);
  hw_cycles(ctx, 3);  // est: the address half, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

// The line handler: s0 the saved index bits, s1 the decoder's result. v0 is
// left holding the index/status port's address.
HW_GAME(80084524, 0x80084524u + 216, HW_NO_RESULT, hw_call(kCdDecodeInterrupt).with_args(0),  // the entry + 216 bytes
        hw_call_reg().with_args(2), hw_call_reg().with_args(2))
HW_BODY(func_80084524) {
  HW_BEGIN(func_80084524);
  hw_frame_open(ctx, kHandlerFrame);
  CD_LIBRARY_DRAIN(0, 1, 2, s0, s1)
  hw_frame_close(ctx, kHandlerFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_cd_interrupt_handler)
