// The reverb attributes: the setter that applies a ReverbSetRequest (mode
// with its preset and work area, delay and feedback of the two echo modes,
// depth), the writer of a reverb register record's selected configuration
// registers, and the depth-only setter.
//
// Timing basis: the routines' steps and lengths (309, 308 and 30 words),
// estimated per stretch; the divisions by 127 timed by their multiply
// helpers; the register writer charged per register as its unrolled code is.
#include "generated/game/spu_library/depth_division.h"
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_reverb_attributes)

namespace {
using namespace voice_tables;
// The request's last two fields, read only here.
constexpr uint32_t kRevDelay = 12, kRevFeedback = 16;
constexpr uint32_t kSelMode = 0x1, kSelLeft = 0x2, kSelRight = 0x4, kSelDelay = 0x8, kSelFeedback = 0x10;
constexpr uint32_t kClearArea = 0x100, kModes = 10, kEchoMode = 7, kDelayMode = 8;

constexpr uint32_t kReverbStart = 0x800A58F4u, kReverbMode = 0x800A58FCu, kDepthLeft = 0x800A5900u,
                   kDepthRight = 0x800A5902u, kReverbDelay = 0x800A5904u, kReverbFeedback = 0x800A5908u;
constexpr uint32_t kAreaStarts = 0x800A5EE8u;  // 10 words: each mode's first work-area unit
constexpr uint32_t kPresets = 0x800A5F18u;     // 10 reverb register records

// A reverb register record: the selection mask, then 32 register values.
constexpr uint32_t kRecordSize = 68, kRecordValues = 4;
constexpr uint32_t kOutLeft = 0x184, kOutRight = 0x186, kControl = 0x1AA, kConfigRegs = 0x1C0;
constexpr uint32_t kWorkAreaIndex = 209, kMasterEnable = 0x80;
// The registers the delay changes (10, 11, 12, 16, 26, 27) and the feedback's (7).
constexpr uint32_t kDelayRegs = 0x0C011C00u, kFeedbackRegs = 0x80;

// The setter's frame: its own reverb register record at sp+16, the clear
// request at sp+88.
constexpr uint32_t kLocalRecord = 16, kClearRequest = 88;
constexpr hw::Frame kSetFrame{136, {{s0, 96}, {s1, 100}, {s2, 104}, {s3, 108}, {s4, 112}, {s5, 116}, {s6, 120},
                                    {s7, 124}, {fp, 128}, {ra, 132}}};

uint32_t spu_base(CPUState* ctx) { return hw_lw(ctx, kSpuRegisterBasePtr, hw::regs::v1); }

// The mode's preset into the frame's record, byte by byte.
void copy_preset(CPUState* ctx, uint32_t mode) {
  uint32_t* r = ctx->gpr;
  using namespace hw::regs;
  r[t0] = kPresets + mode * kRecordSize;
  r[t1] = r[sp] + kLocalRecord;
  hw_cycles(ctx, 6);  // est: the table's halves, the multiply by 68 in shifts and adds, the destination
  for (r[t2] = 0; r[t2] < kRecordSize; r[t2]++) {
    hw_sb(ctx, r[t1] + r[t2], hw_lbu(ctx, r[t0] + r[t2], v0));
    hw_cycles(ctx, 4);  // est: the store, the increment, the compare and its branch
  }
}

// Register i of the frame's record.
uint32_t local_reg(CPUState* ctx, uint32_t i) {
  return hw_lhu(ctx, ctx->gpr[hw::regs::sp] + kLocalRecord + kRecordValues + 2 * i, hw::regs::v0);
}
void set_local_reg(CPUState* ctx, uint32_t i, uint32_t v) {
  hw_sh(ctx, ctx->gpr[hw::regs::sp] + kLocalRecord + kRecordValues + 2 * i, v);
}

// x / 127 truncated toward zero, as the multiply-high by the constant does it.
uint32_t divide_127(CPUState* ctx, uint32_t x) {
  hw_mult(ctx, x, depth_division::kDivide127);
  const uint32_t high = hw_mfhi(ctx);
  hw_cycles(ctx, 4);  // est: the sum, the shift, the sign shift, the subtraction
  return depth_division::quotient_127(x, high);
}
}  // namespace

