// The game library's vertical-blank count and its eight callback slots: the
// module's start (clears them, installs the handler on interrupt bit 0), the
// handler (counts, then calls the filled slots in order), the slot setter and
// the module's word-wise zero fill.
//
// Timing basis: the routines' steps and lengths (22, 27, 11 and 9 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_vblank_callbacks)

namespace {
constexpr uint32_t kSlots = 0x800A56D8u;        // eight routine words, 0 = empty
constexpr uint32_t kSlotCount = 8;
constexpr uint32_t kStartRegPtr = 0x800A56FCu;  // the register word written 256 at the start
constexpr uint32_t kVblankBit = 0;
constexpr hw::Frame kStartFrame{24, {{ra, 16}}};
constexpr hw::Frame kHandlerFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// Start: returns the slot setter's address, which the manager puts in its table.
HW_GAME(800851A0, kVblankHandler, HW_NO_FLAGS, hw_call(kVblankZeroFill).with_args(2),
        hw_call(kIrqCallSetHandler).with_args(2))
HW_BODY(func_800851A0) {
  HW_BEGIN(func_800851A0);
  hw_frame_open(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kStartRegPtr, v0);
  r[v1] = 0x100u;
  hw_sw(ctx, r[v0], r[v1]);
  hw_sw(ctx, kGameVblankCount, 0);
  r[a0] = kSlots;
  r[a1] = kSlotCount;
  hw_cycles(ctx, 8);  // est: the constant, two stores, the arguments' halves, the call and its delay slot
  HW_CALL(0, kVblankZeroFill);
  r[a0] = kVblankBit;
  r[a1] = kVblankHandler;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(1, kIrqCallSetHandler);
  r[v0] = kSetVblankCallback;
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 3);  // est: the result's halves and the return
  HW_RETURN();
  HW_END();
}

// Handler: the count first, so the slots see its new value; then slots 0 to 7.
HW_GAME(800851F8, kSetVblankCallback, HW_NO_RESULT, hw_call_reg())
HW_BODY(func_800851F8) {
  HW_BEGIN(func_800851F8);
  hw_frame_open(ctx, kHandlerFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kGameVblankCount, v0);
  r[v0] += 1;
  hw_sw(ctx, kGameVblankCount, r[v0]);
  r[s0] = kSlots;
  r[s1] = 0;
  hw_cycles(ctx, 5);  // est: the increment, the store, the slot address's halves, the index
  while (r[s1] < kSlotCount) {
    r[v0] = hw_lw(ctx, r[s0], v0);
    hw_cycles(ctx, 2);  // est: the load's delay slot and the test
    if (r[v0] != 0) {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL_REG(0, r[v0]);
    }
    r[s1] += 1;
    r[s0] += 4;
    hw_cycles(ctx, 4);  // est: two additions, the compare and the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kHandlerFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Slot setter: returns the slot's previous routine; writes only a change.
HW_GAME(80085264, kVblankZeroFill, HW_LEAF)
HW_BODY(func_80085264) {
  HW_BEGIN(func_80085264);
  r[a0] = kSlots + (r[a0] << 2);
  hw_cycles(ctx, 3);  // est: the shift and the address's halves
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the compare and its delay slot
  if (r[v0] != r[a1]) {
    hw_sw(ctx, r[a0], r[a1]);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Zero fill: a1 words (unsigned, none for 0) from a0 upwards.
HW_GAME(80085290, 0x80085290u + 4 * 9, HW_LEAF | HW_NO_RESULT)  // the entry + 4 x 9 instructions
HW_BODY(func_80085290) {
  HW_BEGIN(func_80085290);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  while (r[a1] != 0) {
    hw_sw(ctx, r[a0], 0);
    r[a1] -= 1;
    r[a0] += 4;
    hw_cycles(ctx, 4);  // est: the store, two additions and the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_vblank_callbacks)
