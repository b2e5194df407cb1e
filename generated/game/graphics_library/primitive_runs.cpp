// A model object's primitive runs: the object selected into an
// ObjectHandle, then its primitive list walked once, consecutive primitives
// of the same type code and flag byte grouped into runs and each run's
// length written into its first header. A primitive's size comes from its
// type code (bit 1 ignored) through a jump table in the game's data whose
// eleven targets are entries of this routine's one body; a type without a
// size is reported and not stepped over, so each remaining pass reads it
// again.
//
// Registers as the guest keeps them: s0 the primitive, s1 its header >> 16,
// s2 the run's first primitive, s3 the run's length, s4 the pass, s5 the
// count, s6 and s7 the previous type and flag byte.
//
// Timing basis: the described steps and the routine's length (97 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/graphics_library/model_object.h"
#include "generated/game/graphics_library/primitive_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_primitive_runs)

namespace {
constexpr uint32_t kSizeTable = 0x800118D4u;   // targets for the codes 0x20 + k, bit 1 clear
constexpr uint32_t kBadTypeFormat = 0x800118B4u;
constexpr uint32_t kSizedCodes = 30, kFirstCode = 0x20;
constexpr uint32_t kLoopTail = 0x8007FD24u;    // the pass's end, where every size target goes on
constexpr hw::Frame kFrame{56, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {s6, 40}, {s7, 44}, {ra, 48}}};

// A size target's step: the short size, or the long one with flag bit 2.
void step(CPUState* ctx, uint32_t plain, uint32_t large) {
  uint32_t* const r = ctx->gpr;
  if (plain == large) {
    r[s0] += plain;
    hw_cycles(ctx, 2);  // est: the jump back and the addition in its delay slot
    return;
  }
  hw_cycles(ctx, 3);  // est: the mask, the branch and its delay slot
  r[s0] += (r[s1] & primitive_record::kLargeLayout) ? large : plain;
  hw_cycles(ctx, 2);  // est: the jump back and the addition in its delay slot
}

// The size targets: their entry, the size, the size with flag bit 2.
struct Step {
  uint32_t entry, plain, large;
};
constexpr Step kSteps[] = {
    {kRunStep16Or24, 16, 24},
    {kRunStep24, 24, 24},
    {kRunStep20Or28, 20, 28},
    {kRunStep28, 28, 28},
    {kRunStep20Or32, 20, 32},
    {kRunStep32, 32, 32},
    {kRunStep16, 16, 16},
    {kRunStep44, 44, 44},
    {kRunStep24Or36, 24, 36},
    {kRunStep36, 36, 36},
};
}  // namespace

// A size target: the step, then on at the pass's end.
#define RUN_STEP(P)          \
  HW_ENTRY_AT(P.entry);        \
  step(ctx, P.plain, P.large); \
  HW_GOTO_AT(kLoopTail)

// a0 = the first ModelObjectRecord, a1 = the ObjectHandle, a2 = the index.
HW_ALIAS_BODY(8007FBE0, kPrepareObjectRuns + 388, HW_NO_RESULT,  // the entry + 388 bytes
              hw_entry(kRunStep16Or24), hw_entry(kRunStep24), hw_entry(kRunStep20Or28), hw_entry(kRunStep28),
              hw_entry(kRunStep20Or32), hw_entry(kRunStep32), hw_entry(kRunStep16), hw_entry(kRunStep44),
              hw_entry(kRunStep24Or36), hw_entry(kRunStep36), hw_entry(kRunStepUnknown),
              hw_call(kGameFormattedPrint).with_args(2), hw_label(kLoopTail))