// The setter. A refused mode (10 or more, or an area that overlaps SPU RAM in
// use) changes nothing; a mode change runs with the master enable off and the
// depth at 0, and ends with the work-area start written. Delay and feedback
// count only in the two echo modes.
HW_GAME(8008B630, 0x8008B630u + 1236, HW_NO_FLAGS,  // the entry + its 1,236 bytes
        hw_call(kReverbAreaInUse).with_args(1), hw_call(kWriteReverbRegisters).with_args(1),
        hw_call(kClearReverbWorkArea).with_args(1), hw_call(kSpuWriteRegister).with_args(3))
HW_BODY(func_8008B630) {
  HW_BEGIN(func_8008B630);
  hw_frame_open(ctx, kSetFrame);
  r[s0] = r[a0];
  hw_sw(ctx, r[sp] + kLocalRecord, 0);
  hw_sw(ctx, r[sp] + kClearRequest, 0);
  r[s1] = hw_lw(ctx, r[s0] + kRevMask, s1);
  r[s2] = 0;  // mode set
  r[s3] = 0;  // delay set
  r[s4] = 0;  // feedback set
  r[s5] = 0;  // master enable was on
  hw_cycles(ctx, 10);  // est: the copy, two stores, four switches, the selection test and its branches
  if (r[s1] == 0 || (r[s1] & kSelMode) != 0) {
    r[s6] = hw_lw(ctx, r[s0] + kRevMode, s6);
    hw_cycles(ctx, 2);  // est: the flag test and its branch
    if ((r[s6] & kClearArea) != 0) {
      r[s6] &= ~kClearArea;
      hw_sw(ctx, r[sp] + kClearRequest, 1);
      hw_cycles(ctx, 3);  // est: the mask, the value, the store
    }
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (r[s6] >= kModes) {
      r[v0] = 0xFFFFFFFFu;
      hw_frame_close(ctx, kSetFrame);
      hw_cycles(ctx, 2);  // est: the result and the return
      HW_RETURN();
    }
    r[a0] = hw_lw(ctx, kAreaStarts + 4 * r[s6], a0);
    hw_cycles(ctx, 4);  // est: the table's halves, the index, the call
    HW_CALL(0, kReverbAreaInUse);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] != 0) {
      r[v0] = 0xFFFFFFFFu;
      hw_frame_close(ctx, kSetFrame);
      hw_cycles(ctx, 2);  // est: the result and the return
      HW_RETURN();
    }
    r[s2] = 1;
    hw_sw(ctx, kReverbMode, r[s6]);
    hw_sw(ctx, kReverbStart, hw_lw(ctx, kAreaStarts + 4 * r[s6], v0));
    hw_cycles(ctx, 6);  // est: the switch, the table's halves, the index, two stores
    copy_preset(ctx, r[s6]);
    hw_cycles(ctx, 4);  // est: the two mode compares and their branches
    if (r[s6] == kEchoMode) {
      hw_sw(ctx, kReverbFeedback, 127);
      hw_sw(ctx, kReverbDelay, 127);
    } else if (r[s6] == kDelayMode) {
      hw_sw(ctx, kReverbFeedback, 0);
      hw_sw(ctx, kReverbDelay, 127);
    } else {
      hw_sw(ctx, kReverbFeedback, 0);
      hw_sw(ctx, kReverbDelay, 0);
    }
    hw_cycles(ctx, 3);  // est: the value, two stores
  }

  // Delay: the six registers of the echo's taps, from the preset.
  hw_cycles(ctx, 3);  // est: the selection test and its branches
  if (r[s1] == 0 || (r[s1] & kSelDelay) != 0) {
    r[v1] = hw_lw(ctx, kReverbMode, v1);
    hw_cycles(ctx, 4);  // est: the two compares and their branches
    if (r[v1] == kEchoMode || r[v1] == kDelayMode) {
      r[s3] = 1;
      hw_cycles(ctx, 2);  // est: the switch, the test
      if (r[s2] == 0) {
        copy_preset(ctx, hw_lw(ctx, kReverbMode, a1));
        hw_sw(ctx, r[sp] + kLocalRecord, kDelayRegs);
        hw_cycles(ctx, 3);  // est: the mask's halves, the store
      }
      r[s7] = hw_lw(ctx, r[s0] + kRevDelay, s7);
      hw_sw(ctx, kReverbDelay, r[s7]);
      r[t3] = divide_127(ctx, r[s7] << 13);  // D
      r[t4] = divide_127(ctx, r[s7] << 12);  // E
      hw_cycles(ctx, 2);  // est: the two shifts
      set_local_reg(ctx, 10, r[t3] - local_reg(ctx, 0));
      set_local_reg(ctx, 11, r[t4] - local_reg(ctx, 1));
      set_local_reg(ctx, 12, local_reg(ctx, 13) + r[t4]);
      set_local_reg(ctx, 16, local_reg(ctx, 17) + r[t4]);
      set_local_reg(ctx, 26, local_reg(ctx, 28) + r[t4]);
      set_local_reg(ctx, 27, local_reg(ctx, 29) + r[t4]);
      hw_cycles(ctx, 6);  // est: six sums or differences
    }
  }

  // Feedback: register 7 alone, or with the delay's six.
  hw_cycles(ctx, 3);  // est: the selection test and its branches
  if (r[s1] == 0 || (r[s1] & kSelFeedback) != 0) {
    r[v1] = hw_lw(ctx, kReverbMode, v1);
    hw_cycles(ctx, 4);  // est: the two compares and their branches
    if (r[v1] == kEchoMode || r[v1] == kDelayMode) {
      r[s4] = 1;
      hw_cycles(ctx, 2);  // est: the switch, the test
      if (r[s2] == 0) {
        hw_cycles(ctx, 2);  // est: the test and its branch
        if (r[s3] != 0) {
          r[v0] = hw_lw(ctx, r[sp] + kLocalRecord, v0);
          hw_sw(ctx, r[sp] + kLocalRecord, r[v0] | kFeedbackRegs);
          hw_cycles(ctx, 2);  // est: the or, the store
        } else {
          copy_preset(ctx, hw_lw(ctx, kReverbMode, a1));
          hw_sw(ctx, r[sp] + kLocalRecord, kFeedbackRegs);
          hw_cycles(ctx, 2);  // est: the mask, the store
        }
      }
      r[s7] = hw_lw(ctx, r[s0] + kRevFeedback, s7);
      hw_sw(ctx, kReverbFeedback, r[s7]);
      hw_cycles(ctx, 5);  // est: the multiply by 33024 in shifts and adds
      set_local_reg(ctx, 7, divide_127(ctx, r[s7] * 33024u));
    }
  }

  // Depth: a mode change silences the reverb and turns the master enable off
  // until the work area is set; otherwise each selected side is written.
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[s2] != 0) {
    r[v1] = spu_base(ctx);
    r[v0] = hw_lhu(ctx, r[v1] + kControl, v0);
    r[s5] = r[v0] & kMasterEnable;
    hw_cycles(ctx, 3);  // est: the bit, the test and its branch
    if (r[s5] != 0) {
      hw_sh(ctx, r[v1] + kControl, r[v0] & ~kMasterEnable);
      hw_cycles(ctx, 2);  // est: the mask, the store
    }
    r[v1] = spu_base(ctx);
    hw_sh(ctx, r[v1] + kOutLeft, 0);
    hw_sh(ctx, r[v1] + kOutRight, 0);
    hw_sh(ctx, kDepthLeft, 0);
    hw_sh(ctx, kDepthRight, 0);
    hw_cycles(ctx, 5);  // est: the address's half, four stores
  } else {
    hw_cycles(ctx, 3);  // est: the selection test and its branches
    if (r[s1] == 0 || (r[s1] & kSelLeft) != 0) {
      r[v0] = hw_lhu(ctx, r[s0] + kRevLeft, v0);
      hw_sh(ctx, spu_base(ctx) + kOutLeft, r[v0]);
      hw_sh(ctx, kDepthLeft, r[v0]);
      hw_cycles(ctx, 3);  // est: the address's half, two stores
    }
    hw_cycles(ctx, 3);  // est: the selection test and its branches
    if (r[s1] == 0 || (r[s1] & kSelRight) != 0) {
      r[v0] = hw_lhu(ctx, r[s0] + kRevRight, v0);
      hw_sh(ctx, spu_base(ctx) + kOutRight, r[v0]);
      hw_sh(ctx, kDepthRight, r[v0]);
      hw_cycles(ctx, 3);  // est: the address's half, two stores
    }
  }

  hw_cycles(ctx, 4);  // est: the three switch tests and their branches
  if (r[s2] != 0 || r[s3] != 0 || r[s4] != 0) {
    r[a0] = r[sp] + kLocalRecord;
    hw_cycles(ctx, 2);  // est: the argument, the call
    HW_CALL(1, kWriteReverbRegisters);
  }
  r[v0] = hw_lw(ctx, r[sp] + kClearRequest, v0);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) {
    r[a0] = hw_lw(ctx, kReverbMode, a0);
    hw_cycles(ctx, 2);  // est: the address's half, the call
    HW_CALL(2, kClearReverbWorkArea);
  }
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[s2] != 0) {
    r[a0] = kWorkAreaIndex;
    r[a1] = hw_lw(ctx, kReverbStart, a1);
    r[a2] = 0;
    hw_cycles(ctx, 4);  // est: the arguments, the call
    HW_CALL(3, kSpuWriteRegister);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[s5] != 0) {
      r[v1] = spu_base(ctx);
      r[v0] = hw_lhu(ctx, r[v1] + kControl, v0);
      hw_sh(ctx, r[v1] + kControl, r[v0] | kMasterEnable);
      hw_cycles(ctx, 2);  // est: the or, the store
    }
  }
  r[v0] = 0;
  hw_frame_close(ctx, kSetFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// The register writer: every register when the mask is 0, else those whose
// bit is set; the base pointer is loaded afresh for each.
HW_GAME(8008BB10, kSetReverbOutputVolume, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8008BB10) {
  HW_BEGIN(func_8008BB10);
  r[a1] = hw_lw(ctx, r[a0], a1);
  hw_cycles(ctx, 1);  // est: the all-registers test's set
  for (r[t0] = 0; r[t0] < 32; r[t0]++) {
    hw_cycles(ctx, 4);  // est: the all test, the bit's test and their branches
    if (r[a1] == 0 || ((r[a1] >> r[t0]) & 1u) != 0) {
      r[v1] = spu_base(ctx);
      r[v0] = hw_lhu(ctx, r[a0] + kRecordValues + 2 * r[t0], v0);
      hw_sh(ctx, r[v1] + kConfigRegs + 2 * r[t0], r[v0]);
      hw_cycles(ctx, 2);  // est: the address's half, the store
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Depth only: each selected side to its register, then the halfword read
// again for the library's copy.
HW_GAME(8008BFE0, 0x8008BFE0u + 120, HW_LEAF)  // the entry + its 120 bytes
HW_BODY(func_8008BFE0) {
  HW_BEGIN(func_8008BFE0);
  r[a1] = hw_lw(ctx, r[a0] + kRevMask, a1);
  hw_cycles(ctx, 3);  // est: the selection test and its branches
  if (r[a1] == 0 || (r[a1] & kSelLeft) != 0) {
    r[v1] = spu_base(ctx);
    hw_sh(ctx, r[v1] + kOutLeft, hw_lhu(ctx, r[a0] + kRevLeft, v0));
    hw_sh(ctx, kDepthLeft, hw_lhu(ctx, r[a0] + kRevLeft, v0));
    hw_cycles(ctx, 3);  // est: the address's half, two stores
  }
  hw_cycles(ctx, 3);  // est: the selection test and its branches
  if (r[a1] == 0 || (r[a1] & kSelRight) != 0) {
    r[v1] = spu_base(ctx);
    hw_sh(ctx, r[v1] + kOutRight, hw_lhu(ctx, r[a0] + kRevRight, v0));
    hw_sh(ctx, kDepthRight, hw_lhu(ctx, r[a0] + kRevRight, v0));
    hw_cycles(ctx, 3);  // est: the address's half, two stores
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_reverb_attributes)
