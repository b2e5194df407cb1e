// The low-level SPU library's start-up and shared state: the hardware reset,
// the per-voice words, the transfer-complete event (opened once), the reverb
// state and work-area start, the layer's words cleared; the two kernel-call
// stubs of the event set-up; and the register writes by index that turn SPU
// RAM byte addresses into the registers' 8-byte units.
//
// Timing basis: the routines' steps and lengths (8, 58, 28, 17 and 41 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_spu_start)

namespace {
constexpr uint32_t kEventDescriptor = 0x800A58E0u;  // the transfer-complete event
constexpr uint32_t kEventReady = 0x800A5948u;       // 1 once the event is open
constexpr uint32_t kReverbTypeStarts = 0x800A5EE8u; // work-area start per reverb type, in units
constexpr uint32_t kReverbOn = 0x800A58ECu, kReverbForce = 0x800A58F0u, kReverbStart = 0x800A58F4u,
                   kReverbType = 0x800A58FCu, kDepthLeft = 0x800A5900u, kDepthRight = 0x800A5902u,
                   kReverbParam1 = 0x800A5904u, kReverbParam2 = 0x800A5908u;
constexpr uint32_t kRoundSwitch = 0x800A597Cu, kAddressShift = 0x800A5980u, kAddressUnit = 0x800A5984u,
                   kAddressMask = 0x800A5988u;
constexpr uint32_t kReverbStartIndex = 209;  // the reverb work-area start register
constexpr uint32_t kEventClass = 0xF0000009u, kEventSpec = 0x20, kEventMarkReady = 0x2000;
// Cleared at the end of the start-up, in this order.
constexpr uint32_t kClearedWords[] = {0x800A59B8u, 0x800A59BCu, 0x800A59C0u, 0x800A58E8u, 0x800A5974u,
                                      0x800A58E4u, 0x800A5910u, 0x800A590Cu, 0x800A5944u};
constexpr hw::Frame kEntryFrame{24, {{ra, 16}}};
constexpr hw::Frame kStartFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

HW_GAME(80089F90, kSpuLibraryStartMode, HW_NO_FLAGS,
        hw_call(kSpuLibraryStartMode).returns_to(0x80089FA0u).with_args(1))
HW_BODY(func_80089F90) {
  HW_BEGIN(func_80089F90);
  hw_frame_open(ctx, kEntryFrame);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call and the mode in its delay slot
  HW_CALL(0, kSpuLibraryStartMode);
  hw_frame_close(ctx, kEntryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Mode 0 also sets the 24 voice words; the event is opened only by the first start-up.
HW_GAME(80089FB0, kSpuEventSetUp, HW_NO_RESULT, hw_call(kIrqCallStart).returns_to(0x80089FC4u),
        hw_call(kSpuReset).returns_to(0x80089FCCu).with_args(1),
        hw_call(kSpuEventSetUp).returns_to(0x80089FF8u).with_args(0),
        hw_call(kSpuWriteRegister).returns_to(0x8008A040u).with_args(3))
HW_BODY(func_80089FB0) {
  HW_BEGIN(func_80089FB0);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy and the call
  HW_CALL(0, kIrqCallStart);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the call and the mode in its delay slot
  HW_CALL(1, kSpuReset);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[s0] == 0) {
    r[v1] = 23;
    do {
      hw_sh(ctx, kSpuBaseNotes + 2 * r[v1], 0xC000);
      r[v1] -= 1;
      hw_cycles(ctx, 4);  // est: the address, the store, the count, the branch
      HW_LOOP_SAFE_POINT();
    } while (static_cast<int32_t>(r[v1]) >= 0);
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kSpuEventSetUp);
  r[a1] = hw_lw(ctx, kReverbTypeStarts, a1);
  hw_sw(ctx, kReverbOn, 0);
  hw_sw(ctx, kReverbForce, 0);
  hw_sw(ctx, kReverbType, 0);
  hw_sh(ctx, kDepthLeft, 0);
  hw_sh(ctx, kDepthRight, 0);
  hw_sw(ctx, kReverbParam1, 0);
  hw_sw(ctx, kReverbParam2, 0);
  hw_sw(ctx, kReverbStart, r[a1]);
  r[a0] = kReverbStartIndex;
  r[a2] = 0;
  hw_cycles(ctx, 12);  // est: the address halves, eight stores, the arguments, the call
  HW_CALL(3, kSpuWriteRegister);
  for (uint32_t w : kClearedWords) hw_sw(ctx, w, 0);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 10);  // est: nine stores, the return
  HW_RETURN();
  HW_END();
}

// Once only: the DMA channel 4 handler installed and the event opened and
// enabled, interrupts off throughout.
HW_GAME(8008A098, 0x8008A098u + 112, HW_NO_RESULT,  // the entry + its 112 bytes
        hw_call(kEnterCritical).returns_to(0x8008A0BCu).with_args(0),
        hw_call(kSetSpuDmaCallback).returns_to(0x8008A0C8u).with_args(1),
        hw_call(kB0Call08).returns_to(0x8008A0E0u), hw_call(kB0Call0C).returns_to(0x8008A0F0u).with_args(1),
        hw_call(kExitCritical).returns_to(0x8008A0F8u).with_args(0))
HW_BODY(func_8008A098) {
  HW_BEGIN(func_8008A098);
  hw_frame_open(ctx, kEntryFrame);
  r[v0] = hw_lw(ctx, kEventReady, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its branch
  if (r[v0] == 0) {
    hw_sw(ctx, kEventReady, 1);
    hw_cycles(ctx, 3);  // est: the constant, the store, the call
    HW_CALL(0, kEnterCritical);
    r[a0] = kSpuTransferDone;
    hw_cycles(ctx, 3);  // est: the handler's halves, the call
    HW_CALL(1, kSetSpuDmaCallback);
    r[a0] = kEventClass;
    r[a1] = kEventSpec;
    r[a2] = kEventMarkReady;
    r[a3] = 0;
    hw_cycles(ctx, 6);  // est: the arguments' halves, the call
    HW_CALL(2, kB0Call08);
    hw_sw(ctx, kEventDescriptor, r[v0]);
    r[a0] = r[v0];
    hw_cycles(ctx, 3);  // est: the store, the argument, the call
    HW_CALL(3, kB0Call0C);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(4, kExitCritical);
  }
  hw_frame_close(ctx, kEntryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME_KERNEL_CALL_INTO_NEXT(8008A110, kB0Call0C, 0xB0u, 0x08u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008A120, kSpuReset, 0xB0u, 0x0Cu)

// Register index i is the halfword at base + 2 i; a byte address is turned into units.
HW_GAME(8008AA3C, kSpuWriteAddress, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8008AA3C) {
  HW_BEGIN(func_8008AA3C);
  r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1) + 2 * r[a0];
  hw_cycles(ctx, 4);  // est: the address half, the shift, the sum, the test
  if (r[a2] != 0) {
    r[v0] = hw_lw(ctx, kAddressShift, v0);
    r[a1] >>= (r[v0] & 31);
    hw_cycles(ctx, 1);  // est: the shift
  }
  hw_sh(ctx, r[v1], r[a1]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The address rounded up to a unit when the switch is on; -2 returns it,
// -1 its units, any other index also writes the units to that register.
HW_GAME(8008AA80, 0x8008AA80u + 164, HW_LEAF)  // the entry + its 164 bytes
HW_BODY(func_8008AA80) {
  HW_BEGIN(func_8008AA80);
  r[v0] = hw_lw(ctx, kRoundSwitch, v0);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) {
    r[v1] = hw_lw(ctx, kAddressUnit, v1);
    hw_divu(ctx, r[a1], r[v1]);
    hw_cycles(ctx, 3);  // est: the division's plain trap steps, the test
    if (hw_mfhi(ctx) != 0) {
      r[a1] = (r[a1] + r[v1]) & ~hw_lw(ctx, kAddressMask, v0);
      hw_cycles(ctx, 3);  // est: the sum, the complement, the and
    }
  }
  r[a2] = r[a1] >> (hw_lw(ctx, kAddressShift, v0) & 31);
  r[v0] = r[a1];
  hw_cycles(ctx, 4);  // est: the shift, the result, the two compares
  if (r[a0] == 0xFFFFFFFEu) HW_RETURN();
  if (r[a0] == 0xFFFFFFFFu) {
    r[v0] = r[a2] & 0xFFFFu;
    hw_cycles(ctx, 2);  // est: the mask and the return
    HW_RETURN();
  }
  hw_sh(ctx, hw_lw(ctx, kSpuRegisterBasePtr, v1) + 2 * r[a0], r[a2]);
  hw_cycles(ctx, 5);  // est: the address half, the shift, the sum, the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_spu_start)