HW_ALIAS_BODY_HEAD(psx_alias_body_8007FBE0) {
  HW_ALIAS_BEGIN(psx_alias_body_8007FBE0);
  hw_frame_open(ctx, kFrame);
  r[v0] = ((r[a2] << 3) - r[a2]) << 2;
  r[v0] += r[a0];
  hw_sw(ctx, r[a1] + object_handle::kModelObject, r[v0]);
  hw_cycles(ctx, 5);  // est: the shift, the subtraction, the shift, the addition, the store
  r[s0] = hw_lw(ctx, r[v0] + model_object::kPrimitives, s0);
  r[s5] = hw_lw(ctx, r[v0] + model_object::kPrimitiveCount, s5);
  r[s2] = r[s0];
  r[s3] = 0;
  r[s4] = 0;
  r[s6] = 0;
  r[s7] = 0;
  hw_cycles(ctx, 7);  // est: five settings, the test and its delay slot
  if (r[s5] == 0) goto done;

pass:
  r[v0] = hw_lw(ctx, r[s0], v0);
  r[s1] = r[v0] >> 16;
  r[v1] = r[v0] >> 24;
  r[a0] = r[s1] & 0xFFu;
  hw_cycles(ctx, 5);  // est: two shifts, the mask, the test and its delay slot
  if (r[s6] != 0) {
    hw_cycles(ctx, 4);  // est: two compares and their delay slots
    if (r[v1] != r[s6] || r[a0] != r[s7]) {
      // A new run: the last one's length into its first header.
      hw_sh(ctx, r[s2], r[s3]);
      r[s3] = 0;
      r[s2] = r[s0];
      hw_cycles(ctx, 3);  // est: the store, the length, the run's start
    }
  }
  r[s6] = r[v1];
  r[s7] = r[a0];
  r[v0] = (r[v1] & 0xFDu) - kFirstCode;
  hw_cycles(ctx, 6);  // est: two copies, the mask, the subtraction, the bound's compare and its branch
  if (r[v0] < kSizedCodes) {
    r[v0] = hw_lw(ctx, kSizeTable + 4 * r[v0], v0);
    hw_cycles(ctx, 4);  // est: the scaling, the address halves, the jump
    HW_EXIT_TO(r[v0]);
  }
  goto unknown;

  RUN_STEP(kSteps[0]);
  RUN_STEP(kSteps[1]);
  RUN_STEP(kSteps[2]);
  RUN_STEP(kSteps[3]);
  RUN_STEP(kSteps[4]);
  RUN_STEP(kSteps[5]);
  RUN_STEP(kSteps[6]);
  RUN_STEP(kSteps[7]);
  RUN_STEP(kSteps[8]);
  RUN_STEP(kSteps[9]);

  HW_ENTRY_AT(kRunStepUnknown);
unknown:
  // No size: reported, the primitive not stepped over.
  r[a0] = kBadTypeFormat;
  r[a1] = r[s1] >> 8;
  hw_cycles(ctx, 4);  // est: the format's halves, the call and the type in its delay slot
  HW_CALL(11, kGameFormattedPrint);
  HW_LABEL_AT(kLoopTail);
  r[s4] += 1;
  r[s3] += 1;
  hw_cycles(ctx, 4);  // est: two additions, the compare and its branch
  if (r[s4] < r[s5]) {
    hw_cycles(ctx, 1);  // est: the branch's delay slot
    HW_LOOP_SAFE_POINT();
    goto pass;
  }

done:
  hw_sh(ctx, r[s2], r[s3]);
  hw_cycles(ctx, 1);  // est: the store
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef RUN_STEP

// The routine's entry, then the size table's targets: the first takes every
// resume point of the body.
HW_ALIAS_THUNK(8007FBE0, 8007FBE0)
HW_ALIAS_THUNK(8007FCAC, 8007FBE0)
HW_ALIAS_THUNK(8007FCB8, 8007FBE0)
HW_ALIAS_THUNK(8007FCC0, 8007FBE0)
HW_ALIAS_THUNK(8007FCCC, 8007FBE0)
HW_ALIAS_THUNK(8007FCD4, 8007FBE0)
HW_ALIAS_THUNK(8007FCE0, 8007FBE0)
HW_ALIAS_THUNK(8007FCF0, 8007FBE0)
HW_ALIAS_THUNK(8007FCF8, 8007FBE0)
HW_ALIAS_THUNK(8007FD00, 8007FBE0)
HW_ALIAS_THUNK(8007FD0C, 8007FBE0)
HW_ALIAS_THUNK(8007FD14, 8007FBE0)

HW_PART_END(game_graphics_library_primitive_runs)
