// Sound-RAM transfer control: the transfer method, the start address of the
// next transfer with its bounds, the start of a transfer with its length cap,
// the test of or wait for its end through the transfer-complete event, and
// the transfer-done flag's query and setter.
//
// Timing basis: the routines' steps and lengths (12, 23, 23, 41, 10 and 6
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_transfer_control)

namespace {
constexpr uint32_t kEventDescriptor = 0x800A58E0u;  // the transfer-complete event
constexpr uint32_t kTransferMode = 0x800A58E8u;     // 1 = register by register, else DMA
constexpr uint32_t kTransferAddress = 0x800A5970u;  // u16: the next transfer's start, in units
constexpr uint32_t kRegisterTransfer = 0x800A5974u;
constexpr uint32_t kAddressShift = 0x800A5980u;
constexpr uint32_t kTransferDone = 0x800A598Cu;      // 1 = no transfer outstanding
constexpr uint32_t kTransferCallback = 0x800A5990u;  // 0 = the end is reported by the event
// SPU RAM open to transfers: bytes 0x1010 to 0x7FFF8; at most 0x7EFF0 bytes.
constexpr uint32_t kFirstByte = 0x1010, kSpan = 0x7EFE8, kLongest = 0x7EFF0;
constexpr uint32_t kUnitsOnly = 0xFFFFFFFFu;  // the address writer's selector: convert, write nothing
constexpr uint32_t kWait = 1;
constexpr hw::Frame kAddressFrame{24, {{ra, 16}}};
constexpr hw::Frame kWriteFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kWaitFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// Without a completion callback the end is seen only through the event, so
// the transfer is outstanding until then; with one the flag is not touched.
HW_GAME(8008C430, 0x8008C430u + 92, HW_NO_FLAGS,  // the entry + its 92 bytes
        hw_call(kSpuWrite).with_args(2))
HW_BODY(func_8008C430) {
  HW_BEGIN(func_8008C430);
  hw_frame_open(ctx, kWriteFrame);
  r[s0] = r[a1];
  hw_cycles(ctx, 4);  // est: the copy, the bound's halves, the compare and its branch
  if (r[s0] > kLongest) {
    r[s0] = kLongest;
    hw_cycles(ctx, 2);  // est: the bound's halves
  }
  r[a1] = r[s0];
  hw_cycles(ctx, 2);  // est: the length and the call
  HW_CALL(0, kSpuWrite);
  r[v0] = hw_lw(ctx, kTransferCallback, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its branch
  if (r[v0] == 0) {
    hw_sw(ctx, kTransferDone, 0);
    hw_cycles(ctx, 2);  // est: the address half and the store
  }
  r[v0] = r[s0];
  hw_frame_close(ctx, kWriteFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// A refused address changes nothing; an accepted one is kept in units, so the
// byte address returned is the one rounded to a whole unit.
HW_GAME(8008C490, 0x8008C490u + 92, HW_NO_FLAGS,  // the entry + its 92 bytes
        hw_call(kSpuWriteAddress).with_args(2))
HW_BODY(func_8008C490) {
  HW_BEGIN(func_8008C490);
  hw_frame_open(ctx, kAddressFrame);
  r[a1] = r[a0];
  r[v0] = r[a0] - kFirstByte;
  r[v1] = kSpan;
  hw_cycles(ctx, 6);  // est: the copy, the difference, the bound's halves, the compare and its branch
  if (r[v0] > r[v1]) {
    r[v0] = 0;
    hw_frame_close(ctx, kAddressFrame);
    hw_cycles(ctx, 3);  // est: the result, the jump to the exit, the return
    HW_RETURN();
  }
  r[a0] = kUnitsOnly;
  hw_cycles(ctx, 2);  // est: the selector and the call
  HW_CALL(0, kSpuWriteAddress);
  hw_sh(ctx, kTransferAddress, r[v0]);
  r[v0] = hw_lhu(ctx, kTransferAddress, v0);
  r[v1] = hw_lw(ctx, kAddressShift, v1);
  r[v0] <<= (r[v1] & 31);
  hw_cycles(ctx, 4);  // est: two address halves, the store, the shift
  hw_frame_close(ctx, kAddressFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The switch the write routine reads is a full word, 1 only for mode 1.
HW_GAME(8008C4F0, kSpuTransferWait, HW_LEAF)
HW_BODY(func_8008C4F0) {
  HW_BEGIN(func_8008C4F0);
  hw_sw(ctx, kTransferMode, r[a0]);
  r[v0] = r[a0] == 1 ? 1u : 0u;
  hw_sw(ctx, kRegisterTransfer, r[v0]);
  hw_cycles(ctx, 12);  // est: two address halves, two stores, the compare, its branch, the value, the return
  HW_RETURN();
  HW_END();
}

// One kernel test per pass of the wait; the descriptor is read afresh for
// each. A register-by-register transfer has always ended.
HW_GAME(8008C520, 0x8008C520u + 164, HW_NO_FLAGS,  // the entry + its 164 bytes
        hw_call(kB0Call0B).with_args(1))
HW_BODY(func_8008C520) {
  HW_BEGIN(func_8008C520);
  hw_frame_open(ctx, kWaitFrame);
  r[s1] = r[a0];
  r[s0] = 1;
  r[v0] = hw_lw(ctx, kTransferMode, v0);
  hw_cycles(ctx, 5);  // est: the copy, the one, the address half, the compare and its branch
  if (r[v0] == r[s0]) {
    r[v0] = r[s0];
    hw_frame_close(ctx, kWaitFrame);
    hw_cycles(ctx, 3);  // est: the result, the jump to the exit, the return
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, kTransferDone, v0);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its branch
  if (r[v0] == r[s0]) {
    r[v0] = r[s0];
    hw_frame_close(ctx, kWaitFrame);
    hw_cycles(ctx, 3);  // est: the result, the jump to the exit, the return
    HW_RETURN();
  }
  for (;;) {
    r[a0] = hw_lw(ctx, kEventDescriptor, a0);
    hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
    HW_CALL(0, kB0Call0B);
    hw_cycles(ctx, 2);  // est: the mode's compare and its branch
    if (r[s1] != kWait) break;
    hw_cycles(ctx, 2);  // est: the result's test and its branch
    if (r[v0] != 0) break;
  }
  if (r[s1] == kWait || r[v0] == r[s0]) {
    hw_sw(ctx, kTransferDone, r[s0]);
    hw_cycles(ctx, 4);  // est: the result's compare, its branch, the address half, the store
  }
  if (r[s1] == kWait) r[v0] = r[s0];
  hw_frame_close(ctx, kWaitFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// 1 marks a transfer outstanding (flag 0), anything else none (flag 1).
HW_GAME(8008C5E0, kTransferPending, HW_LEAF)
HW_BODY(func_8008C5E0) {
  HW_BEGIN(func_8008C5E0);
  hw_sw(ctx, kTransferDone, r[a0] == 1 ? 0u : 1u);
  r[v0] = 1;
  hw_cycles(ctx, 9);  // est: the one, the compare, its branch, the address half, the store, the jump, the result, the return
  HW_RETURN();
  HW_END();
}

// Any flag value but 1 counts as outstanding.
HW_GAME(8008C608, kSpuVoiceStatusRange, HW_LEAF)
HW_BODY(func_8008C608) {
  HW_BEGIN(func_8008C608);
  r[v0] = hw_lw(ctx, kTransferDone, v0);
  r[v0] = (r[v0] ^ 1u) != 0 ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: the address half, the xor, the compare, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_transfer_control)
