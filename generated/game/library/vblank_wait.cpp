// The game library's frame synchronisation and time base: a vertical-blank
// wait with a time query (the count, or the counter ticks since the last wait
// ended), its budgeted poll of the vertical-blank count, and the two kernel
// stubs its time-out uses.
//
// Timing basis: the routine's steps and frame layout (its locals stored to the
// frame and loaded back on every use, as the guest does); each poll loop is
// charged at least one pass of the guest loop's instructions (loads timed by
// their helpers), so the budget never runs out before the guest's would; the
// other stretches are estimated.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_vblank_wait)

namespace {
constexpr uint32_t kGpuStatusPtr = 0x800A45C0u;  // GameVsyncState +0
constexpr uint32_t kCounterPtr = 0x800A45C4u;    // +4: the time base's counter register
constexpr uint32_t kLastTicks = 0x800A45C8u;     // +8: the counter when the last wait ended
constexpr uint32_t kLastCount = 0x800A45CCu;     // +12: the count when the last wait ended
constexpr uint32_t kTimeoutText = 0x80011C84u;
constexpr uint32_t kInterlaced = 0x00400000u;
constexpr hw::Frame kWaitFrame{40, {{ra, 32}, {s1, 28}, {s0, 24}}};
constexpr hw::Frame kPollFrame{32, {{ra, 24}}};
}  // namespace

