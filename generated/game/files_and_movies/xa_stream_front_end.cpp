// The XA stream and file-load front end: stream requests wait in an 8-entry
// ring, file loads in four slots, and a vertical-blank callback starts the
// next piece of work whenever the loader is idle (streams first, then the
// lowest registered slot; a finished slot is released first). The callers
// queue, register, poll, wait, empty the ring and steer the audio volume.
// Single writers keep it consistent without a lock: the tail and the
// entries belong to the queueing, the head to the callback; a slot's
// destination is written before its id.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_xa_stream_front_end)

namespace {
using namespace game_symbols;

// XaRequestQueue: eight 16-byte requests, then the head and the tail.
constexpr uint32_t kRequestSize = 16, kRingMask = 7, kQueueBytes = 136;
constexpr uint32_t kHead = 130, kTail = 132;
constexpr uint32_t kRequestFlags = 2, kRequestDescriptor = 4;
// LoadSlotTable: four file ids, four destinations, the load in progress and its slot.
constexpr uint32_t kSlotCount = 4, kSlotTableBytes = 28;
constexpr uint32_t kSlotDest = 8, kLoading = 24, kLoadingSlot = 26;
constexpr uint32_t kReadingBit = 0x20u;

constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kFrameS0{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kFrameS1{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

inline uint32_t s16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// A routine that only passes its arguments on to one loader request: the
// frame, the arguments' preparation, the call, the frame closed.
#define PASS_ON(HEX, END, CALLEE, ARGS, PREPARE)                                        \
  HW_GAME(HEX, END, HW_NO_FLAGS, hw_call(CALLEE).with_args(ARGS))                      \
  HW_BODY(func_##HEX) {                                                                \
    HW_BEGIN(func_##HEX);                                                              \
    hw_frame_open(ctx, kFrame);                                                        \
    PREPARE;                                                                           \
    hw_cycles(ctx, 1); /* est: the call's slot */                                      \
    HW_CALL(0, CALLEE);                                                                \
    hw_frame_close(ctx, kFrame);                                                       \
    hw_cycles(ctx, 1); /* est: the return */                                           \
    HW_RETURN();                                                                       \
    HW_END();                                                                          \
  }

// The ring emptied: head and tail 0, the entries left as they are.
inline void empty_ring(CPUState* ctx, uint32_t ring) {
  hw_sh(ctx, ring + kHead, 0);
  hw_sh(ctx, ring + kTail, 0);
  hw_cycles(ctx, 2);  // est: the two stores
}
}  // namespace

// Set-up: the ring and the slot table cleared, the callback registered and
// the one it replaces kept.
HW_GAME(800183F4, kFrontEndCallbackEntry, HW_NO_RESULT, hw_call(kClearMemory).with_args(2),
        hw_call(kClearMemory).with_args(2), hw_call(kIrqCallSetFrameCallback).with_args(1))
HW_BODY(func_800183F4) {
  HW_BEGIN(func_800183F4);
  hw_frame_open(ctx, kFrame);
  r[a0] = hw_lw(ctx, kXaRequestQueuePtr, a0);
  r[a1] = kQueueBytes;
  hw_cycles(ctx, 2);  // est: the count, the call's slot
  HW_CALL(0, kClearMemory);
  r[a0] = hw_lw(ctx, kLoadSlotTablePtr, a0);
  r[a1] = kSlotTableBytes;
  hw_cycles(ctx, 2);  // est: the count, the call's slot
  HW_CALL(1, kClearMemory);
  r[a0] = kFrontEndCallbackEntry;
  hw_cycles(ctx, 3);  // est: the address's halves, the call's slot
  HW_CALL(2, kIrqCallSetFrameCallback);
  hw_sw(ctx, kFrontEndChained, r[v0]);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// The callback's body (v0 = the callback to chain, loaded by the word ahead
// of it): the chained callback first; then, while the loader is idle, the
// head stream request, or the release of a finished slot and the start of
// the lowest registered one.
HW_GAME(80018434, kSetXaStreamIndex, HW_NO_RESULT, hw_call_reg().returns_to(0x8001844Cu),
        hw_call(kLoaderBusy).with_args(0), hw_call(kStartXaStream).with_args(2), hw_call(kLoadFileById).with_args(2))
HW_BODY(func_80018434) {
  HW_BEGIN(func_80018434);
  hw_frame_open(ctx, kFrameS1);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL_REG(0, r[v0]);
  }
  HW_CALL(1, kLoaderBusy);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & 0xFFFFu) != 0) {
    hw_frame_close(ctx, kFrameS1);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[s0] = hw_lw(ctx, kXaRequestQueuePtr, s0);
  r[v1] = s16(hw_lhu(ctx, r[s0] + kHead, v1));
  r[a1] = r[s0] + kRequestSize * r[v1];
  r[v0] = hw_lhu(ctx, r[a1], v0);
  hw_cycles(ctx, 4);  // est: the scaling, the sum, the branch and its slot
  if (r[v0] != 0 && s16(hw_lhu(ctx, r[s0] + kTail)) != r[v1]) {
    r[a0] = hw_lhu(ctx, r[a1] + kRequestFlags, a0);
    r[a1] += kRequestDescriptor;
    hw_cycles(ctx, 2);  // est: the compare and the descriptor's address in the call's slot
    HW_CALL(2, kStartXaStream);
    r[v0] = hw_lhu(ctx, r[s0] + kHead, v0);
    r[v0] = (r[v0] + 1u) & kRingMask;
    hw_sh(ctx, r[s0] + kHead, r[v0]);
    hw_frame_close(ctx, kFrameS1);
    hw_cycles(ctx, 4);  // est: the sum, the mask, the store, the return
    HW_RETURN();
  }
  r[a0] = hw_lw(ctx, kLoadSlotTablePtr, a0);
  r[v0] = hw_lhu(ctx, r[a0] + kLoading, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] != 0) {
    // The slot started last has finished.
    r[v0] = s16(hw_lhu(ctx, r[a0] + kLoadingSlot, v0));
    hw_sh(ctx, r[a0] + 2u * r[v0], 0);
    hw_sh(ctx, r[a0] + kLoading, 0);
    hw_cycles(ctx, 4);  // est: the scaling, the sum, the two stores
  }
  r[s1] = 0;
  hw_cycles(ctx, 1);  // est: the slot count
  while (r[s1] < kSlotCount) {
    r[v1] = hw_lw(ctx, kLoadSlotTablePtr, v1);
    r[a0] = hw_lhu(ctx, r[v1] + 2u * r[s1], a0);
    hw_cycles(ctx, 4);  // est: the scaling, the sum, the branch and its slot
    if (r[a0] != 0) {
      r[a1] = hw_lw(ctx, r[v1] + kSlotDest + 4u * r[s1], a1);
      hw_cycles(ctx, 2);  // est: the scaling and the sum
      HW_CALL(3, kLoadFileById);
      r[v1] = hw_lw(ctx, kLoadSlotTablePtr, v1);
      hw_sh(ctx, r[v1] + kLoadingSlot, r[s1]);
      hw_sh(ctx, r[v1] + kLoading, 1u);
      hw_cycles(ctx, 3);  // est: the constant and the two stores
      break;
    }
    r[s1] += 1u;
    hw_cycles(ctx, 3);  // est: the count, the compare and its branch
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kFrameS1);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The stream index's address kept.
HW_GAME(80018564, kQueueXaStream, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80018564) {
  HW_BEGIN(func_80018564);
  hw_sw(ctx, kResourcePack, r[a0]);
  hw_cycles(ctx, 2);  // est: the return and the store in its slot
  HW_RETURN();
  HW_END();
}

// Queueing: -1 when the ring is full or the id does not resolve (the ring
// unchanged); the entry written before the tail moves.
HW_GAME(80018570, kRegisterFileLoad, HW_NO_FLAGS, hw_call(kResolveXaStream).with_args(2))
HW_BODY(func_80018570) {
  HW_BEGIN(func_80018570);
  hw_frame_open(ctx, kFrameS1);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v1] = hw_lw(ctx, kXaRequestQueuePtr, v1);
  r[a2] = hw_lhu(ctx, r[v1] + kTail, a2);
  r[a3] = (r[a2] + 1u) & kRingMask;
  r[v0] = s16(hw_lhu(ctx, r[v1] + kHead, v0));
  hw_cycles(ctx, 6);  // est: the copies, the sum, the mask, the branch and its slot
  if (r[v0] == r[a3]) {
    r[v0] = 0xFFFFFFFFu;
    hw_frame_close(ctx, kFrameS1);
    hw_cycles(ctx, 2);  // est: the result, the return
    HW_RETURN();
  }
  r[a0] = r[s0] & 0xFFFFu;
  r[a1] = r[v1] + kRequestSize * r[a2] + kRequestDescriptor;
  hw_cycles(ctx, 4);  // est: the mask, the scaling, the two sums
  HW_CALL(0, kResolveXaStream);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & 0xFFFFu) != 0) {
    r[v0] = 0xFFFFFFFFu;
    hw_frame_close(ctx, kFrameS1);
    hw_cycles(ctx, 2);  // est: the result, the return
    HW_RETURN();
  }
  r[v1] = hw_lw(ctx, kXaRequestQueuePtr, v1);
  r[a0] = s16(hw_lhu(ctx, r[v1] + kTail, a0));
  r[a1] = r[v1] + kRequestSize * r[a0];
  hw_sh(ctx, r[a1], r[s0]);
  hw_sh(ctx, r[a1] + kRequestFlags, r[s1]);
  r[a0] = (r[a0] + 1u) & kRingMask;
  hw_sh(ctx, r[v1] + kTail, r[a0]);
  r[v0] = 0;
  hw_frame_close(ctx, kFrameS1);
  hw_cycles(ctx, 8);  // est: the scaling, the sum, three stores, the sum and mask, the result, the return
  HW_RETURN();
  HW_END();
}

