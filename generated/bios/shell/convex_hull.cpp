// The boot shell's convex hull of a few projected points (a Graham scan), by
// which the intro draws the outline of its logo: an orientation test of
// three points, an angular order of two points around the anchor, an
// in-place quicksort by that order, and the hull routine. The orientation
// test and the angular order work on whole pixels (each coordinate shifted
// right by 17) with 32-bit wrapping products; the anchor search compares the
// unshifted words.
//
// The routines rely on one another's register use: the orientation test
// changes only v0, v1, a0-a3 and HI/LO, the angular order also t0-t3; the
// sort keeps its working values in t4-t9 across its comparisons, the hull
// routine its own in t0-t6 across its orientation tests.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the multiplies by the
// multiply helper where their results are read.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell/shell_point.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_convex_hull)

namespace {
using shell_image::ram;
using shell_point::kX;
using shell_point::kY;

constexpr uint32_t kHullAnchor = 0x80044DA0u;  // the point the angular order measures from
constexpr uint32_t kHullOut = 64;  // the hull's points, after the record's eight input points

constexpr hw::Frame kCompareFrame{32, {{ra, 28}}};
constexpr hw::Frame kSortFrame{48, {{s0, 20}, {s1, 24}, {s2, 28}, {s3, 32}, {s4, 36}, {s5, 40}, {ra, 44}}};
constexpr hw::Frame kHullFrame{40, {{s0, 28}, {s1, 32}, {ra, 36}}};

constexpr uint32_t px(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> shell_point::kFractionBits); }
constexpr bool less(uint32_t a, uint32_t b) { return static_cast<int32_t>(a) < static_cast<int32_t>(b); }

// The low word of a signed product, read at once.
inline uint32_t product(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_mult(ctx, a, b);
  return hw_mflo(ctx);
}
}  // namespace

// Orientation of (x0, y0) = (a0, a1), (x1, y1) = (a2, a3) and (x2, y2) =
// the words at sp+16 and sp+20: with p = (Y1 - Y0)(X2 - X1) and q = (X1 -
// X0)(Y2 - Y1), 0 when p = q, else 1 when p - q > 0 and -1 otherwise.
HW_BIOS_SHELL(1FC0BC24, kShellAngularCompare, HW_LEAF, hw_label(ram(0x1774)), hw_label(ram(0x177C)),
              hw_label(ram(0x1780)))
