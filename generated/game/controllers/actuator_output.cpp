// The actuator bytes of a poll: the transmit-byte provider (the game's value
// byte where its enable flag allows it, or the queued command's argument
// bytes) and the power allocator, which sets a record's six enable flags
// against the frame's power budget of 60, shared by all ports in polling
// order (by the device's actuator table when it gave one, else by its type).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_actuator_output)

namespace {
using namespace pad_record;
constexpr uint32_t kFirstDataPosition = 3;
constexpr uint32_t kSetActuatorMap = 0x4D;
constexpr int32_t kPowerBudget = 60;
constexpr uint32_t kTypedCost = 10;
constexpr uint32_t kActuatorEntrySize = 5;
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// Actuator t's data bytes (of the first n) switched on by the game: the
// first byte assigned to it with a bit that counts decides.
bool actuator_requested(CPUState* ctx, uint32_t rec, uint32_t t, uint32_t n, uint32_t mask) {
  uint32_t* const r = ctx->gpr;
  r[t3] = hw_lw(ctx, rec + kActuatorData, t3);
  for (uint32_t i = 0; i < n; i++) {
    r[v1] = hw_lbu(ctx, rec + kActuatorMap + i, v1);
    hw_cycles(ctx, 3);  // est: the compare, its branch, the loop's branch
    if (r[v1] != t) continue;
    r[v1] = hw_lbu(ctx, r[t3] + i, v1) & mask;
    hw_cycles(ctx, 2);  // est: the and and its branch
    if (r[v1] != 0) return true;
  }
  return false;
}

// The fixed allocation by device type, for a record without an actuator table.
void allocate_by_type(CPUState* ctx, uint32_t rec) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, rec + kDeviceType, v0);
  r[v1] = hw_lhu(ctx, rec + kCapability, v1);
  hw_cycles(ctx, 6);  // est: the type's compares and their branches
  if (r[v0] == 4 || r[v0] == 5 || r[v0] == 7) {
    r[a1] = hw_lbu(ctx, rec + kActuatorCount, a1);
    hw_cycles(ctx, 4);  // est: the two tests and their branches
    if (r[v1] == 0 && r[a1] >= 2) {
      r[a2] = hw_lw(ctx, rec + kActuatorData, a2);
      r[a1] = hw_lbu(ctx, r[a2], a1) & 0xC0u;
      r[a2] = hw_lbu(ctx, r[a2] + 1, a2) & 0x01u;
      r[a3] = hw_lw(ctx, kPadLibPowerSpent, a3) + kTypedCost;
      hw_cycles(ctx, 8);  // est: two ands, the sum, three compares and their branches
      if (r[a1] == 0x40u && r[a2] != 0 && static_cast<int32_t>(r[a3]) <= kPowerBudget) {
        hw_sb(ctx, rec + kEnableFlags + 1, 1);
        hw_sb(ctx, rec + kEnableFlags, 1);
        hw_sw(ctx, kPadLibPowerSpent, r[a3]);
        hw_cycles(ctx, 4);  // est: the constant, three stores
      }
      return;
    }
  }
  if (r[v0] == 3) {
    hw_sb(ctx, rec + kEnableFlags, 1);
    hw_cycles(ctx, 2);  // est: the constant and the store
    return;
  }
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v1] != 0) return;
  for (uint32_t i = 0; i < kPositions; i++) hw_sb(ctx, rec + kEnableFlags + i, 1);
  hw_cycles(ctx, 7);  // est: the constant, six stores
}
}  // namespace

