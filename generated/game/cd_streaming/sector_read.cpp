// Reading a run of 2048-byte data sectors from a disc position into guest
// memory without blocking: the start queues the read on the command queue,
// the request's callback starts the read monitor with this module's sector
// routine, and each sector is moved either inside the data event (copy mode)
// or by a chopped DMA transfer whose completion counts it (transfer mode). A
// read not ended 1200 vertical blanks after its start is ended as failed.
//
// Timing basis: the described steps and the routines' lengths (304, 52, 376,
// 212, 112, 20, 32, 156 and 28 bytes), estimated per stretch; loads timed by
// their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_sector_read)

namespace {
using namespace cd_state;
// The read state (library data).
constexpr uint32_t kWords = 0x800A6444u;          // words moved per sector
constexpr uint32_t kDestination = 0x800A6448u;    // destination of the next sector
constexpr uint32_t kLeft = 0x800A644Cu;           // s32: sectors still to read, -1 after the time limit
constexpr uint32_t kTransferMode = 0x800A6450u;   // bit 0: transfer mode
constexpr uint32_t kLastResult = 0x800A6454u;     // result bytes of the event that started the latest move
constexpr uint32_t kSavedDmaRoutine = 0x800A6458u;
constexpr uint32_t kStartTime = 0x800A645Cu;      // s32: vertical blanks at the start
constexpr uint32_t kLastEventTime = 0x800A6460u;  // s32: vertical blanks at the latest data event
constexpr uint32_t kReading = 0x800A6464u;        // 1 while a read is in progress
constexpr uint32_t kUserRoutine = 0x800A6468u;

constexpr uint32_t kSectorWords = 512, kTimeLimit = 1200;
constexpr uint32_t kAllRead = 2, kTooLate = 5;

// +16 the fifth argument word, +24 the position copy.
constexpr hw::Frame kStartFrame{56, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {s4, 48}, {ra, 52}}};
constexpr uint32_t kFifth = 16, kPositionCopy = 24;
constexpr hw::Frame kRequestFrame{24, {{ra, 16}}};
constexpr hw::Frame kSectorFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kTransferFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kProgressFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kEndFrame{24, {{ra, 16}}};

// The time limit has passed at vertical-blank count `now`: start + 1200 < now, signed.
static inline bool too_late(CPUState* ctx, uint32_t now) {
  const uint32_t start = hw_lw(ctx, kStartTime, hw::regs::v1);
  hw_cycles(ctx, 3);  // est: the sum, the compare and its branch
  return static_cast<int32_t>(start + kTimeLimit) < static_cast<int32_t>(now);
}

// One moved sector: the destination advanced by its size, the count lowered.
static inline void count_sector(CPUState* ctx) {
  const uint32_t words = hw_lw(ctx, kWords, hw::regs::v0);
  const uint32_t to = hw_lw(ctx, kDestination, hw::regs::v1);
  hw_sw(ctx, kDestination, to + 4 * words);
  const uint32_t left = hw_lw(ctx, kLeft, hw::regs::v0);
  hw_sw(ctx, kLeft, left - 1);
  hw_cycles(ctx, 6);  // est: the shift, the sum, the decrement, two stores, the address half
}
}  // namespace

// The end of a sector's handling once the count and the time limit are
// settled: while sectors are left and the limit has not passed (by a fresh
// vertical-blank count, call point K), the read goes on; else it ends from
// the callbacks (K + 1) and the user routine (K + 2) gets 5 for a count below
// 0, else 2, with the result bytes RESULT puts into a1. Leaves for `out`.
#define READ_FINISH(K, RESULT)                                                                      \
  r[v0] = hw_lw(ctx, kLeft, v0);                                                                    \
  hw_cycles(ctx, 2); /* est: the test and its delay slot */                                         \
  if (r[v0] != 0) {                                                                                 \
    r[a0] = 0xFFFFFFFFu;                                                                            \
    hw_cycles(ctx, 2); /* est: the call, the argument in its delay slot */                          \
    HW_CALL((K), kVblankWait);                                                                      \
    if (!too_late(ctx, r[v0])) goto out;                                                            \
  }                                                                                                 \
  r[a0] = 1;                                                                                        \
  hw_cycles(ctx, 2); /* est: the call, the argument in its delay slot */                            \
  HW_CALL((K) + 1, kStreamEndRead);                                                                 \
  r[v0] = hw_lw(ctx, kUserRoutine, v0);                                                             \
  hw_cycles(ctx, 2); /* est: the test and its delay slot */                                         \
  if (r[v0] != 0) {                                                                                 \
    r[v1] = hw_lw(ctx, kLeft, v1);                                                                  \
    r[a0] = static_cast<int32_t>(r[v1]) < 0 ? kTooLate : kAllRead;                                  \
    RESULT;                                                                                         \
    hw_cycles(ctx, 5); /* est: the sign test, the status, the argument, the call */                 \
    HW_CALL_REG((K) + 2, r[v0]);                                                                    \
  }

