// The byte exchanges of a controller packet over serial port 0: each call
// collects the answer to the byte sent before (and the device's acknowledge
// of it) and then sends the next byte; the 430-unit variant also starts a
// packet, the 400-unit variant paces and acknowledges the header bytes. Two
// waits: the device's acknowledge line released, a received byte present.
// The fast rate (0x0022) is chosen while a multi-slot adapter (type 8) answers.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; every polling pass charges its
// register read, its test and its branch.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_pad_byte_exchange)

namespace {
using namespace pad_record;
using namespace pad_io;
constexpr uint32_t kTimeoutModeSeen = 0x800EB11Cu;  // word: the counter's mode read at the start of a byte
constexpr uint32_t kExchangeDeadline = 430, kHeaderDeadline = 400, kPacing = 60;
constexpr uint32_t kNoAckExchange = 0xFFFFFFECu;  // -20
constexpr uint32_t kNoAckHeader = 0xFFFFFFFEu;    // -2
constexpr uint32_t kMultiSlotType = 8;
constexpr uint32_t kFastRateFromIndex = 9;
constexpr uint32_t kCommandStep = 2, kFourthStep = 3;
constexpr hw::Frame kByteFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kWaitFrame{24, {{ra, 16}}};

// The rate for this byte: fast while the exchange's identification byte
// names a multi-slot adapter and the reply index is 9 or more.
uint32_t choose_rate(CPUState* ctx, uint32_t rec) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, rec + kReplyBuffer, v1);
  r[v1] = hw_lbu(ctx, r[v1], v1) >> 4;
  r[v0] = hw_lbu(ctx, rec + kReplyIndex, v0);
  hw_cycles(ctx, 6);  // est: the rate, the shift, two compares and their branches
  return r[v1] == kMultiSlotType && r[v0] >= kFastRateFromIndex ? kBaudFast : kBaudNormal;
}

// The controller interrupt acknowledged, then the serial port's request.
void acknowledge_both(CPUState* ctx, uint32_t sio) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);
  hw_sw(ctx, r[v1], kAckSioLine);
  r[v0] = hw_lhu(ctx, sio + kControl, v0) | kControlAcknowledge;
  hw_sh(ctx, sio + kControl, r[v0]);
  hw_cycles(ctx, 5);  // est: the address half, the constant, the store, the or, the store
}

// The answer stored and the record's counters advanced (an index of 0xFF
// stores nothing when `skip_unset`): v0 = the answer.
void store_answer(CPUState* ctx, uint32_t rec, uint32_t answer, bool skip_unset) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, rec + kPosition, v0);
  hw_sb(ctx, rec + kPosition, r[v0] + 1);
  r[v1] = hw_lbu(ctx, rec + kReplyIndex, v1);
  hw_cycles(ctx, 3);  // est: the increment, the store, the compare
  if (!skip_unset || r[v1] != 0xFFu) {
    r[v0] = hw_lw(ctx, rec + kReplyBuffer, v0);
    hw_sb(ctx, r[v0] + r[v1], answer);
    hw_cycles(ctx, 2);  // est: the sum and the store
  }
  hw_sb(ctx, rec + kReplyIndex, (r[v1] + 1) & 0xFFu);
  r[v0] = answer;
  hw_cycles(ctx, 3);  // est: the increment, the store, the result
}
}  // namespace

// a0 = the record, a1 = the byte to send, or negative: start a packet with
// the byte ~a1. s0 = the record, s1 = a1, s2 = the rate or the start's
// result, s3 = the answer.
HW_GAME(800968E0, kPadLibHeaderByte, HW_NO_FLAGS, hw_call(kSioTimeoutExpired).with_args(0),
        hw_call(kSioTimeoutExpired).with_args(0))
