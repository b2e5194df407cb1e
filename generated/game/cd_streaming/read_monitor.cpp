// The read monitor's start, data side and stop: while active it holds both of
// the library's hooks, checks each data-ready event against the sector it
// expects next, hands each new sector to its user's callback, restarts a read
// that stopped (up to a restart count), and ends on an opened lid or when the
// restarts are used up. Also the mode-flag setter and the stream's data hook,
// which forwards every data event to the stream ring.
//
// Timing basis: the described steps and the routines' lengths (132, 100, 20,
// 732 and 32 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/cd_streaming/read_monitor_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_read_monitor)

namespace {
using namespace cd_state;
using namespace cd_monitor;
constexpr uint32_t kWholeSectors = 0x20u, kReadingOrPlaying = 0xA0u;
constexpr uint32_t kHeaderWords = 3;
constexpr hw::Frame kStartFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kStopFrame{24, {{s0, 16}, {ra, 20}}};
// +16 the 12-byte sector header. s0 the kind, s1 the result bytes, s2 the
// saved DMA routine or the restarts left, s3 the header's sector.
constexpr hw::Frame kDataFrame{56, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {ra, 48}}};
constexpr uint32_t kHeader = 16;
constexpr hw::Frame kForwardFrame{24, {{ra, 16}}};
}  // namespace

// a0 the user callback or 0, a1 the restart count (-1 unlimited). v0 = 1 when
// started, 0 when the monitor was already active.
HW_GAME(80094544, kStreamStopMonitor, HW_NO_FLAGS, hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kStreamSetCommandHook).with_args(1))
HW_BODY(func_80094544) {
  HW_BEGIN(func_80094544);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: two moves, the address half
  r[v1] = hw_lw(ctx, kActive, v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] == 1) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result, the jump
    goto out;
  }
  r[v0] = 0xFFFFFFFFu;
  hw_sw(ctx, kExpected, r[v0]);
  hw_sw(ctx, kReported, 0);
  hw_sw(ctx, kRestartAsked, 0);
  hw_sw(ctx, kCallback, r[s0]);
  hw_sw(ctx, kRestartsLeft, r[s1]);
  r[a0] = kStreamMonitorData;
  hw_cycles(ctx, 10);  // est: the constant, the address halves, five stores, the routine's halves, the call
  HW_CALL(0, kCdStreamSetDataHook);
  hw_sw(ctx, kSavedDataHook, r[v0]);
  r[a0] = kStreamMonitorCommand;
  hw_cycles(ctx, 5);  // est: the address half, the store, the routine's halves, the call
  HW_CALL(1, kStreamSetCommandHook);
  hw_sw(ctx, kSavedCommandHook, r[v0]);
  hw_sw(ctx, kActive, 1);
  r[v0] = 1;
  hw_cycles(ctx, 5);  // est: the address half, two stores, the constant, the result
