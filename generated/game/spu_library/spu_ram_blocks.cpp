// The SPU RAM block table: its set-up with the tail entry alone, the release
// of a block by its address, and the consolidation that merges free
// neighbours, empties zero-sized entries, sorts by address and lets the tail
// take back the free space below it.
//
// Timing basis: the routines' steps and lengths (21, 31 and 192 words),
// estimated per stretch; the loops charged per pass.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_spu_ram_blocks)

namespace {
constexpr uint32_t kCapacity = 0x800A59B8u, kTailIndex = 0x800A59BCu, kTable = 0x800A59C0u;
constexpr uint32_t kAddressShift = 0x800A5980u;
constexpr uint32_t kFree = 0x80000000u, kTail = 0x40000000u, kEmpty = 0x2FFFFFFFu, kAddressBits = 0x0FFFFFFFu;
constexpr uint32_t kFirstByte = 0x1010;  // below it: the reserved start and the reset's block
constexpr hw::Frame kFreeFrame{24, {{ra, 16}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

HW_GAME(8008ACB0, 0x8008ACB0u + 84, HW_LEAF)  // the entry + its 84 bytes
HW_BODY(func_8008ACB0) {
  HW_BEGIN(func_8008ACB0);
  r[v0] = r[a0];
  hw_cycles(ctx, 3);  // est: the copy, the test and its branch
  if (s32(r[a0]) <= 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result and the return
    HW_RETURN();
  }
  hw_sw(ctx, r[a1], kTail | kFirstByte);
  hw_sw(ctx, kTable, r[a1]);
  hw_sw(ctx, kTailIndex, 0);
  hw_sw(ctx, kCapacity, r[a0]);
  r[v1] = hw_lw(ctx, kAddressShift, v1);
  hw_sw(ctx, r[a1] + 4, (0x10000u << (r[v1] & 31)) - kFirstByte);
  hw_cycles(ctx, 14);  // est: the constants, four stores, the shift, its load, the size, its store, the return
  HW_RETURN();
  HW_END();
}

// Release: the walk stops at the tail or at the one entry in use whose
// address word is the address; the consolidation runs whether or not one
// matched.
HW_GAME(8008AD10, 0x8008AD10u + 124, HW_NO_FLAGS,  // the entry + its 124 bytes
        hw_call(kSpuRamBlocksTidy).returns_to(0x8008AD7Cu))
HW_BODY(func_8008AD10) {
  HW_BEGIN(func_8008AD10);
  hw_frame_open(ctx, kFreeFrame);
  r[a1] = hw_lw(ctx, kCapacity, a1);
  r[a2] = hw_lw(ctx, kTable, a2);
  hw_cycles(ctx, 5);  // est: the two loads, the test and its branch
  for (r[v1] = 0; s32(r[v1]) < s32(r[a1]); r[v1]++) {
    r[v0] = hw_lw(ctx, r[a2] + 8 * r[v1], v0);
    hw_cycles(ctx, 6);  // est: the entry's address, the load, the tail test, the compare and their branches
    if ((r[v0] & kTail) != 0) break;
    if (r[v0] == r[a0]) {
      hw_sw(ctx, r[a2] + 8 * r[v1], r[a0] | kFree);
      hw_cycles(ctx, 3);  // est: the mark, the store, the jump
      break;
    }
    hw_cycles(ctx, 2);  // est: the increment and the loop test
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSpuRamBlocksTidy);
  hw_frame_close(ctx, kFreeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Consolidation: five passes, each from the table's present content. Only the
// tail and the entries up to its index are read.
HW_GAME(8008AD90, 0x8008AD90u + 768, HW_LEAF)  // the entry + its 768 bytes
HW_BODY(func_8008AD90) {
  HW_BEGIN(func_8008AD90);
  r[t0] = hw_lw(ctx, kTable, t0);
  const auto word = [&](uint32_t i) { return hw_lw(ctx, r[t0] + 8 * i, v0); };
  const auto size = [&](uint32_t i) { return hw_lw(ctx, r[t0] + 8 * i + 4, v1); };
  const auto address = [&](uint32_t i) { return word(i) & kAddressBits; };

  // Adjacent free blocks collapse into the first of them.
  r[a3] = hw_lw(ctx, kTailIndex, a3);
  hw_cycles(ctx, 4);  // est: the loads, the test and its branch
  if (s32(r[a3]) >= 0) {
    r[a0] = 0;
    while (s32(r[a0]) <= s32(r[a3])) {
      hw_cycles(ctx, 5);  // est: the entry's address, the load, the free test, the loop test
      if ((word(r[a0]) & kFree) == 0) {
        r[a0]++;
        hw_cycles(ctx, 1);  // est: the increment
        continue;
      }
      r[a1] = r[a0] + 1;
      while (word(r[a1]) == kEmpty) {
        r[a1]++;
        hw_cycles(ctx, 4);  // est: the next entry's address, the load, the compare, the increment
      }
      r[a2] = word(r[a1]);
      hw_cycles(ctx, 8);  // est: the free test, the two addresses, the sum, the compare and their branches
      if ((r[a2] & kFree) != 0 && address(r[a0]) + size(r[a0]) == (r[a2] & kAddressBits)) {
        hw_sw(ctx, r[t0] + 8 * r[a1], kEmpty);
        hw_sw(ctx, r[t0] + 8 * r[a0] + 4, size(r[a0]) + size(r[a1]));
        hw_cycles(ctx, 6);  // est: the empty mark, its store, the two sizes, the sum, its store
        continue;
      }
      r[a0]++;
      hw_cycles(ctx, 1);  // est: the increment
    }
  }

  // Zero-sized entries become empty slots, the tail included.
  r[a3] = hw_lw(ctx, kTailIndex, a3);
  hw_cycles(ctx, 3);  // est: the load, the test and its branch
  if (s32(r[a3]) >= 0) {
    for (r[a0] = 0; s32(r[a0]) <= s32(hw_lw(ctx, kTailIndex, a3)); r[a0]++) {
      hw_cycles(ctx, 6);  // est: the entry's address, the size, its test, the increment, the loop test
      if (size(r[a0]) == 0) {
        hw_sw(ctx, r[t0] + 8 * r[a0], kEmpty);
        hw_cycles(ctx, 2);  // est: the mark and its store
      }
    }
  }

  // Sort by address below the tail; equal addresses stay in their order.
  r[a3] = hw_lw(ctx, kTailIndex, a3);
  hw_cycles(ctx, 3);  // est: the load, the test and its branch
  if (s32(r[a3]) >= 0) {
    for (r[a0] = 0; s32(r[a0]) <= s32(hw_lw(ctx, kTailIndex, a3)) && (word(r[a0]) & kTail) == 0; r[a0]++) {
      hw_cycles(ctx, 6);  // est: the index load, the compare, the entry's load, the tail test, the increment
      for (r[a1] = r[a0] + 1; s32(r[a1]) <= s32(r[a3]) && (word(r[a1]) & kTail) == 0; r[a1]++) {
        hw_cycles(ctx, 9);  // est: the loop tests, the two addresses, the compare and its branch, the increment
        if (address(r[a1]) < address(r[a0])) {
          r[t1] = word(r[a0]);
          r[t2] = size(r[a0]);
          hw_sw(ctx, r[t0] + 8 * r[a0], word(r[a1]));
          hw_sw(ctx, r[t0] + 8 * r[a0] + 4, size(r[a1]));
          hw_sw(ctx, r[t0] + 8 * r[a1], r[t1]);
          hw_sw(ctx, r[t0] + 8 * r[a1] + 4, r[t2]);
          hw_cycles(ctx, 8);  // est: four loads and four stores
        }
      }
    }
  }

  // The first empty slot below the tail receives the tail.
  r[a3] = hw_lw(ctx, kTailIndex, a3);
  hw_cycles(ctx, 3);  // est: the load, the test and its branch
  if (s32(r[a3]) >= 0) {
    for (r[a0] = 0; s32(r[a0]) <= s32(hw_lw(ctx, kTailIndex, a3)); r[a0]++) {
      r[v0] = word(r[a0]);
      hw_cycles(ctx, 7);  // est: the loop test, the entry's load, the tail test, the compare and their branches, the increment
      if ((r[v0] & kTail) != 0) break;
      if (r[v0] == kEmpty) {
        r[t1] = hw_lw(ctx, r[t0] + 8 * r[a3] + 4, t1);
        hw_sw(ctx, r[t0] + 8 * r[a0], word(r[a3]));
        hw_sw(ctx, kTailIndex, r[a0]);
        hw_sw(ctx, r[t0] + 8 * r[a0] + 4, r[t1]);
        hw_cycles(ctx, 8);  // est: the tail's address, two loads, three stores, the jump
        break;
      }
    }
  }

  // Free blocks directly below the tail join it, nearest first.
  r[a0] = hw_lw(ctx, kTailIndex, a0) - 1;
  hw_cycles(ctx, 3);  // est: the load, the decrement, the test
  while (s32(r[a0]) >= 0 && (word(r[a0]) & kFree) != 0) {
    hw_sw(ctx, r[t0] + 8 * r[a0], address(r[a0]) | kTail);
    hw_sw(ctx, kTailIndex, r[a0]);
    hw_sw(ctx, r[t0] + 8 * r[a0] + 4, size(r[a0]) + size(r[a0] + 1));
    r[a0]--;
    hw_cycles(ctx, 14);  // est: the loop tests, the mark, three stores, the two sizes, the sum, the decrement
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_spu_ram_blocks)
