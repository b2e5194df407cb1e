// A model's object table relocated in place: the vertex, normal and
// primitive-list offsets of every record (from the record array) made
// addresses, once; the table's bit 0 says it is done and is set before any
// record is touched.
//
// Timing basis: the described steps and the routine's length (28 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/graphics_library/model_object.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_model_relocation)

// a0 = the table; v0 is left with a working value.
HW_GAME(8007EEE0, kSetProjection, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8007EEE0) {
  HW_BEGIN(func_8007EEE0);
  using namespace model_object;
  r[v0] = hw_lw(ctx, r[a0] + kFlags, v0);
  hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
  if (r[v0] & kRelocated) {
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  hw_sw(ctx, r[a0] + kFlags, r[v0] | kRelocated);
  r[v1] = hw_lw(ctx, r[a0] + kCount, v1);
  r[a1] = r[a0] + kRecords;
  hw_cycles(ctx, 5);  // est: the or, the store, the base, the test and its delay slot
  if (static_cast<int32_t>(r[v1]) > 0) {
    r[a2] = 0;
    r[a3] = r[a1];
    hw_cycles(ctx, 2);  // est: the count and the record pointer
    while (true) {
      r[v0] = hw_lw(ctx, r[a3] + kVertices, v0);
      hw_sw(ctx, r[a3] + kVertices, r[v0] + r[a1]);
      r[v0] = hw_lw(ctx, r[a3] + kPrimitives, v0);
      hw_sw(ctx, r[a3] + kPrimitives, r[v0] + r[a1]);
      r[v0] = hw_lw(ctx, r[a3] + kNormals, v0);
      hw_sw(ctx, r[a3] + kNormals, r[v0] + r[a1]);
      r[a2] += 1;
      r[a3] += kRecordBytes;
      hw_cycles(ctx, 11);  // est: three additions, three stores, the count, the pointer, the compare, its branch and delay slot
      if (static_cast<int32_t>(r[a2]) >= static_cast<int32_t>(r[v1])) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_model_relocation)
