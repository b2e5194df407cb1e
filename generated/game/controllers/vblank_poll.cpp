// The controller poll at the vertical blank: the first-stage verifier of the
// library's interrupt-chain record (the vertical blank enabled and pending),
// the second-stage handler that gives every polled port its turn, and the
// port start: serial port 0 reset and configured, the previous frame's reply
// records processed, the port selected, a stale serial interrupt cleared or
// flushed with a dummy exchange.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; the waits are bounded by root counter
// 2 deadlines through the timeout routines they call.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_vblank_poll)

namespace {
using namespace pad_record;
using namespace pad_io;
constexpr uint32_t kVblankHook = 0x800A6544u;  // word: routine called on every claimed vertical blank, 0 none
constexpr uint32_t kSioWasFree = 0x800A658Cu;  // word: set to 1 on every vertical blank with the port free
constexpr uint32_t kRangeCountLimit = 150;
constexpr uint32_t kMultiSlotType = 8;
constexpr uint32_t kControlReset = 0x0040, kModeValue = 0x000D, kControlPort1 = 0x1003, kControlPort2 = 0x3003;
constexpr uint32_t kStartFailed = 0xFFFFu;
constexpr hw::Frame kVerifierFrame{24, {{ra, 16}}};
constexpr hw::Frame kHandlerFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kStartFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// One of the saturating range counters: +1 while below 150.
void count_up_to_limit(CPUState* ctx, uint32_t word) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, word, v0);
  hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
  if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(kRangeCountLimit)) {
    hw_sw(ctx, word, r[v0] + 1);
    hw_cycles(ctx, 2);  // est: the increment and the store
  }
}
}  // namespace

// First stage: 1 when the vertical blank is enabled and pending (after the
// hook), else 0; nothing is acknowledged.
HW_GAME(800962C4, kPadLibVblankHandler, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_800962C4) {
  HW_BEGIN(func_800962C4);
  hw_frame_open(ctx, kVerifierFrame);
  r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);
  r[v0] = hw_lw(ctx, r[v1] + kIMaskOffset, v0) & kLineVblank;
  hw_cycles(ctx, 4);  // est: the address half, the and, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, r[v1], v0) & kLineVblank;
    hw_cycles(ctx, 3);  // est: the and, the test and its delay slot
    if (r[v0] != 0) {
      r[v0] = hw_lw(ctx, kVblankHook, v0);
      hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
      if (r[v0] != 0) {
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL_REG(0, r[v0]);
      }
      r[v0] = 1;
    }
  }
  hw_frame_close(ctx, kVerifierFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Second stage: the ports from the first to the last polled index, each
// started and then stepped until the port finish moves past it. s0 = the
// serial port's block.
HW_GAME(8009632C, kPadLibPortStart, HW_NO_FLAGS, hw_call(kPadLibPortStart).with_args(1), hw_call_reg(),
        hw_call(kPadLibStepRunner).with_args(1))
HW_BODY(func_8009632C) {
  HW_BEGIN(func_8009632C);
  hw_frame_open(ctx, kHandlerFrame);
  r[s0] = hw_lw(ctx, kPadLibSioPtr, s0);
  r[v0] = hw_lhu(ctx, r[s0] + kControl, v0) & kControlSelect;
  hw_cycles(ctx, 4);  // est: the address half, the and, the test and its delay slot
  if (r[v0] != 0) {
    hw_sh(ctx, r[s0] + kControl, 0);
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the store, the result
  } else {
    r[v0] = 1;
    hw_sw(ctx, kSioWasFree, r[v0]);
    r[v0] = hw_lw(ctx, kPadLibFirstPort, v0);
    hw_cycles(ctx, 5);  // est: the constant, the address halves, the store, the test
    if (r[v0] != 0) count_up_to_limit(ctx, kPadLibBelowRange);
    r[v0] = hw_lw(ctx, kPadLibLastPort, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) count_up_to_limit(ctx, kPadLibAboveRange);
    r[v0] = hw_lw(ctx, kPadLibStarted, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) goto done;
    r[a1] = hw_lw(ctx, kPadLibFirstPort, a1);
    r[v0] = hw_lw(ctx, kPadLibLastPort, v0);
    hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
    if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(r[a1])) {
      r[v0] = 0;
      goto done;
    }
    hw_sw(ctx, kPadLibStepIndex, 0);
    hw_sw(ctx, kPadLibCurrentPort, r[a1]);
    r[v0] = hw_lw(ctx, kPadLibRecordBase, v0);
    r[a0] = r[v0] + r[a1] * kSize;
    hw_cycles(ctx, 9);  // est: two stores, the multiply by 240 in shifts and subtractions, the sum, the call and its slot
    HW_CALL(0, kPadLibPortStart);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) {
      r[v0] = hw_lw(ctx, kPadLibSlotPortFinish, v0);
      r[a0] = kStartFailed;
      hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
      HW_CALL_REG(1, r[v0]);
    }
    hw_sw(ctx, kPadLibPowerSpent, 0);
    hw_cycles(ctx, 2);  // est: the address half and the store
    for (;;) {
      r[a1] = hw_lw(ctx, kPadLibCurrentPort, a1);
      r[v0] = hw_lw(ctx, kPadLibLastPort, v0);
      hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
      if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(r[a1])) break;
      r[v0] = hw_lw(ctx, kPadLibRecordBase, v0);
      r[a0] = r[v0] + r[a1] * kSize;
      hw_cycles(ctx, 7);  // est: the multiply by 240 in shifts and subtractions, the sum, the call and its slot
      HW_CALL(2, kPadLibStepRunner);
      hw_cycles(ctx, 1);  // est: the branch back
      HW_LOOP_SAFE_POINT();
    }
    r[v0] = kBaudNormal;
    hw_sh(ctx, r[s0] + kBaud, r[v0]);
    r[v0] = 0;
    hw_cycles(ctx, 3);  // est: the rate, the store, the result
  }
