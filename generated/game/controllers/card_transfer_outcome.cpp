// The card transfer's outcome query: how the current request ended (still
// running, timed out after the select byte or later, failed, completed with
// or without the card's answer 8), optionally after waiting for its end; a
// reported outcome is consumed by clearing the request kind.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; the wait charges its read, its
// compare and its branch per pass.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_card_transfer_outcome)

namespace {
constexpr uint32_t kAnswerByte1 = 0x800EB161u;  // receive log byte 1: the answer to the second byte sent
constexpr uint32_t kIdle = 1, kArmed = 2, kUnderWay = 4, kTimedOut = 0x11, kFailed = 0x21;
constexpr int32_t kFirstEnded = 5;
constexpr uint32_t kStillRunning = 0, kTimedOutAtSelect = 1, kTimedOutLater = 2, kCardAnswered = 3;
constexpr uint32_t kCardAnswer = 8;
}  // namespace

// a0 = 0 waits for the end; a1, a2 = where the kind and the outcome go, or
// 0. v0 = -1 nothing to report, 0 still running, 1 reported. v1 = the kind.
HW_GAME(80098D78, kCardInstallHook, HW_LEAF)
HW_BODY(func_80098D78) {
  HW_BEGIN(func_80098D78);
  r[v1] = hw_lw(ctx, kCardRequestKind, v1);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  bool nothing = r[v1] == 0;
  if (!nothing) {
    r[v0] = hw_lw(ctx, kCardStatus, v0);
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    nothing = r[v0] == kIdle;
  }
  if (nothing) {
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a1] != 0) {
      hw_sw(ctx, r[a1], 0);
      hw_cycles(ctx, 1);  // est: the store
    }
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a2] != 0) {
      hw_sw(ctx, r[a2], 0);
      hw_cycles(ctx, 1);  // est: the store
    }
    r[v0] = static_cast<uint32_t>(-1);
    hw_cycles(ctx, 2);  // est: the result, the return
    HW_RETURN();
  }
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] == 0) {
    // No timeout of its own: the interrupt-time code ends the exchange.
    for (;;) {
      r[v0] = hw_lw(ctx, kCardStatus, v0);
      hw_cycles(ctx, 4);  // est: the address half, the compare, the branch and its delay slot
      if (static_cast<int32_t>(r[v0]) >= kFirstEnded) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a1] != 0) {
    hw_sw(ctx, r[a1], r[v1]);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a2] == 0) {
    r[v0] = hw_lw(ctx, kCardStatus, v0);
    hw_cycles(ctx, 5);  // est: the address half, two compares and their delay slots
    if (r[v0] == kArmed || r[v0] == kUnderWay) {
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: the result, the return
      HW_RETURN();
    }
    goto consumed;
  }
  r[v0] = hw_lw(ctx, kCardStatus, v0);
  hw_cycles(ctx, 4);  // est: the address half, the compare, its delay slot, the range test
  if (r[v0] == kUnderWay) goto running;
  hw_cycles(ctx, 2);  // est: the branch and its delay slot
  if (static_cast<int32_t>(r[v0]) < kFirstEnded) {
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[v0] == kArmed) goto running;
    goto answer;
  }
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] == kTimedOut) {
    r[v0] = hw_lw(ctx, kCardSendIndex, v0);
    r[v0] = r[v0] == 1 ? kTimedOutAtSelect : kTimedOutLater;
    hw_sw(ctx, r[a2], r[v0]);
    hw_cycles(ctx, 5);  // est: the address half, the compare, the result, the store, the jump
    goto consumed;
  }
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] == kFailed) {
    r[v0] = kTimedOutLater;
    hw_sw(ctx, r[a2], r[v0]);
    hw_cycles(ctx, 3);  // est: the constant, the store, the jump
    goto consumed;
  }
answer:
  r[v0] = hw_lbu(ctx, kAnswerByte1, v0);
  r[v0] = r[v0] == kCardAnswer ? kCardAnswered : kStillRunning;
  hw_sw(ctx, r[a2], r[v0]);
  hw_cycles(ctx, 4);  // est: the address half, the compare, the result, the store
consumed:
  hw_sw(ctx, kCardRequestKind, 0);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: the address half, the store, the result, the return
  HW_RETURN();
running:
  hw_sw(ctx, r[a2], 0);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the store, the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_card_transfer_outcome)
