// The second pass of a device's description: the step reply routine that
// fills table 1 (modes), table 2 (actuators) and table 3 (blocks and their
// data) from the replies to 0x4C, 0x46 and 0x47/0x4B, each entry accepted
// only when two reads in a row agree.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_information_read)

namespace {
using namespace pad_record;
constexpr uint32_t kWritePosition = 0x800EB110u;  // word: where the block being read is written
constexpr uint32_t kDescriptorSize = 8;
constexpr uint32_t kActuatorEntrySize = 5;
constexpr uint32_t kInfoComplete = 6;

// Phase 2: one mode halfword. a1 = the reply, a2 = the index.
uint32_t read_mode(CPUState* ctx, uint32_t rec) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, r[a1] + 2, v0) | hw_lbu(ctx, r[a1] + 3, v1);
  hw_cycles(ctx, 3);  // est: the or, the test and its delay slot
  if (r[v0] != 0) return 0;
  r[t0] = hw_lw(ctx, rec + kTable1, t0) + 2 * r[a2];
  r[v0] = (hw_lbu(ctx, r[a1] + 4, v0) << 8) + hw_lbu(ctx, r[a1] + 5, v1);
  hw_sh(ctx, r[t0], r[v0]);
  r[v0] = hw_lhu(ctx, r[t0], v0);
  r[v1] = hw_lhu(ctx, rec + kLastAnswer, v1);
  hw_cycles(ctx, 7);  // est: the index's shift and sum, the shift, the sum, the store, the compare
  if (r[v0] != r[v1]) {
    hw_sh(ctx, rec + kLastAnswer, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
    return 0;
  }
  hw_sh(ctx, rec + kLastAnswer, 0);
  hw_sb(ctx, rec + kInfoScratch, 0);
  r[a2] = (r[a2] + 1) & 0xFFu;
  hw_sb(ctx, rec + kInfoIndex, r[a2]);
  r[v1] = hw_lbu(ctx, rec + kModeCount, v1);
  hw_cycles(ctx, 6);  // est: three stores, the increment, the compare and its branch
  if (r[a2] < r[v1]) return 0;
  hw_sb(ctx, rec + kInfoIndex, 0);
  hw_cycles(ctx, 1);  // est: the store
  return 1;
}

// Phase 3: one five-byte actuator entry, stored whatever the comparison gave.
uint32_t read_actuator(CPUState* ctx, uint32_t rec) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, r[a1] + 2, v0) | hw_lbu(ctx, r[a1] + 3, v1);
  hw_cycles(ctx, 3);  // est: the or, the test and its delay slot
  if (r[v0] != 0) return 0;
  r[t0] = hw_lw(ctx, rec + kTable2, t0) + kActuatorEntrySize * r[a2];
  r[t1] = hw_lbu(ctx, r[a1] + 5, t1);
  const uint32_t entry[5] = {hw_lbu(ctx, r[a1] + 4, t2), r[t1] & 0x7Fu, hw_lbu(ctx, r[a1] + 6, t2),
                             hw_lbu(ctx, r[a1] + 7, t2), static_cast<uint32_t>(hw_sext8(r[t1]) >> 31) & 1u};
  r[t3] = 0;
  for (uint32_t k = 0; k < 5; k++) {
    r[v0] = hw_lbu(ctx, r[t0] + k, v0);
    hw_cycles(ctx, 3);  // est: the field's extraction, the compare and its branch
    if (r[v0] != entry[k]) {
      r[t3] = 0xFFFFu;
      break;
    }
  }
  hw_sh(ctx, rec + kLastAnswer, r[t3]);
  for (uint32_t k = 0; k < 5; k++) hw_sb(ctx, r[t0] + k, entry[k]);
  hw_cycles(ctx, 9);  // est: the entry's address, the value, six stores
  if (r[t3] != 0) return 0;
  hw_sb(ctx, rec + kInfoScratch, 0);
  r[a2] = (r[a2] + 1) & 0xFFu;
  hw_sb(ctx, rec + kInfoIndex, r[a2]);
  r[v1] = hw_lbu(ctx, rec + kActuatorEntries, v1);
  hw_cycles(ctx, 5);  // est: two stores, the increment, the compare and its branch
  if (r[a2] < r[v1]) return 0;
  hw_sb(ctx, rec + kInfoIndex, 0);
  hw_sb(ctx, rec + kBlockRemaining, 0);
  hw_cycles(ctx, 2);  // est: two stores
  return 1;
}

