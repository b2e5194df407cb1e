// The loader's data transfer: a request splits a file's byte range into a
// head from its first sector, whole sectors straight to the destination and
// a tail from its last sector, and queues pause, mode, target and read (or
// seek). The drive's completion starts the per-sector delivery; each sector
// moves the data state on; after the last one the delivery ends and a pause
// is queued, and the per-frame transfer step copies the head and the tail
// into place. A stall watch and the sector errors restart the read from its
// first sector; the abort ends a transfer at once. The pause's completion
// returns everything to idle with eight settle frames.
//
// The transfer step is one body with the entries its handler table names
// (the table is the game image's, read at each step).
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_data_transfer)

namespace {
using namespace game_symbols;

constexpr uint32_t kSector = 2048, kSectorMask = 0x7FF, kSectorWords = 512;
constexpr uint32_t kEntrySector = 0, kEntrySize = 4;
constexpr uint32_t kDriveMode = 0xA0u, kSeekData = 0x15u, kReadRetry = 0x06u, kPause = 0x09u;
constexpr uint32_t kNoCallbackArg = 0xFFFFFFFFu;
constexpr uint32_t kStatusReady = 1, kStatusComplete = 2, kStatusError = 5;
constexpr uint32_t kStatusFaults = 0x05u;  // error and seek error
constexpr uint32_t kReading = 0x20u, kSeeking = 0x40u;
constexpr uint32_t kStallLimit = 121, kSettle = 8, kStates = 7;

constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kRequestFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};
constexpr hw::Frame kIssueFrame{32, {{ra, 24}}};
constexpr hw::Frame kSectorFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// The transfer step: the state loaded into v1, then its handler.
HW_GAME(8006FDE4, kTransferStepBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_8006FDE4) {
  HW_BEGIN(func_8006FDE4);
  r[v1] = hw_lw(ctx, kLoaderDataState, v1);
  HW_FALL_INTO(kTransferStepBody);
  HW_END();
}

// The handlers: the stall watch (0x8006FE18), the finishing (0x8006FE68),
// the tail copy (0x8006FEB0), the stall count's reset (0x8006FED4); all
// leave through the common exit.
HW_ALIAS_BODY(8006FDE8, kEndSectorDelivery, HW_NO_RESULT, hw_entry(kTransferStallWatch),
              hw_call(kRestartRead).with_args(0), hw_entry(kTransferFinish), hw_call(kStreamPollTransfer).with_args(1),
              hw_call(kByteCopy).with_args(3), hw_entry(kTransferTailCopy), hw_call(kByteCopy).with_args(3),
              hw_entry(kTransferStallReset))
HW_ALIAS_BODY_HEAD(psx_alias_body_8006FDE8) {
  HW_ALIAS_BEGIN(psx_alias_body_8006FDE8);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[v1] >= kStates) goto leave;
  r[v0] = hw_lw(ctx, kTransferHandlers + 4u * r[v1], v0);
  hw_cycles(ctx, 5);  // est: the scaling, the table's halves, the sum, the jump and its slot
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kTransferStallWatch);
  r[v0] = hw_lhu(ctx, kLoaderDriveStatus, v0);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & (kReading | kSeeking)) != 0) HW_EXIT_TO(kTransferStallReset);
  r[v0] = hw_lhu(ctx, kLoaderStallFrames, v0) + 1u;
  hw_sh(ctx, kLoaderStallFrames, r[v0]);
  hw_cycles(ctx, 4);  // est: the sum, the store, the compare and its branch
  if ((r[v0] & 0xFFFFu) < kStallLimit) goto leave;
  hw_sh(ctx, kLoaderStallFrames, 0);
  hw_cycles(ctx, 2);  // est: the store, the call's slot
  HW_CALL(1, kRestartRead);
  goto leave;

  HW_ENTRY_AT(kTransferFinish);
  r[a0] = 1u;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(3, kStreamPollTransfer);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] != 0) goto leave;
  hw_sw(ctx, kLoaderDataState, 5u);
  r[a2] = hw_lw(ctx, kLoaderHeadBytes, a2);
  hw_cycles(ctx, 4);  // est: the constant, the store, the branch and its slot
  if (r[a2] != 0) {
    r[a0] = hw_lw(ctx, kLoaderDataDest, a0);
    r[a1] = hw_lw(ctx, kLoaderHeadSource, a1);
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(4, kByteCopy);
  }
  r[v0] = hw_lw(ctx, kLoaderTailBytes, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) {
    hw_sw(ctx, kLoaderDataState, 6u);
    hw_cycles(ctx, 2);  // est: the constant and the store
  }
  goto leave;

  HW_ENTRY_AT(kTransferTailCopy);
  r[a0] = hw_lw(ctx, kLoaderSectorDest, a0);
  r[a1] = kLoaderTailBuffer;
  r[a2] = hw_lw(ctx, kLoaderTailBytes, a2);
  hw_cycles(ctx, 3);  // est: the buffer's halves, the call's slot
  HW_CALL(6, kByteCopy);
  hw_sw(ctx, kLoaderDataState, 6u);
  hw_cycles(ctx, 2);  // est: the constant and the store
  goto leave;

  HW_ENTRY_AT(kTransferStallReset);
  hw_sh(ctx, kLoaderStallFrames, 0);
  hw_cycles(ctx, 1);  // est: the store

