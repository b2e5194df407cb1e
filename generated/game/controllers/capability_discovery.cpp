// The first pass of a device's description: the command poster, the default
// step command and step reply routines (0x45 for four counts, 0x4C for the
// capability half, a scan of 0x47 blocks; each answer accepted only when it
// came twice in a row), the size of the description's tables, and the
// installation of the second pass with the tables laid out in the record's
// 128-byte area.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_capability_discovery)

namespace {
using namespace pad_record;
constexpr uint32_t kTableAreaSize = 128;
constexpr uint32_t kInfoReadRunning = 4, kGaveUp = 2;
constexpr hw::Frame kStepFrame{24, {{ra, 16}}};
constexpr hw::Frame kReplyFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kInstallFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// Table 1's bytes: two bytes per mode, in whole words.
uint32_t table1_bytes(uint32_t count1) { return 4 * ((count1 + 1) / 2); }
// Table 2's bytes: five per actuator, rounded down to whole words after + 3.
uint32_t table2_bytes(uint32_t count2) { return (5 * count2 + 3) & ~3u; }
}  // namespace

// Post a command: a1 = the command byte, a2 = its argument bytes, a3 = their number.
HW_GAME(80096E38, kPadLibInfoStepCommand, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80096E38) {
  HW_BEGIN(func_80096E38);
  hw_sb(ctx, r[a0] + kCommand, r[a1]);
  hw_sw(ctx, r[a0] + kCommandArgs, r[a2]);
  hw_sb(ctx, r[a0] + kCommandArgCount, r[a3]);
  hw_cycles(ctx, 3);  // est: three stores, the return's delay slot among them
  HW_RETURN();
  HW_END();
}

// First-pass step command, by phase: 0x45; 0x4C with the current mode; 0x47
// with the scan index.
HW_GAME(80096E48, kPadLibInfoStepReply, HW_NO_RESULT, hw_call(kPadLibPost45).with_args(1),
        hw_call(kPadLibPost4C).with_args(2), hw_call(kPadLibPost47).with_args(2))
HW_BODY(func_80096E48) {
  HW_BEGIN(func_80096E48);
  hw_frame_open(ctx, kStepFrame);
  r[v1] = hw_lbu(ctx, r[a0] + kPhase, v1);
  hw_cycles(ctx, 6);  // est: the phase's compares and their branches
  if (r[v1] == 2) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kPadLibPost45);
  } else if (r[v1] == 3) {
    r[a1] = hw_lbu(ctx, r[a0] + kCurrentMode, a1);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kPadLibPost4C);
  } else if (r[v1] == 4) {
    r[a1] = hw_lbu(ctx, r[a0] + kInfoIndex, a1);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kPadLibPost47);
  }
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// First-pass step reply (a0 = the record): the phase's advance, 0 or 1.
// s0 = the record.
HW_GAME(80096ECC, kPadLibInfoSize, HW_NO_FLAGS, hw_call(kPadLibInfoSize).with_args(1), hw_call_reg(),
        hw_call(kPadLibInstallInfoRead).with_args(2))
