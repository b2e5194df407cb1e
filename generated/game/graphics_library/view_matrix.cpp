// The world-to-screen matrix from a view record (the view matrix composed
// with the inverse of its parent system's world matrix, for an orthonormal
// rotation: the transpose and the negated rotated translation), and the
// rotation about one axis that a letter names through a jump table in the
// game's data, its three cases and the plain return entries of one body.
//
// GeomView: +0 the view GeomMatrix, +32 the parent GeomCoord (0: none).
//
// Timing basis: the described steps and the routines' lengths (88 and 50
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/graphics_library/geom_matrix.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_view_matrix)

namespace {
constexpr uint32_t kAxisTable = 0x80011824u;  // the axis jump table: code 88 + k
constexpr uint32_t kAxisCodes = 35, kFirstAxisCode = 88;
constexpr uint32_t kViewParent = 32;
// The view routine's frame: the parent's world matrix W, the inverse I, the product T.
constexpr uint32_t kW = 16, kI = 48, kT = 80;
constexpr hw::Frame kViewFrame{112, {{s0, 96}, {s1, 100}, {ra, 104}}};
}  // namespace

// a0 = a GeomView; v0 = 0.
HW_GAME(8007F6C0, kSetWorldScreenMatrix + 352, HW_NO_FLAGS,  // the entry + 352 bytes
        hw_call(kCoordWorldMatrix).with_args(2), hw_call(kTransposeMatrix).with_args(2),
        hw_call(kMatrixTimesLongVector).with_args(3), hw_call(kComposeIntoSecond).with_args(2))
HW_BODY(func_8007F6C0) {
  HW_BEGIN(func_8007F6C0);
  hw_frame_open(ctx, kViewFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy, the address half
  geom_matrix::copy(ctx, r[s0], kWorldScreenMatrix, v0);
  r[s1] = hw_lw(ctx, r[s0] + kViewParent, s1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s1] != 0) {
    r[a0] = r[s1];
    r[a1] = r[sp] + kW;
    hw_cycles(ctx, 3);  // est: an argument, the call and the other in its delay slot
    HW_CALL(0, kCoordWorldMatrix);
    r[a0] = r[sp] + kW;
    r[a1] = r[sp] + kI;
    hw_cycles(ctx, 3);  // est: an argument, the call and the other in its delay slot
    HW_CALL(1, kTransposeMatrix);
    r[a0] = r[sp] + kI;
    r[a1] = r[sp] + kW + geom_matrix::kTranslation;
    r[a2] = r[sp] + kT;
    hw_cycles(ctx, 4);  // est: two arguments, the call and the third in its delay slot
    HW_CALL(2, kMatrixTimesLongVector);
    for (uint32_t i : {0u, 2u, 1u}) {
      r[v0] = hw_lw(ctx, r[sp] + kT + 4 * i, v0);
      hw_sw(ctx, r[sp] + kI + geom_matrix::kTranslation + 4 * i, 0u - r[v0]);
      hw_cycles(ctx, 2);  // est: the negation and the store
    }
    r[a0] = kWorldScreenMatrix;
    r[a1] = r[sp] + kI;
    hw_cycles(ctx, 4);  // est: the address halves, the call and the argument in its delay slot
    HW_CALL(3, kComposeIntoSecond);
    geom_matrix::copy(ctx, r[sp] + kI, kWorldScreenMatrix, v0);
  }
  geom_matrix::copy(ctx, kWorldScreenMatrix, kWorldScreenMatrixCopy, v0);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kViewFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 = out, a1 = sine, a2 = cosine, a3 = the axis letter. out takes the
// template; the table's target writes the axis's four entries (out in t1).
HW_ALIAS_BODY(8007F5E0, kAxisRotation + 200, HW_LEAF | HW_NO_RESULT,  // the entry + 200 bytes
              hw_entry(kAxisRotationX), hw_entry(kAxisRotationY), hw_entry(kAxisRotationZ),
              hw_entry(kAxisRotationNone))
HW_ALIAS_BODY_HEAD(psx_alias_body_8007F5E0) {
  HW_ALIAS_BEGIN(psx_alias_body_8007F5E0);
  r[t1] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy and the template's address half
  for (uint32_t k = 0; k < geom_matrix::kWords; k += 2) {
    r[v0] = hw_lw(ctx, kRotationTemplate + 4 * k, v0);
    r[v1] = hw_lw(ctx, kRotationTemplate + 4 * k + 4, v1);
    hw_sw(ctx, r[t1] + 4 * k, r[v0]);
    hw_sw(ctx, r[t1] + 4 * k + 4, r[v1]);
    hw_cycles(ctx, 2);  // est: the two stores
  }
  r[a0] = hw_sext8(r[a3] - kFirstAxisCode);
  hw_cycles(ctx, 5);  // est: the subtraction, the byte's two shifts, the bound's compare and its branch
  if (r[a0] >= kAxisCodes) {
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, kAxisTable + 4 * r[a0], v0);
  hw_cycles(ctx, 4);  // est: the scaling, the address halves, the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kAxisRotationX);
  hw_sh(ctx, r[t1] + geom_matrix::entry(1, 1), r[a2]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(2, 2), r[a2]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(1, 2), 0u - r[a1]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(2, 1), r[a1]);
  hw_cycles(ctx, 6);  // est: four stores, the negation, the return
  HW_RETURN();

  HW_ENTRY_AT(kAxisRotationY);
  hw_sh(ctx, r[t1] + geom_matrix::entry(0, 0), r[a2]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(2, 2), r[a2]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(0, 2), r[a1]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(2, 0), 0u - r[a1]);
  hw_cycles(ctx, 6);  // est: four stores, the negation, the return
  HW_RETURN();

  HW_ENTRY_AT(kAxisRotationZ);
  hw_sh(ctx, r[t1] + geom_matrix::entry(0, 0), r[a2]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(1, 1), r[a2]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(0, 1), 0u - r[a1]);
  hw_sh(ctx, r[t1] + geom_matrix::entry(1, 0), r[a1]);
  hw_cycles(ctx, 5);  // est: four stores, the negation, the return (in the last one's slot)
  HW_RETURN();

  HW_ENTRY_AT(kAxisRotationNone);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The routine's entry, then the table's targets: the first takes every
// resume point of the body.
HW_ALIAS_THUNK(8007F5E0, 8007F5E0)
HW_ALIAS_THUNK(8007F65C, 8007F5E0)
HW_ALIAS_THUNK(8007F674, 8007F5E0)
HW_ALIAS_THUNK(8007F68C, 8007F5E0)
HW_ALIAS_THUNK(8007F6A0, 8007F5E0)

HW_PART_END(game_graphics_library_view_matrix)
