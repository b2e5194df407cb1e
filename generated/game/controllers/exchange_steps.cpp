// The five steps of a controller packet, reached through the step table:
// the packet started (the next command chosen), the command byte, the third
// byte (the identification byte collected: the data length), the fourth byte
// (0x5A checked, the actuator bytes allocated), and the data phase, which
// moves every remaining byte, works off the other port's reply records
// between its bytes and finishes the port. An idle test decides whether a
// record takes part in the actuator allocation.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; every polling pass charges its
// register read, its test and its branch.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_exchange_steps)

namespace {
using namespace pad_record;
using namespace pad_io;
constexpr uint32_t kHookFirst = 0x800A654Cu;   // word: routine called first by step 1 for the first port
constexpr uint32_t kHookSecond = 0x800A6548u;  // word: routine called second
constexpr uint32_t kHookGate = 0x800A6558u;    // word: non-zero enables the two calls
constexpr uint32_t kRemaining = 0x800A6598u;   // word, signed: bytes still to exchange in the packet
constexpr uint32_t kChooserResult = 0x800A659Cu;
constexpr uint32_t kMultiSlotFlag = 0x800A65A0u;
constexpr uint32_t kStartByteArg = 0xFFFFFFFEu;  // -2: the packet starts with 0x01
constexpr uint32_t kPoll = 0x42, kReady = 0x5A;
constexpr uint32_t kBadFourth = 0xFFFFFFFCu;  // -4
constexpr uint32_t kAckHeld = 0xFFFFFFFDu;    // -3
constexpr uint32_t kMultiSlotType = 8;
constexpr uint32_t kAllBytes = 32;
constexpr uint32_t kAckDeadline = 60;
constexpr hw::Frame kStepFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kDataFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};

// The remaining-byte count decremented and stored: the new value.
uint32_t count_down(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, kRemaining, v0) - 1;
  hw_sw(ctx, kRemaining, r[v0]);
  hw_cycles(ctx, 3);  // est: the address half, the decrement, the store
  return r[v0];
}

// The acknowledge wait's start: the count read, the controller interrupt
// acknowledged, the status read, a 60-unit timeout started inline; v0 = the status.
void ack_wait_start(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[a0] = hw_lhu(ctx, kTimer2Count, a0);
  r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);
  hw_sw(ctx, r[v1], kAckSioLine);
  r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
  r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0);
  hw_sw(ctx, kSioTimeoutLength, kAckDeadline);
  hw_sw(ctx, kSioTimeoutStartCount, r[a0]);
  hw_cycles(ctx, 8);  // est: the addresses' halves, the constants, three stores
}

// The serial port's request acknowledged once the line is released.
void ack_wait_end(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
  r[v0] = hw_lhu(ctx, r[v1] + kControl, v0) | kControlAcknowledge;
  hw_sh(ctx, r[v1] + kControl, r[v0]);
  hw_cycles(ctx, 3);  // est: the address half, the or, the store
}
}  // namespace

// The acknowledge wait of the data step (call point K): a line held past 60
// units ends the step with -3.
#define PAD_ACK_WAIT(K)                                                  \
  ack_wait_start(ctx);                                                   \
  while (r[v0] & kStatusAckLine) {                                       \
    hw_cycles(ctx, 4);  /* est: the and, the test, the call and its slot */ \
    HW_CALL(K, kSioTimeoutExpired);                                      \
    hw_cycles(ctx, 2);  /* est: the test and its delay slot */           \
    if (r[v0] != 0) {                                                    \
      r[v0] = kAckHeld;                                                  \
      goto out;                                                          \
    }                                                                    \
    r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);                               \
    r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0);                            \
    HW_LOOP_SAFE_POINT();                                                \
  }                                                                      \
  ack_wait_end(ctx)