HW_BODY(func_80096ECC) {
  HW_BEGIN(func_80096ECC);
  hw_frame_open(ctx, kReplyFrame);
  r[s0] = r[a0];
  r[a1] = hw_lw(ctx, r[s0] + kReplyBuffer, a1);
  r[v1] = hw_lbu(ctx, r[s0] + kPhase, v1);
  r[v0] = 0;
  hw_cycles(ctx, 8);  // est: the move, the result, the phase's compares and their branches
  if (r[v1] == 2) {
    r[a2] = hw_lbu(ctx, r[a1] + 7, a2);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a2] != 0) goto out;
    // The four counts against the record's, in order; the first difference decides.
    {
      r[a3] = 0;
      const uint32_t fields[4] = {kModeCount, kCurrentMode, kActuatorEntries, kBlockEntries};
      for (uint32_t k = 0; k < 4; k++) {
        r[t0] = hw_lbu(ctx, r[a1] + 3 + k, t0);
        r[t1] = hw_lbu(ctx, r[s0] + fields[k], t1);
        hw_cycles(ctx, 2);  // est: the compare and its delay slot
        if (r[t0] != r[t1]) {
          r[a3] = 0xFFFFu;
          break;
        }
      }
      hw_sh(ctx, r[s0] + kLastAnswer, r[a3]);
      hw_cycles(ctx, 2);  // est: the value and the store
    }
    hw_sb(ctx, r[s0] + kModeCount, hw_lbu(ctx, r[a1] + 3, t0));
    hw_sh(ctx, r[s0] + kCapability, 0);
    hw_sb(ctx, r[s0] + kCurrentMode, hw_lbu(ctx, r[a1] + 4, t0));
    hw_sb(ctx, r[s0] + kActuatorEntries, hw_lbu(ctx, r[a1] + 5, t0));
    hw_sh(ctx, r[s0] + kBlockTotal, 0);
    hw_sb(ctx, r[s0] + kBlockEntries, hw_lbu(ctx, r[a1] + 6, t0));
    r[v1] = hw_lhu(ctx, r[s0] + kLastAnswer, v1);
    hw_cycles(ctx, 8);  // est: six stores, the test and its delay slot
    if (r[v1] == 0) {
      hw_sb(ctx, r[s0] + kInfoScratch, 0);
      r[v0] = 1;
      hw_cycles(ctx, 2);  // est: the store and the result
    }
  } else if (r[v1] == 3) {
    r[a2] = hw_lbu(ctx, r[a1] + 2, a2) | hw_lbu(ctx, r[a1] + 3, a3);
    hw_cycles(ctx, 3);  // est: the or, the test and its delay slot
    if (r[a2] != 0) goto out;
    r[a2] = (hw_lbu(ctx, r[a1] + 4, a2) << 8) + hw_lbu(ctx, r[a1] + 5, a3);
    hw_sh(ctx, r[s0] + kCapability, r[a2]);
    r[a3] = hw_lhu(ctx, r[s0] + kLastAnswer, a3);
    hw_cycles(ctx, 5);  // est: the shift, the sum, the store, the compare and its delay slot
    if (r[a2] != r[a3]) {
      hw_sh(ctx, r[s0] + kLastAnswer, r[a2]);
      hw_cycles(ctx, 1);  // est: the store
    } else {
      hw_sh(ctx, r[s0] + kLastAnswer, 0xFFFFu);
      hw_sb(ctx, r[s0] + kInfoScratch, 0);
      hw_sb(ctx, r[s0] + kInfoIndex, 0);
      r[v0] = 1;
      hw_cycles(ctx, 5);  // est: the constant, three stores, the result
    }
  } else if (r[v1] == 4) {
    r[a2] = hw_lbu(ctx, r[a1] + 2, a2) | hw_lbu(ctx, r[a1] + 3, a3);
    hw_cycles(ctx, 3);  // est: the or, the test and its delay slot
    if (r[a2] != 0) goto out;
    r[a2] = (hw_lbu(ctx, r[s0] + kInfoIndex, a2) + 1) & 0xFFu;
    hw_sb(ctx, r[s0] + kInfoIndex, r[a2]);
    r[a3] = hw_lbu(ctx, r[a1] + 4, a3);
    r[t0] = hw_lhu(ctx, r[s0] + kBlockTotal, t0);
    r[t0] = (r[t0] + 8 + ((r[a3] + 3) & 0x1FCu)) & 0xFFFFu;
    hw_sh(ctx, r[s0] + kBlockTotal, r[t0]);
    r[a3] = hw_lbu(ctx, r[s0] + kBlockEntries, a3);
    hw_cycles(ctx, 10);  // est: the increment, the store, the sums, the and, the store, the compare and its branch
    if (r[a2] < r[a3]) goto out;
    r[a0] = r[s0];
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kPadLibInfoSize);
    hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
    if (static_cast<int32_t>(r[v0]) > static_cast<int32_t>(kTableAreaSize)) {
      r[v0] = hw_lw(ctx, kPadLibSlotResetRecord, v0);
      r[a0] = r[s0];
      hw_cycles(ctx, 4);  // est: the address half, the move, the call and its delay slot
      HW_CALL_REG(1, r[v0]);
      hw_sb(ctx, r[s0] + kPhase, kPhaseLeave);
      hw_sb(ctx, r[s0] + kDeviceState, kGaveUp);
      r[v0] = 0;
      hw_cycles(ctx, 5);  // est: two constants, two stores, the result
      goto out;
    }
    r[a2] = hw_lhu(ctx, r[s0] + kBlockTotal, a2);
    r[a3] = hw_lhu(ctx, r[s0] + kLastAnswer, a3);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[a2] != r[a3]) {
      hw_sh(ctx, r[s0] + kLastAnswer, r[a2]);
      hw_sb(ctx, r[s0] + kInfoIndex, 0);
      hw_sh(ctx, r[s0] + kBlockTotal, 0);
      r[v0] = 0;
      hw_cycles(ctx, 4);  // est: three stores, the result
      goto out;
    }
    hw_sh(ctx, r[s0] + kLastAnswer, 0);
    hw_sb(ctx, r[s0] + kInfoScratch, 0);
    hw_sb(ctx, r[s0] + kPhase, kPhaseDone);
    r[a0] = r[s0];
    r[a1] = r[s0] + kTableArea;
    hw_cycles(ctx, 7);  // est: the constant, three stores, the arguments, the call and its delay slot
    HW_CALL(2, kPadLibInstallInfoRead);
    hw_sb(ctx, r[s0] + kPhase, kPhaseFirstStep);
    r[v0] = 0;
    hw_cycles(ctx, 3);  // est: the constant, the store, the result
  } else {
    r[v0] = 1;
  }