out:
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// v0 = 1 when the monitor was not active, else the key of the queued pause
// (or 0).
HW_GAME(800945C8, kStreamSetMonitorMode, HW_NO_FLAGS, hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kStreamSetCommandHook).with_args(1), hw_call(kStreamQueueCommand))
HW_BODY(func_800945C8) {
  HW_BEGIN(func_800945C8);
  hw_frame_open(ctx, kStopFrame);
  r[s0] = 1;
  hw_cycles(ctx, 2);  // est: the result, the address half
  r[v1] = hw_lw(ctx, kActive, v1);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v1] == 1) {
    CD_MONITOR_HOOKS_BACK(0)
    CD_MONITOR_QUEUE_PAUSE(2)
    r[s0] = r[v0];
    hw_cycles(ctx, 1);  // est: the move
  }
  hw_sw(ctx, kActive, 0);
  r[v0] = r[s0];
  hw_cycles(ctx, 3);  // est: the address half, the store, the result
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the new mode flag; v0 = the previous one.
HW_GAME(8009462C, kStreamMonitorData, HW_LEAF)
HW_BODY(func_8009462C) {
  HW_BEGIN(func_8009462C);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kModeFlag, v0);
  hw_sw(ctx, kModeFlag, r[a0]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The data hook while the monitor runs: a0 the event kind (low 8 bits: 1 data
// ready, 4 data end, 5 error), a1 the result bytes (byte 0 the drive status).
HW_GAME(80094640, kStreamMonitorCommand, HW_NO_RESULT, hw_call(kStreamLastParameters).with_args(0),
        hw_call(kStreamPositionToSector).with_args(1), hw_call(kStreamDriveMode).with_args(0),
        hw_call(kCdStreamSetDmaCallback).with_args(1), hw_call(kStreamDmaSectorWait).with_args(2),
        hw_call(kCdStreamSetDmaCallback).with_args(1), hw_call(kStreamPositionToSector).with_args(1),
        hw_call_reg().with_args(3), hw_call_reg().with_args(3), hw_call_reg().with_args(3),
        hw_call(kCdStreamSetDataHook).with_args(1), hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kStreamSetCommandHook).with_args(1), hw_call_reg().with_args(3),
        hw_call(kStreamQueueLength).with_args(0), hw_call(kStreamRestartRead).with_args(0),
        hw_call(kCdStreamSetDataHook).with_args(1), hw_call(kStreamSetCommandHook).with_args(1),
        hw_call(kStreamQueueCommand), hw_call_reg().with_args(3))
HW_BODY(func_80094640) {
  HW_BEGIN(func_80094640);
  hw_frame_open(ctx, kDataFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: two moves, the address half
  r[v1] = hw_lw(ctx, kExpected, v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] == 0xFFFFFFFFu) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kStreamLastParameters);
    r[a0] = r[v0];
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(1, kStreamPositionToSector);
    hw_sw(ctx, kExpected, r[v0]);
    hw_cycles(ctx, 2);  // est: the address half, the store
  }
  r[s0] &= 0xFFu;
  hw_cycles(ctx, 4);  // est: the mask, the constant, the compare and its delay slot
  if (r[s0] == kDataReady) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kStreamDriveMode);
    hw_cycles(ctx, 3);  // est: the bit, the test and its delay slot
    if (r[v0] & kWholeSectors) {
      r[a0] = 0;
      hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
      HW_CALL(3, kCdStreamSetDmaCallback);
      r[s2] = r[v0];
      r[a0] = r[sp] + kHeader;
      r[a1] = kHeaderWords;
      hw_cycles(ctx, 4);  // est: the move, the arguments, the call
      HW_CALL(4, kStreamDmaSectorWait);
      r[a0] = r[s2];
      hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
      HW_CALL(5, kCdStreamSetDmaCallback);
      r[a0] = r[sp] + kHeader;
      hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
      HW_CALL(6, kStreamPositionToSector);
      r[s3] = r[v0];
      hw_cycles(ctx, 2);  // est: the move, the address half
      r[v1] = hw_lw(ctx, kExpected, v1);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[s3] != r[v1]) {
        hw_sw(ctx, kRestartAsked, 1);
        hw_cycles(ctx, 3);  // est: the constant, the store, the jump
        goto restart;
      }
      r[v0] = hw_lw(ctx, kCallback, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) {
        r[v1] = hw_lw(ctx, kReported, v1);
        hw_cycles(ctx, 2);  // est: the compare and its branch
        if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[s3])) {
          r[a0] = kDataReady;
          r[a1] = r[s1];
          r[a2] = r[sp] + kHeader;
          hw_cycles(ctx, 4);  // est: the arguments, the call
          HW_CALL_REG(7, r[v0]);
          hw_sw(ctx, kReported, r[s3]);
          hw_cycles(ctx, 2);  // est: the address half, the store
        }
      }
    } else {
      r[v0] = hw_lw(ctx, kCallback, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) {
        r[v1] = hw_lw(ctx, kReported, v1);
        r[a0] = hw_lw(ctx, kExpected, a0);
        hw_cycles(ctx, 2);  // est: the compare and its branch
        if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[a0])) {
          r[a0] = kDataReady;
          r[a1] = r[s1];
          r[a2] = r[sp] + kHeader;
          hw_cycles(ctx, 4);  // est: the arguments, the call
          HW_CALL_REG(8, r[v0]);
          r[v0] = hw_lw(ctx, kExpected, v0);
          hw_sw(ctx, kReported, r[v0]);
          hw_cycles(ctx, 2);  // est: the address half, the store
        }
      }
    }
    r[v0] = hw_lw(ctx, kExpected, v0);
    hw_sw(ctx, kExpected, r[v0] + 1);
    hw_cycles(ctx, 3);  // est: the step, the store, the jump
    goto restart;
  }
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[s0] == kDataEnd) {
    r[v0] = hw_lw(ctx, kCallback, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[a0] = kDataEnd;
      r[a1] = r[s1];
      r[a2] = r[sp] + kHeader;
      hw_cycles(ctx, 4);  // est: the arguments, the call
      HW_CALL_REG(9, r[v0]);
    }
    goto restart;
  }
  r[v0] = hw_lbu(ctx, r[s1], v0);
  hw_cycles(ctx, 3);  // est: the bit, the test and its delay slot
  if (r[v0] & kLidOpen) {
    r[v1] = hw_lw(ctx, kModeFlag, v1);
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[v1] == 1) {
      r[a0] = 0;
      hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
      HW_CALL(10, kCdStreamSetDataHook);
      goto out;
    }
    CD_MONITOR_END_AND_TELL(11, r[sp] + kHeader)
    goto out;
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(14, kStreamQueueLength);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = hw_lbu(ctx, r[s1], v0);
    hw_cycles(ctx, 3);  // est: the bits, the test and its delay slot
    if ((r[v0] & kReadingOrPlaying) == 0) {
      hw_sw(ctx, kRestartAsked, 1);
      hw_cycles(ctx, 2);  // est: the constant, the store
    }
  }
