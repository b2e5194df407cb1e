// Single settings in the SPU control register: the reverb master switch, the
// noise clock, and an address register read back in bytes.
//
// Timing basis: the routines' steps and lengths (15, 18 and 58 words),
// estimated per stretch.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_control_register)

namespace {
constexpr uint32_t kReverbOn = 0x800A58ECu, kSkipAreaTest = 0x800A58F0u, kReverbStart = 0x800A58F4u;
constexpr uint32_t kDepthLeft = 0x800A5900u, kDepthRight = 0x800A5902u, kAddressShift = 0x800A5980u;
constexpr uint32_t kControl = 0x1AA, kReverbOutLeft = 0x184, kReverbOutRight = 0x186;
constexpr uint32_t kReverbEnable = 0x80;
constexpr hw::Frame kSwitchFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// Read back: an address register in 8-byte units becomes bytes, unless the
// caller asks for the raw value with -1.
HW_GAME(8008AB24, 0x8008AB24u + 60, HW_LEAF)  // the entry + its 60 bytes
HW_BODY(func_8008AB24) {
  HW_BEGIN(func_8008AB24);
  r[v0] = hw_lhu(ctx, hw_lw(ctx, kSpuRegisterBasePtr, v1) + 2 * r[a0], v0);
  hw_cycles(ctx, 7);  // est: the base, the address, the load, the compare and its branch
  if (r[a1] != 0xFFFFFFFFu) {
    r[v0] <<= hw_lw(ctx, kAddressShift, v1) & 31;
    hw_cycles(ctx, 3);  // est: the shift's load and the shift
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8008B3E0, 0x8008B3E0u + 72, HW_LEAF)  // the entry + its 72 bytes
HW_BODY(func_8008B3E0) {
  HW_BEGIN(func_8008B3E0);
  const int32_t clock = static_cast<int32_t>(r[a0]);
  r[v0] = clock < 0 ? 0 : clock >= 64 ? 63 : r[a0];
  r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1) + kControl;
  hw_sh(ctx, r[v1], (hw_lhu(ctx, r[v1], a0) & 0xC0FF) | (r[v0] & 0x3F) << 8);
  hw_cycles(ctx, 16);  // est: the two compares and their branches, the base, the load, the masks, the shift, the or, the store, the return
  HW_RETURN();
  HW_END();
}

// Switching on is refused (and reverb left off) when the work area overlaps a
// block in use, unless the test is to be skipped.
HW_GAME(8008B430, 0x8008B430u + 232, HW_NO_FLAGS,  // the entry + its 232 bytes
        hw_call(kReverbAreaInUse).returns_to(0x8008B4B8u).with_args(1))
HW_BODY(func_8008B430) {
  HW_BEGIN(func_8008B430);
  hw_frame_open(ctx, kSwitchFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 4);  // est: the copy, the mode tests and their branches
  if (r[s0] == 0) {
    r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1);
    r[v0] = hw_lhu(ctx, r[v1] + kControl, v0);
    hw_sw(ctx, kReverbOn, 0);
    hw_sh(ctx, r[v1] + kControl, r[v0] & 0xFF7F);
    r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1);
    hw_sh(ctx, r[v1] + kReverbOutLeft, 0);
    hw_sh(ctx, r[v1] + kReverbOutRight, 0);
    hw_sh(ctx, kDepthLeft, 0);
    hw_sh(ctx, kDepthRight, 0);
    hw_cycles(ctx, 14);  // est: the base twice, the load, the mask, six stores, the addresses
  } else if (r[s0] == 1) {
    r[v0] = 0;
    hw_cycles(ctx, 3);  // est: the flag's load, the compare and its branch
    if (hw_lw(ctx, kSkipAreaTest, v0) != 1) {
      r[a0] = hw_lw(ctx, kReverbStart, a0);
      hw_cycles(ctx, 3);  // est: the argument's load, the call and its delay slot
      HW_CALL(0, kReverbAreaInUse);
      hw_cycles(ctx, 2);  // est: the compare and its branch
    }
    r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1);
    r[a0] = hw_lhu(ctx, r[v1] + kControl, a0);
    if (r[v0] == 1) {
      hw_sw(ctx, kReverbOn, 0);
      hw_sh(ctx, r[v1] + kControl, r[a0] & 0xFF7F);
    } else {
      hw_sw(ctx, kReverbOn, 1);
      hw_sh(ctx, r[v1] + kControl, r[a0] | kReverbEnable);
    }
    hw_cycles(ctx, 8);  // est: the base, the load, the value, the store, the mask, the store, the jump
  }
  r[v0] = hw_lw(ctx, kReverbOn, v0);
  hw_frame_close(ctx, kSwitchFrame);
  hw_cycles(ctx, 3);  // est: the result's load and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_control_register)