leave:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_ALIAS_THUNK(8006FDE8, 8006FDE8)
HW_ALIAS_THUNK(8006FE18, 8006FDE8)
HW_ALIAS_THUNK(8006FE68, 8006FDE8)
HW_ALIAS_THUNK(8006FEB0, 8006FDE8)
HW_ALIAS_THUNK(8006FED4, 8006FDE8)

// The per-sector delivery ended (if active) and a pause queued by the layer.
HW_GAME(8006FEE8, kRestartRead, HW_NO_RESULT, hw_call(kStreamStopMonitor).with_args(0))
HW_BODY(func_8006FEE8) {
  HW_BEGIN(func_8006FEE8);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kStreamStopMonitor);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Restart: the delivery ended, the sector count and destination rewound,
// the command issued again at the request's first sector.
HW_GAME(8006FF08, kSectorCallback, HW_NO_RESULT, hw_call(kEndSectorDelivery).with_args(0),
        hw_call(kIssueTransferCommand).with_args(0))
HW_BODY(func_8006FF08) {
  HW_BEGIN(func_8006FF08);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kEndSectorDelivery);
  hw_sw(ctx, kLoaderSectorsLeft, hw_lw(ctx, kLoaderWholeSectors));
  hw_sw(ctx, kLoaderSectorDest, hw_lw(ctx, kLoaderSectorDestStart));
  hw_cycles(ctx, 3);  // est: the two stores, the call's slot
  HW_CALL(1, kIssueTransferCommand);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Per-sector callback: a good sector is taken, an error restarts the read.
HW_GAME(8006FF40, kSectorArrival, HW_NO_RESULT, hw_call(kSectorArrival).with_args(0), hw_call(kRestartRead).with_args(0),
        hw_call(kRestartRead).with_args(0))