done:
  hw_frame_close(ctx, kHandlerFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// One byte of the flush (call points K to K + 2): sent, its deadline armed,
// the acknowledge released and the answer read and dropped; a missing
// acknowledge ends the flush.
#define FLUSH_BYTE(BYTE, DEADLINE, K)                                                  \
  hw_sb(ctx, r[s1] + kData, (BYTE));                                                   \
  r[a0] = (DEADLINE);                                                                  \
  hw_cycles(ctx, 5); /* est: the byte, the store, the length, the call and its slot */ \
  HW_CALL((K), kSioTimeoutStart);                                                      \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                            \
  HW_CALL((K) + 1, kPadLibAckRelease);                                                 \
  hw_cycles(ctx, 2); /* est: the test and its delay slot */                            \
  if (r[v0] == 0) goto flushed;                                                        \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                            \
  HW_CALL((K) + 2, kPadLibWaitReceived);                                               \
  r[v0] = hw_lbu(ctx, r[s1] + kData, v0) /* dropped */

// The wait for the serial interrupt (call points K, K + 1): 430 units armed,
// the status word's line 7 polled; the deadline ends the flush.
#define FLUSH_WAIT_SIO_LINE(K)                                                               \
  r[a0] = 430;                                                                               \
  hw_cycles(ctx, 3); /* est: the length, the call and its delay slot */                      \
  HW_CALL((K), kSioTimeoutStart);                                                            \
  for (;;) {                                                                                 \
    r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);                                                 \
    r[v0] = hw_lw(ctx, r[v1], v0) & kLineSio;                                                \
    hw_cycles(ctx, 4); /* est: the address half, the and, the test and its delay slot */     \
    if (r[v0] != 0) break;                                                                   \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                                \
    HW_CALL((K) + 1, kSioTimeoutExpired);                                                    \
    hw_cycles(ctx, 2); /* est: the test and its branch */                                    \
    if (r[v0] != 0) goto flushed;                                                            \
    HW_LOOP_SAFE_POINT();                                                                    \
  }                                                                                          \
  static_assert(true)

// Port start (a0 = the record): 1 when the exchange may begin, 0 when the
// port is skipped. s0 = the record, s1 = the serial port's block.
HW_GAME(800964BC, kPadLibStepRunner, HW_NO_FLAGS, hw_call(kSioTimeoutStart).with_args(1), hw_call_reg(),
        hw_call_reg(), hw_call_reg(), hw_call(kSioTimeoutExpired).with_args(0),
        hw_call(kSioTimeoutStart).with_args(1), hw_call(kPadLibAckRelease).with_args(0),
        hw_call(kPadLibWaitReceived).with_args(0), hw_call(kSioTimeoutStart).with_args(1),
        hw_call(kSioTimeoutExpired).with_args(0), hw_call(kSioTimeoutStart).with_args(1),
        hw_call(kPadLibAckRelease).with_args(0), hw_call(kPadLibWaitReceived).with_args(0),
        hw_call(kSioTimeoutStart).with_args(1), hw_call(kSioTimeoutExpired).with_args(0),
        hw_call(kSioTimeoutStart).with_args(1), hw_call(kPadLibAckRelease).with_args(0),
        hw_call(kPadLibWaitReceived).with_args(0))
