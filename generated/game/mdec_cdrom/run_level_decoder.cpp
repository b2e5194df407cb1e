// The runtime library's movie frame decoder: a frame's variable-length bit
// stream into the run-level buffer the MDEC decodes (the decode command,
// then per 8x8 block a DC code, its run-level codes and 0xFE00, padded with
// 0xFE00 to the announced size), resumable under an output limit; the limit
// setter, the decode table's builder and the announced size.
//
// The decoder is one leaf with its whole state in registers: a0 the stream
// address of the next 16-bit unit, a1 the output address, a2 the decode
// table, a3 the output end of this call, t0 the bit window (next bit on top),
// t1 the bits consumed since the last refill, t2 the quantisation scale
// << 10, t3 the block position (0 for version 2, 1-6 for version 3), t4-t6
// the DC predictors of positions 1, 2 and 3-6, t7 the frame's announced end
// (the bound below). Its tail, reached by a branch
// when the output limit stops a frame, saves those nine registers.
//
// A malformed frame (no end marker, or more codes than it announces) would
// run on writing past the caller's buffer when no output limit is set; the
// decoder stops writing where the frame's announced output ends and returns
// as for a finished frame. Well-formed frames never reach that end before
// their end marker.
//
// Timing basis: the described steps, estimated per stretch as the compiled
// leaf's instructions (loads timed by their helpers); each loop pass is a
// block end.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_run_level_decoder)

namespace {
// GameRunLevelState.
constexpr uint32_t kLimit = kGameRunLevelState;           // halfwords per call, 0x00FFFFFF none
constexpr uint32_t kSaved = kGameRunLevelState + 0x04;    // nine words
constexpr uint32_t kFrameEnd = kGameRunLevelState + 0x28;  // the announced end of the last frame started
constexpr uint32_t kTableImage = kGameRunLevelState + 0x30;
constexpr uint32_t kNoLimit = 0x00FFFFFFu;

// Decode table offsets.
constexpr uint32_t kChromaDc = 0x400, kFirstLevel = 0x800, kSecondLevel = 0x10800;
constexpr uint32_t kTableHalfwords = 0x11000 / 2;

constexpr uint32_t kEscape = 0x7C1F, kEndOfBlock = 0xFE00;
constexpr uint32_t kEndV2 = 0x1FF, kEndV3 = 0x3FF;

// The variable shifts as the CPU does them: by the low five bits.
constexpr uint32_t sllv(uint32_t v, uint32_t n) { return v << (n & 31u); }
constexpr uint32_t srlv(uint32_t v, uint32_t n) { return v >> (n & 31u); }
int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The refill check after a group of consumes: 16 more bits below the valid
// ones once 16 were consumed.
void refill(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  hw_cycles(ctx, 3);  // est: the bit's test, the branch, the mask in its delay slot
  const bool due = r[t1] & 0x10u;
  r[t1] &= 0xFu;
  if (due) {
    r[v1] = hw_lhu(ctx, r[a0], v1);
    r[t0] |= r[v1] << r[t1];
    r[a0] += 2;
    hw_cycles(ctx, 3);  // est: the shift, the or, the step
  }
}
void consume(CPUState* ctx, uint32_t n) {
  uint32_t* const r = ctx->gpr;
  r[t0] = sllv(r[t0], n);
  r[t1] += n;
  hw_cycles(ctx, 2);  // est: the shift, the count
}
// The current write would land at or past the frame's announced end (t7).
bool past_announced_end(CPUState* ctx) { return s32(ctx->gpr[hw::regs::a1] - ctx->gpr[hw::regs::t7]) >= 0; }
}  // namespace

