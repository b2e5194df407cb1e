// The compressed image decoder: the set-up checks the 44-byte header and
// sets the five state words (the image, its parameter block, the input and
// output positions, the bytes still to produce); the decode runs groups of a
// flag word (8, 16 or 32 bits, least significant byte first) and one item a
// flag bit: a literal byte for a 1, a two-byte back-reference (high byte
// first; length = low L bits + 3, distance = the rest) copied a byte at a
// time for a 0. A portion stops only at a group boundary; the end clears the
// state. The stream is trusted, as the game's loaders trust it.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_compressed_images)

namespace {
using namespace game_symbols;

constexpr uint32_t kImageMagic = 0x00737A6Cu;
constexpr uint32_t kVersion = 8, kParams = 32;  // header words: must be 1; the parameter block
// Parameter block: its kind (3), the stream's offset, the decoded size, the flag width, the length bits.
constexpr uint32_t kKind = 0, kStreamOffset = 2, kDecodedSize = 4, kFlagWidth = 8, kLengthBits = 10;

constexpr hw::Frame kUnpackFrame{24, {{s0, 16}, {ra, 20}}};

inline void clear_state(CPUState* ctx) {
  hw_sw(ctx, kImageDecodeImage, 0);
  hw_sw(ctx, kImageDecodeParams, 0);
  hw_sw(ctx, kImageDecodeIn, 0);
  hw_sw(ctx, kImageDecodeOut, 0);
  hw_sw(ctx, kImageDecodeRemaining, 0);
  hw_cycles(ctx, 5);  // est: the five stores
}
}  // namespace

// Set-up: 0 for a null image or a rejected header (the image and, from the
// kind's test on, the parameter block stay noted); else on in the tail.
HW_GAME(8006F7DC, kImageDecodeSetupTail, HW_LEAF)
HW_BODY(func_8006F7DC) {
  HW_BEGIN(func_8006F7DC);
  clear_state(ctx);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[a0] == 0) HW_RETURN();
  hw_sw(ctx, kImageDecodeImage, r[a0]);
  r[v1] = hw_lw(ctx, r[a0], v1);
  hw_cycles(ctx, 4);  // est: the store, the magic's halves, the branch
  if (r[v1] != kImageMagic) HW_RETURN();
  r[v1] = hw_lw(ctx, r[a0] + kVersion, v1);
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != 1u) HW_RETURN();
  hw_sw(ctx, kImageDecodeParams, r[a0] + kParams);
  r[v1] = hw_lhu(ctx, r[a0] + kParams + kKind, v1);
  hw_cycles(ctx, 5);  // est: the sum, the store, the constant, the branch and its slot
  if (r[v1] != 3u) HW_RETURN();
  r[v1] = hw_lhu(ctx, r[a0] + kParams + kFlagWidth, v1);
  hw_cycles(ctx, 6);  // est: the three compares and their branches
  if (r[v1] != 8u && r[v1] != 16u && r[v1] != 32u) HW_RETURN();
  r[v1] = hw_lw(ctx, kImageDecodeParams, v1);
  r[a2] = hw_lw(ctx, r[v1] + kDecodedSize, a2);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[a2] == 0) HW_RETURN();
  r[a2] = hw_lhu(ctx, r[v1] + kLengthBits, a2) - 2u;
  hw_cycles(ctx, 3);  // est: the subtraction, the compare and its branch
  if (r[a2] >= 6u) HW_RETURN();
  HW_EXIT_TO(kImageDecodeSetupTail);
  HW_END();
}

// The tail: v1 the parameter block, a1 the destination; v0 = v1 = the decoded size.
HW_GAME(8006F888, kImageDecode, HW_LEAF | HW_PIECE)
HW_BODY(func_8006F888) {
  HW_BEGIN(func_8006F888);
  hw_sw(ctx, kImageDecodeOut, r[a1]);
  hw_sw(ctx, kImageDecodeIn, r[v1] + hw_lhu(ctx, r[v1] + kStreamOffset));
  r[v0] = hw_lw(ctx, kImageDecodeParams, v0);
  r[v1] = hw_lw(ctx, r[v0] + kDecodedSize, v1);
  hw_sw(ctx, kImageDecodeRemaining, r[v1]);
  r[v0] = r[v1];
  hw_cycles(ctx, 7);  // est: the bases, the sum, three stores, the return
  HW_RETURN();
  HW_END();
}