HW_BODY(func_800964BC) {
  HW_BEGIN(func_800964BC);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  r[s1] = hw_lw(ctx, kPadLibSioPtr, s1);
  hw_sh(ctx, r[s1] + kControl, kControlReset);
  hw_sh(ctx, r[s1] + kControl, 0);
  hw_sh(ctx, r[s1] + kMode, kModeValue);
  hw_sh(ctx, r[s1] + kBaud, kBaudNormal);
  r[v0] = hw_lbu(ctx, r[s0] + kDeviceType, v0);
  r[a0] = r[v0] == kMultiSlotType ? 80u : 145u;
  hw_cycles(ctx, 12);  // est: the move, the address half, three constants, four stores, the compare, the call and its slot
  HW_CALL(0, kSioTimeoutStart);
  r[v0] = hw_lw(ctx, kPadLibCurrentPort, v0);
  r[v1] = r[v0] == 0 ? kControlPort1 : kControlPort2;
  hw_sh(ctx, r[s1] + kControl, r[v1]);
  r[v0] = hw_lw(ctx, kPadLibReplyCounters + 4 * r[v0], v0);
  hw_cycles(ctx, 8);  // est: the address half, the choice, the store, the index's shift and sum, the sign test
  if (static_cast<int32_t>(r[v0]) > 0) {
    do {
      r[a1] = hw_lw(ctx, kPadLibCurrentPort, a1);
      r[v0] = hw_lw(ctx, kPadLibReplyCounters + 4 * r[a1], v0) - 1;
      hw_sw(ctx, kPadLibReplyCounters + 4 * r[a1], r[v0]);
      r[v1] = hw_lw(ctx, kPadLibSlotReplyProcess, v1);
      r[a0] = hw_lw(ctx, r[s0] + kSubRecords, a0) + r[v0] * kSize;
      hw_cycles(ctx, 11);  // est: the index's shift and sum, the decrement, the store, the multiply by 240, the call and its slot
      HW_CALL_REG(1, r[v1]);
      r[a1] = hw_lw(ctx, kPadLibCurrentPort, a1);
      r[v0] = hw_lw(ctx, kPadLibReplyCounters + 4 * r[a1], v0);
      hw_cycles(ctx, 4);  // est: the index's shift and sum, the test and its branch
      HW_LOOP_SAFE_POINT();
    } while (static_cast<int32_t>(r[v0]) >= 1);
  }
  if (r[v0] == 0) {
    r[a1] = hw_lw(ctx, kPadLibCurrentPort, a1);
    hw_sw(ctx, kPadLibReplyCounters + 4 * r[a1], 0xFFFFFFFFu);
    r[v0] = hw_lw(ctx, kPadLibSlotReplyProcess, v0);
    r[a0] = r[s0];
    hw_cycles(ctx, 7);  // est: the index's shift and sum, the constant, the store, the move, the call and its slot
    HW_CALL_REG(2, r[v0]);
    r[v0] = hw_lw(ctx, kPadLibSlotCommandLatch, v0);
    r[a0] = r[s0];
    hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
    HW_CALL_REG(3, r[v0]);
  }
  // A stale interrupt request: cleared by the acknowledge, or flushed.
  r[v0] = hw_lhu(ctx, r[s1] + kStatus, v0) & kStatusIrq;
  hw_cycles(ctx, 3);  // est: the and, the test and its delay slot
  if (r[v0] == 0) goto result;
  r[v0] = hw_lhu(ctx, r[s1] + kControl, v0) | kControlAcknowledge;
  hw_sh(ctx, r[s1] + kControl, r[v0]);
  r[v0] = hw_lhu(ctx, r[s1] + kStatus, v0) & kStatusIrq;
  hw_cycles(ctx, 5);  // est: the or, the store, the and, the test and its delay slot
  if (r[v0] == 0) {
    r[v1] = hw_lw(ctx, kPadLibIStatPtr, v1);
    hw_sw(ctx, r[v1], kAckSioLine);
    hw_cycles(ctx, 3);  // est: the address half, the constant, the store
    goto result;
  }
  // The flush: a dummy exchange once the first deadline has passed.
  do {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(4, kSioTimeoutExpired);
    hw_cycles(ctx, 2);  // est: the test and its branch
    HW_LOOP_SAFE_POINT();
  } while (r[v0] == 0);
  FLUSH_BYTE(0x01u, 2000, 5);
  FLUSH_WAIT_SIO_LINE(8);
  FLUSH_BYTE(0x42u, 60, 10);
  FLUSH_WAIT_SIO_LINE(13);
  FLUSH_BYTE(0x01u, 60, 15);
flushed:
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
  goto out;
result:
  r[v0] = hw_lbu(ctx, r[s0] + kHold, v0);
  hw_cycles(ctx, 3);  // est: the test, its delay slot, the result
  if (r[v0] == 0) {
    r[v0] = 1;
  } else {
    r[v0] = hw_lbu(ctx, r[s0] + kCommand, v0);
    r[v0] = r[v0] != 0 ? 0u : 1u;
    hw_cycles(ctx, 2);  // est: the compare and the result
  }
out:
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef FLUSH_BYTE
#undef FLUSH_WAIT_SIO_LINE

HW_PART_END(game_controllers_vblank_poll)
