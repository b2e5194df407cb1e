// The sequencer tick's scheduling: the tick source chosen from the tick mode
// (root counter 2 at a rate, the vertical blank, or the callback manager's
// vertical-blank callback) and installed inside a critical section; its two
// entries; the chained vertical-blank handler and the half-rate handler.
//
// Timing basis: the routines' steps and lengths (140, 8, 8, 19 and 18 words),
// estimated per stretch; the start's busy wait charged per pass (two
// instructions); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_tick_scheduling)

namespace {
constexpr uint32_t kPreviousVblankHandler = 0x800A5784u;  // word: the handler installed before the chained one
constexpr uint32_t kCallbackFlag = 0x800A5788u;           // byte: 1 = the tick is the vertical-blank callback
constexpr uint32_t kHalfRateFlag = 0x800A5789u;           // byte: 1 = the counter runs at twice the rate
constexpr uint32_t kIrqSource = 0x800A578Au;              // byte: 6 root counter 2, 0 vertical blank, 127 none
constexpr uint32_t kHalfRateToggle = 0x800A578Cu;         // word: the half-rate handler's toggle
constexpr uint32_t kCounter2 = 0xF2000002u, kCounter3 = 0xF2000003u;
constexpr uint32_t kCounterIrqFlag = 0x1000u;
constexpr uint32_t kVblankSource = 0, kCounter2Source = 6, kNoSource = 127;
constexpr hw::Frame kScheduleFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kEntryFrame{24, {{ra, 16}}};
constexpr hw::Frame kChainFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// Mode 2 and 3 run the counter at a fixed target, 5 the vertical blank, 0
// nothing; any other value is a rate in ticks per second (below 70 at twice
// the rate, halved by the half-rate handler) unless the no-timer flag is set.
HW_GAME(80085750, kScheduleSeqTickTimer, HW_NO_RESULT, hw_call(kEnterCritical).returns_to(0x800858E0u).with_args(0),
        hw_call(kIrqCallSetFrameCallback).returns_to(0x800858ECu).with_args(1),
        hw_call(kEnterCritical).returns_to(0x800858FCu).with_args(0),
        hw_call(kRootCounterClear).returns_to(0x80085904u).with_args(1),
        hw_call(kRootCounterStart).returns_to(0x80085914u).with_args(3),
        hw_call(kIrqCallSetHandler).returns_to(0x80085930u).with_args(2),
        hw_call(kIrqCallSetHandler).returns_to(0x80085960u).with_args(2),
        hw_call(kExitCritical).returns_to(0x80085968u).with_args(0))
HW_BODY(func_80085750) {
  HW_BEGIN(func_80085750);
  hw_frame_open(ctx, kScheduleFrame);
  r[v0] = 998;
  hw_cycles(ctx, 2);  // est: the counter and its first decrement
  do {
    r[v1] = r[v0];
    r[v0] -= 1;
    hw_cycles(ctx, 2);  // est: the branch on the tested value and the decrement in its delay slot
    HW_LOOP_SAFE_POINT();
  } while (static_cast<int32_t>(r[v1]) >= 0);
  r[s2] = kCounter2;
  r[s1] = 17640;
  r[v1] = hw_lw(ctx, kTickMode, v1);
  r[s0] = kCallbackFlag;
  hw_sb(ctx, kIrqSource, kCounter2Source);
  hw_sb(ctx, r[s0], 0);
  hw_sb(ctx, kHalfRateFlag, 0);
  hw_sw(ctx, kPreviousVblankHandler, 0);
  hw_cycles(ctx, 10);  // est: the identifier's and target's halves, the flag address, the constant, four stores
  hw_cycles(ctx, 4);  // est: the mode compares and their branches
  if (r[v1] == 0) {
    hw_sb(ctx, kIrqSource, kNoSource);
    hw_frame_close(ctx, kScheduleFrame);
    hw_cycles(ctx, 3);  // est: the constant, the store, the return
    HW_RETURN();
  }
  if (r[v1] == 3) {
    r[s1] = 35280;
    hw_cycles(ctx, 2);  // est: the target's constant and the jump
  } else if (r[v1] == 5) {
    hw_sb(ctx, kIrqSource, kVblankSource);
    hw_cycles(ctx, 3);  // est: the store, the argument test and its branch
    if (r[a0] != 0) {
      r[s2] = kCounter3;
      r[s1] = 1;
      hw_cycles(ctx, 3);  // est: the identifier's halves and the target
    } else {
      hw_sb(ctx, r[s0], 1);
      hw_cycles(ctx, 2);  // est: the constant and the store
    }
  } else if (r[v1] != 2) {
    r[v0] = hw_lw(ctx, kNoTimerFlag, v0);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] != 0) {
      hw_frame_close(ctx, kScheduleFrame);
      hw_cycles(ctx, 1);  // est: the return
      HW_RETURN();
    }
    hw_cycles(ctx, 2);  // est: the rate compare and its branch
    if (static_cast<int32_t>(r[v1]) < 70) {
      hw_div(ctx, 2116800u, r[v1]);
      r[s1] = hw_mflo(ctx);
      r[v0] = hw_lbu(ctx, kHalfRateFlag, v0);
      hw_sb(ctx, kHalfRateFlag, r[v0] + 1);
      hw_cycles(ctx, 6);  // est: the dividend's halves, the division's plain trap steps, the increment, the store
    } else {
      hw_div(ctx, 4233600u, r[v1]);
      r[s1] = hw_mflo(ctx);
      hw_cycles(ctx, 4);  // est: the dividend's halves, the division's plain trap steps
    }
  }
  r[v0] = hw_lbu(ctx, r[s0], v0);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kEnterCritical);
    r[a0] = hw_lw(ctx, kSeqTickFunction, a0);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kIrqCallSetFrameCallback);
  } else {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kEnterCritical);
    r[a0] = r[s2];
    hw_cycles(ctx, 2);  // est: the call and the identifier in its delay slot
    HW_CALL(3, kRootCounterClear);
    r[a0] = r[s2];
    r[a1] = r[s1] & 0xFFFFu;
    r[a2] = kCounterIrqFlag;
    hw_cycles(ctx, 4);  // est: the identifier, the target's mask, the flags, the call
    HW_CALL(4, kRootCounterStart);
    r[v0] = hw_lb(ctx, kIrqSource, v0);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] == kVblankSource) {
      r[a0] = 0;
      r[a1] = 0;
      hw_cycles(ctx, 3);  // est: the arguments, the call
      HW_CALL(5, kIrqCallSetHandler);
      hw_sw(ctx, kPreviousVblankHandler, r[v0]);
      r[a0] = 0;
      r[a1] = kChainedVblankTick;
      hw_cycles(ctx, 5);  // est: the store, the argument and the handler's halves, the jump to the call
    } else {
      r[a0] = hw_lb(ctx, kIrqSource, a0);
      r[v0] = hw_lbu(ctx, kHalfRateFlag, v0);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] != 0) {
        r[a1] = kHalfRateTick;
        hw_cycles(ctx, 2);  // est: the handler's halves
      } else {
        r[a1] = hw_lw(ctx, kSeqTickFunction, a1);
      }
    }
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(6, kIrqCallSetHandler);
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(7, kExitCritical);
  hw_frame_close(ctx, kScheduleFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The two entries differ only in the argument they pass.
#define SCHEDULE_ENTRY(ARG)                                                        \
  hw_frame_open(ctx, kEntryFrame);                                                 \
  r[a0] = (ARG);                                                                   \
  hw_cycles(ctx, 2); /* est: the call and the argument in its delay slot */        \
  HW_CALL(0, kScheduleSeqTick);                                                    \
  hw_frame_close(ctx, kEntryFrame);                                                \
  hw_cycles(ctx, 1); /* est: the return */                                         \
  HW_RETURN();

HW_GAME(80085980, kScheduleSeqTickCallback, HW_NO_RESULT,
        hw_call(kScheduleSeqTick).returns_to(0x80085990u).with_args(1))
HW_BODY(func_80085980) {
  HW_BEGIN(func_80085980);
  SCHEDULE_ENTRY(1);
  HW_END();
}

HW_GAME(800859A0, kChainedVblankTick, HW_NO_RESULT,
        hw_call(kScheduleSeqTick).returns_to(0x800859B0u).with_args(1))
HW_BODY(func_800859A0) {
  HW_BEGIN(func_800859A0);
  SCHEDULE_ENTRY(0);
  HW_END();
}

// The handler that was installed before runs first, then the tick.
HW_GAME(800859C0, kHalfRateTick, HW_NO_RESULT, hw_call_reg().returns_to(0x800859ECu),
        hw_call_reg().returns_to(0x800859FCu))
HW_BODY(func_800859C0) {
  HW_BEGIN(func_800859C0);
  hw_frame_open(ctx, kChainFrame);
  r[s0] = kPreviousVblankHandler;
  r[v0] = hw_lw(ctx, r[s0], v0);
  hw_cycles(ctx, 4);  // est: the address's halves, the test and its branch
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  r[v0] = hw_lw(ctx, kSeqTickFunction, v0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL_REG(1, r[v0]);
  hw_frame_close(ctx, kChainFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The first interrupt only sets the toggle; the tick runs on every second.
HW_GAME(80085A0C, 0x80085A0Cu + 72, HW_NO_RESULT, hw_call_reg().returns_to(0x80085A44u))  // the entry + its 72 bytes
HW_BODY(func_80085A0C) {
  HW_BEGIN(func_80085A0C);
  hw_frame_open(ctx, kEntryFrame);
  r[v0] = hw_lw(ctx, kHalfRateToggle, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its branch
  if (r[v0] == 0) {
    hw_sw(ctx, kHalfRateToggle, 1);
    hw_cycles(ctx, 2);  // est: the constant and the store
  } else {
    hw_sw(ctx, kHalfRateToggle, 0);
    r[v0] = hw_lw(ctx, kSeqTickFunction, v0);
    hw_cycles(ctx, 3);  // est: the store, the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  hw_frame_close(ctx, kEntryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef SCHEDULE_ENTRY

HW_PART_END(game_spu_library_tick_scheduling)
