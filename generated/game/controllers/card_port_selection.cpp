// The card transfer's port selection and byte exchange on serial port 0:
// the selection (port deselected, settle timeout started, port selected with
// the acknowledge interrupt on, a stale interrupt request cleared or one
// byte clocked through) and the exchange of one byte (the answer to the byte
// before returned; a frame's first byte sent after the settle time, every
// other one followed by a wait for the card to release its acknowledge line,
// bounded by a timeout of 60 units).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; each polling loop charges its reads,
// its tests and its branch per pass.
#include "generated/game/controllers/card_timeout_record.h"
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_card_port_selection)

namespace {
using namespace pad_io;
constexpr uint32_t kAnswerByte = 0x800EB298u;  // word: the byte read at the start of the last exchange
constexpr uint32_t kSettleUnits = 145, kAckUnits = 60;
constexpr uint32_t kSelectFirst = 0x1003, kSelectSecond = 0x3003;
constexpr uint32_t kFiller = 0x01;
constexpr uint32_t kTimedOutBase = static_cast<uint32_t>(-768);
constexpr hw::Frame kSelectFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kExchangeFrame{24, {{ra, 16}}};
}  // namespace

// a0 = port (0 first, else second). v0 = 1, or 0 when the interrupt request
// outlived its acknowledge and a filler byte went through. s0 = the port.
HW_GAME(80098998, kCardTimeoutStart, HW_NO_FLAGS, hw_call(kCardTimeoutStart).with_args(1))
HW_BODY(func_80098998) {
  HW_BEGIN(func_80098998);
  hw_frame_open(ctx, kSelectFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, kCardSioPtr, v0);
  hw_sh(ctx, r[v0] + kControl, 0);
  r[a0] = kSettleUnits;
  hw_cycles(ctx, 6);  // est: the copy, the address half, the store, the length, the call and its delay slot
  HW_CALL(0, kCardTimeoutStart);
  r[v1] = hw_lw(ctx, kCardSioPtr, v1);
  r[v0] = r[s0] != 0 ? kSelectSecond : kSelectFirst;
  hw_sh(ctx, r[v1] + kControl, r[v0]);
  r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusIrq;
  hw_cycles(ctx, 8);  // est: the address half, the test, the constant, the store, the and, the test and its slot
  if (r[v0] == 0) {
    r[v0] = 1;
    goto out;
  }
  r[v0] = hw_lhu(ctx, r[v1] + kControl, v0) | kControlAcknowledge;
  hw_sh(ctx, r[v1] + kControl, r[v0]);
  r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusIrq;
  hw_cycles(ctx, 5);  // est: the or, the store, the and, the test and its delay slot
  if (r[v0] == 0) {
    r[v1] = hw_lw(ctx, kCardStepIStatPtr, v1);
    hw_sw(ctx, r[v1], kAckSioLine);
    r[v0] = 1;
    hw_cycles(ctx, 4);  // est: the address half, the constant, the store, the result
    goto out;
  }
  // The request stays: one byte through the port, its answer dropped.
  r[v0] = kFiller;
  hw_sb(ctx, r[v1] + kData, r[v0]);
  hw_cycles(ctx, 2);  // est: the constant, the store
  for (;;) {
    r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusReceived;
    hw_cycles(ctx, 3);  // est: the and, the branch and its delay slot
    if (r[v0] != 0) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = hw_lbu(ctx, r[v1] + kData, v0);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kSelectFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 = the byte to send, or its complement for a frame's first byte.
// v0 = the byte the card sent during the byte before, or -768 minus it when
// the acknowledge outlives its 60 units. Nothing but ra is kept in the frame:
// after the check's call the answer and the block's address come from memory.
HW_GAME(80098B70, kCardProbeResult, HW_NO_FLAGS, hw_call(kCardTimeoutExpired).with_args(0))
HW_BODY(func_80098B70) {
  HW_BEGIN(func_80098B70);
  hw_frame_open(ctx, kExchangeFrame);
  r[a1] = hw_lw(ctx, kCardSioPtr, a1);
  r[v0] = hw_lbu(ctx, r[a1] + kData, v0);
  hw_sw(ctx, kAnswerByte, r[v0]);
  hw_cycles(ctx, 5);  // est: the address halves, the store, the sign test and its delay slot
  if (static_cast<int32_t>(r[a0]) < 0) {
    for (;;) {
      r[v0] = hw_lhu(ctx, r[a1] + kStatus, v0) & kStatusTxReady;
      hw_cycles(ctx, 3);  // est: the and, the branch and its delay slot
      if (r[v0] != 0) break;
      HW_LOOP_SAFE_POINT();
    }
    // The settle time, by an inline copy of the check: start and length read
    // once, a wrap added on every pass.
    r[t0] = hw_lw(ctx, kCardTimeoutStartCount, t0);
    r[t1] = hw_lw(ctx, kCardTimeoutLength, t1);
    hw_cycles(ctx, 2);  // est: the address halves
    for (;;) {
      r[a2] = hw_lhu(ctx, kTimer2Mode, a2);
      r[v1] = hw_lhu(ctx, kTimer2Count, v1);
      r[a3] = hw_lw(ctx, kCardTimeoutWrapTicks, a3);
      card_timeout::gather_wrap(ctx, a2, a3);
      r[v1] = r[a3] + r[v1] - r[t0];
      r[v0] = (r[a2] & kTimer2ClockDiv8) ? r[t1] : r[t1] << 3;
      r[v0] = static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[v0]) ? 1u : 0u;
      hw_cycles(ctx, 7);  // est: the sum, the difference, the and, the shift, the compare, the branch, its slot
      if (r[v0] == 0) break;
      HW_LOOP_SAFE_POINT();
    }
    r[v0] = ~r[a0];
    hw_sb(ctx, r[a1] + kData, r[v0]);
    r[v0] = hw_lw(ctx, kAnswerByte, v0);
    hw_cycles(ctx, 3);  // est: the complement, the store, the address half
    goto out;
  }
  hw_sb(ctx, r[a1] + kData, r[a0]);
  r[v1] = hw_lhu(ctx, kTimer2Count, v1);
  r[v0] = hw_lhu(ctx, kTimer2Mode, v0);
  hw_sw(ctx, kCardTimeoutWrapTicks, 0);
  r[v0] = hw_lw(ctx, kCardStepIStatPtr, v0);
  hw_sw(ctx, r[v0], kAckSioLine);
  r[v0] = hw_lhu(ctx, r[a1] + kStatus, v0);
  r[a0] = kAckUnits;
  hw_sw(ctx, kCardTimeoutLength, r[a0]);
  hw_sw(ctx, kCardTimeoutStartCount, r[v1]);
  hw_cycles(ctx, 10);  // est: the store, the addresses' halves, the constants, four stores
  for (;;) {
    r[v0] &= kStatusAckLine;
    hw_cycles(ctx, 4);  // est: the and, the test and its delay slot, the call
    if (r[v0] == 0) break;
    HW_CALL(0, kCardTimeoutExpired);
    hw_cycles(ctx, 3);  // est: the compare, its delay slot, the address half
    if (r[v0] == 1) {
      r[v0] = hw_lw(ctx, kAnswerByte, v0);
      r[v0] = kTimedOutBase - r[v0];
      hw_cycles(ctx, 2);  // est: the constant, the difference
      goto out;
    }
    r[v0] = hw_lw(ctx, kCardSioPtr, v0);
    r[v0] = hw_lhu(ctx, r[v0] + kStatus, v0);
  }
  r[v1] = hw_lw(ctx, kCardSioPtr, v1);
  r[v0] = hw_lhu(ctx, r[v1] + kControl, v0) | kControlAcknowledge;
  hw_sh(ctx, r[v1] + kControl, r[v0]);
  r[v0] = hw_lw(ctx, kAnswerByte, v0);
  hw_cycles(ctx, 4);  // est: the address halves, the or, the store
out:
  hw_frame_close(ctx, kExchangeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_card_port_selection)