HW_BODY(func_8006FF40) {
  HW_BEGIN(func_8006FF40);
  hw_frame_open(ctx, kFrame);
  r[a0] &= 0xFFu;
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if (r[a0] == kStatusReady) {
    r[v0] = hw_lbu(ctx, r[a1], v0);
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
    if ((r[v0] & kStatusFaults) == 0) {
      HW_CALL(0, kSectorArrival);
    } else {
      HW_CALL(1, kRestartRead);
    }
  } else if (r[a0] == kStatusError) {
    hw_cycles(ctx, 2);  // est: the compare and its branch
    HW_CALL(2, kRestartRead);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Sector arrival by the data state: head, whole sector, tail; the last one
// finishes (delivery ended, pause queued, state 4). A sector is taken by
// moving its 512 words, repeated until the layer has taken it.
HW_GAME(8006FF9C, kTransferCommandDone, HW_NO_RESULT, hw_call(kStreamDmaSectorWait).with_args(2),
        hw_call(kStreamDmaSectorWait).with_args(2), hw_call(kStreamDmaSectorWait).with_args(2),
        hw_call(kQueuePause).with_args(0))
HW_BODY(func_8006FF9C) {
  HW_BEGIN(func_8006FF9C);
  hw_frame_open(ctx, kSectorFrame);
  r[s0] = hw_lw(ctx, kLoaderDataState, s0);
  hw_cycles(ctx, 3);  // est: the compares and their branches
  if (r[s0] == 1u) {
    do {
      r[a0] = kLoaderHeadBuffer;
      r[a1] = kSectorWords;
      hw_cycles(ctx, 3);  // est: the arguments' halves
      HW_CALL(0, kStreamDmaSectorWait);
      hw_cycles(ctx, 2);  // est: the branch and its slot
    } while (r[v0] == 0);
    hw_sw(ctx, kLoaderDataState, 2u);
    hw_cycles(ctx, 3);  // est: the constant, the store, the branch
    if (hw_lw(ctx, kLoaderSectorsLeft) != 0) goto done;
    hw_sw(ctx, kLoaderDataState, 3u);
    hw_cycles(ctx, 3);  // est: the constant, the store, the branch
    if (hw_lw(ctx, kLoaderTailBytes) != 0) goto done;
  } else if (r[s0] == 2u) {
    do {
      r[a0] = hw_lw(ctx, kLoaderSectorDest, a0);
      r[a1] = kSectorWords;
      hw_cycles(ctx, 2);  // est: the count
      HW_CALL(1, kStreamDmaSectorWait);
      hw_cycles(ctx, 2);  // est: the branch and its slot
    } while (r[v0] == 0);
    hw_sw(ctx, kLoaderSectorDest, hw_lw(ctx, kLoaderSectorDest) + kSector);
    r[v0] = hw_lw(ctx, kLoaderSectorsLeft, v0) - 1u;
    hw_sw(ctx, kLoaderSectorsLeft, r[v0]);
    hw_cycles(ctx, 5);  // est: the sum, the decrement, the two stores, the branch
    if (r[v0] != 0) goto done;
    hw_cycles(ctx, 2);  // est: the branch and its slot
    if (hw_lw(ctx, kLoaderTailBytes) != 0) {
      hw_sw(ctx, kLoaderDataState, 3u);
      hw_cycles(ctx, 1);  // est: the store
      goto done;
    }
  } else if (r[s0] == 3u) {
    do {
      r[a0] = kLoaderTailBuffer;
      r[a1] = kSectorWords;
      hw_cycles(ctx, 3);  // est: the arguments' halves
      HW_CALL(2, kStreamDmaSectorWait);
      hw_cycles(ctx, 2);  // est: the branch and its slot
    } while (r[v0] == 0);
  } else {
    goto done;
  }
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(3, kQueuePause);
  hw_sw(ctx, kLoaderDataState, 4u);
  hw_cycles(ctx, 2);  // est: the constant and the store
done:
  hw_frame_close(ctx, kSectorFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Command completion: a finished seek ends the transfer, a finished read
// starts the per-sector delivery; other statuses and modes are ignored.
HW_GAME(800700A4, kIssueTransferCommand, HW_NO_RESULT, hw_call(kAbortDataTransfer).with_args(0),
        hw_call(kStreamStartMonitor).with_args(2))
HW_BODY(func_800700A4) {
  HW_BEGIN(func_800700A4);
  hw_frame_open(ctx, kFrame);
  r[v1] = hw_lhu(ctx, kLoaderDataMode, v1);
  hw_cycles(ctx, 4);  // est: the mask, the compare, the branch and its slot
  if ((r[a0] & 0xFFu) == kStatusComplete) {
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (r[v1] == 1u) {
      HW_CALL(0, kAbortDataTransfer);
    } else if (r[v1] == 3u) {
      r[a0] = kSectorCallback;
      r[a1] = kNoCallbackArg;
      hw_cycles(ctx, 3);  // est: the arguments' halves
      HW_CALL(1, kStreamStartMonitor);
    }
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Command issue by the data mode: the report callback off, then pause, mode
// 0xA0, target and a seek (mode 1) or a read (modes 2 and 3) queued with
// the completion callback; other modes issue nothing.
HW_GAME(80070104, kLoaderDataRequest, HW_NO_RESULT, hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kStreamQueueAtPosition))
HW_BODY(func_80070104) {
  HW_BEGIN(func_80070104);
  hw_frame_open(ctx, kIssueFrame);
  r[v0] = hw_lhu(ctx, kLoaderDataMode, v0);
  hw_cycles(ctx, 4);  // est: the compares and their branches
  if (r[v0] >= 1u && r[v0] <= 3u) {
    hw_sw(ctx, r[sp] + 16u, r[v0]);  // the mode waits in the frame across the call
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the store, the argument in the call's slot
    HW_CALL(0, kCdStreamSetDataHook);
    r[v0] = hw_lw(ctx, r[sp] + 16u, v0);
    r[a0] = kDriveMode;
    r[a1] = kLoaderDataTarget;
    r[a2] = r[v0] == 1u ? kSeekData : kReadRetry;
    r[a3] = kTransferCommandDone;
    hw_sw(ctx, r[sp] + 16u, kNoCallbackArg);
    hw_cycles(ctx, 8);  // est: the arguments' halves, the command's choice, the store
    HW_CALL(1, kStreamQueueAtPosition);
  }
  hw_frame_close(ctx, kIssueFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Request: refused for mode 0 or a busy loader; mode 2 bit makes a read.
// v0 = the clamped byte count.
HW_GAME(80070180, kTransferSetup, HW_NO_FLAGS, hw_call(kLoaderBusy).with_args(0), hw_call(kTransferSetup),
        hw_call(kIssueTransferCommand).with_args(0))
HW_BODY(func_80070180) {
  HW_BEGIN(func_80070180);
  r[v0] = hw_lw(ctx, r[sp] + 16u, v0);  // the destination
  hw_frame_open(ctx, kRequestFrame);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[a0] & 0xFFFFu) == 0) {
    r[v0] = 0;
    hw_frame_close(ctx, kRequestFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_sw(ctx, r[sp] + 40u + 4u, r[a1]);  // the arguments wait in the caller's argument area
  hw_sw(ctx, r[sp] + 40u + 8u, r[a2]);
  hw_sw(ctx, r[sp] + 40u + 12u, r[a3]);
  hw_sw(ctx, r[sp] + 40u, r[v0]);
  hw_cycles(ctx, 6);  // est: the copies, the four stores
  HW_CALL(0, kLoaderBusy);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & 0xFFFFu) != 0) {
    r[v0] = 0;
    hw_frame_close(ctx, kRequestFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  if ((r[s0] & 2u) != 0) r[s0] = 3u;
  r[a0] = hw_lw(ctx, r[sp] + 40u + 4u, a0);
  r[a1] = hw_lw(ctx, r[sp] + 40u + 8u, a1);
  r[a2] = hw_lw(ctx, r[sp] + 40u + 12u, a2);
  r[a3] = hw_lw(ctx, r[sp] + 40u, a3);
  hw_cycles(ctx, 3);  // est: the bit test, the mode, the call's slot
  HW_CALL(1, kTransferSetup);
  hw_sh(ctx, kLoaderDataMode, r[s0]);
  hw_cycles(ctx, 2);  // est: the store, the call's slot
  HW_CALL(2, kIssueTransferCommand);
  r[v0] = hw_lw(ctx, kLoaderByteCount, v0);
  hw_frame_close(ctx, kRequestFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Set-up: a0 the file entry, a1 the offset, a2 the count (0: to the end),
// a3 the destination. The head is what the first sector gives, the whole
// sectors start at the head rounded down to a word, the tail is the rest.
HW_GAME(80070220, kAbortDataTransfer, HW_NO_RESULT, hw_call(kStreamSectorToPosition).with_args(2))
HW_BODY(func_80070220) {
  HW_BEGIN(func_80070220);
  hw_frame_open(ctx, kFrame);
  hw_sw(ctx, kLoaderDataDest, r[a3]);
  r[t0] = hw_lw(ctx, r[a0] + kEntrySize, t0);  // the size
  hw_sw(ctx, kLoaderByteCount, r[a2]);
  hw_sh(ctx, kLoaderSettleFrames, 0);
  hw_sw(ctx, kLoaderDataState, 0);
  hw_cycles(ctx, 6);  // est: the bases, four stores, the compare
  if (r[a1] >= r[t0]) {
    hw_sw(ctx, kLoaderByteCount, 0);
    hw_frame_close(ctx, kFrame);
    hw_cycles(ctx, 2);  // est: the store, the return
    HW_RETURN();
  }
  r[t1] = hw_lw(ctx, r[a0] + kEntrySector, t1) + (r[a1] >> 11);  // the first sector
  r[t2] = r[t0] - r[a1];
  if (r[a2] == 0 || r[t2] < r[a2]) hw_sw(ctx, kLoaderByteCount, r[t2]);
  r[t3] = hw_lw(ctx, kLoaderByteCount, t3);
  r[t4] = (kSector - (r[a1] & kSectorMask)) & kSectorMask;  // the head
  hw_sw(ctx, kLoaderHeadBytes, r[t4]);
  hw_sw(ctx, kLoaderDataState, (r[t4] != 0 || r[t3] < kSector) ? 1u : 2u);
  hw_sw(ctx, kLoaderHeadSource, kLoaderHeadBuffer + ((kSector - r[t4]) & kSectorMask));
  r[t5] = r[a3] + (r[t4] & ~3u);
  hw_sw(ctx, kLoaderSectorDestStart, r[t5]);
  hw_cycles(ctx, 20);  // est: the shifts and sums, the compares and branches, the masks, six stores
  if (r[t3] < r[t4] || (r[t4] == 0 && r[t3] < kSector)) {
    hw_sw(ctx, kLoaderHeadBytes, r[t3]);
    hw_sw(ctx, kLoaderWholeSectors, 0);
    hw_sw(ctx, kLoaderTailBytes, 0);
    r[t6] = 0;
  } else {
    r[t7] = r[t3] - r[t4];
    r[t6] = r[t7] >> 11;
    hw_sw(ctx, kLoaderWholeSectors, r[t6]);
    hw_sw(ctx, kLoaderTailBytes, r[t7] & kSectorMask);
  }
  hw_sw(ctx, kLoaderSectorsLeft, r[t6]);
  hw_sw(ctx, kLoaderSectorDest, r[t5]);
  r[a0] = r[t1];
  r[a1] = kLoaderDataTarget;
  hw_cycles(ctx, 10);  // est: the compares, the subtraction and shift, five stores, the arguments
  HW_CALL(0, kStreamSectorToPosition);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The abort's entry: the data state into v0.
HW_GAME(80070370, kAbortTransferBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80070370) {
  HW_BEGIN(func_80070370);
  r[v0] = hw_lw(ctx, kLoaderDataState, v0);
  HW_FALL_INTO(kAbortTransferBody);
  HW_END();
}

// The abort: in states 1 to 5, with the frame step locked, the delivery
// ended and the pause queued, state 6; v0 = 6, or 0 with nothing to abort.
HW_GAME(80070374, kPauseDone, HW_PIECE, hw_call(kQueuePause).with_args(0))
HW_BODY(func_80070374) {
  HW_BEGIN(func_80070374);
  hw_cycles(ctx, 3);  // est: the subtraction, the compare and its branch
  if (r[v0] - 1u >= 5u) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the return and the result in its slot
    HW_RETURN();
  }
  hw_frame_open(ctx, kFrame);
  hw_sh(ctx, kLoaderFrameStepLock, 1u);
  hw_cycles(ctx, 2);  // est: the constant, the call's slot
  HW_CALL(0, kQueuePause);
  hw_sw(ctx, kLoaderDataState, 6u);
  hw_sh(ctx, kLoaderFrameStepLock, 0);
  r[v0] = 6u;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 4);  // est: the constant, the two stores, the result
  HW_RETURN();
  HW_END();
}

// Pause completion: the transfer idle, eight settle frames; v0 = 8.
HW_GAME(800703B4, kQueuePause, HW_LEAF)
HW_BODY(func_800703B4) {
  HW_BEGIN(func_800703B4);
  hw_sw(ctx, kLoaderDataState, 0);
  hw_sh(ctx, kLoaderDataMode, 0);
  hw_sh(ctx, kLoaderSettleFrames, kSettle);
  r[v0] = kSettle;
  hw_cycles(ctx, 4);  // est: the constant, the stores (one in the return's slot)
  HW_RETURN();
  HW_END();
}

// Pause: the delivery ended, then the drive's pause queued with its completion.
HW_GAME(800703CC, kLoaderAudioInit, HW_NO_RESULT, hw_call(kEndSectorDelivery).with_args(0),
        hw_call(kStreamQueueCommand))
HW_BODY(func_800703CC) {
  HW_BEGIN(func_800703CC);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kEndSectorDelivery);
  r[a0] = kPause;
  r[a1] = 0;
  r[a2] = kPauseDone;
  r[a3] = kNoCallbackArg;
  hw_cycles(ctx, 5);  // est: the arguments' halves
  HW_CALL(1, kStreamQueueCommand);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_data_transfer)
