// The sequencer's tick rate and a sequence's tempo ramp. The rate setter
// stores the tick mode and the no-timer flag and translates modes 0-5 through
// the game image's jump table into one of six cases of its own body (rates
// 50, 60, 120, 240 and the display's); other modes are a rate themselves.
// The ramp step moves the tempo toward its target and recomputes the step.
//
// Timing basis: the routines' steps and lengths (82 and 135 words),
// estimated per stretch; loads and divisions timed by their helpers.
#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_tick_rate)

namespace {
using namespace seq_record;
constexpr uint32_t kModeTable = 0x80011D34u;  // six case addresses, read-only data of the image
constexpr uint32_t kNoTimerBit = 0x1000, kModeCases = 6;
constexpr uint32_t kDisplay50Hz = 1;
constexpr hw::Frame kFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// The body: the mode and flag stored, then a rate stored here or a case
// reached through the table with the display standard in a0.
HW_ALIAS_BODY(80086D10, 0x80086D10u + 328, HW_NO_RESULT,  // the entry + its 328 bytes
              hw_call(kGetVideoMode).returns_to(0x80086D24u).with_args(0), hw_entry(kSetTickModeRate50),
              hw_entry(kSetTickModeRate60), hw_entry(kSetTickModeRate120), hw_entry(kSetTickModeRate240),
              hw_entry(kSetTickModeDisplayRate), hw_entry(kSetTickModeDisplayRate2))
HW_ALIAS_BODY_HEAD(psx_alias_body_80086D10) {
  HW_ALIAS_BEGIN(psx_alias_body_80086D10);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy, the call
  HW_CALL(0, kGetVideoMode);
  r[a0] = r[v0];
  hw_cycles(ctx, 3);  // est: the copy, the bit test and its branch
  if (r[s0] & kNoTimerBit) {
    hw_sw(ctx, kNoTimerFlag, 1);
    hw_sw(ctx, kTickMode, r[s0] & 0xFFFu);
    hw_cycles(ctx, 4);  // est: the constant, the mask, two stores
  } else {
    hw_sw(ctx, kNoTimerFlag, 0);
    hw_sw(ctx, kTickMode, r[s0]);
    hw_cycles(ctx, 2);  // est: two stores
  }
  r[v1] = hw_lw(ctx, kTickMode, v1);
  hw_cycles(ctx, 3);  // est: the compare and its branch, the sign test
  if (static_cast<int32_t>(r[v1]) >= static_cast<int32_t>(kModeCases)) {
    hw_sw(ctx, kSeqTicksPerSecond, r[v1]);
    hw_cycles(ctx, 1);  // est: the store
    goto out;
  }
  if (static_cast<int32_t>(r[v1]) < 0) {
    hw_sw(ctx, kSeqTicksPerSecond, 60);
    hw_cycles(ctx, 2);  // est: the constant and the store
    goto out;
  }
  r[v0] = hw_lw(ctx, kModeTable + 4 * r[v1], v0);
  hw_cycles(ctx, 5);  // est: the index, the address halves, the jump and its delay slot
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kSetTickModeRate50);
  hw_sw(ctx, kSeqTicksPerSecond, 50);
  hw_sw(ctx, kTickMode, r[a0] == kDisplay50Hz ? 5u : 50u);
  hw_cycles(ctx, 6);  // est: the constants, the compare, its branch, two stores
  goto out;

  HW_ENTRY_AT(kSetTickModeRate60);
  hw_sw(ctx, kSeqTicksPerSecond, 60);
  hw_sw(ctx, kTickMode, r[a0] == 0 ? 5u : 60u);
  hw_cycles(ctx, 6);  // est: the constants, the compare, its branch, two stores
  goto out;

  HW_ENTRY_AT(kSetTickModeRate120);
  hw_sw(ctx, kSeqTicksPerSecond, 120);
  hw_cycles(ctx, 3);  // est: the constant, the store, the jump
  goto out;

  HW_ENTRY_AT(kSetTickModeRate240);
  hw_sw(ctx, kSeqTicksPerSecond, 240);
  hw_cycles(ctx, 3);  // est: the constant, the store, the jump
  goto out;

  HW_ENTRY_AT(kSetTickModeDisplayRate);
  hw_sw(ctx, kSeqTicksPerSecond, r[a0] == kDisplay50Hz ? 50u : 60u);
  hw_cycles(ctx, 5);  // est: the compare, its branch, the constant, the store, the jump
  goto out;

