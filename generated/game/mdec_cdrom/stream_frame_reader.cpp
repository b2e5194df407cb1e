// The stream ring's reader side: taking the next complete frame, looking at
// the read position without taking it, giving a taken frame back (which
// moves the read position past it), and the disc position and number of the
// last frame the writer completed, with the BCD position-to-sector
// conversion it uses.
//
// A frame is handed out as the header slot h and the data slot d of its
// first sector; its data is one run of 2016 bytes per sector from d, since a
// frame never wraps inside the ring.
//
// Timing basis: the routines' steps and lengths (22 to 46 words), estimated
// per stretch; loads timed by their helpers; the slot index from a data
// address by the guest's reciprocal multiplication, with its MULT timing.
#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_stream_frame_reader)

namespace {
using namespace stream_ring;
constexpr uint32_t kLeadIn = 150;
constexpr hw::Frame kPositionFrame{24, {{s0, 16}, {ra, 20}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The slot at the read position, past a wrap marker: a marker sends the read
// position to slot 0 and is freed only when an end frame is set. v0 = h.
void read_slot(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[a2] = hw_lw(ctx, kRingBase, a2);
  r[a3] = hw_lw(ctx, kReadIndex, a3);
  r[v0] = header_address(r[a2], r[a3]);
  r[v1] = hw_lhu(ctx, r[v0], v1);
  hw_cycles(ctx, 6);  // est: the address half, the shift, the sum, the constant, the compare, its delay slot
  if (r[v1] == kWrapMarker) {
    hw_cycles(ctx, 1);  // est: the address half
    hw_sw(ctx, kReadIndex, 0);
    r[v1] = hw_lw(ctx, kEndFrame, v1);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v1] != 0) {
      hw_sh(ctx, r[v0], kFree);
      hw_cycles(ctx, 1);  // est: the store
    }
    r[a2] = hw_lw(ctx, kRingBase, a2);
    r[a3] = hw_lw(ctx, kReadIndex, a3);
    r[v0] = header_address(r[a2], r[a3]);
    hw_cycles(ctx, 3);  // est: the address half, the shift, the sum
  }
}
// d and h of the read position into the caller's words (a0, a1).
void hand_out(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[a3] = hw_lw(ctx, kReadIndex, a3);
  r[v1] = hw_lw(ctx, kRingSectors, v1);
  r[t0] = data_address(r[a2], r[v1], r[a3]);
  hw_cycles(ctx, 8);  // est: the address half, the data offset's shifts and subtraction, the sums, two stores
  hw_sw(ctx, r[a0], r[t0]);
  hw_sw(ctx, r[a1], r[v0]);
}
}  // namespace

// Takes the frame at the read position: 0 with d and h stored, 1 when its
// first slot is not ready. The read position stays.
HW_GAME(800822A0, 0x800822A0u + 184, HW_LEAF)  // the entry + 184 bytes
HW_BODY(func_800822A0) {
  HW_BEGIN(func_800822A0);
  read_slot(ctx);
  r[v1] = hw_lhu(ctx, r[v0], v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] != kReady) {
    r[v0] = 1;
    hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
    HW_RETURN();
  }
  hw_cycles(ctx, 2);  // est: the state, its store
  hw_sh(ctx, r[v0], kTaken);
  hand_out(ctx);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