HW_BODY(func_800968E0) {
  HW_BEGIN(func_800968E0);
  hw_frame_open(ctx, kByteFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 4);  // est: two moves, the sign test and its delay slot
  if (static_cast<int32_t>(r[s1]) < 0) {
    r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
    r[s2] = hw_lbu(ctx, r[v1] + kData, s2);
    r[v0] = 0xFFu;
    hw_sb(ctx, r[s0] + kReplyIndex, r[v0]);
    hw_sb(ctx, r[s0] + kPosition, 1);
    r[v0] = hw_lw(ctx, r[s0] + kTransmitBuffer, v0);
    hw_sb(ctx, r[v0], ~r[s1] & 0xFFu);
    hw_cycles(ctx, 8);  // est: the address half, two constants, the complement, three stores
    for (;;) {  // the transmitter, no limit
      r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
      r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusTxReady;
      hw_cycles(ctx, 4);  // est: the address half, the and, the branch and its delay slot
      if (r[v0] != 0) break;
      HW_LOOP_SAFE_POINT();
    }
    do {  // the port start's deadline first
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(0, kSioTimeoutExpired);
      hw_cycles(ctx, 2);  // est: the test and its branch
      HW_LOOP_SAFE_POINT();
    } while (r[v0] == 0);
    r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
    hw_sb(ctx, r[v1] + kData, ~r[s1] & 0xFFu);
    r[v0] = r[s2];
    hw_cycles(ctx, 4);  // est: the address half, the complement, the store, the result
    goto out;
  }
  r[s2] = choose_rate(ctx, r[s0]);
  r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
  r[a0] = hw_lhu(ctx, kTimer2Count, a0);
  r[a1] = hw_lhu(ctx, kTimer2Mode, a1);
  r[a2] = hw_lhu(ctx, r[v1] + kStatus, a2);
  hw_sw(ctx, kSioTimeoutLength, kExchangeDeadline);
  hw_sw(ctx, kSioTimeoutStartCount, r[a0]);
  hw_sw(ctx, kTimeoutModeSeen, r[a1]);
  hw_cycles(ctx, 8);  // est: the addresses' halves, the length, three stores, the and, the test
  if (!(r[a2] & kStatusReceived)) {
    for (;;) {  // the answer, no limit
      r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusReceived;
      hw_cycles(ctx, 3);  // est: the and, the branch and its delay slot
      if (r[v0] != 0) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  r[s3] = hw_lbu(ctx, r[v1] + kData, s3);
  hw_sh(ctx, r[v1] + kBaud, r[s2]);
  hw_cycles(ctx, 1);  // est: the store
  for (;;) {  // the acknowledge, under the deadline
    r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);
    r[v0] = hw_lw(ctx, r[v1], v0) & kLineSio;
    hw_cycles(ctx, 4);  // est: the address half, the and, the test and its delay slot
    if (r[v0] != 0) break;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kSioTimeoutExpired);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] != 0) {
      r[v0] = kNoAckExchange;
      goto out;
    }
    HW_LOOP_SAFE_POINT();
  }
  r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
  hw_sb(ctx, r[v1] + kData, r[s1]);
  hw_cycles(ctx, 4);  // est: the address half, the store, the compare and its delay slot
  if (r[s2] == kBaudFast) acknowledge_both(ctx, r[v1]);
  store_answer(ctx, r[s0], r[s3], false);