// Mode < 0: the vertical-blank count; 1: the ticks since the last wait ended
// (mod 65536); 0: wait for the next blank; n >= 2: wait until n blanks have
// passed since the last wait ended. A wait returns the ticks measured on entry.
HW_GAME(800847E0, kVblankPoll, HW_NO_FLAGS, hw_call(kVblankPoll).with_args(2), hw_call(kVblankPoll).with_args(2))
HW_BODY(func_800847E0) {
  HW_BEGIN(func_800847E0);
  hw_frame_open(ctx, kWaitFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the move, the address half
  r[v1] = hw_lw(ctx, kCounterPtr, v1);
  // A stable sample: the stored value is confirmed by a second read.
  while (true) {
    r[v0] = hw_lw(ctx, r[v1], v0);
    hw_sw(ctx, r[sp] + 16, r[v0]);
    r[a1] = hw_lw(ctx, r[sp] + 16, a1);
    r[v0] = hw_lw(ctx, r[v1], v0);
    hw_cycles(ctx, 3);  // est: the store, the compare and its delay slot
    if (r[a1] == r[v0]) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = hw_lw(ctx, kLastTicks, v0);
  r[s1] = (r[a1] - r[v0]) & 0xFFFFu;
  hw_cycles(ctx, 5);  // est: the address half, the subtraction, the mask, the test and its delay slot
  if (static_cast<int32_t>(r[s0]) < 0) {
    r[v0] = hw_lw(ctx, kGameVblankCount, v0);
    hw_cycles(ctx, 2);  // est: the address half and the jump to the epilogue
  } else if (r[s0] == 1) {
    r[v0] = r[s1];
    hw_cycles(ctx, 4);  // est: the constant, the compare, the move and the jump
  } else {
    hw_cycles(ctx, 4);  // est: the two compares and their delay slots
    if (r[s0] == 0) {
      r[a0] = hw_lw(ctx, kLastCount, a0);
      r[a1] = 0;
      hw_cycles(ctx, 2);  // est: the address half and the budget
    } else {
      r[a0] = hw_lw(ctx, kLastCount, a0);
      r[a1] = r[s0] - 1u;
      r[a0] = r[a0] + r[a1];
      hw_cycles(ctx, 3);  // est: the address half, the budget and the target
    }
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kVblankPoll);
    r[v0] = hw_lw(ctx, kGpuStatusPtr, v0);
    r[s0] = hw_lw(ctx, r[v0], s0);  // the status word sampled before the last blank
    r[a0] = hw_lw(ctx, kGameVblankCount, a0);
    r[a0] += 1;
    r[a1] = 1;
    hw_cycles(ctx, 6);  // est: two address halves, the addition, the budget, the call and its delay slot
    HW_CALL(1, kVblankPoll);
    hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
    if (r[s0] & kInterlaced) {
      // The field flag changes at every blank; no limit.
      while (true) {
        r[v0] = hw_lw(ctx, kGpuStatusPtr, v0);
        r[v0] = hw_lw(ctx, r[v0], v0);
        hw_cycles(ctx, 5);  // est: the address half, the exclusive or, the shift, the test and its delay slot
        if ((r[v0] ^ r[s0]) >> 31) break;
        HW_LOOP_SAFE_POINT();
      }
    }
    r[v0] = hw_lw(ctx, kGameVblankCount, v0);
    hw_sw(ctx, kLastCount, r[v0]);
    r[v1] = hw_lw(ctx, kCounterPtr, v1);
    hw_cycles(ctx, 3);  // est: the address halves and the store
    while (true) {
      r[v0] = hw_lw(ctx, r[v1], v0);
      hw_sw(ctx, kLastTicks, r[v0]);
      r[a0] = hw_lw(ctx, kLastTicks, a0);
      r[v0] = hw_lw(ctx, r[v1], v0);
      hw_cycles(ctx, 3);  // est: the store, the compare and its delay slot
      if (r[a0] == r[v0]) break;
      HW_LOOP_SAFE_POINT();
    }
    r[v0] = r[s1];
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kWaitFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Polls the count until it reaches a0 (signed) or the budget of a1 * 32768
// polls runs out; then prints the time-out message, makes B0 call 0x5B and
// C0 call 0x0A, and returns as if the blank had come.
HW_GAME(80084958, kB0Call5B, HW_NO_RESULT, hw_call(kStringOutput).with_args(1), hw_call(kB0Call5B).with_args(1),
        hw_call(kC0Call0A).with_args(2))
HW_BODY(func_80084958) {
  HW_BEGIN(func_80084958);
  hw_frame_open(ctx, kPollFrame);
  r[a1] <<= 15;
  hw_sw(ctx, r[sp] + 16, r[a1]);
  hw_cycles(ctx, 6);  // est: the shift, the budget's store, the address half, the compare, the test, its delay slot
  r[v0] = hw_lw(ctx, kGameVblankCount, v0);
  if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(r[a0])) {
    while (true) {
      // One pass: the budget loaded, decremented, stored and loaded back,
      // the test against -1, the count loaded and compared.
      r[v0] = hw_lw(ctx, r[sp] + 16, v0);
      r[v0] -= 1;
      hw_sw(ctx, r[sp] + 16, r[v0]);
      r[v1] = hw_lw(ctx, r[sp] + 16, v1);
      hw_cycles(ctx, 5);  // est: the decrement, the store, the constant -1, the test and its delay slot
      if (r[v1] == 0xFFFFFFFFu) {
        r[a0] = kTimeoutText;
        hw_cycles(ctx, 4);  // est: the text's address halves, the call and its delay slot
        HW_CALL(0, kStringOutput);
        r[a0] = 0;
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL(1, kB0Call5B);
        r[a0] = 3;
        r[a1] = 0;
        hw_cycles(ctx, 3);  // est: the arguments, the call and its delay slot
        HW_CALL(2, kC0Call0A);
        break;
      }
      r[v0] = hw_lw(ctx, kGameVblankCount, v0);
      hw_cycles(ctx, 4);  // est: the address half, the compare, the branch and its delay slot
      if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(r[a0])) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  hw_frame_close(ctx, kPollFrame);
  hw_cycles(ctx, 2);  // est: the load's delay slot and the return
  HW_RETURN();
  HW_END();
}

// B0 call 0x5B and C0 call 0x0A: the kernel returns straight to the caller.
HW_GAME_KERNEL_CALL(800849F0, kC0Call0A, 0xB0u, 0x5Bu)
HW_GAME_KERNEL_CALL(80084A00, kIrqCallStart, 0xC0u, 0x0Au)

HW_PART_END(game_library_vblank_wait)