// Gives back the frame whose data slot is a0: every slot of it freed, the
// read position past it. 0; 1 when its first slot is not taken.
HW_GAME(800821B0, 0x800821B0u + 172, HW_LEAF)  // the entry + 172 bytes
HW_BODY(func_800821B0) {
  HW_BEGIN(func_800821B0);
  r[a1] = hw_lw(ctx, kRingBase, a1);
  r[a2] = hw_lw(ctx, kRingSectors, a2);
  r[v1] = r[a0] - (r[a1] + (r[a2] << 5));  // the byte difference
  r[v0] = static_cast<uint32_t>(s32(r[v1]) >> 2);
  hw_cycles(ctx, 6);  // est: the address half, the shift, the sum, the difference, the shift, the reciprocal's half
  hw_mult(ctx, r[v0], 0x82082083u);
  r[a3] = hw_mfhi(ctx);
  r[a3] = static_cast<uint32_t>(s32(r[a3] + r[v0]) >> 8) - static_cast<uint32_t>(s32(r[v1]) >> 31);
  r[v0] = header_address(r[a1], r[a3]);
  r[t0] = hw_lh(ctx, r[v0], t0);
  r[t1] = hw_lhu(ctx, r[v0] + kSectorCount, t1);
  hw_cycles(ctx, 9);  // est: the reciprocal's half, the sum, two shifts, the subtraction, the slot's shift and sum, the compare
  if (r[t0] != kTaken) {
    r[v0] = 1;
    hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
    HW_RETURN();
  }
  r[t1] = hw_sext16(r[t1]);
  r[v1] = 0;
  hw_cycles(ctx, 3);  // est: the sign extension's shifts, the counter
  while (s32(r[v1]) < s32(r[t1])) {
    r[a1] = hw_lw(ctx, kRingBase, a1);
    hw_sh(ctx, header_address(r[a1], r[a3] + r[v1]), kFree);
    r[v1] += 1;
    hw_cycles(ctx, 7);  // est: the address half, the index, the shift, the sum, the store, the step, the branch
    HW_LOOP_SAFE_POINT();
  }
  r[a3] += s32(r[t1]) > 0 ? r[t1] : 0u;
  hw_sw(ctx, kReadIndex, r[a3]);
  r[v0] = 0;
  hw_cycles(ctx, 4);  // est: the index, the address half, the store, the return
  HW_RETURN();
  HW_END();
}

// The position of the last complete frame into the record at a0 and its
// number; -1 (the record untouched) when the drive delivers no position bytes.
HW_GAME(80082EFC, 0x80082EFCu + 88, HW_NO_FLAGS, hw_call(kBcdPositionToSector).with_args(1),  // the entry + 88 bytes
        hw_call(kCdSectorPosition).with_args(2))
HW_BODY(func_80082EFC) {
  HW_BEGIN(func_80082EFC);
  hw_frame_open(ctx, kPositionFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, kStreamDataOnly, v0);
  hw_cycles(ctx, 4);  // est: the move, the address half, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
    goto done;
  }
  r[a0] = kLastPosition;
  hw_cycles(ctx, 3);  // est: the record's halves, the call
  HW_CALL(0, kBcdPositionToSector);
  r[a0] = r[v0];
  r[a1] = r[s0];
  hw_cycles(ctx, 3);  // est: two moves, the call
  HW_CALL(1, kCdSectorPosition);
  r[v0] = hw_lw(ctx, kLastFrame, v0);
  hw_cycles(ctx, 1);  // est: the address half
done:
  hw_frame_close(ctx, kPositionFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// BCD minute, second and sector to a sector number: (M 60 + S) 75 + F - 150,
// in 32-bit arithmetic that wraps.
HW_GAME(80082F60, kStreamPeekFrame, HW_LEAF)
HW_BODY(func_80082F60) {
  HW_BEGIN(func_80082F60);
  r[v0] = hw_lbu(ctx, r[a0], v0);
  r[v1] = hw_lbu(ctx, r[a0] + 1, v1);
  r[a1] = hw_lbu(ctx, r[a0] + 2, a1);
  // Each digit pair: (b >> 4) x 10 + (b & 15), the x 10 as ((x << 2) + x) << 1.
  r[v0] = ((((r[v0] >> 4) << 2) + (r[v0] >> 4)) << 1) + (r[v0] & 0xFu);
  r[v1] = ((((r[v1] >> 4) << 2) + (r[v1] >> 4)) << 1) + (r[v1] & 0xFu);
  r[a1] = ((((r[a1] >> 4) << 2) + (r[a1] >> 4)) << 1) + (r[a1] & 0xFu);
  r[v0] = (((r[v0] << 4) - r[v0]) << 2) + r[v1];  // x 60
  r[v0] = (r[v0] << 2) + r[v0];                   // x 5
  r[v0] = (r[v0] << 4) - r[v0];                   // x 15
  r[v0] = r[v0] + r[a1] - kLeadIn;
  hw_cycles(ctx, 24);  // est: three digit pairs of six, the three products' shifts and sums, the lead-in, the return
  HW_RETURN();
  HW_END();
}

// Looks at the read position without taking it: d and h stored in every
// case, v0 the slot's state.
HW_GAME(80082FE0, 0x80082FE0u + 156, HW_LEAF)  // the entry + 156 bytes
HW_BODY(func_80082FE0) {
  HW_BEGIN(func_80082FE0);
  read_slot(ctx);
  hand_out(ctx);
  r[v0] = hw_lhu(ctx, r[v0], v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_stream_frame_reader)
