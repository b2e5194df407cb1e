// The game's read-only queries of a port: its device state (folded while the
// port is busy with a command or without a reply) and one item of its device
// information.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_device_queries)

namespace {
using namespace pad_record;
constexpr hw::Frame kQueryFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// Device state of the port byte a0: +0x49 while idle; while busy 2 and 3
// read 1 and 6 reads 4.
HW_GAME(800954F4, kPadLibInfo, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_800954F4) {
  HW_BEGIN(func_800954F4);
  hw_frame_open(ctx, kQueryFrame);
  r[v0] = hw_lw(ctx, kPadLibSlotPortRecord, v0);
  hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
  HW_CALL_REG(0, r[v0]);
  r[a0] = r[v0];
  if (!record_idle(ctx, r[a0])) {
    r[v0] = hw_lbu(ctx, r[a0] + kDeviceState, v0);
    hw_cycles(ctx, 6);  // est: the range test, the compare with 6, their branches
    if (r[v0] == 2 || r[v0] == 3) {
      r[v0] = 1;
    } else if (r[v0] == 6) {
      r[v0] = 4;
    }
  } else {
    r[v0] = hw_lbu(ctx, r[a0] + kDeviceState, v0);
  }
  hw_frame_close(ctx, kQueryFrame);
  hw_cycles(ctx, 2);  // est: the move, the return
  HW_RETURN();
  HW_END();
}

// One item of the port byte a0: a1 = the item (signed), a2 = the index of item 4.
HW_GAME(800955C4, kPadLibStartPolling, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_800955C4) {
  HW_BEGIN(func_800955C4);
  hw_frame_open(ctx, kQueryFrame);
  r[s0] = r[a1];
  r[s1] = r[a2];
  r[v0] = hw_lw(ctx, kPadLibSlotPortRecord, v0);
  hw_cycles(ctx, 5);  // est: two moves, the address half, the call and its delay slot
  HW_CALL_REG(0, r[v0]);
  r[a0] = r[v0];
  r[v0] = 0;
  hw_cycles(ctx, 6);  // est: the item's compares and their branches
  const int32_t item = static_cast<int32_t>(r[s0]);
  if (item == 1) {
    r[v0] = hw_lbu(ctx, r[a0] + kDeviceType, v0);
  } else if (item == 2) {
    r[v0] = hw_lhu(ctx, r[a0] + kCapability, v0);
  } else if (item == 3) {
    r[v0] = hw_lbu(ctx, r[a0] + kCurrentMode, v0);
  } else if (item == 4) {
    r[v1] = hw_lbu(ctx, r[a0] + kModeCount, v1);
    hw_cycles(ctx, 4);  // est: the sign test, the compare, their branches
    if (static_cast<int32_t>(r[s1]) < 0) {
      r[v0] = r[v1];
    } else if (static_cast<int32_t>(r[s1]) < static_cast<int32_t>(r[v1])) {
      r[v0] = hw_lw(ctx, r[a0] + kTable1, v0);
      r[v0] = hw_lhu(ctx, r[v0] + 2 * r[s1], v0);
      hw_cycles(ctx, 2);  // est: the index's shift and sum
    }
  } else if (item == 100) {
    r[v0] = hw_lw(ctx, r[a0] + kMisses, v0);
  }
  hw_frame_close(ctx, kQueryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_device_queries)