// Step 0: the next command chosen, the receive buffer's first byte cleared,
// the packet started. s0 = the record.
HW_GAME(80097850, kPadLibStepCommand, HW_NO_FLAGS, hw_call_reg(), hw_call(kPadLibExchangeByte).with_args(2))
HW_BODY(func_80097850) {
  HW_BEGIN(func_80097850);
  hw_frame_open(ctx, kStepFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, kPadLibSlotCommandChooser, v0);
  hw_cycles(ctx, 4);  // est: the move, the address half, the call and its delay slot
  HW_CALL_REG(0, r[v0]);
  hw_sw(ctx, kChooserResult, r[v0]);
  r[v0] = hw_lw(ctx, r[s0] + kReplyBuffer, v0);
  hw_sb(ctx, r[v0], 0);
  r[a0] = r[s0];
  r[a1] = kStartByteArg;
  hw_cycles(ctx, 7);  // est: the address half, two stores, the arguments, the call and its delay slot
  HW_CALL(1, kPadLibExchangeByte);
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Step 1: the hooks for the first port, the sub-records' commands, then the
// command byte (0x42 when none is queued). s0 = the record.
HW_GAME(80097898, kPadLibStepThird, HW_NO_FLAGS, hw_call_reg(), hw_call_reg(), hw_call_reg(), hw_call_reg(),
        hw_call(kPadLibHeaderByte).with_args(2))
HW_BODY(func_80097898) {
  HW_BEGIN(func_80097898);
  hw_frame_open(ctx, kStepFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, kPadLibCurrentPort, v0);
  r[v1] = hw_lw(ctx, kPadLibFirstPort, v1);
  hw_cycles(ctx, 4);  // est: the move, the address halves, the compare
  if (r[v0] == r[v1]) {
    r[v0] = hw_lw(ctx, kHookGate, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v0] = hw_lw(ctx, kHookFirst, v0);
      hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
      HW_CALL_REG(0, r[v0]);
      r[v0] = hw_lw(ctx, kHookSecond, v0);
      hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
      HW_CALL_REG(1, r[v0]);
    }
  }
  r[v0] = hw_lw(ctx, kChooserResult, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, kPadLibSlotCommandChooser, v0);
    r[a0] = hw_lw(ctx, r[s0] + kSubRecords, a0);
    hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
    HW_CALL_REG(2, r[v0]);
    r[v0] = hw_lw(ctx, kPadLibSlotCommandChooser, v0);
    r[a0] = hw_lw(ctx, r[s0] + kSubRecords, a0) + kSize;
    hw_cycles(ctx, 4);  // est: the address half, the sum, the call and its delay slot
    HW_CALL_REG(3, r[v0]);
  }
  r[a1] = hw_lbu(ctx, r[s0] + kCommand, a1);
  if (r[a1] == 0) r[a1] = kPoll;
  r[a0] = r[s0];
  hw_cycles(ctx, 5);  // est: the test, its delay slot, the constant, the call and its delay slot
  HW_CALL(4, kPadLibHeaderByte);
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Step 2: sub-records 2 and 3's commands, the third byte (the multi-slot
// request byte when no command is queued), the data length from the
// identification byte. s0 = the record.
HW_GAME(80097970, kPadLibStepFourth, HW_NO_FLAGS, hw_call_reg(), hw_call_reg(),
        hw_call(kPadLibHeaderByte).with_args(2))
