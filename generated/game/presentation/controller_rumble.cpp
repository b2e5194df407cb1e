// Controller rumble: one channel per port plays a pattern of (time, level)
// keyframes, the level moving in a straight line in 8.8 fixed point, stepped
// once per vertical blank from a callback chained into the library's
// vertical-blank routine. The level goes to the port's second motor byte; a
// stop zeroes both.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_controller_rumble)

namespace {
// Channel fields (12-byte records, channel i at channel 0 + 12 x i).
constexpr uint32_t kPosition = 0, kPort = 4, kAccumulator = 6, kStep = 8, kCounter = 10;
constexpr uint32_t kStartLevel = 64;  // the implicit first keyframe (time 0)
constexpr uint32_t kChannelSize = 12;
}  // namespace

constexpr hw::Frame kStartUpFrame{24, {{ra, 16}}};

// Start-up: both stops still see port 0 (the program start cleared the
// channels), so port 0's motor bytes are cleared twice; then the ports, then
// the callback is chained in.
HW_GAME(8001A9CC, 0x8001AA1Cu, HW_NO_RESULT, hw_call(kStopRumbleChannel).with_args(1),
        hw_call(kStopRumbleChannel).with_args(1), hw_call(kIrqCallSetFrameCallback).with_args(1))
HW_BODY(func_8001A9CC) {
  HW_BEGIN(func_8001A9CC);
  hw_frame_open(ctx, kStartUpFrame);
  r[a0] = kRumbleChannel0;
  hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
  HW_CALL(0, kStopRumbleChannel);
  r[a0] = kRumbleChannel1;
  hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
  HW_CALL(1, kStopRumbleChannel);
  hw_sh(ctx, kRumbleChannel0 + kPort, 0);
  hw_sh(ctx, kRumbleChannel1 + kPort, 1);
  r[a0] = kRumbleVblankCallback;
  hw_cycles(ctx, 8);  // est: the address halves, the constant, two stores, the argument, the call and its slot
  HW_CALL(2, kIrqCallSetFrameCallback);
  hw_sw(ctx, kRumbleChainedVblank, r[v0]);
  hw_frame_close(ctx, kStartUpFrame);
  hw_cycles(ctx, 2);  // est: the store and the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kCallbackFrame{24, {{ra, 16}}};

// The vertical-blank callback, entered at the word before its compiled code
// (that word loads the chained routine): the chained routine first, then the
// two channels.
HW_GAME_ENTERED_AT(8001AA20, kRumbleVblankCallback, 0x8001AA60u, HW_NO_RESULT, hw_call_reg(),
                   hw_call(kStepRumbleChannel).with_args(1), hw_call(kStepRumbleChannel).with_args(1))
HW_BODY(func_8001AA20) {
  HW_BEGIN(func_8001AA20);
  r[v0] = hw_lw(ctx, kRumbleChainedVblank, v0);
  hw_frame_open(ctx, kCallbackFrame);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  r[a0] = kRumbleChannel0;
  hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
  HW_CALL(1, kStepRumbleChannel);
  r[a0] = kRumbleChannel1;
  hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
  HW_CALL(2, kStepRumbleChannel);
  hw_frame_close(ctx, kCallbackFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStepFrame{32, {{s0, 24}, {ra, 28}}};

// One step of one channel: an idle channel does nothing; the counter counts
// the steps; reaching a keyframe moves to the next segment (its slope computed
// before this step's addition); the accumulator is never clamped.
HW_GAME(8001AA60, 0x8001AB30u, HW_NO_RESULT, hw_call(kStopRumbleChannel).with_args(1),
        hw_call(kStopRumbleChannel).with_args(1), hw_call(kRumbleSlope), hw_call(kSetPadMotor2).with_args(2))
HW_BODY(func_8001AA60) {
  HW_BEGIN(func_8001AA60);
  hw_frame_open(ctx, kStepFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the copy
  r[v1] = hw_lw(ctx, r[s0] + kPosition, v1);
  hw_cycles(ctx, 2);  // est: the load's delay slot and the test
  if (r[v1] == 0) {
    hw_cycles(ctx, 1);  // est: the branch's delay slot
  } else {
    r[v0] = hw_lbu(ctx, r[v1], v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) {
      r[a0] = r[s0];
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(0, kStopRumbleChannel);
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
          hw_cycles(ctx, 2);  // est: the call and its delay slot
          HW_CALL(1, kStopRumbleChannel);
          goto done;
        }
        r[a1] = hw_lbu(ctx, r[v1] + 1u, a1);  // the reached keyframe's level
        r[a2] = hw_lbu(ctx, r[v1] + 3u, a2);  // the next one's level
        r[a3] = r[v0];                        // the reached keyframe's time
        hw_sw(ctx, r[sp] + 16, r[t0]);        // the next one's time
        r[a0] = r[s0];
        hw_cycles(ctx, 5);  // est: the copies, the store, the call and its delay slot
        HW_CALL(2, kRumbleSlope);
        hw_sh(ctx, r[s0] + kStep, r[v0]);
        hw_cycles(ctx, 1);  // est: the store
      }
      r[v0] = hw_lhu(ctx, r[s0] + kAccumulator, v0);
      r[v1] = hw_lhu(ctx, r[s0] + kStep, v1);
      r[a1] = (r[v0] + r[v1]) & 0xFFFFu;
      hw_sh(ctx, r[s0] + kAccumulator, r[a1]);
      r[a0] = hw_lh(ctx, r[s0] + kPort, a0);
      r[a1] >>= 8;
      hw_cycles(ctx, 6);  // est: the addition, its mask, the store, the shift, the call and its delay slot
      HW_CALL(3, kSetPadMotor2);
    }
  }
done:
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kRepeatFrame{24, {{s0, 16}, {ra, 20}}};

// Repeated stepping: each playing channel at most frame-step-count times,
// channel 0 first; a channel that stops on the way is not stepped further.
HW_GAME(8001AB30, 0x8001ABF0u, HW_NO_RESULT, hw_call(kStepRumbleChannel).with_args(1),
        hw_call(kStepRumbleChannel).with_args(1))
HW_BODY(func_8001AB30) {
  HW_BEGIN(func_8001AB30);
  hw_frame_open(ctx, kRepeatFrame);
  r[v0] = hw_lw(ctx, kFrameStepCount, v0);
  r[s0] = 0;
  hw_cycles(ctx, 3);  // est: the address half, the index, the test
  if (r[v0] != 0) {
    do {
      r[a0] = kRumbleChannel0;
      hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
      HW_CALL(0, kStepRumbleChannel);
      r[s0] = (r[s0] + 1u) & 0xFFFFu;
      r[v0] = hw_lw(ctx, kRumbleChannel0 + kPosition, v0);
      hw_cycles(ctx, 3);  // est: the increment, its mask, the test
      if (r[v0] == 0) break;
      r[v0] = hw_lw(ctx, kFrameStepCount, v0);
      hw_cycles(ctx, 2);  // est: the compare and the branch
    } while (r[s0] < r[v0]);
  }
  r[v0] = hw_lw(ctx, kFrameStepCount, v0);
  r[s0] = 0;
  hw_cycles(ctx, 2);  // est: the index and the test
  if (r[v0] != 0) {
    do {
      r[a0] = kRumbleChannel1;
      hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
      HW_CALL(1, kStepRumbleChannel);
      r[s0] = (r[s0] + 1u) & 0xFFFFu;
      r[v0] = hw_lw(ctx, kRumbleChannel1 + kPosition, v0);
      hw_cycles(ctx, 3);  // est: the increment, its mask, the test
      if (r[v0] == 0) break;
      r[v0] = hw_lw(ctx, kFrameStepCount, v0);
      hw_cycles(ctx, 2);  // est: the compare and the branch
    } while (r[s0] < r[v0]);
  }
  hw_frame_close(ctx, kRepeatFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kSlopeFrame{24, {{ra, 16}}};

// Slope of a segment in 8.8 fixed point per step; a segment whose end time
// does not lie after its start stops the channel. The divisor is then always
// positive, so the division cannot fault.
HW_GAME(8001ABF0, 0x8001AC74u, HW_NO_FLAGS, hw_call(kStopRumbleChannel).with_args(1))
HW_BODY(func_8001ABF0) {
  HW_BEGIN(func_8001ABF0);
  hw_frame_open(ctx, kSlopeFrame);
  r[a3] &= 0xFFFFu;
  r[v0] = hw_lhu(ctx, r[sp] + kSlopeFrame.size + 16, v0);
  hw_cycles(ctx, 3);  // est: the mask, the compare and the branch
  if (r[a3] >= r[v0]) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kStopRumbleChannel);
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[a2] &= 0xFFFFu;
    r[a1] &= 0xFFFFu;
    r[a2] = (r[a2] - r[a1]) << 8;
    r[v0] -= r[a3];
    hw_div(ctx, r[a2], r[v0]);
    r[v0] = hw_mflo(ctx);
    r[v0] = hw_sext16(r[v0]);
    hw_cycles(ctx, 8);  // est: two masks, the difference, the shift, the divisor, the division, the sign extension
  }
  hw_frame_close(ctx, kSlopeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStopFrame{24, {{s0, 16}, {ra, 20}}};

// Stop one channel: the fields in order (position first, so the callback
// sees an idle channel at once), then both motor bytes of its port.
HW_GAME(8001AC74, 0x8001ACBCu, HW_NO_RESULT, hw_call(kSetPadMotor1).with_args(2), hw_call(kSetPadMotor2).with_args(2))
HW_BODY(func_8001AC74) {
  HW_BEGIN(func_8001AC74);
  hw_frame_open(ctx, kStopFrame);
  r[s0] = r[a0];
  hw_sw(ctx, r[s0] + kPosition, 0);
  hw_sh(ctx, r[s0] + kAccumulator, 0);
  hw_sh(ctx, r[s0] + kStep, 0);
  hw_sh(ctx, r[s0] + kCounter, 0);
  r[a0] = hw_lh(ctx, r[s0] + kPort, a0);
  r[a1] = 0;
  hw_cycles(ctx, 8);  // est: four stores, the copy, the argument, the call and its delay slot
  HW_CALL(0, kSetPadMotor1);
  r[a0] = hw_lh(ctx, r[s0] + kPort, a0);
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(1, kSetPadMotor2);
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStopAllFrame{24, {{ra, 16}}};

// Stop all rumble: channel 0, then channel 1.
HW_GAME(8001ACBC, 0x8001ACF0u, HW_NO_RESULT, hw_call(kStopRumbleChannel).with_args(1),
        hw_call(kStopRumbleChannel).with_args(1))
HW_BODY(func_8001ACBC) {
  HW_BEGIN(func_8001ACBC);
  hw_frame_open(ctx, kStopAllFrame);
  r[a0] = kRumbleChannel0;
  hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
  HW_CALL(0, kStopRumbleChannel);
  r[a0] = kRumbleChannel1;
  hw_cycles(ctx, 4);  // est: the address's halves, the call and its delay slot
  HW_CALL(1, kStopRumbleChannel);
  hw_frame_close(ctx, kStopAllFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStartFrame{32, {{s0, 20}, {s1, 24}, {ra, 28}}};

// Start a pattern: stop first (a playing channel starts over from level 64 at
// time 0), then position, accumulator and step in that order. An empty
// pattern's slope stops the channel again, leaving it idle.
HW_GAME(8001ACF0, 0x8001AD6Cu, HW_NO_RESULT, hw_call(kStopRumbleChannel).with_args(1), hw_call(kRumbleSlope))
HW_BODY(func_8001ACF0) {
  HW_BEGIN(func_8001ACF0);
  hw_frame_open(ctx, kStartFrame);
  r[s1] = r[a1];
  r[a0] &= 0xFFFFu;
  r[s0] = kRumbleChannel0 + r[a0] * kChannelSize;
  r[a0] = r[s0];
  hw_cycles(ctx, 8);  // est: the copy, the mask, the index's multiply by shifts and adds, the base's halves,
                      // the call and its delay slot
  HW_CALL(0, kStopRumbleChannel);
  hw_sw(ctx, r[s0] + kPosition, r[s1]);
  hw_sh(ctx, r[s0] + kAccumulator, kStartLevel << 8);
  r[v0] = hw_lbu(ctx, r[s1], v0);
  hw_sw(ctx, r[sp] + 16, r[v0]);
  r[a2] = hw_lbu(ctx, r[s1] + 1u, a2);
  r[a0] = r[s0];
  r[a1] = kStartLevel;
  r[a3] = 0;
  hw_cycles(ctx, 8);  // est: three stores' worth with the constant, three arguments, the call and its delay slot
  HW_CALL(1, kRumbleSlope);
  hw_sh(ctx, r[s0] + kStep, r[v0]);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 2);  // est: the store and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_controller_rumble)
