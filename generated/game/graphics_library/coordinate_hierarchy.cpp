// The coordinate hierarchy: a node's world matrix, recomputed only from the
// changed node nearest the root down (each world matrix on the way cached
// and stamped with the frame stamp), and the two compose routines (A o B:
// rotation A.R x B.R, translation A.R x B.t + A.t) that leave the result in
// the first or the second operand.
//
// GeomCoord: +0 stamp (0: changed), +4 local matrix, +36 cached world
// matrix, +72 parent (0 for a root).
//
// Timing basis: the described steps and the routines' lengths (174 and 32
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/graphics_library/geom_matrix.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_coordinate_hierarchy)

namespace {
constexpr uint32_t kCoordPath = 0x800E6E98u;  // coord_path: the chain of one walk
constexpr uint32_t kStamp = 0, kLocal = 4, kWorld = 36, kParent = 72;
constexpr uint32_t kNoChange = 100;  // the walk's marker for no changed node
constexpr uint32_t kProduct = 16;    // the compose routines' product vector
constexpr hw::Frame kWalkFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kComposeFrame{48, {{s0, 32}, {s1, 36}, {ra, 40}}};

uint32_t stamp(CPUState* ctx, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the address half
  return hw_lw(ctx, kCoordStamp, rt);
}

// The two compose routines differ in the product routine they call and the
// operand (s0 = A, s1 = B) that takes the result.
struct Compose {
  uint32_t product;
  unsigned result;
};
constexpr Compose kIntoSecond{kMatrixProductIntoRight, s1};
constexpr Compose kIntoFirst{kMatrixProductIntoLeft, s0};
}  // namespace

// tmp = A.R x B.t before the rotation changes; then the product; then the
// result's translation = tmp + A.t.
#define COMPOSE(P)                                                                             \
  hw_frame_open(ctx, kComposeFrame);                                                            \
  r[s0] = r[a0];                                                                                \
  r[s1] = r[a1];                                                                                \
  r[a1] = r[s1] + geom_matrix::kTranslation;                                                    \
  r[a2] = r[sp] + kProduct;                                                                     \
  hw_cycles(ctx, 6); /* est: two copies, two arguments, the call and its delay slot */         \
  HW_CALL(0, kMatrixTimesLongVector);                                                           \
  r[a0] = r[s0];                                                                                \
  r[a1] = r[s1];                                                                                \
  hw_cycles(ctx, 3); /* est: an argument, the call and the other in its delay slot */          \
  HW_CALL(1, P.product);                                                                        \
  for (uint32_t i = 0; i < 3; i++) {                                                            \
    r[v0] = hw_lw(ctx, r[sp] + kProduct + 4 * i, v0);                                           \
    r[v1] = hw_lw(ctx, r[s0] + geom_matrix::kTranslation + 4 * i, v1);                          \
    hw_sw(ctx, r[P.result] + geom_matrix::kTranslation + 4 * i, r[v0] + r[v1]);                 \
    hw_cycles(ctx, 2); /* est: the addition and the store */                                    \
  }                                                                                             \
  hw_frame_close(ctx, kComposeFrame);                                                           \
  hw_cycles(ctx, 1); /* est: the return */                                                      \
  HW_RETURN();

// B := A o B. a0 = A, a1 = B.
HW_GAME(8007F820, kCoordWorldMatrix, HW_NO_RESULT, hw_call(kMatrixTimesLongVector).with_args(3),
        hw_call(kMatrixProductIntoRight).with_args(2))
HW_BODY(func_8007F820) {
  HW_BEGIN(func_8007F820);
  COMPOSE(kIntoSecond)
  HW_END();
}

// a0 = a GeomCoord, a1 = the GeomMatrix out.
HW_GAME(8007F8A0, kCoordWorldMatrix + 696, HW_NO_RESULT,  // the entry + 696 bytes
        hw_call(kComposeIntoFirst).with_args(2))
