// The game library's vertical-blank count and its eight callback slots: the
// module's start (clears them, installs the handler on interrupt bit 0), the
// handler (counts, then calls the filled slots in order), the slot setter and
// the module's word-wise zero fill.
//
// Timing basis: the routine's steps and lengths (22, 27, 11 and 9 words); loads
// timed by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_vblank_callbacks)

namespace {
constexpr uint32_t kSlots = 0x800A56D8u;        // eight routine words, 0 = empty
constexpr uint32_t kSlotCount = 8;
constexpr uint32_t kVblankCount = 0x800A56F8u;  // GameVblankCount
constexpr uint32_t kStartRegPtr = 0x800A56FCu;  // the register word written 256 at the start
constexpr uint32_t kZeroFill = 0x80085290u;
constexpr uint32_t kSetHandler = 0x80084A40u;
constexpr uint32_t kHandler = 0x800851F8u;
constexpr uint32_t kSetSlot = 0x80085264u;
}  // namespace

// Start: returns the slot setter's address, which the manager puts in its table.
HW_GAME(800851A0, 0x800851F8u, 0, hw_call(kZeroFill).with_args(2), hw_call(kSetHandler).with_args(2))
HW_BODY(func_800851A0) {
  HW_BEGIN(func_800851A0);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[ra]);
  hw_cycles(ctx, 3);  // est: the frame, the store, the address half
  r[v0] = hw_lw(ctx, kStartRegPtr, v0);
  r[v1] = 0x100u;
  hw_sw(ctx, r[v0], r[v1]);
  hw_sw(ctx, kVblankCount, 0);
  r[a0] = kSlots;
  r[a1] = kSlotCount;
  hw_cycles(ctx, 8);  // est: the constant, two stores, the arguments' halves, the call and its delay slot
  HW_CALL(0, kZeroFill);
  r[a0] = 0;
  r[a1] = kHandler;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(1, kSetHandler);
  r[v0] = kSetSlot;
  r[ra] = hw_lw(ctx, r[sp] + 16, ra);
  r[sp] += 24;
  hw_cycles(ctx, 4);  // est: the result's halves, the return and the frame's release
  HW_RETURN();
  HW_END();
}

// Handler: the count first, so the slots see its new value; then slots 0 to 7.
HW_GAME(800851F8, 0x80085264u, HW_NO_RESULT, hw_call_reg())
HW_BODY(func_800851F8) {
  HW_BEGIN(func_800851F8);
  r[sp] -= 32;
  hw_sw(ctx, r[sp] + 16, r[s0]);
  hw_sw(ctx, r[sp] + 20, r[s1]);
  hw_sw(ctx, r[sp] + 24, r[ra]);
  hw_cycles(ctx, 5);  // est: the frame, three stores, the address half
  r[v0] = hw_lw(ctx, kVblankCount, v0);
  r[v0] += 1;
  hw_sw(ctx, kVblankCount, r[v0]);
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
  r[ra] = hw_lw(ctx, r[sp] + 24, ra);
  r[s1] = hw_lw(ctx, r[sp] + 20, s1);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 32;
  hw_cycles(ctx, 2);  // est: the return and the frame's release in its delay slot
  HW_RETURN();
  HW_END();
}

// Slot setter: returns the slot's previous routine; writes only a change.
HW_GAME(80085264, 0x80085290u, HW_LEAF)
HW_BODY(func_80085264) {
  HW_BEGIN(func_80085264);
  r[a0] = kSlots + (r[a0] << 2);
  hw_cycles(ctx, 3);  // est: the shift and the address's halves
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the compare and its delay slot
  if (r[v0] != r[a1]) {
    hw_sw(ctx, r[a0], r[a1]);
    hw_cycles(ctx, 1);
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Zero fill: a1 words (unsigned, none for 0) from a0 upwards.
HW_GAME(80085290, 0x800852B4u, HW_LEAF | HW_NO_RESULT)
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