  HW_ENTRY_AT(kSetTickModeDisplayRate2);
  hw_sw(ctx, kSeqTicksPerSecond, r[a0] == kDisplay50Hz ? 50u : 60u);
  hw_cycles(ctx, 5);  // est: the compare, its branch, the constant, the store, the jump
  goto out;

out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_ALIAS_THUNK(80086D94, 80086D10)
HW_ALIAS_THUNK(80086D10, 80086D10)
HW_ALIAS_THUNK(80086DB8, 80086D10)
HW_ALIAS_THUNK(80086DD8, 80086D10)
HW_ALIAS_THUNK(80086DE8, 80086D10)
HW_ALIAS_THUNK(80086DF8, 80086D10)
HW_ALIAS_THUNK(80086E10, 80086D10)

// One tempo ramp step: k > 0 moves the tempo one unit every k calls, k <= 0
// moves it -k units every call without passing the target; the step per tick
// follows the tempo. The ramp ends with its count, at its target, or one call
// after the count ran out.
HW_GAME(80086E60, 0x80086E60u + 540, HW_LEAF | HW_NO_RESULT)  // the entry + its 540 bytes
HW_BODY(func_80086E60) {
  HW_BEGIN(func_80086E60);
  r[a2] = address(ctx, r[a0], r[a1]);
  r[v0] = hw_lw(ctx, r[a2] + kTempoRampCalls, v0) - 1;
  hw_sw(ctx, r[a2] + kTempoRampCalls, r[v0]);
  hw_cycles(ctx, 4);  // est: the decrement, the store, the test and its branch
  if (static_cast<int32_t>(r[v0]) < 0) {
    clear_flags(ctx, r[a2], kTempoRamp);
    clear_flags(ctx, r[a2], kTempoRamp2);
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  r[a3] = hw_lh(ctx, r[a2] + kTempoInterval, a3);
  r[v1] = hw_lw(ctx, r[a2] + kTempo, v1);
  r[t0] = hw_lw(ctx, r[a2] + kTempoRampTarget, t0);
  hw_cycles(ctx, 2);  // est: the sign test and its branch
  if (static_cast<int32_t>(r[a3]) > 0) {
    hw_div(ctx, r[v0], r[a3]);
    r[t1] = hw_mfhi(ctx);
    hw_cycles(ctx, 4);  // est: the division's plain trap steps, the test and its branch
    if (r[t1] != 0) {
      hw_cycles(ctx, 2);  // est: the return and its delay slot
      HW_RETURN();
    }
    hw_cycles(ctx, 4);  // est: the two compares and their branches
    if (r[t0] < r[v1]) {
      hw_sw(ctx, r[a2] + kTempo, r[v1] - 1);
      hw_cycles(ctx, 2);  // est: the decrement and the store
    } else if (r[v1] < r[t0]) {
      hw_sw(ctx, r[a2] + kTempo, r[v1] + 1);
      hw_cycles(ctx, 2);  // est: the increment and the store
    }
  } else {
    hw_cycles(ctx, 4);  // est: the two compares and their branches
    if (r[t0] < r[v1]) {
      r[v1] += r[a3];
      hw_sw(ctx, r[a2] + kTempo, r[v1]);
      hw_cycles(ctx, 4);  // est: the sum, the store, the compare and its branch
      if (r[v1] < r[t0]) {
        hw_sw(ctx, r[a2] + kTempo, r[t0]);
        hw_cycles(ctx, 1);  // est: the store
      }
    } else if (r[v1] < r[t0]) {
      r[v1] -= r[a3];
      hw_sw(ctx, r[a2] + kTempo, r[v1]);
      r[t0] = hw_lw(ctx, r[a2] + kTempoRampTarget, t0);
      hw_cycles(ctx, 4);  // est: the difference, the store, the compare and its branch
      if (r[t0] < r[v1]) {
        hw_sw(ctx, r[a2] + kTempo, r[t0]);
        hw_cycles(ctx, 1);  // est: the store
      }
    }
  }
  r[v0] = hw_lh(ctx, r[a2] + kResolution, v0);
  r[v1] = hw_lw(ctx, r[a2] + kTempo, v1);
  hw_mult(ctx, r[v0], r[v1]);
  r[v0] = hw_mflo(ctx) * 10u;
  r[v1] = hw_lw(ctx, kSeqTicksPerSecond, v1) * 60u;
  hw_divu(ctx, r[v0], r[v1]);
  r[v0] = hw_mflo(ctx) & 0xFFFFu;
  hw_sh(ctx, r[a2] + kStep, r[v0]);
  hw_cycles(ctx, 12);  // est: two multiplies by shifts and adds, the division's plain trap steps, the store, the test
  if (static_cast<int32_t>(hw_sext16(r[v0])) <= 0) {
    hw_sh(ctx, r[a2] + kStep, 1);
    hw_cycles(ctx, 2);  // est: the constant and the store
  }
  r[v0] = hw_lw(ctx, r[a2] + kTempoRampCalls, v0);
  r[v1] = hw_lw(ctx, r[a2] + kTempo, v1);
  r[t0] = hw_lw(ctx, r[a2] + kTempoRampTarget, t0);
  hw_cycles(ctx, 4);  // est: the two tests and their branches
  if (r[v0] == 0 || r[v1] == r[t0]) {
    clear_flags(ctx, r[a2], kTempoRamp);
    clear_flags(ctx, r[a2], kTempoRamp2);
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_tick_rate)
