// The reverb work-area clear: a mode's work area, from its start to the end
// of SPU RAM, overwritten with the clear block by DMA in pieces of at most
// 1,024 bytes, each waited for through the transfer-complete event. The
// transfer method and the transfer-complete callback are set aside meanwhile,
// so that every piece ends in the event the wait looks for.
//
// Timing basis: the routine's steps and length (101 words), estimated per
// stretch; the loop charged per piece.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_reverb_area_clear)

namespace {
constexpr uint32_t kEventDescriptor = 0x800A58E0u, kTransferMethod = 0x800A5974u, kAddressShift = 0x800A5980u,
                   kTransferCallback = 0x800A5990u;
constexpr uint32_t kClearBlock = 0x800A59C8u;  // 1,024 bytes of the executable's data
constexpr uint32_t kAreaStarts = 0x800A5EE8u;  // 10 words: each mode's first work-area unit
constexpr uint32_t kModes = 10, kPiece = 1024, kIoMethod = 1;
constexpr uint32_t kSpuEnd = 0x10000, kModeZeroStart = 0xFFF0, kModeZeroLength = 16;  // in units
constexpr uint32_t kSetAddress = 2, kPrepareWrite = 1, kStartDma = 3;
// The saved callback at sp+16.
constexpr uint32_t kSavedCallback = 16;
constexpr hw::Frame kFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {ra, 48}}};
}  // namespace

HW_GAME(8008C0C0, 0x8008C0C0u + 404, HW_NO_FLAGS,  // the entry + its 404 bytes
        hw_call(kReverbAreaInUse).returns_to(0x8008C110u).with_args(1),
        hw_call(kSpuCommand).returns_to(0x8008C1C8u), hw_call(kSpuCommand).returns_to(0x8008C1D0u),
        hw_call(kSpuCommand).returns_to(0x8008C1E4u), hw_call(kB0Call0A).returns_to(0x8008C1F8u).with_args(1))
HW_BODY(func_8008C0C0) {
  HW_BEGIN(func_8008C0C0);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  hw_sw(ctx, r[sp] + kSavedCallback, 0);
  hw_cycles(ctx, 4);  // est: the copy, the store, the compare and its branch
  if (r[s0] >= kModes) {
    r[v0] = 0xFFFFFFFFu;
    hw_frame_close(ctx, kFrame);
    hw_cycles(ctx, 2);  // est: the result and the return
    HW_RETURN();
  }
  r[a0] = hw_lw(ctx, kAreaStarts + 4 * r[s0], a0);
  hw_cycles(ctx, 4);  // est: the table's halves, the index, the call
  HW_CALL(0, kReverbAreaInUse);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) {
    r[v0] = 0xFFFFFFFFu;
    hw_frame_close(ctx, kFrame);
    hw_cycles(ctx, 2);  // est: the result and the return
    HW_RETURN();
  }

  // Start and length in bytes; mode 0's area is the last 16 units.
  r[v1] = hw_lw(ctx, kAddressShift, v1) & 31;
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[s0] == 0) {
    r[s1] = kModeZeroStart << r[v1];
    r[s2] = kModeZeroLength << r[v1];
    hw_cycles(ctx, 4);  // est: the constants, two shifts
  } else {
    r[v0] = hw_lw(ctx, kAreaStarts + 4 * r[s0], v0);
    r[s1] = r[v0] << r[v1];
    r[s2] = (kSpuEnd - r[v0]) << r[v1];
    hw_cycles(ctx, 6);  // est: the table's halves, the index, the difference, two shifts
  }

  // The I/O method is switched off for the pieces and noted for its return.
  r[s3] = 0;
  r[v0] = hw_lw(ctx, kTransferMethod, v0);
  hw_cycles(ctx, 3);  // est: the note, the compare and its branch
  if (r[v0] == kIoMethod) {
    hw_sw(ctx, kTransferMethod, 0);
    r[s3] = kIoMethod;
    hw_cycles(ctx, 2);  // est: the store, the note
  }
  r[v0] = hw_lw(ctx, kTransferCallback, v0);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) {
    hw_sw(ctx, r[sp] + kSavedCallback, r[v0]);
    hw_sw(ctx, kTransferCallback, 0);
    hw_cycles(ctx, 2);  // est: the two stores
  }

  // Every piece is sent from the clear block's start; a remainder of at most
  // 1,024 bytes is the last.
  r[s5] = 0;
  while (r[s5] == 0) {
    r[s4] = kPiece;
    hw_cycles(ctx, 4);  // est: the piece, the compare and its branch, the last mark
    if (r[s2] <= kPiece) {
      r[s4] = r[s2];
      r[s5] = 1;
      hw_cycles(ctx, 2);  // est: the remainder, the last mark
    }
    r[a0] = kSetAddress;
    r[a1] = r[s1];
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL(1, kSpuCommand);
    r[a0] = kPrepareWrite;
    hw_cycles(ctx, 2);  // est: the argument, the call
    HW_CALL(2, kSpuCommand);
    r[a0] = kStartDma;
    r[a1] = kClearBlock;
    r[a2] = r[s4];
    hw_cycles(ctx, 5);  // est: the command, the block's halves, the count, the call
    HW_CALL(3, kSpuCommand);
    r[a0] = hw_lw(ctx, kEventDescriptor, a0);
    hw_cycles(ctx, 2);  // est: the address's half, the call
    HW_CALL(4, kB0Call0A);
    r[s2] -= kPiece;
    r[s1] += kPiece;
    hw_cycles(ctx, 3);  // est: the two sums, the loop test
  }

  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[s3] != 0) {
    hw_sw(ctx, kTransferMethod, r[s3]);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[v0] = hw_lw(ctx, r[sp] + kSavedCallback, v0);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) {
    hw_sw(ctx, kTransferCallback, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[v0] = 0;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_reverb_area_clear)