// Decode at least a0 bytes (0: all the rest) in whole groups; v0 = the
// bytes still to produce. Registers: t0 remaining, t1 the parameter block,
// t2 in, t3 out, t4 the flag bytes, t5 the length bits, t6 the length mask,
// t7 where to stop, t8 the flags, t9 the flag bits left.
HW_GAME(8006F8B4, kImageDecodeProgress, HW_LEAF)
HW_BODY(func_8006F8B4) {
  HW_BEGIN(func_8006F8B4);
  r[t0] = hw_lw(ctx, kImageDecodeRemaining, t0);
  r[t1] = hw_lw(ctx, kImageDecodeParams, t1);
  r[t2] = hw_lw(ctx, kImageDecodeIn, t2);
  r[t3] = hw_lw(ctx, kImageDecodeOut, t3);
  r[t4] = hw_lhu(ctx, r[t1] + kFlagWidth, t4) >> 3;
  r[t5] = hw_lhu(ctx, r[t1] + kLengthBits, t5);
  r[t6] = 0xFFFFu >> (16u - r[t5]);
  if (r[a0] == 0) r[a0] = r[t0];
  r[t7] = r[t0] >= r[a0] ? r[t0] - r[a0] : 0u;
  hw_cycles(ctx, 12);  // est: the bases, the shifts, the test, the compare, the stop
  while (r[t0] > r[t7]) {
    r[t8] = 0;
    for (uint32_t i = 0; i < r[t4]; i++) {
      r[t8] |= hw_lbu(ctx, r[t2]) << (8u * i);
      r[t2] += 1u;
      hw_cycles(ctx, 5);  // est: the shift, the or, the step, the compare and its branch
    }
    r[t9] = r[t4] << 3;
    hw_cycles(ctx, 1);  // est: the bit counter
    for (;;) {
      if ((r[t8] & 1u) != 0) {
        hw_sb(ctx, r[t3], hw_lbu(ctx, r[t2]));
        r[t2] += 1u;
        r[t3] += 1u;
        r[t0] -= 1u;
        hw_cycles(ctx, 6);  // est: the flag test and its branch, the store, the three steps
      } else {
        const uint32_t token = (hw_lbu(ctx, r[t2]) << 8) | hw_lbu(ctx, r[t2] + 1u);
        r[t2] += 2u;
        r[v0] = (token & r[t6]) + 3u;  // the length
        r[t0] -= r[v0];
        r[v1] = r[t3] - (token >> r[t5]);  // the source
        hw_cycles(ctx, 10);  // est: the flag test and its branch, the shift and or, the mask, the sum, the shift, the subtractions
        while (r[v0] != 0) {
          hw_sb(ctx, r[t3], hw_lbu(ctx, r[v1]));
          r[v1] += 1u;
          r[t3] += 1u;
          r[v0] -= 1u;
          hw_cycles(ctx, 5);  // est: the store, the three steps, the branch
        }
      }
      r[t9] -= 1u;
      r[t8] >>= 1;
      hw_cycles(ctx, 3);  // est: the count, the shift, the branch
      if (r[t9] == 0) break;
      hw_cycles(ctx, 1);  // est: the end test
      if (r[t0] == 0) break;
    }
    hw_cycles(ctx, 2);  // est: the group's loop test
    HW_LOOP_SAFE_POINT();
  }
  hw_sw(ctx, kImageDecodeIn, r[t2]);
  hw_sw(ctx, kImageDecodeOut, r[t3]);
  hw_sw(ctx, kImageDecodeRemaining, r[t0]);
  hw_cycles(ctx, 4);  // est: the three stores, the test
  if (r[t0] == 0) clear_state(ctx);
  r[v0] = r[t0];
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Progress: the bytes still to produce, 0 through the tail when idle.
HW_GAME(8006F9E8, kImageDecodeIdle, HW_LEAF)
HW_BODY(func_8006F9E8) {
  HW_BEGIN(func_8006F9E8);
  r[v0] = hw_lw(ctx, kImageDecodeIn, v0);
  hw_cycles(ctx, 3);  // est: the base, the branch and its slot
  if (r[v0] == 0) HW_EXIT_TO(kImageDecodeIdle);
  r[v0] = hw_lw(ctx, kImageDecodeRemaining, v0);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8006FA04, kUnpackImage, HW_LEAF | HW_PIECE)
HW_BODY(func_8006FA04) {
  HW_BEGIN(func_8006FA04);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Unpack a whole image: the set-up, then the decode of all of it; the size, or 0.
HW_GAME(8006FA0C, kPackEntryCount, HW_NO_FLAGS, hw_call(kImageDecodeSetup).with_args(2),
        hw_call(kImageDecode).with_args(1))
HW_BODY(func_8006FA0C) {
  HW_BEGIN(func_8006FA0C);
  hw_frame_open(ctx, kUnpackFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kImageDecodeSetup);
  r[s0] = r[v0];
  hw_cycles(ctx, 3);  // est: the copy, the branch and its slot
  if (r[s0] != 0) {
    r[a0] = 0;
    hw_cycles(ctx, 1);  // est: the argument in the call's slot
    HW_CALL(1, kImageDecode);
  }
  r[v0] = r[s0];
  hw_frame_close(ctx, kUnpackFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_compressed_images)