out:
  hw_frame_close(ctx, kReplyFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The description's size in bytes: tables 1 and 2, 4 for the alignment, and
// the blocks' total.
HW_GAME(8009713C, kPadLibInstallInfoRead, HW_LEAF)
HW_BODY(func_8009713C) {
  HW_BEGIN(func_8009713C);
  r[v1] = hw_lbu(ctx, r[a0] + kModeCount, v1);
  r[a1] = hw_lbu(ctx, r[a0] + kActuatorEntries, a1);
  r[a2] = hw_lhu(ctx, r[a0] + kBlockTotal, a2);
  r[v0] = table1_bytes(r[v1]) + table2_bytes(r[a1]) + 4 + r[a2];
  hw_cycles(ctx, 11);  // est: the halving's shifts and sum, the multiply by 5 in a shift and add, the rounding, three sums, the return
  HW_RETURN();
  HW_END();
}

// Install the second pass (a0 = the record, a1 = the table area): 1 when the
// gate lets it through and no tables are laid out yet, else 0 with nothing
// stored. s0 = the record, s1 = the area.
HW_GAME(80097174, kPadLibReadStepCommand, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_80097174) {
  HW_BEGIN(func_80097174);
  hw_frame_open(ctx, kInstallFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v0] = 0;
  hw_cycles(ctx, 5);  // est: two moves, the result, the test and its delay slot
  if (r[s1] == 0) goto out;
  r[v1] = hw_lw(ctx, r[s0] + kTable2, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v1] != 0) goto out;
  r[v0] = hw_lw(ctx, kPadLibSlotRequestGate, v0);
  hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
  HW_CALL_REG(0, r[v0]);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 0;
    goto out;
  }
  hw_sb(ctx, r[s0] + kDeviceState, kInfoReadRunning);
  hw_sb(ctx, r[s0] + kPhase, kPhaseEnter);
  hw_sw(ctx, r[s0] + kStepCommand, kPadLibReadStepCommand);
  hw_sw(ctx, r[s0] + kStepReply, kPadLibReadStepReply);
  r[v1] = hw_lbu(ctx, r[s0] + kModeCount, v1);
  r[a1] = hw_lbu(ctx, r[s0] + kActuatorEntries, a1);
  r[t0] = (r[s1] + 3) & ~3u;
  r[t1] = r[t0] + table1_bytes(r[v1]);
  r[t2] = r[t1] + table2_bytes(r[a1]);
  hw_sw(ctx, r[s0] + kTable1, r[t0]);
  hw_sb(ctx, r[s0] + kInfoIndex, 0);
  hw_sw(ctx, r[s0] + kTable2, r[t1]);
  hw_sw(ctx, r[s0] + kTable3, r[t2]);
  r[v0] = 1;
  hw_cycles(ctx, 24);  // est: two constants, the routines' halves, eight stores, the layout's sums, shifts and masks, the result
out:
  hw_frame_close(ctx, kInstallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Second-pass step command, by phase: 0x4C, 0x46, then 0x47 for a block's
// header or 0x4B for its data, each for the entry index.
HW_GAME(80097248, kPadLibReadStepReply, HW_NO_RESULT, hw_call(kPadLibPost4C).with_args(2),
        hw_call(kPadLibPost46).with_args(2), hw_call(kPadLibPost47).with_args(2),
        hw_call(kPadLibPost4B).with_args(1))
HW_BODY(func_80097248) {
  HW_BEGIN(func_80097248);
  hw_frame_open(ctx, kStepFrame);
  r[v1] = hw_lbu(ctx, r[a0] + kPhase, v1);
  r[a1] = hw_lbu(ctx, r[a0] + kInfoIndex, a1);
  hw_cycles(ctx, 6);  // est: the phase's compares and their branches
  if (r[v1] == 2) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kPadLibPost4C);
  } else if (r[v1] == 3) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kPadLibPost46);
  } else if (r[v1] == 4) {
    r[v0] = hw_lbu(ctx, r[a0] + kBlockRemaining, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(2, kPadLibPost47);
    } else {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(3, kPadLibPost4B);
    }
  }
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_capability_discovery)
