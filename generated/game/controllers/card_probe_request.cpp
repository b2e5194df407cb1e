// The card probe request: the request (armed only while the transfer is
// idle; the status written last), the arm itself, and the probe's two
// callbacks: 0x58 at phase 2 and zeros after it; response byte 2 as the
// remaining count, bytes 3 and 4 into the result words.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_card_probe_request)

namespace {
constexpr uint32_t kResultA = 0x800EB128u, kResultB = 0x800EB12Cu;  // words: response bytes 3 and 4
constexpr uint32_t kDestinationA = 0x800EB154u, kDestinationB = 0x800EB158u;
constexpr uint32_t kProbeKind = 0x13;
constexpr uint32_t kArmed = 2;
constexpr uint32_t kProbeCommand = 0x58;
constexpr hw::Frame kProbeFrame{24, {{ra, 16}}};
constexpr hw::Frame kRequestFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// The probe of port code a0 with the engine's own result words.
HW_GAME(80098134, kCardProbeRequestTo, HW_NO_FLAGS, hw_call(kCardProbeRequestTo))
HW_BODY(func_80098134) {
  HW_BEGIN(func_80098134);
  hw_frame_open(ctx, kProbeFrame);
  r[a1] = kResultA;
  r[a2] = kResultB;
  hw_cycles(ctx, 6);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(0, kCardProbeRequestTo);
  hw_frame_close(ctx, kProbeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The probe of port code a0, response bytes 3 and 4 to the words at a1, a2:
// 1 armed, 0 busy. s0, s1 = the destinations.
HW_GAME(80098160, kCardSendCallback, HW_NO_FLAGS, hw_call(kCardArm).with_args(1))
HW_BODY(func_80098160) {
  HW_BEGIN(func_80098160);
  hw_frame_open(ctx, kRequestFrame);
  r[s0] = r[a1];
  r[s1] = r[a2];
  hw_cycles(ctx, 4);  // est: two moves, the call and its delay slot
  HW_CALL(0, kCardArm);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_sw(ctx, kCardRequestKind, kProbeKind);
    hw_sw(ctx, kCardSendCallbackWord, kCardSendCallback);
    hw_sw(ctx, kCardReceiveCallbackWord, kCardReceiveCallback);
    hw_sw(ctx, kDestinationA, r[s0]);
    hw_sw(ctx, kDestinationB, r[s1]);
    hw_sw(ctx, kCardStatus, kArmed);
    r[v0] = 1;
    hw_cycles(ctx, 16);  // est: the values' and addresses' halves, six stores, the result
  }
  hw_frame_close(ctx, kRequestFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Send callback: 0x58 at phase 2, else 0.
HW_GAME(800981E8, kCardReceiveCallback, HW_LEAF)
HW_BODY(func_800981E8) {
  HW_BEGIN(func_800981E8);
  r[v1] = hw_lw(ctx, kCardPhase, v1);
  r[v0] = r[v1] == 2 ? kProbeCommand : 0u;
  hw_cycles(ctx, 6);  // est: the address half, the compare, its branch, the result, the return
  HW_RETURN();
  HW_END();
}

// Receive callback (a0 = the response byte): filed by the receive index,
// which already counts it; v0 = 0, never a refusal.
HW_GAME(8009820C, kCardVblankVerifier, HW_LEAF)
HW_BODY(func_8009820C) {
  HW_BEGIN(func_8009820C);
  r[v1] = hw_lw(ctx, kCardReceiveIndex, v1);
  r[a0] &= 0xFFu;
  hw_cycles(ctx, 6);  // est: the address half, the and, the index's compares and their branches
  if (r[v1] == 3) {
    hw_sw(ctx, kCardRemaining, r[a0]);
  } else if (r[v1] == 4) {
    r[v0] = hw_lw(ctx, kDestinationA, v0);
    hw_sw(ctx, r[v0], r[a0]);
  } else if (r[v1] == 5) {
    r[v0] = hw_lw(ctx, kDestinationB, v0);
    hw_sw(ctx, r[v0], r[a0]);
  }
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the store, the result, the return
  HW_RETURN();
  HW_END();
}

// Arm for port code a0 when idle (status bit 0 set): 1 armed, 0 busy. The
// status stays for the caller to set.
HW_GAME(800984BC, kCardStepEngine, HW_LEAF)
HW_BODY(func_800984BC) {
  HW_BEGIN(func_800984BC);
  r[v0] = hw_lw(ctx, kCardStatus, v0) & 1u;
  hw_cycles(ctx, 4);  // est: the address half, the and, the test and its delay slot
  if (r[v0] != 0) {
    hw_sw(ctx, kCardSendIndex, 0);
    hw_sw(ctx, kCardReceiveIndex, 0);
    hw_sw(ctx, kCardRemaining, 0);
    hw_sw(ctx, kCardPhase, 0);
    hw_sw(ctx, kCardPortCode, r[a0]);
    hw_cycles(ctx, 8);  // est: the addresses' halves, five stores
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_card_probe_request)