// Sets the limit to n words (2n halfwords); n <= 1 (signed n - 1 <= 0) means
// none, through the no-limit branch. Returns the previous raw word.
HW_GAME(8007A290, kRunLevelNoLimit, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_8007A290) {
  HW_BEGIN(func_8007A290);
  r[t0] = kLimit;
  r[v0] = hw_lw(ctx, r[t0], v0);
  r[v1] = r[a0] - 1u;
  hw_cycles(ctx, 4);  // est: the address's halves, the decrement, the test
  if (s32(r[v1]) <= 0) {
    hw_cycles(ctx, 1);  // est: the branch's delay slot
    HW_FALL_INTO(kRunLevelNoLimit);
  }
  hw_sw(ctx, r[t0], r[a0] << 1);
  hw_cycles(ctx, 3);  // est: the doubling, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

// The no-limit branch: t0 holds the limit word's address.
HW_GAME(8007A2B0, kRunLevelDecode, HW_LEAF | HW_PIECE)
HW_BODY(func_8007A2B0) {
  HW_BEGIN(func_8007A2B0);
  hw_sw(ctx, r[t0], kNoLimit);
  hw_cycles(ctx, 4);  // est: the constant's halves, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

// Decodes the frame at a0 into a1 with the table at a2, or (a0 = 0) goes on
// with the stopped frame from its saved state. 0: finished; 1: the output
// limit stopped it (the tail saved the state).
HW_GAME(8007A2C0, kRunLevelSaveState, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_8007A2C0) {
  HW_BEGIN(func_8007A2C0);
  r[t7] = hw_lw(ctx, kLimit, t7);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[a0] == 0) {
    r[a0] = hw_lw(ctx, kSaved + 0, a0);
    r[a1] = hw_lw(ctx, kSaved + 4, a1);
    r[t0] = hw_lw(ctx, kSaved + 8, t0);
    r[t1] = hw_lw(ctx, kSaved + 12, t1);
    r[t2] = hw_lw(ctx, kSaved + 16, t2);
    r[t3] = hw_lw(ctx, kSaved + 20, t3);
    r[t4] = hw_lw(ctx, kSaved + 24, t4);
    r[t5] = hw_lw(ctx, kSaved + 28, t5);
    r[t6] = hw_lw(ctx, kSaved + 32, t6);
    r[a3] = r[a1] + (r[t7] << 1);
    hw_cycles(ctx, 5);  // est: the address half, the doubling, the end, the jump and its delay slot
    r[t7] = hw_lw(ctx, kFrameEnd, t7);
    goto ac_loop;
  }
  r[a3] = r[a1] + (r[t7] << 1);
  r[t4] = 0;
  r[t5] = 0;
  r[t6] = 0;
  hw_cycles(ctx, 5);  // est: the doubling, the end, the three predictors
  r[v0] = hw_lw(ctx, r[a0], v0);
  r[t2] = hw_lhu(ctx, r[a0] + 4, t2);
  r[v1] = hw_lhu(ctx, r[a0] + 6, v1);
  r[t0] = hw_lhu(ctx, r[a0] + 8, t0) << 16;
  r[t8] = hw_lhu(ctx, r[a0] + 10, t8);
  r[t0] |= r[t8];
  r[t1] = 0;
  r[a0] += 12;
  r[t3] = s32(r[v1] - 3u) >= 0 ? 1u : 0u;
  r[t2] <<= 10;
  hw_cycles(ctx, 8);  // est: the shift, the or, the count, the step, the version's test and choice, the scale's shift
  hw_sw(ctx, r[a1], r[v0]);
  r[v0] = r[a1] + 4u + ((r[v0] & 0xFFFFu) << 2);
  hw_sw(ctx, kFrameEnd, r[v0]);
  r[t7] = r[v0];
  r[a1] += 2;
  hw_cycles(ctx, 8);  // est: the store, the mask, the shift, two additions, the address half, the store, the step

block_start:
  r[v0] = r[t0] >> 22;
  r[a1] += 2;
  hw_cycles(ctx, 4);  // est: the shift, the step, the position's test and its delay slot
  if (r[t3] == 0) {
    hw_cycles(ctx, 3);  // est: the marker's constant, the compare and its delay slot
    if (r[v0] == kEndV2) goto frame_end;
    consume(ctx, 10);
    refill(ctx);
    if (past_announced_end(ctx)) goto overrun;
    hw_sh(ctx, r[a1], r[v0] | r[t2]);
    hw_cycles(ctx, 2);  // est: the or, the store
  } else {
    hw_cycles(ctx, 3);  // est: the marker's constant, the compare and its delay slot
    if (r[v0] == kEndV3) goto frame_end;
    r[t8] = r[a2] + (r[t3] < 3 ? kChromaDc : 0u) + ((r[t0] >> 24) << 2);
    r[t9] = hw_lhu(ctx, r[t8], t9);      // the prefix's length
    r[t8] = hw_lhu(ctx, r[t8] + 2, t8);  // the difference's size
    r[t0] = sllv(r[t0], r[t9]);
    hw_cycles(ctx, 9);  // est: the table's choice, the index's shift and scale, the sum, the shift, the size's test
    r[v0] = 0;
    if (r[t8] != 0) {
      r[v0] = srlv(r[t0], 32u - r[t8]);
      hw_cycles(ctx, 4);  // est: the shift amount, the shift, the sign's test and its delay slot
      if (s32(r[t0]) >= 0) {
        r[v0] -= srlv(0xFFFFFFFFu, 32u - r[t8]);
        hw_cycles(ctx, 3);  // est: the constant, the shift, the subtraction
      }
      r[t0] = sllv(r[t0], r[t8]);
      r[t1] += r[t8];
      hw_cycles(ctx, 2);  // est: the shift, the count
    }
    r[t1] += r[t9];
    hw_cycles(ctx, 1);  // est: the count
    refill(ctx);
    hw_cycles(ctx, 4);  // est: the predictor's choice
    if (r[t3] == 1) {
      r[t4] += r[v0];
      r[v0] = r[t4];
    } else if (r[t3] == 2) {
      r[t5] += r[v0];
      r[v0] = r[t5];
    } else {
      r[t6] += r[v0];
      r[v0] = r[t6];
    }
    r[v0] = ((r[v0] << 2) & 0x3FFu) | r[t2];
    r[t3] += 1;
    if (r[t3] == 7) r[t3] = 1;
    hw_cycles(ctx, 8);  // est: the sum, the shift, the mask, the or, the position's step, its wrap test and choice
    if (past_announced_end(ctx)) goto overrun;
    hw_sh(ctx, r[a1], r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
  // The output limit, tested after the DC code only.
  hw_cycles(ctx, 3);  // est: the difference, the test and its delay slot
  if (s32(r[a1] - r[a3]) >= 0) {
    r[a1] += 2;
    hw_cycles(ctx, 1);  // est: the step
    HW_FALL_INTO(kRunLevelSaveState);
  }
  r[a1] += 2;
  hw_cycles(ctx, 1);  // est: the step

ac_loop:
  HW_LOOP_SAFE_POINT();
  r[t8] = r[a2] + kFirstLevel + ((r[t0] >> 19) << 3);
  r[v0] = hw_lw(ctx, r[t8], v0);
  hw_cycles(ctx, 6);  // est: the shift, the scale, the table's halves, the test and its delay slot
  if (r[v0] != 0) {
    r[t9] = hw_lw(ctx, r[t8] + 4, t9);
  } else {
    consume(ctx, 8);
    refill(ctx);
    r[v0] = hw_lw(ctx, r[a2] + kSecondLevel + ((r[t0] >> 23) << 2), v0);
    r[t9] = 0;
    hw_cycles(ctx, 5);  // est: the shift, the scale, the table's halves, the sum
  }
  consume(ctx, r[v0] & 0xFFu);
  hw_cycles(ctx, 1);  // est: the mask
  refill(ctx);
  // Up to three codes: the entry's, then word 1's low and high halves.
  r[v1] = r[v0] >> 16;
  hw_cycles(ctx, 3);  // est: the shift, the compare and its delay slot
  if (r[v1] == kEscape) goto escape;
  if (past_announced_end(ctx)) goto overrun;
  hw_sh(ctx, r[a1], r[v1]);
  hw_cycles(ctx, 3);  // est: the store, the compare and its delay slot
  if (r[v1] == kEndOfBlock) {
    HW_LOOP_SAFE_POINT();
    goto block_start;
  }
  r[a1] += 2;
  hw_cycles(ctx, 2);  // est: the step, the test
  if (r[t9] == 0) goto ac_loop;
  r[v1] = r[t9] & 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the mask, the compare and its delay slot
  if (r[v1] == kEscape) goto escape;
  if (past_announced_end(ctx)) goto overrun;
  hw_sh(ctx, r[a1], r[v1]);
  hw_cycles(ctx, 3);  // est: the store, the compare and its delay slot
  if (r[v1] == kEndOfBlock) {
    HW_LOOP_SAFE_POINT();
    goto block_start;
  }
  r[a1] += 2;
  r[v1] = r[t9] >> 16;
  hw_cycles(ctx, 3);  // est: the step, the shift, the test
  if (r[v1] == 0) goto ac_loop;
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v1] == kEscape) goto escape;
  if (past_announced_end(ctx)) goto overrun;
  hw_sh(ctx, r[a1], r[v1]);
  hw_cycles(ctx, 3);  // est: the store, the compare and its delay slot
  if (r[v1] == kEndOfBlock) {
    HW_LOOP_SAFE_POINT();
    goto block_start;
  }
  r[a1] += 2;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  goto ac_loop;

escape:
  // The next 16 stream bits are the code itself.
  if (past_announced_end(ctx)) goto overrun;
  hw_sh(ctx, r[a1], r[t0] >> 16);
  r[a1] += 2;
  r[v1] = hw_lhu(ctx, r[a0], v1);
  r[t0] = (r[t0] << 16) | (r[v1] << r[t1]);
  r[a0] += 2;
  hw_cycles(ctx, 8);  // est: the shift, the store, the step, two shifts, the or, the step, the jump back
  goto ac_loop;

frame_end:
  // Padding up to the announced end (o already past the end marker's DC slot).
  r[v1] = hw_lw(ctx, kFrameEnd, v1);
  r[v0] = kEndOfBlock;
  hw_cycles(ctx, 3);  // est: the address half, the constant, the test
  while (s32(r[a1] - r[v1]) < 0) {
    hw_sh(ctx, r[a1], r[v0]);
    r[a1] += 2;
    hw_cycles(ctx, 4);  // est: the store, the step, the difference, the branch back
    HW_LOOP_SAFE_POINT();
  }
overrun:
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

// The decoder's tail: the state saved, result 1.
HW_GAME(8007A5D8, 0x8007A5D8u + 52, HW_LEAF | HW_PIECE)  // the entry + 52 bytes
HW_BODY(func_8007A5D8) {
  HW_BEGIN(func_8007A5D8);
  hw_cycles(ctx, 1);  // est: the address half
  hw_sw(ctx, kSaved + 0, r[a0]);
  hw_sw(ctx, kSaved + 4, r[a1]);
  hw_sw(ctx, kSaved + 8, r[t0]);
  hw_sw(ctx, kSaved + 12, r[t1]);
  hw_sw(ctx, kSaved + 16, r[t2]);
  hw_sw(ctx, kSaved + 20, r[t3]);
  hw_sw(ctx, kSaved + 24, r[t4]);
  hw_sw(ctx, kSaved + 28, r[t5]);
  hw_sw(ctx, kSaved + 32, r[t6]);
  r[v0] = 1;
  hw_cycles(ctx, 11);  // est: the nine stores, the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

// The decode table: the image at 0x8009D498 expanded (copies of 1-240 bytes
// from the image or from d bytes back in the output; 0xF0 makes d 0, two
// bytes from 0xF100 up set d, 0xFFFF ends), then the delta over all 34,816
// halfwords undone: h[i] ^= h[i - 4] upward from i = 4.
HW_GAME(8007A610, 0x8007A610u + 228, HW_LEAF | HW_NO_RESULT)  // the entry + 228 bytes
HW_BODY(func_8007A610) {
  HW_BEGIN(func_8007A610);
  r[a1] = kTableImage;
  r[a2] = 0;
  r[a3] = r[a0];
  hw_cycles(ctx, 4);  // est: the image's halves, the distance, the output start
  while (true) {
    r[v0] = hw_lbu(ctx, r[a1], v0);
    r[a1] += 1;
    hw_cycles(ctx, 4);  // est: the step, the bound, the compare and its delay slot
    if (r[v0] < 240) {
      r[v1] = r[v0] + 1;
      hw_cycles(ctx, 3);  // est: the count, the distance's test and its delay slot
      while (r[v1] != 0) {
        if (r[a2] == 0) {
          r[t0] = hw_lbu(ctx, r[a1], t0);
          r[a1] += 1;
        } else {
          r[t0] = hw_lbu(ctx, r[a0] - r[a2], t0);
        }
        hw_sb(ctx, r[a0], r[t0]);
        r[a0] += 1;
        r[v1] -= 1;
        hw_cycles(ctx, 6);  // est: the source, the store, the steps, the branch back and its delay slot
        HW_LOOP_SAFE_POINT();
      }
    } else if (r[v0] == 240) {
      r[a2] = 0;
      hw_cycles(ctx, 3);  // est: the compare, its delay slot, the clearing
    } else {
      r[v1] = hw_lbu(ctx, r[a1], v1);
      r[a1] += 1;
      r[a2] = ((r[v0] << 8) | r[v1]) - 0xF0FFu;
      hw_cycles(ctx, 6);  // est: the compare, its delay slot, the step, the shift, the or, the subtraction
    }
    hw_cycles(ctx, 3);  // est: the end's constant, the compare and its delay slot
    if (r[a2] == 0xF00u) break;
    HW_LOOP_SAFE_POINT();
  }
  r[a0] = r[a3] + 8;
  r[v1] = kTableHalfwords - 4;
  hw_cycles(ctx, 3);  // est: the start, the count's halves
  while (r[v1] != 0) {
    r[v0] = hw_lhu(ctx, r[a0], v0);
    r[t0] = hw_lhu(ctx, r[a0] - 8, t0);
    hw_sh(ctx, r[a0], r[v0] ^ r[t0]);
    r[a0] += 2;
    r[v1] -= 1;
    hw_cycles(ctx, 5);  // est: the exclusive or, the store, the steps, the branch back
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The size a frame announces: its first halfword.
HW_GAME(8007A700, 0x8007A700u + 12, HW_LEAF)  // the entry + 12 bytes
HW_BODY(func_8007A700) {
  HW_BEGIN(func_8007A700);
  r[v0] = hw_lhu(ctx, r[a0], v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_run_level_decoder)