// Registration: -1 for a busy slot; otherwise on in the stores' piece.
HW_GAME(80018620, kRegisterFileLoadStore, HW_LEAF)
HW_BODY(func_80018620) {
  HW_BEGIN(func_80018620);
  r[v1] = r[a0] & 0xFFFFu;
  r[a3] = hw_lw(ctx, kLoadSlotTablePtr, a3);
  r[a0] = r[a3] + 2u * r[v1];
  r[t0] = hw_lhu(ctx, r[a0], t0);
  r[v0] = 0;
  hw_cycles(ctx, 6);  // est: the mask, the scaling, the sum, the result, the branch and its slot
  if (r[t0] == 0) HW_EXIT_TO(kRegisterFileLoadStore);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// The stores: a0 = the slot's id halfword, v1 = the slot, a1 = the id, a2 =
// the destination, a3 = the table, v0 = 0. The destination first.
HW_GAME(80018648, kLoadSlotFileId, HW_LEAF | HW_PIECE)
HW_BODY(func_80018648) {
  HW_BEGIN(func_80018648);
  hw_sw(ctx, r[a3] + kSlotDest + 4u * r[v1], r[a2]);
  hw_sh(ctx, r[a0], r[a1]);
  hw_cycles(ctx, 4);  // est: the scaling, the sum, the return, the second store in its slot
  HW_RETURN();
  HW_END();
}

// A slot's file id, sign-extended.
HW_GAME(8001865C, kAnyLoadSlotBusy, HW_LEAF)
HW_BODY(func_8001865C) {
  HW_BEGIN(func_8001865C);
  r[v0] = hw_lw(ctx, kLoadSlotTablePtr, v0);
  r[v0] = s16(hw_lhu(ctx, r[v0] + 2u * (r[a0] & 0xFFFFu), v0));
  hw_cycles(ctx, 4);  // est: the mask, the scaling, the sum, the return
  HW_RETURN();
  HW_END();
}

// Any slot busy: the first non-zero id answers 1 through the tail.
HW_GAME(80018678, kAnyLoadSlotBusyYes, HW_LEAF)
HW_BODY(func_80018678) {
  HW_BEGIN(func_80018678);
  r[a0] = hw_lw(ctx, kLoadSlotTablePtr, a0);
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the count
  while (r[v1] < kSlotCount) {
    r[v0] = hw_lhu(ctx, r[a0] + 2u * r[v1], v0);
    hw_cycles(ctx, 3);  // est: the scaling, the sum, the branch
    if (r[v0] != 0) HW_EXIT_TO(kAnyLoadSlotBusyYes);
    r[v1] += 1u;
    hw_cycles(ctx, 3);  // est: the count, the compare and its branch
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(800186B8, kWaitLoadSlot, HW_LEAF | HW_PIECE)
HW_BODY(func_800186B8) {
  HW_BEGIN(func_800186B8);
  r[v0] = 1u;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Wait for a slot: its id asked for until it is 0.
HW_GAME(800186C0, kWaitAllLoadSlots, HW_NO_RESULT, hw_call(kLoadSlotFileId).with_args(1))
HW_BODY(func_800186C0) {
  HW_BEGIN(func_800186C0);
  hw_frame_open(ctx, kFrameS0);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the copy
  do {
    r[a0] = r[s0];
    hw_cycles(ctx, 1);  // est: the argument in the call's slot
    HW_CALL(0, kLoadSlotFileId);
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  } while ((r[v0] & 0xFFFFu) != 0);
  hw_frame_close(ctx, kFrameS0);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Wait for every slot.
HW_GAME(800186F4, kClearXaQueueStop, HW_NO_RESULT, hw_call(kAnyLoadSlotBusy).with_args(0))
HW_BODY(func_800186F4) {
  HW_BEGIN(func_800186F4);
  hw_frame_open(ctx, kFrame);
  do {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(0, kAnyLoadSlotBusy);
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  } while ((r[v0] & 0xFFFFu) != 0);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The ring emptied and the audio stopped: the one-word entry loads the ring.
HW_GAME(80018720, kClearXaQueueStopBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80018720) {
  HW_BEGIN(func_80018720);
  r[v0] = hw_lw(ctx, kXaRequestQueuePtr, v0);
  HW_FALL_INTO(kClearXaQueueStopBody);
  HW_END();
}

HW_GAME(80018724, kXaStopAudio, HW_PIECE, hw_call(kAudioFadeOutStop).with_args(0))
HW_BODY(func_80018724) {
  HW_BEGIN(func_80018724);
  hw_frame_open(ctx, kFrame);
  empty_ring(ctx, r[v0]);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kAudioFadeOutStop);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The audio stopped alone; the epilogue is a piece of its own.
HW_GAME(80018748, kXaStopAudioEpilogue, HW_FALLS_INTO_NEXT, hw_call(kAudioFadeOutStop).with_args(0))
HW_BODY(func_80018748) {
  HW_BEGIN(func_80018748);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kAudioFadeOutStop);
  HW_FALL_INTO(kXaStopAudioEpilogue);
  HW_END();
}

HW_GAME(8001875C, kXaSetVolume, HW_LEAF | HW_PIECE)
HW_BODY(func_8001875C) {
  HW_BEGIN(func_8001875C);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Volume at once; faded to a target by a step.
PASS_ON(80018768, kXaFadeVolume, kAudioSetVolume, 1, r[a0] &= 0xFFFFu)
PASS_ON(80018788, kClearXaQueueFade, kAudioFadeVolume, 2, (r[a0] &= 0xFFFFu, r[a1] &= 0xFFFFu))

// The ring emptied, then a fade-out by the step and a stop; the fade-out alone.
PASS_ON(800187AC, kXaFadeOutStop, kAudioFadeOutStopStep, 1,
        (empty_ring(ctx, hw_lw(ctx, kXaRequestQueuePtr, v0)), r[a0] &= 0xFFFFu))
PASS_ON(800187D8, kFrontEndStatus, kAudioFadeOutStopStep, 1, r[a0] &= 0xFFFFu)

// Status: the loader's record filled first whatever the selector; 0 busy
// (the loader, or requests waiting), 1 drive reading, 2 requests waiting.
HW_GAME(800187F8, kXaSuspend, HW_NO_FLAGS, hw_call(kLoaderStatusFill).with_args(1),
        hw_call(kLoaderBusy).with_args(0))
HW_BODY(func_800187F8) {
  HW_BEGIN(func_800187F8);
  hw_frame_open(ctx, kFrameS0);
  r[s0] = r[a0] & 0xFFFFu;
  r[a0] = hw_lw(ctx, kLoaderStatusRecordPtr, a0);
  hw_cycles(ctx, 2);  // est: the mask, the call's slot
  HW_CALL(0, kLoaderStatusFill);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[s0] == 0) {
    HW_CALL(1, kLoaderBusy);
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
    if ((r[v0] & 0xFFFFu) != 0) {
      r[v0] = 1u;
    } else {
      r[v1] = hw_lw(ctx, kXaRequestQueuePtr, v1);
      r[a0] = s16(hw_lhu(ctx, r[v1] + kTail, a0));
      r[a1] = s16(hw_lhu(ctx, r[v1] + kHead, a1));
      r[v0] = r[a0] != r[a1] ? 1u : 0u;
      hw_cycles(ctx, 2);  // est: the xor and the compare
    }
  } else if (r[s0] == 1u) {
    r[v1] = hw_lw(ctx, kLoaderStatusRecordPtr, v1);
    r[v0] = (hw_lhu(ctx, r[v1], v0) & kReadingBit) != 0 ? 1u : 0u;
    hw_cycles(ctx, 3);  // est: the mask, the compare, the branch
  } else if (r[s0] == 2u) {
    r[v1] = hw_lw(ctx, kXaRequestQueuePtr, v1);
    r[a0] = hw_lhu(ctx, r[v1] + kTail, a0);
    r[a1] = hw_lhu(ctx, r[v1] + kHead, a1);
    r[v0] = (r[a0] - (r[a1] - 8u)) & kRingMask;
    hw_cycles(ctx, 3);  // est: the two subtractions, the mask
  }
  hw_frame_close(ctx, kFrameS0);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The current stream kept and stopped; the kept stream restarted.
PASS_ON(800188D8, kXaResume, kSuspendXaStream, 0, (void)0)
PASS_ON(800188F8, kResolveXaStream, kResumeXaStream, 0, (void)0)

// A stream id resolved: its group, then the item into the descriptor.
HW_GAME(80018918, kFindResourceGroup, HW_NO_FLAGS, hw_call(kFindResourceGroup).with_args(1),
        hw_call(kResolveResourceElement).with_args(3))
HW_BODY(func_80018918) {
  HW_BEGIN(func_80018918);
  hw_frame_open(ctx, kFrameS1);
  r[s0] = r[a0] & 0xFFFFu;
  r[s1] = r[a1];
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the mask, the copies (one in the call's slot)
  HW_CALL(0, kFindResourceGroup);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) {
    r[v0] = 0xFFFFFFFFu;
    hw_frame_close(ctx, kFrameS1);
    hw_cycles(ctx, 2);  // est: the result, the return
    HW_RETURN();
  }
  r[a0] = r[v0];
  r[a1] = r[s0];
  r[a2] = r[s1];
  hw_cycles(ctx, 3);  // est: the arguments (one in the call's slot)
  HW_CALL(1, kResolveResourceElement);
  r[v0] = (r[v0] & 0xFFFFu) != 0 ? 0xFFFFFFFFu : 0u;
  hw_frame_close(ctx, kFrameS1);
  hw_cycles(ctx, 4);  // est: the mask, the branch, the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_xa_stream_front_end)
