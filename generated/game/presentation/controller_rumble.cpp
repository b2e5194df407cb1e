// Controller rumble: one channel per port plays a pattern of (time, level)
// keyframes, the level moving in a straight line in 8.8 fixed point, stepped
// once per vertical blank from a callback chained into the library's
// vertical-blank routine. The level goes to the port's second motor byte; a
// stop zeroes both.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_controller_rumble)

namespace {
constexpr uint32_t kChannel0 = 0x800BF038u;  // 12-byte channel records, channel i at +12 x i
constexpr uint32_t kChannel1 = 0x800BF044u;
constexpr uint32_t kChainedVblank = 0x800A6798u;  // gp+324: the routine registered before ours, or 0
constexpr uint32_t kFrameSteps = 0x800A692Cu;     // gp+728: written by the frame flip
constexpr uint32_t kCallbackEntry = 0x8001AA1Cu;  // what the interrupt manager is given

// Channel fields.
constexpr uint32_t kPosition = 0, kPort = 4, kAccumulator = 6, kStep = 8, kCounter = 10;
constexpr uint32_t kStartLevel = 64;  // the implicit first keyframe (time 0)

constexpr uint32_t kSetMotor1 = 0x8001559Cu;
constexpr uint32_t kSetMotor2 = 0x800155E0u;
constexpr uint32_t kRegisterVblank = 0x80084AA0u;
constexpr uint32_t kStepChannel = 0x8001AA60u;
constexpr uint32_t kSlope = 0x8001ABF0u;
constexpr uint32_t kStop = 0x8001AC74u;
}  // namespace

// Start-up: both stops still see port 0 (the program start cleared the
// channels), so port 0's motor bytes are cleared twice; then the ports, then
// the callback is chained in.
HW_GAME(8001A9CC, 0x8001AA1Cu, HW_NO_RESULT, hw_call(kStop).with_args(1), hw_call(kStop).with_args(1),
        hw_call(kRegisterVblank).with_args(1))
HW_BODY(func_8001A9CC) {
  HW_BEGIN(func_8001A9CC);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[ra]);
  r[a0] = kChannel0;
  hw_cycles(ctx, 6);  // est: the frame, the store, the address's halves, the call and its delay slot
  HW_CALL(0, kStop);
  r[a0] = kChannel1;
  hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
  HW_CALL(1, kStop);
  hw_sh(ctx, kChannel0 + kPort, 0);
  hw_sh(ctx, kChannel1 + kPort, 1);
  r[a0] = kCallbackEntry;
  hw_cycles(ctx, 8);  // est: the address halves, the constant, two stores, the argument, the call and its slot
  HW_CALL(2, kRegisterVblank);
  hw_sw(ctx, kChainedVblank, r[v0]);
  r[ra] = hw_lw(ctx, r[sp] + 16, ra);
  r[sp] += 24;
  hw_cycles(ctx, 3);  // est: the store, the return and the frame's release
  HW_RETURN();
  HW_END();
}

// The vertical-blank callback, entered at the word before its compiled code
// (that word loads the chained routine): the chained routine first, then the
// two channels.
HW_GAME_ENTERED_AT(8001AA20, kCallbackEntry, 0x8001AA60u, HW_NO_RESULT,
            hw_call_reg(), hw_call(kStepChannel).with_args(1), hw_call(kStepChannel).with_args(1))
HW_BODY(func_8001AA20) {
  HW_BEGIN(func_8001AA20);
  r[v0] = hw_lw(ctx, kChainedVblank, v0);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[ra]);
  hw_cycles(ctx, 4);  // est: the frame, the store, the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  r[a0] = kChannel0;
  hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
  HW_CALL(1, kStepChannel);
  r[a0] = kChannel1;
  hw_cycles(ctx, 4);
  HW_CALL(2, kStepChannel);
  r[ra] = hw_lw(ctx, r[sp] + 16, ra);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

// One step of one channel: an idle channel does nothing; the counter counts
// the steps; reaching a keyframe moves to the next segment (its slope computed
// before this step's addition); the accumulator is never clamped.
HW_GAME(8001AA60, 0x8001AB30u, HW_NO_RESULT, hw_call(kStop).with_args(1), hw_call(kStop).with_args(1),
        hw_call(kSlope), hw_call(kSetMotor2).with_args(2))
