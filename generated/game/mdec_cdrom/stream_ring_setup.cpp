// The stream ring's set-up: its area and size, the reset of its indices,
// flags and header slots, the preparation of a stream (searching for its
// start frame on channel 0, no frame in progress), the searching, start and
// end words, the clearing of a range of header slots, and the stop that
// unhooks the sector and DMA callbacks and ends the drive's data requests.
//
// Timing basis: the routines' steps and lengths (7 to 33 words), estimated
// per stretch; loads timed by their helpers.
#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_stream_ring_setup)

namespace {
using namespace stream_ring;
constexpr uint32_t kCdIndexWord = 0x800A41C8u;  // the CD-ROM index/status register's address
constexpr uint32_t kCdPort3Word = 0x800A41D4u;  // CD-ROM register 3's address (the request register at index 0)
constexpr hw::Frame kCallFrame{24, {{ra, 16}}};
constexpr hw::Frame kPrepareFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
}  // namespace

// The ring's base and size, then the reset.
HW_GAME(80082010, 0x80082010u + 44, HW_NO_RESULT, hw_call(kStreamReset).with_args(0))  // the entry + 44 bytes
HW_BODY(func_80082010) {
  HW_BEGIN(func_80082010);
  hw_frame_open(ctx, kCallFrame);
  hw_sw(ctx, kRingBase, r[a0]);
  hw_cycles(ctx, 3);  // est: the address half, the call; the second store in its delay slot
  hw_sw(ctx, kRingSectors, r[a1]);
  HW_CALL(0, kStreamReset);
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Indices and the last-transfer flag to 0, every header word of the ring to
// 0, then the deferred flag, the expected sector and the current frame.
HW_GAME(80082040, kStreamStop, HW_NO_RESULT, hw_call(kStreamClearSlots).with_args(2))
HW_BODY(func_80082040) {
  HW_BEGIN(func_80082040);
  hw_frame_open(ctx, kCallFrame);
  r[a1] = hw_lw(ctx, kRingSectors, a1);
  hw_sw(ctx, kReadIndex, 0);
  hw_sw(ctx, kFrameStart, 0);
  hw_sw(ctx, kWriteIndex, 0);
  hw_sw(ctx, kLastDmaBusy, 0);
  r[a0] = 0;
  hw_cycles(ctx, 7);  // est: the address half, four stores, the call, the first slot in its delay slot
  HW_CALL(0, kStreamClearSlots);
  hw_sw(ctx, kSectorDeferred, 0);
  hw_sh(ctx, kNextSector, 0);
  hw_sw(ctx, kCurFrame, 0);
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 5);  // est: the address half, three stores, the return
  HW_RETURN();
  HW_END();
}

// Stop, in a critical section: both callbacks unhooked through the setters
// of whichever library holds them, then the index and request registers 0.
HW_GAME(800820A0, kStreamPrepare, HW_NO_RESULT, hw_call(kEnterCritical).with_args(0),
        hw_call(kCdStreamSetDmaCallback).with_args(1), hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kSetCdDmaCallback).with_args(1), hw_call(kSetCdCallback).with_args(1),
        hw_call(kExitCritical).with_args(0))
HW_BODY(func_800820A0) {
  HW_BEGIN(func_800820A0);
  hw_frame_open(ctx, kCallFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kEnterCritical);
  r[v1] = hw_lw(ctx, kCdStreamInstalled, v1);
  hw_cycles(ctx, 4);  // est: the address half, the constant, the compare and its delay slot
  if (r[v1] == 1) {
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(1, kCdStreamSetDmaCallback);
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(2, kCdStreamSetDataHook);
  } else {
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(3, kSetCdDmaCallback);
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(4, kSetCdCallback);
  }
  r[v0] = hw_lw(ctx, kCdIndexWord, v0);
  hw_cycles(ctx, 2);  // est: the address half, the load's delay slot
  hw_sb(ctx, r[v0], 0);
  r[v0] = hw_lw(ctx, kCdPort3Word, v0);
  hw_cycles(ctx, 4);  // est: the store, the address half, the load's delay slot, the call
  hw_sb(ctx, r[v0], 0);  // in the call's delay slot
  HW_CALL(5, kExitCritical);
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Prepare a stream: searching from the start frame a1 to the end frame a2,
// the frame callback a3 and the end callback (the fifth word); mode bit 0.
// The indices and the slots stay as they are.
HW_GAME(80082120, 0x80082120u + 132, HW_NO_RESULT, hw_call(kStreamSetSearch).with_args(3))  // the entry + 132 bytes
HW_BODY(func_80082120) {
  HW_BEGIN(func_80082120);
  hw_frame_open(ctx, kPrepareFrame);
  r[s0] = r[a0];
  r[s1] = r[a3];
  r[s2] = hw_lw(ctx, r[sp] + 48, s2);
  r[a0] = 1;
  hw_cycles(ctx, 5);  // est: two moves, the flag, the call and its delay slot
  HW_CALL(0, kStreamSetSearch);
  r[s0] &= 1u;
  hw_cycles(ctx, 2);  // est: the mask, the address half
  hw_sw(ctx, kEmuSource, 0);
  hw_sw(ctx, kFrameCallback, r[s1]);
  hw_sw(ctx, kMode, r[s0]);
  hw_sw(ctx, kChannel, 0);
  hw_sw(ctx, kNextChannel, 0);
  hw_sh(ctx, kNextSector, 0);
  hw_sw(ctx, kCurFrame, 0);
  hw_sw(ctx, kEndCallback, r[s2]);
  hw_cycles(ctx, 8);  // est: the eight stores
  hw_frame_close(ctx, kPrepareFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Frees header slots a0 .. a0 + a1 - 1 with a word store each (state and
// type halfwords); no wrap. The ring's base is loaded on every pass.
HW_GAME(80082260, 0x80082260u + 52, HW_LEAF | HW_NO_RESULT)  // the entry + 52 bytes
HW_BODY(func_80082260) {
  HW_BEGIN(func_80082260);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a1] != 0) {
    r[v1] = 0;
    hw_cycles(ctx, 1);  // est: the counter
    while (r[v1] < r[a1]) {
      r[v0] = hw_lw(ctx, kRingBase, v0);
      hw_sw(ctx, header_address(r[v0], r[a0] + r[v1]), 0);
      r[v1] += 1;
      hw_cycles(ctx, 8);  // est: the address half, the index, its shift, the sum, the store, the step, the compare, the branch
      HW_LOOP_SAFE_POINT();
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Searching flag, start frame, end frame (the last store in the return's
// delay slot).
HW_GAME(80082360, 0x80082360u + 28, HW_LEAF | HW_NO_RESULT)  // the entry + 28 bytes
HW_BODY(func_80082360) {
  HW_BEGIN(func_80082360);
  hw_sw(ctx, kSearching, r[a0]);
  hw_sw(ctx, kStartFrame, r[a1]);
  hw_sw(ctx, kEndFrame, r[a2]);
  hw_cycles(ctx, 5);  // est: the address half, three stores, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_stream_ring_setup)
