// Support routines of the game's CD-ROM core: a sector number as a BCD
// minute:second:sector position, a forwarder to the core's completion wait,
// and setters of the core's completion callback and of DMA channel 3's.
//
// Timing basis: the routines' lengths (65, 8, 5 and 9 words) and steps,
// estimated per stretch; the position's five divisions are the guest's
// reciprocal multiplications, with their MULT timing; loads timed by their
// helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_cd_support)

namespace {
constexpr uint32_t kCdCallback = 0x800A42A4u;  // the core's completion callback word
constexpr uint32_t kLeadIn = 150;              // sector 0 lies at 00:02:00
constexpr uint32_t kCdDmaChannel = 3;
constexpr hw::Frame kFrame{24, {{ra, 16}}};

// The guest's truncating signed division by a reciprocal: the high word of the
// product (plus the dividend where the reciprocal is negative), shifted, less
// the dividend's sign.
int32_t divide(CPUState* ctx, int32_t x, uint32_t reciprocal, uint32_t shift, bool add_dividend) {
  hw_mult(ctx, static_cast<uint32_t>(x), reciprocal);
  int32_t hi = static_cast<int32_t>(hw_mfhi(ctx));
  if (add_dividend) hi = static_cast<int32_t>(static_cast<uint32_t>(hi) + static_cast<uint32_t>(x));
  hw_cycles(ctx, add_dividend ? 5 : 4);  // est: mfhi, the addition, the shifts, the subtraction
  return (hi >> shift) - (x >> 31);
}
// (x / 10) * 16 + x mod 10, its low byte.
uint32_t bcd(CPUState* ctx, int32_t x) {
  const int32_t tens = divide(ctx, x, 0x66666667u, 2, false);
  hw_cycles(ctx, 5);  // est: the tens times ten, the remainder, the shift and the addition
  return static_cast<uint32_t>(tens * 16 + (x - tens * 10)) & 0xFFu;
}
}  // namespace

// Writes the BCD position of sector a0 at a1 (sector, then second, then
// minute); returns a1. Minutes of 100 or more do not fit two BCD digits and
// are stored by the same formula.
HW_GAME(80084660, 0x80084660u + 4 * 65, HW_LEAF)  // the entry + 4 x 65 instructions
HW_BODY(func_80084660) {
  HW_BEGIN(func_80084660);
  r[v0] = r[a1];
  r[a0] += kLeadIn;
  hw_cycles(ctx, 4);  // est: the result, the lead-in and the first reciprocal's halves
  {
    const int32_t n = static_cast<int32_t>(r[a0]);
    const int32_t seconds_total = divide(ctx, n, 0x1B4E81B5u, 3, false);
    const int32_t frame = n - seconds_total * 75;
    const int32_t minute = divide(ctx, seconds_total, 0x88888889u, 5, true);
    const int32_t second = seconds_total - minute * 60;
    hw_cycles(ctx, 8);  // est: the two remainders' products and subtractions
    hw_sb(ctx, r[a1] + 2, bcd(ctx, frame));
    hw_sb(ctx, r[a1] + 1, bcd(ctx, second));
    hw_sb(ctx, r[a1] + 0, bcd(ctx, minute));
  }
  hw_cycles(ctx, 5);  // est: the three stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Forwards to the core's completion wait with the caller's registers.
HW_GAME(80084770, kSetCdCallback, HW_NO_FLAGS, hw_call(kCdWaitCommand))
HW_BODY(func_80084770) {
  HW_BEGIN(func_80084770);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kCdWaitCommand);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the load's delay slot and the return
  HW_RETURN();
  HW_END();
}

// Sets the core's completion callback word and returns the previous one.
HW_GAME(80084790, 0x80084790u + 4 * 5, HW_LEAF)  // the entry + 4 x 5 instructions
HW_BODY(func_80084790) {
  HW_BEGIN(func_80084790);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lw(ctx, kCdCallback, v0);
  hw_sw(ctx, kCdCallback, r[a0]);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

// Sets DMA channel 3's completion callback through the manager's interface.
HW_GAME(800847B0, 0x800847B0u + 4 * 9, HW_NO_FLAGS,  // the entry + 4 x 9 instructions
        hw_call(kIrqCallSetDmaCallback).with_args(2))
HW_BODY(func_800847B0) {
  HW_BEGIN(func_800847B0);
  hw_frame_open(ctx, kFrame);
  r[a1] = r[a0];
  r[a0] = kCdDmaChannel;
  hw_cycles(ctx, 3);  // est: the move, the call, the channel in its delay slot
  HW_CALL(0, kIrqCallSetDmaCallback);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the load's delay slot and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_cd_support)