HW_BODY(func_8001AA60) {
  HW_BEGIN(func_8001AA60);
  r[sp] -= 32;
  hw_sw(ctx, r[sp] + 24, r[s0]);
  hw_sw(ctx, r[sp] + 28, r[ra]);
  r[s0] = r[a0];
  hw_cycles(ctx, 4);  // est: the frame, two stores, the copy
  r[v1] = hw_lw(ctx, r[s0] + kPosition, v1);
  hw_cycles(ctx, 2);  // est: the load's delay slot and the test
  if (r[v1] == 0) {
    hw_cycles(ctx, 1);
  } else {
    r[v0] = hw_lbu(ctx, r[v1], v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) {
      r[a0] = r[s0];
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(0, kStop);
    } else {
      r[a0] = hw_lhu(ctx, r[s0] + kCounter, a0);
      r[a1] = (r[a0] + 1u) & 0xFFFFu;
      hw_sh(ctx, r[s0] + kCounter, r[a1]);
      hw_cycles(ctx, 4);  // est: the increment, the store, the compare and the branch
      if (r[a0] >= r[v0]) {
        // The keyframe is reached: the next segment begins here.
        r[a2] = r[v1] + 2u;
        hw_sw(ctx, r[s0] + kPosition, r[a2]);
        r[t0] = hw_lbu(ctx, r[v1] + 2u, t0);
        hw_cycles(ctx, 3);  // est: the addition, the store, the test
        if (r[t0] == 0) {
          r[a0] = r[s0];
          hw_cycles(ctx, 2);
          HW_CALL(1, kStop);
          goto done;
        }
        r[a1] = hw_lbu(ctx, r[v1] + 1u, a1);  // the reached keyframe's level
        r[a2] = hw_lbu(ctx, r[v1] + 3u, a2);  // the next one's level
        r[a3] = r[v0];                        // the reached keyframe's time
        hw_sw(ctx, r[sp] + 16, r[t0]);        // the next one's time
        r[a0] = r[s0];
        hw_cycles(ctx, 5);  // est: the copies, the store, the call and its delay slot
        HW_CALL(2, kSlope);
        hw_sh(ctx, r[s0] + kStep, r[v0]);
        hw_cycles(ctx, 1);
      }
      r[v0] = hw_lhu(ctx, r[s0] + kAccumulator, v0);
      r[v1] = hw_lhu(ctx, r[s0] + kStep, v1);
      r[a1] = (r[v0] + r[v1]) & 0xFFFFu;
      hw_sh(ctx, r[s0] + kAccumulator, r[a1]);
      r[a0] = hw_lh(ctx, r[s0] + kPort, a0);
      r[a1] >>= 8;
      hw_cycles(ctx, 6);  // est: the addition, its mask, the store, the shift, the call and its delay slot
      HW_CALL(3, kSetMotor2);
    }
  }
done:
  r[ra] = hw_lw(ctx, r[sp] + 28, ra);
  r[s0] = hw_lw(ctx, r[sp] + 24, s0);
  r[sp] += 32;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

// Repeated stepping: each playing channel at most frame-step-count times,
// channel 0 first; a channel that stops on the way is not stepped further.
HW_GAME(8001AB30, 0x8001ABF0u, HW_NO_RESULT, hw_call(kStepChannel).with_args(1),
        hw_call(kStepChannel).with_args(1))
HW_BODY(func_8001AB30) {
  HW_BEGIN(func_8001AB30);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[s0]);
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[v0] = hw_lw(ctx, kFrameSteps, v0);
  r[s0] = 0;
  hw_cycles(ctx, 6);  // est: the frame, two stores, the address half, the index, the test
  if (r[v0] != 0) {
    do {
      r[a0] = kChannel0;
      hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
      HW_CALL(0, kStepChannel);
      r[s0] = (r[s0] + 1u) & 0xFFFFu;
      r[v0] = hw_lw(ctx, kChannel0 + kPosition, v0);
      hw_cycles(ctx, 3);  // est: the increment, its mask, the test
      if (r[v0] == 0) break;
      r[v0] = hw_lw(ctx, kFrameSteps, v0);
      hw_cycles(ctx, 2);  // est: the compare and the branch
    } while (r[s0] < r[v0]);
  }
  r[v0] = hw_lw(ctx, kFrameSteps, v0);
  r[s0] = 0;
  hw_cycles(ctx, 2);  // est: the index and the test
  if (r[v0] != 0) {
    do {
      r[a0] = kChannel1;
      hw_cycles(ctx, 4);
      HW_CALL(1, kStepChannel);
      r[s0] = (r[s0] + 1u) & 0xFFFFu;
      r[v0] = hw_lw(ctx, kChannel1 + kPosition, v0);
      hw_cycles(ctx, 3);
      if (r[v0] == 0) break;
      r[v0] = hw_lw(ctx, kFrameSteps, v0);
      hw_cycles(ctx, 2);
    } while (r[s0] < r[v0]);
  }
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

// Slope of a segment in 8.8 fixed point per step; a segment whose end time
// does not lie after its start stops the channel. The divisor is then always
// positive, so the division cannot fault.
HW_GAME(8001ABF0, 0x8001AC74u, 0, hw_call(kStop).with_args(1))
HW_BODY(func_8001ABF0) {
  HW_BEGIN(func_8001ABF0);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[ra]);
  r[a3] &= 0xFFFFu;
  r[v0] = hw_lhu(ctx, r[sp] + 24 + 16, v0);
  hw_cycles(ctx, 5);  // est: the frame, the store, the mask, the compare and the branch
  if (r[a3] >= r[v0]) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kStop);
    r[v0] = 0;
    hw_cycles(ctx, 1);
  } else {
    r[a2] &= 0xFFFFu;
    r[a1] &= 0xFFFFu;
    r[a2] = (r[a2] - r[a1]) << 8;
    r[v0] -= r[a3];
    hw_div(ctx, r[a2], r[v0]);
    r[v0] = hw_mflo(ctx);
    r[v0] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v0])));
    hw_cycles(ctx, 8);  // est: two masks, the difference, the shift, the divisor, the division, the sign extension's pair
  }
  r[ra] = hw_lw(ctx, r[sp] + 16, ra);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