HW_BODY(func_8007F8A0) {
  HW_BEGIN(func_8007F8A0);
  hw_frame_open(ctx, kWalkFrame);
  r[s0] = r[a1];
  r[v1] = 0;         // i
  r[t0] = kNoChange;  // c
  hw_cycles(ctx, 3);  // est: the copy, the index and the marker
  // Up the chain to the nearest matrix that may be trusted.
  while (true) {
    hw_sw(ctx, kCoordPath + 4 * r[v1], r[a0]);
    r[t1] = hw_lw(ctx, r[a0] + kParent, t1);
    hw_cycles(ctx, 6);  // est: the scaling, the address halves, the store, the test and its delay slot
    if (r[t1] == 0) break;
    r[t2] = hw_lw(ctx, r[a0] + kStamp, t2);
    r[t3] = stamp(ctx, t3);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[t2] == r[t3]) {
      geom_matrix::copy(ctx, r[a0] + kWorld, r[s0], v0);
      r[s1] = r[v1];
      hw_cycles(ctx, 3);  // est: the start, the jump and its delay slot
      goto compose;
    }
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[t2] == 0) {
      r[t0] = r[v1];
      hw_cycles(ctx, 1);  // est: the changed index
    }
    r[a0] = r[t1];
    r[v1] += 1;
    hw_cycles(ctx, 4);  // est: the node, the index, the jump back and its delay slot
    HW_LOOP_SAFE_POINT();
  }
  // The root.
  r[t2] = hw_lw(ctx, r[a0] + kStamp, t2);
  r[t3] = stamp(ctx, t3);
  hw_cycles(ctx, 4);  // est: two compares and their delay slots
  if (r[t2] == r[t3] || r[t2] == 0) {
    geom_matrix::copy(ctx, r[a0] + kLocal, r[a0] + kWorld, v0);
    geom_matrix::copy(ctx, r[a0] + kWorld, r[s0], v0);
    r[t3] = stamp(ctx, t3);
    hw_sw(ctx, r[a0] + kStamp, r[t3]);
    r[s1] = r[v1];
    hw_cycles(ctx, 4);  // est: the store, the start, the jump and its delay slot
  } else {
    hw_cycles(ctx, 3);  // est: the marker, the compare and its delay slot
    if (r[t0] == kNoChange) {
      // Nothing on the chain changed: the asked node's cache as it is.
      r[a0] = hw_lw(ctx, kCoordPath, a0);
      geom_matrix::copy(ctx, r[a0] + kWorld, r[s0], v0);
      r[s1] = 0;
      hw_cycles(ctx, 4);  // est: the address half, the start, the jump and its delay slot
    } else {
      r[s1] = r[t0] + 1;
      r[a0] = hw_lw(ctx, kCoordPath + 4 * r[s1], a0);
      geom_matrix::copy(ctx, r[a0] + kWorld, r[s0], v0);
      hw_cycles(ctx, 4);  // est: the start, the scaling, the address halves
    }
  }

compose:
  // Down from the start to the asked node: out := out o local, cached and stamped.
  while (r[s1] != 0) {
    r[s1] -= 1;
    r[s2] = hw_lw(ctx, kCoordPath + 4 * r[s1], s2);
    r[a0] = r[s0];
    r[a1] = r[s2] + kLocal;
    hw_cycles(ctx, 8);  // est: the count, the scaling, the address halves, the arguments, the call and its delay slot
    HW_CALL(0, kComposeIntoFirst);
    geom_matrix::copy(ctx, r[s0], r[s2] + kWorld, v0);
    r[v0] = stamp(ctx, v0);
    hw_sw(ctx, r[s2] + kStamp, r[v0]);
    hw_cycles(ctx, 4);  // est: the store, the test, the branch and its delay slot
  }
  hw_frame_close(ctx, kWalkFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// A := A o B. a0 = A, a1 = B.
HW_GAME(8007FB60, kPrepareObjectRuns, HW_NO_RESULT, hw_call(kMatrixTimesLongVector).with_args(3),
        hw_call(kMatrixProductIntoLeft).with_args(2))
HW_BODY(func_8007FB60) {
  HW_BEGIN(func_8007FB60);
  COMPOSE(kIntoFirst)
  HW_END();
}

#undef COMPOSE

HW_PART_END(game_graphics_library_coordinate_hierarchy)