// Transmit-byte provider (a0 = the record): the byte for the current data
// position (+0x45 - 3), signed comparisons throughout.
HW_GAME(80095AE0, kPadLibPowerAllocate, HW_LEAF)
HW_BODY(func_80095AE0) {
  HW_BEGIN(func_80095AE0);
  r[a1] = hw_lbu(ctx, r[a0] + kPosition, a1) - kFirstDataPosition;
  r[v1] = hw_lbu(ctx, r[a0] + kCommand, v1);
  hw_cycles(ctx, 3);  // est: the subtraction, the test and its delay slot
  const int32_t i = static_cast<int32_t>(r[a1]);
  if (r[v1] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
    bool send = true;
    if (i < static_cast<int32_t>(kPositions)) {
      r[v1] = hw_lbu(ctx, r[a0] + kEnableFlags + r[a1], v1);
      hw_cycles(ctx, 3);  // est: the address's sum, the test and its delay slot
      send = r[v1] != 0;
    }
    if (send) {
      r[v1] = hw_lbu(ctx, r[a0] + kActuatorCount, v1);
      hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
      if (i < static_cast<int32_t>(r[v1])) {
        r[v1] = hw_lw(ctx, r[a0] + kActuatorData, v1);
        r[v0] = hw_lbu(ctx, r[v1] + r[a1], v0);
        hw_cycles(ctx, 1);  // est: the address's sum
      }
    }
  } else {
    r[v0] = r[v1] == kSetActuatorMap ? 0xFFu : 0u;
    r[a2] = hw_lbu(ctx, r[a0] + kCommandArgCount, a2);
    hw_cycles(ctx, 5);  // est: the command's compare, its branch, the padding, the compare, its branch
    if (i < static_cast<int32_t>(r[a2])) {
      r[v1] = hw_lw(ctx, r[a0] + kCommandArgs, v1);
      r[v0] = hw_lbu(ctx, r[v1] + r[a1], v0);
      hw_cycles(ctx, 1);  // est: the address's sum
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Power allocator (a0 = the record): the enable flags cleared, then set by
// table or by type. s0 = the record, s1 = the actuator index of the table walk.
HW_GAME(80095B9C, kPadLibPortRecord, HW_NO_RESULT, hw_call(kCardLibZeroFill).with_args(2))
HW_BODY(func_80095B9C) {
  HW_BEGIN(func_80095B9C);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[a0] = r[s0] + kEnableFlags;
  r[a1] = kPositions;
  hw_cycles(ctx, 5);  // est: the move, the arguments, the call and its delay slot
  HW_CALL(0, kCardLibZeroFill);
  r[v0] = hw_lhu(ctx, r[s0] + kCapability, v0);
  r[v1] = hw_lw(ctx, r[s0] + kActuatorData, v1);
  hw_cycles(ctx, 4);  // est: the two tests and their delay slots
  if (r[v0] == 0 || r[v1] == 0) {
    allocate_by_type(ctx, r[s0]);
  } else {
    r[s1] = 0;
    r[v0] = hw_lbu(ctx, r[s0] + kActuatorEntries, v0);
    hw_cycles(ctx, 3);  // est: the index, the compare and its branch
    while (r[s1] < r[v0]) {
      r[a2] = hw_lbu(ctx, r[s0] + kActuatorCount, a2);
      if (r[a2] > kPositions) r[a2] = kPositions;
      r[t0] = hw_lw(ctx, r[s0] + kTable2, t0) + kActuatorEntrySize * r[s1];
      r[t1] = hw_lbu(ctx, r[t0] + 2, t1);
      r[t1] = r[t1] == 0 ? 1u : 0xFFu;
      hw_cycles(ctx, 9);  // est: the bound's compare and choice, the entry's address in shifts and adds, the mask's choice
      if (actuator_requested(ctx, r[s0], r[s1], r[a2], r[t1])) {
        r[t2] = hw_lbu(ctx, r[t0] + 3, t2);
        r[t2] += hw_lw(ctx, kPadLibPowerSpent, v1);
        hw_cycles(ctx, 4);  // est: the sum, the compare, its branch and delay slot
        if (static_cast<int32_t>(r[t2]) <= kPowerBudget) {
          hw_sw(ctx, kPadLibPowerSpent, r[t2]);
          for (uint32_t i = 0; i < r[a2]; i++) {
            r[v1] = hw_lbu(ctx, r[s0] + kActuatorMap + i, v1);
            hw_cycles(ctx, 3);  // est: the compare, its branch, the loop's branch
            if (r[v1] == r[s1]) {
              hw_sb(ctx, r[s0] + kEnableFlags + i, 1);
              hw_cycles(ctx, 2);  // est: the constant and the store
            }
          }
          hw_cycles(ctx, 1);  // est: the store
        }
      }
      r[s1] += 1;
      r[v0] = hw_lbu(ctx, r[s0] + kActuatorEntries, v0);
      hw_cycles(ctx, 3);  // est: the increment, the compare and the branch
      HW_LOOP_SAFE_POINT();
    }
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_actuator_output)