// a0 the position or 0 (the last completed target), a1 the sector count, a2
// the buffer, a3 the drive mode byte. v0 = the request key, or 0 when refused.
HW_GAME(800935D4, kStreamReadRequestDone, HW_NO_FLAGS, hw_call(kStreamMonitorActive).with_args(0),
        hw_call(kStreamLastTargetCopy).with_args(1), hw_call(kStreamQueueAtPosition),
        hw_call(kVblankWait).with_args(1), hw_call(kCdStreamSetDmaCallback).with_args(1))
HW_BODY(func_800935D4) {
  HW_BEGIN(func_800935D4);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  hw_cycles(ctx, 5);  // est: four moves, the address half
  r[v1] = hw_lw(ctx, kReading, v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] == 1) goto refused;
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kStreamMonitorActive);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) goto refused;
  hw_sw(ctx, kWords, kSectorWords);
  hw_sw(ctx, kDestination, r[s2]);
  hw_sw(ctx, kLeft, r[s1]);
  hw_cycles(ctx, 6);  // est: the constant, the address halves, three stores, the test
  if (r[s0] == 0) {
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(1, kStreamLastTargetCopy);
    r[s0] = r[v0];
    hw_cycles(ctx, 1);  // est: the move
  }
  // Four bytes of any alignment into the frame.
  r[v1] = hw_lbu(ctx, r[s0] + 0, v1);
  hw_sb(ctx, r[sp] + kPositionCopy + 0, r[v1]);
  r[v1] = hw_lbu(ctx, r[s0] + 1, v1);
  hw_sb(ctx, r[sp] + kPositionCopy + 1, r[v1]);
  r[v1] = hw_lbu(ctx, r[s0] + 2, v1);
  hw_sb(ctx, r[sp] + kPositionCopy + 2, r[v1]);
  r[v1] = hw_lbu(ctx, r[s0] + 3, v1);
  hw_sb(ctx, r[sp] + kPositionCopy + 3, r[v1]);
  hw_cycles(ctx, 4);  // est: the four byte stores
  r[a0] = (r[s3] | 0x20u) & 0xFFu;
  r[a1] = r[sp] + kPositionCopy;
  r[a2] = kRead;
  r[a3] = kStreamReadRequestDone;
  r[v0] = 0xFFFFFFFFu;
  hw_sw(ctx, r[sp] + kFifth, r[v0]);
  hw_cycles(ctx, 9);  // est: the mode's two steps, the arguments' halves, the retry word and its store, the call
  HW_CALL(2, kStreamQueueAtPosition);
  r[s4] = r[v0];
  hw_cycles(ctx, 3);  // est: the move, the test and its delay slot
  if (r[s4] == 0) goto refused;
  r[a0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(3, kVblankWait);
  hw_sw(ctx, kStartTime, r[v0]);
  hw_cycles(ctx, 2);  // est: the address half, the store
  r[v0] = hw_lw(ctx, kTransferMode, v0);
  hw_cycles(ctx, 3);  // est: the bit, the test and its delay slot
  if (r[v0] & 1u) {
    r[a0] = kStreamReadTransferDone;
    hw_cycles(ctx, 3);  // est: the address halves, the call
    HW_CALL(4, kCdStreamSetDmaCallback);
    hw_sw(ctx, kSavedDmaRoutine, r[v0]);
    hw_cycles(ctx, 2);  // est: the address half, the store
  }
  hw_sw(ctx, kReading, 1);
  r[v0] = r[s4];
  hw_cycles(ctx, 4);  // est: the constant, the address half, the store, the result
  goto out;
refused:
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The read request's callback: a0 the completion code; on 2 the read monitor
// starts with this module's sector routine and unlimited restarts.
HW_GAME(80093704, kStreamReadSectorArrived, HW_NO_RESULT, hw_call(kStreamStartMonitor).with_args(2))
HW_BODY(func_80093704) {
  HW_BEGIN(func_80093704);
  hw_frame_open(ctx, kRequestFrame);
  hw_cycles(ctx, 4);  // est: the mask, the constant, the compare and its delay slot
  if ((r[a0] & 0xFFu) == kComplete) {
    r[a0] = kStreamReadSectorArrived;
    r[a1] = 0xFFFFFFFFu;
    hw_cycles(ctx, 4);  // est: the routine's halves, the count, the call
    HW_CALL(0, kStreamStartMonitor);
  }
  hw_frame_close(ctx, kRequestFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The read monitor's user callback: a0 the event kind (every call counts as
// a sector), a1 the result bytes.
HW_GAME(80093738, kStreamReadTransferDone, HW_NO_RESULT, hw_call(kVblankWait).with_args(1),
        hw_call(kStreamDmaSectorStart).with_args(2), hw_call(kStreamEndRead).with_args(1),
        hw_call_reg().with_args(2), hw_call(kStreamDmaSectorWait).with_args(2),
        hw_call(kVblankWait).with_args(1), hw_call(kStreamEndRead).with_args(1), hw_call_reg().with_args(2))
HW_BODY(func_80093738) {
  HW_BEGIN(func_80093738);
  hw_frame_open(ctx, kSectorFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // est: two moves, the argument, the call
  HW_CALL(0, kVblankWait);
  r[s2] = r[v0];
  hw_sw(ctx, kLastEventTime, r[s2]);
  hw_cycles(ctx, 3);  // est: the move, the address half, the store
  r[v0] = hw_lw(ctx, kTransferMode, v0);
  hw_cycles(ctx, 3);  // est: the bit, the test and its delay slot
  if (r[v0] & 1u) {
    r[v0] = hw_lw(ctx, kLeft, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (static_cast<int32_t>(r[v0]) > 0) {
      r[a0] = hw_lw(ctx, kDestination, a0);
      r[a1] = hw_lw(ctx, kWords, a1);
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(1, kStreamDmaSectorStart);
      hw_sw(ctx, kLastResult, r[s1]);
      hw_cycles(ctx, 2);  // est: the address half, the store
      goto out;
    }
    r[a0] = 1;
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(2, kStreamEndRead);
    r[v0] = hw_lw(ctx, kUserRoutine, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v1] = hw_lw(ctx, kLeft, v1);
      r[a0] = static_cast<int32_t>(r[v1]) < 0 ? kTooLate : (r[s0] & 0xFFu);
      r[a1] = r[s1];
      hw_cycles(ctx, 5);  // est: the sign test, the kind's mask, the argument, the call
      HW_CALL_REG(3, r[v0]);
    }
    goto out;
  }
  r[v0] = hw_lw(ctx, kLeft, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(r[v0]) > 0) {
    r[a0] = hw_lw(ctx, kDestination, a0);
    r[a1] = hw_lw(ctx, kWords, a1);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(4, kStreamDmaSectorWait);
    count_sector(ctx);
  }
  if (too_late(ctx, r[s2])) {
    r[v0] = 0xFFFFFFFFu;
    hw_sw(ctx, kLeft, r[v0]);
    hw_cycles(ctx, 2);  // est: the constant, the store
  }
  READ_FINISH(5, r[a1] = r[s1])
out:
  hw_frame_close(ctx, kSectorFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// DMA channel 3's completion in transfer mode: the moved sector counted; its
// arguments are not used.
HW_GAME(800938B0, kStreamReadProgress, HW_NO_RESULT, hw_call(kVblankWait).with_args(1),
        hw_call(kVblankWait).with_args(1), hw_call(kStreamEndRead).with_args(1), hw_call_reg().with_args(2))
HW_BODY(func_800938B0) {
  HW_BEGIN(func_800938B0);
  hw_frame_open(ctx, kTransferFrame);
  count_sector(ctx);
  r[a0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(0, kVblankWait);
  if (too_late(ctx, r[v0])) {
    r[v0] = 0xFFFFFFFFu;
    hw_sw(ctx, kLeft, r[v0]);
    hw_cycles(ctx, 2);  // est: the constant, the store
  }
  READ_FINISH(1, r[a1] = hw_lw(ctx, kLastResult, a1))
out:
  hw_frame_close(ctx, kTransferFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 an 8-byte buffer for the newest unread event's response, or 0. v0 =
// sectors left: 0 finished, above 0 running, -1 failed by the time limit.
HW_GAME(80093984, kStreamSetReadCallback, HW_NO_FLAGS, hw_call(kVblankWait).with_args(1),
        hw_call(kStreamEndRead).with_args(1), hw_call(kStreamFetchDataEvent).with_args(1))
HW_BODY(func_80093984) {
  HW_BEGIN(func_80093984);
  hw_frame_open(ctx, kProgressFrame);
  r[s0] = r[a0];
  r[a0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // est: the move, the argument, the call
  HW_CALL(0, kVblankWait);
  if (too_late(ctx, r[v0])) {
    r[a0] = 1;
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(1, kStreamEndRead);
    r[s1] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the result, the jump
  } else {
    r[s1] = hw_lw(ctx, kLeft, s1);
  }
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(2, kStreamFetchDataEvent);
  r[v0] = r[s1];
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kProgressFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the user routine or 0; v0 = the previous one.
HW_GAME(800939F4, kStreamCancelRead, HW_LEAF)
HW_BODY(func_800939F4) {
  HW_BEGIN(func_800939F4);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kUserRoutine, v0);
  hw_sw(ctx, kUserRoutine, r[a0]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The read ended from the main line.
HW_GAME(80093A08, kStreamEndRead, HW_NO_RESULT, hw_call(kStreamEndRead).with_args(1))
HW_BODY(func_80093A08) {
  HW_BEGIN(func_80093A08);
  hw_frame_open(ctx, kEndFrame);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(0, kStreamEndRead);
  hw_frame_close(ctx, kEndFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 = 0 from the main line (the monitor stopped with a pause queued), else
// from the library's callbacks (the monitor detached, a pause issued only
// when nothing is in flight). Acts only while a read is in progress.
HW_GAME(80093A28, kStreamSetTransferMode, HW_NO_RESULT, hw_call(kStreamHalt).with_args(0),
        hw_call(kStreamQueueEmpty).with_args(0), hw_call(kStreamDetachMonitor).with_args(0),
        hw_call(kStreamEnable).with_args(0), hw_call(kStreamIssueSupervision).with_args(2),
        hw_call(kStreamCleanRestart).with_args(0), hw_call(kCdStreamSetDmaCallback).with_args(1))
HW_BODY(func_80093A28) {
  HW_BEGIN(func_80093A28);
  hw_frame_open(ctx, kEndFrame);
  r[v1] = hw_lw(ctx, kReading, v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] != 1) goto done;
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kStreamHalt);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kStreamQueueEmpty);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kStreamDetachMonitor);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(3, kStreamEnable);
    r[a0] = kPause;
    r[a1] = 0;
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL(4, kStreamIssueSupervision);
  } else {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(5, kStreamCleanRestart);
  }
  r[v0] = hw_lw(ctx, kTransferMode, v0);
  hw_cycles(ctx, 3);  // est: the bit, the test and its delay slot
  if (r[v0] & 1u) {
    r[a0] = hw_lw(ctx, kSavedDmaRoutine, a0);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(6, kCdStreamSetDmaCallback);
  }
done:
  hw_sw(ctx, kReading, 0);
  hw_cycles(ctx, 2);  // est: the address half, the store
  hw_frame_close(ctx, kEndFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the transfer mode, 0 copy or 1 transfer; v0 = 1 when accepted and stored.
HW_GAME(80093AC4, 0x80093AC4u + 28, HW_LEAF)  // the entry + 28 bytes
HW_BODY(func_80093AC4) {
  HW_BEGIN(func_80093AC4);
  r[v0] = r[a0] < 2u ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the compare, the test and its delay slot
  if (r[v0] != 0) {
    hw_sw(ctx, kTransferMode, r[a0]);
    hw_cycles(ctx, 2);  // est: the address half, the store
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

#undef READ_FINISH

HW_PART_END(game_cd_streaming_sector_read)
