// The directory search's one-shot device hook: the first directory search
// puts it in the card device's word +52 of the kernel's device table; when
// the kernel calls it there it sets the first word of its record to 1 if that
// was 0, puts the saved handler back into the first record whose name matches
// the device name, and hands the call on to the saved handler.
//
// Timing basis: the described steps (the routine is 64 words), estimated per
// stretch; loads timed by their helpers; the count from MULTU with its
// latency.
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_device_hook)

namespace {
constexpr uint32_t kSavedHandler = 0x800E8560u;  // the card device's own +52 word
constexpr uint32_t kDeviceName = 0x800E8568u;    // the searched path's device name
constexpr uint32_t kRecordSize = 80, kHandlerWord = 52;
constexpr hw::Frame kFrame{48, {{s2, 24}, {s4, 32}, {ra, 40}, {s5, 36}, {s3, 28}, {s1, 20}, {s0, 16}}};
}  // namespace

HW_GAME(8008F750, kMemCardDeviceHook + 256, HW_NO_FLAGS, hw_call(kStringCompare).with_args(2),
        hw_call_reg())  // the entry + 256 bytes
HW_BODY(func_8008F750) {
  HW_BEGIN(func_8008F750);
  hw_frame_open(ctx, kFrame);
  r[s2] = r[a0];
  r[s4] = r[a1];
  r[s5] = r[a2];
  hw_cycles(ctx, 3);  // est: the arguments kept
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
  if (r[v0] == 0) {
    r[v0] = 1;
    hw_sw(ctx, r[a0], r[v0]);
    hw_cycles(ctx, 2);  // est: the constant and the store
  }
  r[v0] = hw_lw(ctx, kDeviceTableEndWord, v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the constant's halves
  hw_multu(ctx, r[v0], 0xCCCCCCCDu);
  r[s0] = hw_lw(ctx, kDeviceTableWord, s0);
  hw_cycles(ctx, 1);  // est: the address half
  r[s3] = hw_lw(ctx, kSavedHandler, s3);
  r[v0] = hw_mfhi(ctx) >> 6;
  r[s1] = r[s0] + (((r[v0] << 2) + r[v0]) << 4);
  hw_cycles(ctx, 6);  // est: the shift, the multiply by 80 in three steps, the sum, the compare
  while (r[s0] < r[s1]) {
    r[a0] = hw_lw(ctx, r[s0], a0);
    hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
    if (r[a0] != 0) {
      r[a1] = kDeviceName;
      hw_cycles(ctx, 4);  // est: the name's halves, the call and its delay slot
      HW_CALL(0, kStringCompare);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] == 0) {
        hw_sw(ctx, r[s0] + kHandlerWord, r[s3]);
        hw_cycles(ctx, 1);  // est: the store
        break;
      }
    }
    r[s0] += kRecordSize;
    hw_cycles(ctx, 3);  // est: the step, the compare and its branch
  }
  r[a0] = r[s2];
  r[a1] = r[s4];
  r[v0] = hw_lw(ctx, kSavedHandler, v0);
  r[a2] = r[s5];
  hw_cycles(ctx, 5);  // est: the arguments, the address half, the call, the argument in its delay slot
  HW_CALL_REG(1, r[v0]);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_device_hook)