// Stop one channel: the fields in order (position first, so the callback
// sees an idle channel at once), then both motor bytes of its port.
HW_GAME(8001AC74, 0x8001ACBCu, HW_NO_RESULT, hw_call(kSetMotor1).with_args(2), hw_call(kSetMotor2).with_args(2))
HW_BODY(func_8001AC74) {
  HW_BEGIN(func_8001AC74);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[s0]);
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[s0] = r[a0];
  hw_sw(ctx, r[s0] + kPosition, 0);
  hw_sh(ctx, r[s0] + kAccumulator, 0);
  hw_sh(ctx, r[s0] + kStep, 0);
  hw_sh(ctx, r[s0] + kCounter, 0);
  r[a0] = hw_lh(ctx, r[s0] + kPort, a0);
  r[a1] = 0;
  hw_cycles(ctx, 11);  // est: the frame, six stores, the copy, the argument, the call and its delay slot
  HW_CALL(0, kSetMotor1);
  r[a0] = hw_lh(ctx, r[s0] + kPort, a0);
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(1, kSetMotor2);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

// Stop all rumble: channel 0, then channel 1.
HW_GAME(8001ACBC, 0x8001ACF0u, HW_NO_RESULT, hw_call(kStop).with_args(1), hw_call(kStop).with_args(1))
HW_BODY(func_8001ACBC) {
  HW_BEGIN(func_8001ACBC);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[ra]);
  r[a0] = kChannel0;
  hw_cycles(ctx, 6);  // est: the frame, the store, the address's halves, the call and its delay slot
  HW_CALL(0, kStop);
  r[a0] = kChannel1;
  hw_cycles(ctx, 4);
  HW_CALL(1, kStop);
  r[ra] = hw_lw(ctx, r[sp] + 16, ra);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

// Start a pattern: stop first (a playing channel starts over from level 64 at
// time 0), then position, accumulator and step in that order. An empty
// pattern's slope stops the channel again, leaving it idle.
HW_GAME(8001ACF0, 0x8001AD6Cu, HW_NO_RESULT, hw_call(kStop).with_args(1), hw_call(kSlope))
HW_BODY(func_8001ACF0) {
  HW_BEGIN(func_8001ACF0);
  r[sp] -= 32;
  hw_sw(ctx, r[sp] + 20, r[s0]);
  hw_sw(ctx, r[sp] + 24, r[s1]);
  hw_sw(ctx, r[sp] + 28, r[ra]);
  r[s1] = r[a1];
  r[a0] &= 0xFFFFu;
  r[s0] = kChannel0 + r[a0] * 12u;
  r[a0] = r[s0];
  hw_cycles(ctx, 12);  // est: the frame, three stores, the copy, the mask, the index's multiply by shifts and adds,
                       // the base's halves, the call and its delay slot
  HW_CALL(0, kStop);
  hw_sw(ctx, r[s0] + kPosition, r[s1]);
  hw_sh(ctx, r[s0] + kAccumulator, kStartLevel << 8);
  r[v0] = hw_lbu(ctx, r[s1], v0);
  hw_sw(ctx, r[sp] + 16, r[v0]);
  r[a2] = hw_lbu(ctx, r[s1] + 1u, a2);
  r[a0] = r[s0];
  r[a1] = kStartLevel;
  r[a3] = 0;
  hw_cycles(ctx, 8);  // est: three stores' worth with the constant, three arguments, the call and its delay slot
  HW_CALL(1, kSlope);
  hw_sh(ctx, r[s0] + kStep, r[v0]);
  r[ra] = hw_lw(ctx, r[sp] + 28, ra);
  r[s1] = hw_lw(ctx, r[sp] + 24, s1);
  r[s0] = hw_lw(ctx, r[sp] + 20, s0);
  r[sp] += 32;
  hw_cycles(ctx, 3);  // est: the store, the return and the frame's release
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_controller_rumble)