out:
  hw_frame_close(ctx, kByteFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 = the record, a1 = the header byte to send. s0 = the record, s1 = a1,
// s2 = the rate, s3 = the answer.
HW_GAME(80096B04, kPadLibAckRelease, HW_NO_FLAGS, hw_call(kSioTimeoutStart).with_args(1),
        hw_call(kSioTimeoutStart).with_args(1), hw_call(kSioTimeoutExpired).with_args(0))
HW_BODY(func_80096B04) {
  HW_BEGIN(func_80096B04);
  hw_frame_open(ctx, kByteFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 2);  // est: two moves
  r[s2] = choose_rate(ctx, r[s0]);
  for (;;) {  // the answer, no limit
    r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
    r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusReceived;
    hw_cycles(ctx, 4);  // est: the address half, the and, the branch and its delay slot
    if (r[v0] != 0) break;
    HW_LOOP_SAFE_POINT();
  }
  r[a0] = kHeaderDeadline;
  hw_cycles(ctx, 3);  // est: the length, the call and its delay slot
  HW_CALL(0, kSioTimeoutStart);
  r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
  r[s3] = hw_lbu(ctx, r[v1] + kData, s3);
  r[v0] = hw_lbu(ctx, r[s0] + kReplyIndex, v0);
  r[a0] = (r[v0] == 0 && (r[s3] >> 4) == kMultiSlotType) ? kBaudFast : r[s2];
  hw_sh(ctx, r[v1] + kBaud, r[a0]);
  hw_cycles(ctx, 7);  // est: the address half, the shift, two compares and their branches, the store
  r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);
  r[v0] = hw_lw(ctx, r[v1], v0) & kLineSio;
  hw_cycles(ctx, 4);  // est: the address half, the and, the test and its delay slot
  if (r[v0] == 0) {
    for (;;) {  // the acknowledge, the deadline checked inline before each test
      (void)hw_lhu(ctx, kTimer2Mode, v0);
      r[a0] = hw_lhu(ctx, kTimer2Count, a0);
      r[a1] = hw_lw(ctx, kSioTimeoutStartCount, a1);
      hw_cycles(ctx, 5);  // est: the addresses' halves, the compare and its branch
      if (static_cast<int32_t>(r[a0]) < static_cast<int32_t>(r[a1])) {
        r[v0] = hw_lhu(ctx, kTimer2Target, v0);
        r[a0] += r[v0] != 0 ? r[v0] : 0x10000u;
        hw_cycles(ctx, 3);  // est: the test, its branch, the sum
      }
      r[a0] -= r[a1];
      r[v0] = hw_lhu(ctx, kTimer2Mode, v0) & kTimer2ClockDiv8;
      hw_cycles(ctx, 4);  // est: the difference, the and, the test and its delay slot
      if (r[v0] == 0) {
        r[a0] = static_cast<uint32_t>(static_cast<int32_t>(r[a0]) >> 3);
        hw_cycles(ctx, 1);  // est: the shift
      }
      r[v0] = hw_lw(ctx, kSioTimeoutLength, v0);
      hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
      if (static_cast<int32_t>(r[a0]) >= static_cast<int32_t>(r[v0])) {
        r[v0] = kNoAckHeader;
        goto out;
      }
      r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);
      r[v0] = hw_lw(ctx, r[v1], v0) & kLineSio;
      hw_cycles(ctx, 4);  // est: the address half, the and, the test and its branch
      if (r[v0] != 0) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  r[v0] = hw_lbu(ctx, r[s0] + kDeviceType, v0);
  r[v1] = hw_lw(ctx, kPadLibStepIndex, v1);
  hw_cycles(ctx, 4);  // est: the two compares and their branches
  if (r[v0] != kMultiSlotType && r[v1] == kCommandStep) {
    r[a0] = kPacing;
    hw_cycles(ctx, 3);  // est: the length, the call and its delay slot
    HW_CALL(1, kSioTimeoutStart);
    do {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(2, kSioTimeoutExpired);
      hw_cycles(ctx, 2);  // est: the test and its branch
      HW_LOOP_SAFE_POINT();
    } while (r[v0] == 0);
  }
  r[a0] = hw_lw(ctx, kPadLibSioPtr, a0);
  hw_sb(ctx, r[a0] + kData, r[s1]);
  r[v1] = hw_lw(ctx, kPadLibStepIndex, v1);
  hw_cycles(ctx, 5);  // est: the address half, the store, two compares
  if (r[v1] == kFourthStep && r[s3] == 0x80u) acknowledge_both(ctx, r[a0]);
  store_answer(ctx, r[s0], r[s3], true);
out:
  hw_frame_close(ctx, kByteFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The acknowledge line released under the caller's deadline: 1 with the
// serial port acknowledged, 0 when the deadline passed first.
HW_GAME(80096D80, kPadLibWaitReceived, HW_NO_FLAGS, hw_call(kSioTimeoutExpired).with_args(0))
HW_BODY(func_80096D80) {
  HW_BEGIN(func_80096D80);
  hw_frame_open(ctx, kWaitFrame);
  r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);
  hw_sw(ctx, r[v1], kAckSioLine);
  hw_cycles(ctx, 3);  // est: the address half, the constant, the store
  for (;;) {
    r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
    r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusAckLine;
    hw_cycles(ctx, 4);  // est: the address half, the and, the test and its delay slot
    if (r[v0] == 0) break;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kSioTimeoutExpired);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] != 0) {
      r[v0] = 0;
      goto out;
    }
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = hw_lhu(ctx, r[v1] + kControl, v0) | kControlAcknowledge;
  hw_sh(ctx, r[v1] + kControl, r[v0]);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // est: the or, the store, the result
out:
  hw_frame_close(ctx, kWaitFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// A received byte present: v0 = 2, the status bit.
HW_GAME(80096E10, kPadLibPostCommand, HW_LEAF)
HW_BODY(func_80096E10) {
  HW_BEGIN(func_80096E10);
  r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
  hw_cycles(ctx, 1);  // est: the address half
  for (;;) {
    r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusReceived;
    hw_cycles(ctx, 3);  // est: the and, the branch and its delay slot
    if (r[v0] != 0) break;
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_pad_byte_exchange)