restart:
  r[v1] = hw_lw(ctx, kRestartAsked, v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] != 1) goto out;
  r[s2] = hw_lw(ctx, kRestartsLeft, s2);
  hw_cycles(ctx, 4);  // est: two tests and their branches
  if (static_cast<int32_t>(r[s2]) > 0 || r[s2] == 0xFFFFFFFFu) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(15, kStreamRestartRead);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (static_cast<int32_t>(r[s2]) > 0) {
      hw_sw(ctx, kRestartsLeft, r[s2] - 1);
      hw_cycles(ctx, 2);  // est: the decrement, the store
    }
  } else {
    r[v1] = hw_lw(ctx, kActive, v1);
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[v1] == 1) {
      CD_MONITOR_HOOKS_BACK(16)
      CD_MONITOR_QUEUE_PAUSE(18)
    }
    hw_sw(ctx, kActive, 0);
    hw_cycles(ctx, 2);  // est: the address half, the store
    r[v0] = hw_lw(ctx, kCallback, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[a0] = kError;
      r[a1] = r[s1];
      r[a2] = r[sp] + kHeader;
      hw_cycles(ctx, 4);  // est: the arguments, the call
      HW_CALL_REG(19, r[v0]);
    }
  }
  hw_sw(ctx, kRestartAsked, 0);
  hw_cycles(ctx, 2);  // est: the address half, the store
out:
  hw_frame_close(ctx, kDataFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The stream's data hook: the event passed on to the stream ring unchanged;
// v0 = the ring's v0.
HW_GAME(80093BB8, 0x80093BB8u + 32, HW_NO_FLAGS, hw_call(kStreamSectorWriter))  // the entry + 32 bytes
HW_BODY(func_80093BB8) {
  HW_BEGIN(func_80093BB8);
  hw_frame_open(ctx, kForwardFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kStreamSectorWriter);
  hw_frame_close(ctx, kForwardFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_read_monitor)