HW_BODY(func_80097970) {
  HW_BEGIN(func_80097970);
  hw_frame_open(ctx, kStepFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, kChooserResult, v0);
  hw_cycles(ctx, 3);  // est: the move, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, kPadLibSlotCommandChooser, v0);
    r[a0] = hw_lw(ctx, r[s0] + kSubRecords, a0) + 2 * kSize;
    hw_cycles(ctx, 4);  // est: the address half, the sum, the call and its delay slot
    HW_CALL_REG(0, r[v0]);
    r[v0] = hw_lw(ctx, kPadLibSlotCommandChooser, v0);
    r[a0] = hw_lw(ctx, r[s0] + kSubRecords, a0) + 3 * kSize;
    hw_cycles(ctx, 4);  // est: the address half, the sum, the call and its delay slot
    HW_CALL_REG(1, r[v0]);
  }
  r[v0] = hw_lbu(ctx, r[s0] + kCommand, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  r[a1] = 0;
  if (r[v0] == 0) r[a1] = hw_lw(ctx, kPadLibMultiSlotRequest, a1);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
  HW_CALL(2, kPadLibHeaderByte);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (static_cast<int32_t>(r[v0]) >= 0) {
    r[v0] = (r[v0] & 0x0Fu) * 2;
    if (r[v0] == 0) r[v0] = kAllBytes;
    hw_sw(ctx, kRemaining, r[v0]);
    r[v0] = 0;
    hw_cycles(ctx, 7);  // est: the and, the shift, the test, the constant, the address half, the store, the result
  }
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Step 3: the multi-slot flag, the actuator allocation of an idle record, the
// fourth byte; 0x5A or 0 as it came, -4 for any other answer. s0 = the record.
HW_GAME(80097A1C, kPadLibStepData, HW_NO_FLAGS, hw_call_reg(), hw_call_reg(),
        hw_call(kPadLibHeaderByte).with_args(2))
HW_BODY(func_80097A1C) {
  HW_BEGIN(func_80097A1C);
  hw_frame_open(ctx, kStepFrame);
  r[s0] = r[a0];
  r[a1] = 0;
  r[v0] = hw_lw(ctx, kPadLibMultiSlotRequest, v0);
  hw_cycles(ctx, 4);  // est: the move, the flag, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, r[s0] + kReplyBuffer, v0);
    r[v0] = hw_lbu(ctx, r[v0], v0);
    hw_cycles(ctx, 3);  // est: the shift, the compare and its delay slot
    if ((r[v0] >> 4) == kMultiSlotType) {
      r[v0] = hw_lbu(ctx, r[s0] + kCommand, v0);
      r[a1] = r[v0] == 0 ? 1u : 0u;
      hw_cycles(ctx, 1);  // est: the compare
    }
  }
  hw_sw(ctx, kMultiSlotFlag, r[a1]);
  hw_cycles(ctx, 3);  // est: the store, the test and its delay slot
  if (r[a1] == 0 && record_idle(ctx, r[s0])) {
    r[v0] = hw_lw(ctx, kPadLibSlotPowerAllocate, v0);
    r[a0] = r[s0];
    hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  r[v0] = hw_lw(ctx, kPadLibSlotTransmitByte, v0);
  r[a1] = hw_lw(ctx, kMultiSlotFlag, a1);
  r[a0] = r[s0];
  hw_cycles(ctx, 4);  // est: the addresses' halves, the call and its delay slot
  HW_CALL_REG(1, r[v0]);
  r[a1] = r[v0] & 0xFFu;
  r[a0] = r[s0];
  hw_cycles(ctx, 4);  // est: the and, the move, the call and its delay slot
  HW_CALL(2, kPadLibHeaderByte);
  hw_cycles(ctx, 4);  // est: the compares and their branches
  if (r[v0] != kReady && r[v0] != 0 && static_cast<int32_t>(r[v0]) > 0) r[v0] = kBadFourth;
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Step 4: the data phase (a0 = the record). s0 = the record; s1 = the head's
// k, then the other port's record; s2 = the other port's reply counter word;
// s3 = the sub-record just processed.
HW_GAME(80097B38, kCardProbeRequest, HW_NO_FLAGS, hw_call_reg(), hw_call_reg(), hw_call_reg(),
        hw_call(kPadLibHeaderByte).with_args(2), hw_call(kSioTimeoutExpired).with_args(0), hw_call_reg(),
        hw_call_reg(), hw_call_reg(), hw_call_reg(), hw_call_reg(), hw_call(kPadLibExchangeByte).with_args(2),
        hw_call(kSioTimeoutExpired).with_args(0), hw_call_reg(), hw_call(kPadLibExchangeByte).with_args(2),
        hw_call(kSioTimeoutExpired).with_args(0), hw_call_reg())
HW_BODY(func_80097B38) {
  HW_BEGIN(func_80097B38);
  hw_frame_open(ctx, kDataFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, kMultiSlotFlag, v0);
  hw_cycles(ctx, 3);  // est: the move, the test and its delay slot
  if (r[v0] != 0 && record_idle(ctx, r[s0])) {
    r[v0] = hw_lw(ctx, kPadLibSlotPowerAllocate, v0);
    r[a0] = r[s0];
    hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  // The multi-slot head: k = -1 to 3, sub-record k's allocation from k = 0.
  r[v0] = hw_lw(ctx, kMultiSlotFlag, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[s1] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the index
    while (static_cast<int32_t>(r[s1]) <= 3) {
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (static_cast<int32_t>(count_down(ctx)) <= 0) break;
      if (static_cast<int32_t>(r[s1]) >= 0) {
        r[s3] = hw_lw(ctx, r[s0] + kSubRecords, s3) + r[s1] * kSize;
        hw_cycles(ctx, 5);  // est: the multiply by 240 in shifts and subtractions, the sum
        if (record_idle(ctx, r[s3])) {
          r[v0] = hw_lw(ctx, kPadLibSlotPowerAllocate, v0);
          r[a0] = r[s3];
          hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
          HW_CALL_REG(1, r[v0]);
        }
      }
      r[v0] = hw_lw(ctx, kPadLibSlotTransmitByte, v0);
      r[a0] = r[s0];
      r[a1] = 1;
      hw_cycles(ctx, 5);  // est: the address half, the arguments, the call and its delay slot
      HW_CALL_REG(2, r[v0]);
      r[a1] = r[v0] & 0xFFu;
      r[a0] = r[s0];
      hw_cycles(ctx, 4);  // est: the and, the move, the call and its delay slot
      HW_CALL(3, kPadLibHeaderByte);
      hw_cycles(ctx, 2);  // est: the sign test and its delay slot
      if (static_cast<int32_t>(r[v0]) < 0) goto out;
      PAD_ACK_WAIT(4);
      r[s1] += 1;
      hw_cycles(ctx, 2);  // est: the increment and the branch
      HW_LOOP_SAFE_POINT();
    }
  }
  // The other port's reply records, between this port's data bytes.
  r[v0] = hw_lw(ctx, kPadLibCurrentPort, v0);
  r[v0] = r[v0] == 0 ? 1u : 0u;
  r[s1] = hw_lw(ctx, kPadLibRecordBase, s1) + r[v0] * kSize;
  r[s2] = kPadLibReplyCounters + 4 * r[v0];
  r[v1] = hw_lw(ctx, kRemaining, v1);
  hw_cycles(ctx, 12);  // est: the choice, the multiply by 240, the sums, the counters' halves, the compare and its branch
  if (static_cast<int32_t>(r[v1]) >= 2) {
    for (;;) {
      r[v0] = hw_lw(ctx, r[s2], v0);
      hw_cycles(ctx, 2);  // est: the sign test and its delay slot
      if (static_cast<int32_t>(r[v0]) < 0) break;
      if (static_cast<int32_t>(r[v0]) > 0) {
        r[s3] = hw_lw(ctx, r[s1] + kSubRecords, s3) + (r[v0] - 1) * kSize;
        r[v1] = hw_lw(ctx, kPadLibSlotReplyProcess, v1);
        r[a0] = r[s3];
        hw_cycles(ctx, 9);  // est: the decrement, the multiply by 240, the sum, the address half, the call and its slot
        HW_CALL_REG(5, r[v1]);
      }
      r[v0] = hw_lw(ctx, r[s2], v0);
      hw_cycles(ctx, 6);  // est: the value's compares and their branches
      if (r[v0] == 3) {
        r[v1] = hw_lw(ctx, kPadLibSlotReplyProcess, v1);
        r[a0] = r[s3] - kSize;
        hw_cycles(ctx, 4);  // est: the address half, the difference, the call and its delay slot
        HW_CALL_REG(6, r[v1]);
        hw_sw(ctx, r[s2], 1);
        hw_cycles(ctx, 2);  // est: the constant and the store
      } else if (r[v0] == 4) {
        hw_sw(ctx, r[s2], 3);
        hw_cycles(ctx, 2);  // est: the constant and the store
      } else if (r[v0] == 0 || r[v0] == 1) {
        r[v1] = hw_lw(ctx, kPadLibSlotReplyProcess, v1);
        r[a0] = r[s1];
        hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
        HW_CALL_REG(7, r[v1]);
        r[v1] = hw_lw(ctx, kPadLibSlotCommandLatch, v1);
        r[a0] = r[s1];
        hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
        HW_CALL_REG(8, r[v1]);
        hw_sw(ctx, r[s2], 0xFFFFFFFFu);
        hw_cycles(ctx, 2);  // est: the constant and the store
      }
      r[v0] = hw_lw(ctx, kPadLibSlotTransmitByte, v0);
      r[a1] = hw_lw(ctx, kMultiSlotFlag, a1);
      r[a0] = r[s0];
      hw_cycles(ctx, 4);  // est: the addresses' halves, the call and its delay slot
      HW_CALL_REG(9, r[v0]);
      r[a1] = r[v0] & 0xFFu;
      r[a0] = r[s0];
      hw_cycles(ctx, 4);  // est: the and, the move, the call and its delay slot
      HW_CALL(10, kPadLibExchangeByte);
      hw_cycles(ctx, 2);  // est: the sign test and its delay slot
      if (static_cast<int32_t>(r[v0]) < 0) goto out;
      PAD_ACK_WAIT(11);
      hw_cycles(ctx, 2);  // est: the compare and the branch
      if (static_cast<int32_t>(count_down(ctx)) < 2) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  // The plain data bytes; at the fast rate the byte routine acknowledges.
  while (static_cast<int32_t>(count_down(ctx)) > 0) {
    r[v0] = hw_lw(ctx, kPadLibSlotTransmitByte, v0);
    r[a1] = hw_lw(ctx, kMultiSlotFlag, a1);
    r[a0] = r[s0];
    hw_cycles(ctx, 6);  // est: the test, its delay slot, the addresses' halves, the call and its delay slot
    HW_CALL_REG(12, r[v0]);
    r[a1] = r[v0] & 0xFFu;
    r[a0] = r[s0];
    hw_cycles(ctx, 4);  // est: the and, the move, the call and its delay slot
    HW_CALL(13, kPadLibExchangeByte);
    hw_cycles(ctx, 2);  // est: the sign test and its delay slot
    if (static_cast<int32_t>(r[v0]) < 0) goto out;
    r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
    r[v0] = hw_lhu(ctx, r[v1] + kBaud, v0);
    hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
    if (r[v0] != kBaudFast) {
      PAD_ACK_WAIT(14);
    }
    HW_LOOP_SAFE_POINT();
  }
  // The last answer, no limit.
  for (;;) {
    r[v1] = hw_lw(ctx, kPadLibSioPtr, v1);
    r[v0] = hw_lhu(ctx, r[v1] + kStatus, v0) & kStatusReceived;
    hw_cycles(ctx, 4);  // est: the address half, the and, the branch and its delay slot
    if (r[v0] != 0) break;
    HW_LOOP_SAFE_POINT();
  }
  r[a1] = hw_lbu(ctx, r[s0] + kReplyIndex, a1);
  hw_sb(ctx, r[s0] + kReplyIndex, r[a1] + 1);
  r[v0] = hw_lbu(ctx, r[v1] + kData, v0);
  r[a2] = hw_lw(ctx, r[s0] + kReplyBuffer, a2);
  hw_sb(ctx, r[a2] + r[a1], r[v0]);
  r[v0] = hw_lw(ctx, kPadLibSlotPortFinish, v0);
  r[a0] = 0;
  hw_cycles(ctx, 8);  // est: the increment, two stores, the sum, the address half, the argument, the call and its slot
  HW_CALL_REG(15, r[v0]);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kDataFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef PAD_ACK_WAIT

HW_PART_END(game_controllers_exchange_steps)
