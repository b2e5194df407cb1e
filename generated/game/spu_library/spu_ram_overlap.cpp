// Whether SPU RAM from an address to its end is free of blocks in use: a walk
// of the block table in address order, by a byte address or by one in 8-byte
// units. Released blocks are passed over; the tail, which holds the free rest,
// ends the walk.
//
// Timing basis: the routines' steps and lengths (32 and 35 words),
// estimated per stretch; the walk charged per entry.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_spu_ram_overlap)

namespace {
constexpr uint32_t kTable = 0x800A59C0u, kAddressShift = 0x800A5980u;
constexpr uint32_t kReleased = 0x80000000u, kTail = 0x40000000u, kAddressBits = 0x0FFFFFFFu, kEntrySize = 8;
constexpr uint32_t kGoOn = 2;

// One entry at v1 against the byte address in a0: 1 in use at or above the
// address (or holding it), 0 the tail, kGoOn for the next entry.
uint32_t test_entry(CPUState* ctx) {
  uint32_t* r = ctx->gpr;
  using namespace hw::regs;
  r[v0] = hw_lw(ctx, r[v1], v0);
  hw_cycles(ctx, 4);  // est: the two bit tests and their branches
  if ((r[v0] & kReleased) != 0) return kGoOn;
  if ((r[v0] & kTail) != 0) return 0;
  r[a1] = r[v0] & kAddressBits;
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if (r[a1] >= r[a0]) return 1;
  r[a2] = hw_lw(ctx, r[v1] + 4, a2);
  hw_cycles(ctx, 3);  // est: the end, the compare and its branch
  return r[a0] < r[a1] + r[a2] ? 1u : kGoOn;
}
}  // namespace

// The walk from the table's first entry, the byte address in a0.
#define SPU_RAM_OVERLAP_WALK()                                          \
  r[v1] = hw_lw(ctx, kTable, v1);                                       \
  hw_cycles(ctx, 2); /* est: the test and its branch */                 \
  if (r[v1] == 0) {                                                     \
    r[v0] = 0;                                                          \
    hw_cycles(ctx, 2); /* est: the result and the return */             \
    HW_RETURN();                                                        \
  }                                                                     \
  for (;;) {                                                            \
    r[t0] = test_entry(ctx);                                            \
    if (r[t0] != kGoOn) {                                               \
      r[v0] = r[t0];                                                    \
      hw_cycles(ctx, 2); /* est: the result and the return */           \
      HW_RETURN();                                                      \
    }                                                                   \
    r[v1] += kEntrySize;                                                \
    hw_cycles(ctx, 2); /* est: the step and the jump back */            \
    HW_LOOP_SAFE_POINT();                                               \
  }

HW_GAME(8008B520, kReverbAreaInUse, HW_LEAF)
HW_BODY(func_8008B520) {
  HW_BEGIN(func_8008B520);
  SPU_RAM_OVERLAP_WALK();
  HW_END();
}

// The same from an address in units, shifted into bytes first.
HW_GAME(8008B5A0, 0x8008B5A0u + 140, HW_LEAF)  // the entry + its 140 bytes
HW_BODY(func_8008B5A0) {
  HW_BEGIN(func_8008B5A0);
  r[a0] <<= hw_lw(ctx, kAddressShift, v0) & 31;
  hw_cycles(ctx, 1);  // est: the shift
  SPU_RAM_OVERLAP_WALK();
  HW_END();
}

#undef SPU_RAM_OVERLAP_WALK

HW_PART_END(game_spu_library_spu_ram_overlap)