HW_BODY(VedoDAZU_func_1FC0BC24) {
  HW_BEGIN(VedoDAZU_func_1FC0BC24);
  r[v0] = px(hw_lw(ctx, r[sp] + 16u, v0));
  r[v1] = px(hw_lw(ctx, r[sp] + 20u, v1));
  r[a0] = px(r[a0]);
  r[a1] = px(r[a1]);
  r[a2] = px(r[a2]);
  r[a3] = px(r[a3]);
  hw_cycles(ctx, 8);  // est: the six shifts, the two differences of the first product
  r[v0] = product(ctx, r[a3] - r[a1], r[v0] - r[a2]);  // p
  hw_cycles(ctx, 2);  // est: the two differences of the second product
  r[a0] = product(ctx, r[a2] - r[a0], r[v1] - r[a3]);  // q
  r[v1] = r[v0];
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the compare, its slot, the result
  if (r[v1] == r[a0]) HW_GOTO_AT(ram(0x1780));
  HW_LABEL_AT(ram(0x1774));
  r[v1] -= r[a0];
  r[v0] = static_cast<uint32_t>(-1);
  hw_cycles(ctx, 3);  // est: the difference, the branch and the result in its slot
  if (static_cast<int32_t>(r[v1]) <= 0) HW_GOTO_AT(ram(0x1780));
  HW_LABEL_AT(ram(0x177C));
  r[v0] = 1u;
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(ram(0x1780));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Angular order of the points at a0 (A) and a1 (B) around the anchor G: the
// orientation of (G, A, B), or for collinear points 1 when B lies nearer to G
// than A, else -1. The same address gives 0 at once, without a frame.
HW_BIOS_SHELL(1FC0BC88, kShellHullSort, HW_NO_FLAGS, hw_label(ram(0x1790)),
              hw_call(kShellOrientation).returns_to(ram(0x17CC)), hw_label(ram(0x17D4)), hw_label(ram(0x1850)),
              hw_label(ram(0x1854)), hw_label(ram(0x1864)))
HW_BODY(VedoDAZU_func_1FC0BC88) {
  HW_BEGIN(VedoDAZU_func_1FC0BC88);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the compare and the result in its slot
  if (r[a0] == r[a1]) HW_GOTO_AT(ram(0x1864));
  HW_LABEL_AT(ram(0x1790));
  hw_frame_open(ctx, kCompareFrame);
  r[t0] = hw_lw(ctx, kHullAnchor, t0);
  r[t1] = r[a0];
  r[t2] = r[a1];
  r[v0] = hw_lw(ctx, r[t2] + kX, v0);
  r[v1] = hw_lw(ctx, r[t2] + kY, v1);
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  hw_sw(ctx, r[sp] + 20u, r[v1]);
  r[a0] = hw_lw(ctx, r[t0] + kX, a0);
  r[a1] = hw_lw(ctx, r[t0] + kY, a1);
  r[a2] = hw_lw(ctx, r[t1] + kX, a2);
  r[a3] = hw_lw(ctx, r[t1] + kY, a3);
  hw_cycles(ctx, 7);  // est: the anchor's base, the two pointers, two stores, the call and its slot
  HW_CALL(1, kShellOrientation);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x1854));
  HW_LABEL_AT(ram(0x17D4));  // on one ray from G: the nearer first
  r[a0] = px(hw_lw(ctx, r[t0] + kX, a0));
  r[a1] = px(hw_lw(ctx, r[t0] + kY, a1));
  r[a2] = r[a0] - px(hw_lw(ctx, r[t1] + kX, a2));
  r[a3] = r[a1] - px(hw_lw(ctx, r[t1] + kY, a3));
  hw_cycles(ctx, 6);  // est: four shifts, two differences
  r[t3] = product(ctx, r[a2], r[a2]);
  r[t3] += product(ctx, r[a3], r[a3]);  // dA
  r[a2] = r[a0] - px(hw_lw(ctx, r[t2] + kX, a2));
  r[a3] = r[a1] - px(hw_lw(ctx, r[t2] + kY, a3));
  hw_cycles(ctx, 5);  // est: the sum, two shifts, two differences
  r[v1] = product(ctx, r[a2], r[a2]);
  r[v1] += product(ctx, r[a3], r[a3]);  // dB
  r[v0] = 1u;
  hw_cycles(ctx, 5);  // est: the sum, the compare, the result, the branch and its slot
  if (less(r[v1], r[t3])) HW_GOTO_AT(ram(0x1854));
  HW_LABEL_AT(ram(0x1850));
  r[v0] = static_cast<uint32_t>(-1);
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(ram(0x1854));
  hw_frame_close(ctx, kCompareFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_LABEL_AT(ram(0x1864));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Quicksort of a1 points (unsigned) at a0 by the angular order, in place:
// s0 the base and s1 the count, i, j and the pivot's index p in t4, t5 and
// t6. The smaller part is sorted by recursion and the larger by the loop.
HW_BIOS_SHELL(1FC0BD6C, kShellConvexHull, HW_NO_RESULT, hw_label(ram(0x189C)), hw_label(ram(0x18A8)),
              hw_label(ram(0x18CC)), hw_call(kShellAngularCompare).returns_to(ram(0x18D4)).with_args(2),
              hw_label(ram(0x18E4)), hw_label(ram(0x18EC)),
              hw_call(kShellAngularCompare).returns_to(ram(0x18F4)).with_args(2), hw_label(ram(0x191C)),
              hw_label(ram(0x1924)), hw_label(ram(0x192C)), hw_label(ram(0x1930)), hw_label(ram(0x193C)),
              hw_label(ram(0x1950)), hw_label(ram(0x1960)), hw_label(ram(0x1964)), hw_label(ram(0x1970)),
              hw_label(ram(0x1984)), hw_call(kShellHullSort).returns_to(ram(0x198C)).with_args(2),
              hw_label(ram(0x1990)), hw_call(kShellHullSort).returns_to(ram(0x1998)).with_args(2),
              hw_label(ram(0x19A4)))
HW_BODY(VedoDAZU_func_1FC0BD6C) {
  HW_BEGIN(VedoDAZU_func_1FC0BD6C);
  hw_frame_open(ctx, kSortFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 2);  // est: the two copies
  HW_LABEL_AT(ram(0x189C));  // a part of fewer than two points is sorted
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[s1] < 2u) HW_GOTO_AT(ram(0x19A4));
  HW_LABEL_AT(ram(0x18A8));
  r[t5] = r[s1] - 1u;
  r[t6] = r[t5] >> 1;
  r[t4] = 0;
  hw_cycles(ctx, 3);  // est: j, the pivot, i
  HW_LABEL_AT(ram(0x18CC));  // up-scan
  r[a0] = r[s0] + (r[t6] << 3);
  r[a1] = r[s0] + (r[t4] << 3);
  hw_cycles(ctx, 6);  // est: two shifts, two sums, the call and its slot
  HW_CALL(3, kShellAngularCompare);
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v0] != 1u) HW_GOTO_AT(ram(0x18EC));
  HW_LABEL_AT(ram(0x18E4));
  r[t4] += 1u;
  hw_cycles(ctx, 2);  // est: the jump back, the step in its slot
  HW_GOTO_AT(ram(0x18CC));
  HW_LABEL_AT(ram(0x18EC));  // down-scan
  r[a0] = r[s0] + (r[t6] << 3);
  r[a1] = r[s0] + (r[t5] << 3);
  hw_cycles(ctx, 6);  // est: two shifts, two sums, the call and its slot
  HW_CALL(6, kShellAngularCompare);
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v0] != static_cast<uint32_t>(-1)) HW_GOTO_AT(ram(0x1924));
  HW_LABEL_AT(ram(0x191C));
  r[t5] -= 1u;
  hw_cycles(ctx, 2);  // est: the jump back, the step in its slot
  HW_GOTO_AT(ram(0x18EC));
  HW_LABEL_AT(ram(0x1924));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (!(r[t4] < r[t5])) HW_GOTO_AT(ram(0x1970));
  HW_LABEL_AT(ram(0x192C));  // the two points exchanged, word by word
  r[t7] = r[s0] + (r[t4] << 3);
  r[t8] = r[s0] + (r[t5] << 3);
  r[v0] = hw_lw(ctx, r[t7] + kX, v0);
  r[v1] = hw_lw(ctx, r[t8] + kX, v1);
  hw_sw(ctx, r[t7] + kX, r[v1]);
  hw_sw(ctx, r[t8] + kX, r[v0]);
  r[v0] = hw_lw(ctx, r[t7] + kY, v0);
  r[v1] = hw_lw(ctx, r[t8] + kY, v1);
  hw_sw(ctx, r[t7] + kY, r[v1]);
  hw_sw(ctx, r[t8] + kY, r[v0]);
  hw_cycles(ctx, 8);  // est: two shifts, two sums, four stores
  HW_LABEL_AT(ram(0x1930));  // the pivot's index follows the pivot point
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[t6] != r[t4]) HW_GOTO_AT(ram(0x1950));
  HW_LABEL_AT(ram(0x193C));
  r[t6] = r[t5];
  hw_cycles(ctx, 3);  // est: the copy, the jump and its slot
  HW_GOTO_AT(ram(0x1964));
  HW_LABEL_AT(ram(0x1950));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[t6] != r[t5]) HW_GOTO_AT(ram(0x1964));
  HW_LABEL_AT(ram(0x1960));
  r[t6] = r[t4];
  hw_cycles(ctx, 1);  // est: the copy
  HW_LABEL_AT(ram(0x1964));
  r[t4] += 1u;
  r[t5] -= 1u;
  hw_cycles(ctx, 4);  // est: the two steps, the jump and its slot
  HW_GOTO_AT(ram(0x18CC));
  HW_LABEL_AT(ram(0x1970));  // the two parts: left = j + 1 points, right = the rest
  r[s2] = r[t5] + 1u;
  r[s4] = r[s1] - r[s2];
  hw_cycles(ctx, 4);  // est: the two counts, the compare, the branch
  if (!(r[s2] < r[s4])) HW_GOTO_AT(ram(0x1990));
  HW_LABEL_AT(ram(0x1984));  // the left part by recursion, the right one by the loop
  r[a0] = r[s0];
  r[a1] = r[s2];
  hw_cycles(ctx, 3);  // est: the two arguments, the call
  HW_CALL(17, kShellHullSort);
  r[s0] += r[s2] << 3;
  r[s1] = r[s4];
  hw_cycles(ctx, 4);  // est: the shift, the sum, the count, the jump
  HW_GOTO_AT(ram(0x18A8));
  HW_LABEL_AT(ram(0x1990));  // the right part by recursion, the left one by the loop
  r[a0] = r[s0] + (r[s2] << 3);
  r[a1] = r[s4];
  hw_cycles(ctx, 4);  // est: the shift, the sum, the count, the call
  HW_CALL(19, kShellHullSort);
  r[s1] = r[s2];
  hw_cycles(ctx, 3);  // est: the count, the jump and its slot
  HW_GOTO_AT(ram(0x189C));
  HW_LABEL_AT(ram(0x19A4));
  hw_frame_close(ctx, kSortFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Convex hull of the a1 points at a0 (a signed count): the anchor (lowest y,
// then lowest x, then the earliest) moved to the front, the rest sorted
// around it, runs of points on one ray from it cut to the farthest, then the
// scan into the hull at a0 + 64; v0 = its vertex count. Fewer than three
// points left return their count with nothing written at +64.
HW_BIOS_SHELL(1FC0BEAC, kShellVertexOutput, HW_NO_FLAGS, hw_label(ram(0x19E4)), hw_label(ram(0x19F0)),
              hw_label(ram(0x1A24)), hw_label(ram(0x1A2C)), hw_label(ram(0x1A30)), hw_label(ram(0x1A34)),
              hw_label(ram(0x1A40)), hw_label(ram(0x1A4C)), hw_label(ram(0x1A94)),
              hw_call(kShellHullSort).returns_to(ram(0x1A9C)).with_args(2), hw_label(ram(0x1AA4)),
              hw_label(ram(0x1AB8)), hw_label(ram(0x1AC0)), hw_call(kShellOrientation).returns_to(ram(0x1ADC)),
              hw_label(ram(0x1AE8)), hw_label(ram(0x1AF4)), hw_label(ram(0x1AFC)), hw_label(ram(0x1B00)),
              hw_label(ram(0x1B0C)), hw_label(ram(0x1B3C)), hw_label(ram(0x1B44)), hw_label(ram(0x1B64)),
              hw_call(kShellOrientation).returns_to(ram(0x1B6C)), hw_label(ram(0x1B9C)), hw_label(ram(0x1BA4)),
              hw_label(ram(0x1BC4)), hw_label(ram(0x1BC8)))
HW_BODY(VedoDAZU_func_1FC0BEAC) {
  HW_BEGIN(VedoDAZU_func_1FC0BEAC);
  hw_frame_open(ctx, kHullFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[t6] = hw_lw(ctx, r[s0] + kY, t6);  // y0, written back into the exchanged point
  hw_sw(ctx, kHullAnchor, r[s0]);
  hw_cycles(ctx, 4);  // est: the two copies, the anchor's base, its store
  HW_LABEL_AT(ram(0x19E4));  // the anchor search, on the unshifted words
  r[t0] = 0;      // best
  r[t1] = r[t6];  // the lowest y so far
  r[t2] = 1u;     // i
  hw_cycles(ctx, 5);  // est: best, the lowest y, i, the jump and its slot
  HW_GOTO_AT(ram(0x1A4C));
  HW_LABEL_AT(ram(0x19F0));
  r[t3] = r[s0] + (r[t2] << 3);
  r[v0] = hw_lw(ctx, r[t3] + kY, v0);
  hw_cycles(ctx, 5);  // est: the shift, the sum, the compare, the branch and its slot
  if (!less(r[v0], r[t1])) HW_GOTO_AT(ram(0x1A2C));
  HW_LABEL_AT(ram(0x1A24));
  r[t0] = r[t2];
  r[t1] = r[v0];
  hw_cycles(ctx, 3);  // est: the two copies, the jump
  HW_GOTO_AT(ram(0x1A40));
  HW_LABEL_AT(ram(0x1A2C));
  hw_cycles(ctx, 1);  // est: the branch
  if (r[v0] != r[t1]) HW_GOTO_AT(ram(0x1A40));
  HW_LABEL_AT(ram(0x1A30));  // the same y: the lower x
  r[v0] = hw_lw(ctx, r[t3] + kX, v0);
  r[v1] = hw_lw(ctx, r[s0] + (r[t0] << 3) + kX, v1);
  hw_cycles(ctx, 5);  // est: the shift, the sum, the compare, the branch and its slot
  if (!less(r[v0], r[v1])) HW_GOTO_AT(ram(0x1A40));
  HW_LABEL_AT(ram(0x1A34));
  r[t0] = r[t2];
  hw_cycles(ctx, 1);  // est: the copy
  HW_LABEL_AT(ram(0x1A40));
  r[t2] += 1u;
  hw_cycles(ctx, 1);  // est: the step
  HW_LABEL_AT(ram(0x1A4C));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (less(r[t2], r[s1])) HW_GOTO_AT(ram(0x19F0));
  r[t3] = r[s0] + (r[t0] << 3);  // the anchor to the front
  r[v0] = hw_lw(ctx, r[s0] + kX, v0);
  r[v1] = hw_lw(ctx, r[t3] + kX, v1);
  hw_sw(ctx, r[s0] + kX, r[v1]);
  r[v1] = hw_lw(ctx, r[t3] + kY, v1);
  hw_sw(ctx, r[s0] + kY, r[v1]);
  hw_sw(ctx, r[t3] + kX, r[v0]);
  hw_sw(ctx, r[t3] + kY, r[t6]);
  hw_cycles(ctx, 9);  // est: the shift, the sum, four stores, the compare, the branch and its slot
  if (less(r[s1], 2u)) HW_GOTO_AT(ram(0x1AA4));
  HW_LABEL_AT(ram(0x1A94));
  r[a0] = r[s0] + shell_point::kSize;
  r[a1] = r[s1] - 1u;
  hw_cycles(ctx, 2);  // est: the call, the count in its slot
  HW_CALL(9, kShellHullSort);
  HW_LABEL_AT(ram(0x1AA4));  // reduction: m kept points (t0), k the next (t1)
  r[t0] = 1u;
  r[t1] = 1u;
  hw_cycles(ctx, 4);  // est: the two counts, the jump and its slot
  HW_GOTO_AT(ram(0x1B00));
  HW_LABEL_AT(ram(0x1AB8));
  r[t2] = r[t1] + 1u;
  hw_cycles(ctx, 4);  // est: the index, the compare, the branch and its slot
  if (!less(r[t2], r[s1])) HW_GOTO_AT(ram(0x1AE8));
  HW_LABEL_AT(ram(0x1AC0));  // P[k] dropped when P[0], P[k], P[k + 1] lie on one line
  r[t3] = r[s0] + (r[t1] << 3);
  r[v0] = hw_lw(ctx, r[t3] + shell_point::kSize + kX, v0);
  r[v1] = hw_lw(ctx, r[t3] + shell_point::kSize + kY, v1);
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  hw_sw(ctx, r[sp] + 20u, r[v1]);
  r[a0] = hw_lw(ctx, r[s0] + kX, a0);
  r[a1] = hw_lw(ctx, r[s0] + kY, a1);
  r[a2] = hw_lw(ctx, r[t3] + kX, a2);
  r[a3] = hw_lw(ctx, r[t3] + kY, a3);
  hw_cycles(ctx, 6);  // est: the shift, the sum, two stores, the call and its slot
  HW_CALL(13, kShellOrientation);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x1AFC));
  HW_LABEL_AT(ram(0x1AE8));  // kept: P[m] = P[k]
  r[t3] = r[s0] + (r[t1] << 3);
  r[t4] = r[s0] + (r[t0] << 3);
  r[v0] = hw_lw(ctx, r[t3] + kX, v0);
  r[v1] = hw_lw(ctx, r[t3] + kY, v1);
  hw_sw(ctx, r[t4] + kX, r[v0]);
  hw_sw(ctx, r[t4] + kY, r[v1]);
  hw_cycles(ctx, 6);  // est: two shifts, two sums, two stores
  HW_LABEL_AT(ram(0x1AF4));
  r[t0] += 1u;
  hw_cycles(ctx, 1);  // est: the count
  HW_LABEL_AT(ram(0x1AFC));
  r[t1] += 1u;
  hw_cycles(ctx, 1);  // est: the step
  HW_LABEL_AT(ram(0x1B00));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (less(r[t1], r[s1])) HW_GOTO_AT(ram(0x1AB8));
  HW_LABEL_AT(ram(0x1B0C));
  r[v0] = r[t0];
  hw_cycles(ctx, 4);  // est: the compare, the branch, the result in its slot
  if (less(r[t0], 3u)) HW_GOTO_AT(ram(0x1BC8));
  HW_LABEL_AT(ram(0x1B3C));  // the stack H at +64: P[0], P[1], P[2]; top (t2) = 2, k (t1) = 3
  for (uint32_t w = 0; w < 6u; w++) hw_sw(ctx, r[s0] + kHullOut + 4u * w, hw_lw(ctx, r[s0] + 4u * w, v0));
  r[t2] = 2u;
  r[t1] = 3u;
  hw_cycles(ctx, 10);  // est: six stores, the two counts, the jump and its slot
  HW_GOTO_AT(ram(0x1BC4));
  HW_LABEL_AT(ram(0x1B44));
  r[t3] = r[s0] + (r[t1] << 3);  // P[k]
  hw_cycles(ctx, 2);  // est: the shift, the sum
  HW_LABEL_AT(ram(0x1B64));  // pop while H[top - 1], H[top], P[k] do not turn left
  r[t4] = r[s0] + kHullOut + (r[t2] << 3);  // H[top]
  r[v0] = hw_lw(ctx, r[t3] + kX, v0);
  r[v1] = hw_lw(ctx, r[t3] + kY, v1);
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  hw_sw(ctx, r[sp] + 20u, r[v1]);
  r[a0] = hw_lw(ctx, r[t4] - shell_point::kSize + kX, a0);
  r[a1] = hw_lw(ctx, r[t4] - shell_point::kSize + kY, a1);
  r[a2] = hw_lw(ctx, r[t4] + kX, a2);
  r[a3] = hw_lw(ctx, r[t4] + kY, a3);
  hw_cycles(ctx, 7);  // est: the shift, two sums, two stores, the call and its slot
  HW_CALL(22, kShellOrientation);
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v0] == static_cast<uint32_t>(-1)) HW_GOTO_AT(ram(0x1BA4));
  HW_LABEL_AT(ram(0x1B9C));
  r[t2] -= 1u;
  hw_cycles(ctx, 2);  // est: the jump back, the step in its slot
  HW_GOTO_AT(ram(0x1B64));
  HW_LABEL_AT(ram(0x1BA4));  // push P[k]
  r[t2] += 1u;
  r[t4] = r[s0] + kHullOut + (r[t2] << 3);
  r[v0] = hw_lw(ctx, r[t3] + kX, v0);
  r[v1] = hw_lw(ctx, r[t3] + kY, v1);
  hw_sw(ctx, r[t4] + kX, r[v0]);
  hw_sw(ctx, r[t4] + kY, r[v1]);
  r[t1] += 1u;
  hw_cycles(ctx, 7);  // est: the step, the shift, two sums, two stores, the next k
  HW_LABEL_AT(ram(0x1BC4));
  r[v0] = r[t2] + 1u;
  hw_cycles(ctx, 3);  // est: the compare, the branch, the count in its slot
  if (less(r[t1], r[t0])) HW_GOTO_AT(ram(0x1B44));
  HW_LABEL_AT(ram(0x1BC8));
  hw_frame_close(ctx, kHullFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_shell_convex_hull)