// Phase 4: a block header or a continuation of the block's data.
uint32_t read_block(CPUState* ctx, uint32_t rec) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, r[a1] + 2, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_sb(ctx, rec + kBlockRemaining, 0);
    hw_cycles(ctx, 1);  // est: the store
    return 0;
  }
  r[t1] = hw_lw(ctx, rec + kTable3, t1);
  r[t0] = r[t1] + kDescriptorSize * r[a2];
  r[a3] = hw_lbu(ctx, rec + kBlockRemaining, a3);
  hw_cycles(ctx, 4);  // est: the index's shift and sum, the test and its delay slot
  uint32_t first = 3, last = 7;
  if (r[a3] == 0) {
    r[a3] = hw_lbu(ctx, r[a1] + 4, a3);
    hw_sb(ctx, rec + kBlockRemaining, r[a3]);
    hw_sb(ctx, r[t0], r[a3]);
    if (r[a2] == 0) {
      r[v0] = hw_lbu(ctx, rec + kBlockEntries, v0);
      r[t2] = r[t1] + kDescriptorSize * r[v0];
    } else {
      r[t2] = hw_lw(ctx, r[t0] - 4, t2);
      r[v0] = hw_lbu(ctx, r[t0] - 8, v0);
      r[t2] += (r[v0] + 3) & 0x1FCu;
    }
    hw_sw(ctx, r[t0] + 4, r[t2]);
    hw_sw(ctx, kWritePosition, r[t2]);
    hw_cycles(ctx, 11);  // est: two byte stores, the test, the address's sums and mask, two stores
    first = 5;
  }
  for (uint32_t k = first; k <= last; k++) {
    r[a3] = hw_lbu(ctx, rec + kBlockRemaining, a3);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a3] == 0) break;
    r[t2] = hw_lw(ctx, kWritePosition, t2);
    hw_cycles(ctx, 3);  // est: the area's end, the compare and its branch
    if (r[t2] >= rec + kModeCount) {
      hw_sb(ctx, rec + kInfoIndex, 0);
      hw_sb(ctx, rec + kBlockRemaining, 0);
      hw_cycles(ctx, 2);  // est: two stores
      return 0;
    }
    r[v0] = hw_lbu(ctx, r[a1] + k, v0);
    r[v1] = hw_lbu(ctx, r[t2], v1);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (r[v1] != r[v0]) {
      hw_sh(ctx, rec + kLastAnswer, 0xFFFFu);
      hw_cycles(ctx, 2);  // est: the constant and the store
    }
    hw_sb(ctx, r[t2], r[v0]);
    hw_sw(ctx, kWritePosition, r[t2] + 1);
    hw_sb(ctx, rec + kBlockRemaining, r[a3] - 1);
    hw_cycles(ctx, 6);  // est: three stores, two decrements and increments, the loop's branch
  }
  r[a3] = hw_lbu(ctx, rec + kBlockRemaining, a3);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a3] != 0) return 0;
  r[v1] = hw_lhu(ctx, rec + kLastAnswer, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v1] != 0) {
    hw_sh(ctx, rec + kLastAnswer, 0);
    hw_sb(ctx, rec + kBlockRemaining, 0);
    hw_cycles(ctx, 2);  // est: two stores
    return 0;
  }
  r[a2] = (r[a2] + 1) & 0xFFu;
  hw_sb(ctx, rec + kInfoIndex, r[a2]);
  r[v1] = hw_lbu(ctx, rec + kBlockEntries, v1);
  hw_cycles(ctx, 4);  // est: the increment, the store, the compare and its branch
  if (r[a2] < r[v1]) {
    hw_sb(ctx, rec + kBlockRemaining, 0);
    hw_sb(ctx, rec + kInfoScratch, 0);
    hw_cycles(ctx, 2);  // est: two stores
    return 0;
  }
  hw_sb(ctx, rec + kDeviceState, kInfoComplete);
  hw_sb(ctx, rec + kPhase, kPhaseLeave);
  hw_sb(ctx, rec + kInfoScratch, 0);
  hw_cycles(ctx, 5);  // est: two constants, three stores
  return 0;
}
}  // namespace

// Second-pass step reply (a0 = the record): 1 advances the phase, 0 repeats.
HW_GAME(800972F0, kPadLibPostConfigMode, HW_LEAF)
HW_BODY(func_800972F0) {
  HW_BEGIN(func_800972F0);
  r[a1] = hw_lw(ctx, r[a0] + kReplyBuffer, a1);
  r[a2] = hw_lbu(ctx, r[a0] + kInfoIndex, a2);
  r[v1] = hw_lbu(ctx, r[a0] + kPhase, v1);
  hw_cycles(ctx, 6);  // est: the phase's compares and their branches
  if (r[v1] == 2) {
    r[v0] = read_mode(ctx, r[a0]);
  } else if (r[v1] == 3) {
    r[v0] = read_actuator(ctx, r[a0]);
  } else if (r[v1] == 4) {
    r[v0] = read_block(ctx, r[a0]);
  } else {
    r[v0] = 1;
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_information_read)
