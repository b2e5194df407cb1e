// One 3D object drawn run by run: the attribute word's fields published for
// the per-primitive routines, the routine column (0, 1 or 2) and the plain
// or level variant chosen once, then each run of the object's primitive
// list dispatched by its polygon code (bit 1 ignored) through a jump table
// in the game's data to one of sixteen handlers, entries of this routine's
// one body. A handler calls the routine of its slot in the routine tables
// with the whole run and stores the packet pointer it returns; an
// unrecognised code is reported and ends the object.
//
// Registers as the guest keeps them: s0 the run's first record, s1 the
// records left, s2 the ordering-table record, s3 the depth shift, s4 the
// work area, s5 the vertex table, s6 the normal table, s7 4 x the column,
// fp 4 x the variant. Frame (88 bytes): the call's stack arguments at
// sp+16..+28, the object's table addresses at sp+32..+44, s0-s7, fp, ra at
// sp+48..+84.
//
// Every handler's call returns to the same continuation, which takes the
// record size from the run's record again (its code and flag byte, which
// the per-primitive routines do not write).
//
// Timing basis: the described steps and the routine's length (548 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/graphics_library/model_object.h"
#include "generated/game/graphics_library/primitive_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_object_drawing)

namespace {
constexpr uint32_t kObjAttrBit6 = 0x800E6F1Cu, kObjAttrBits34 = 0x800E6F20u, kObjAttrBit5 = 0x800E6F24u,
                   kObjAttrBits02 = 0x800E6F34u, kObjAttrLevel = 0x800E6F40u;
constexpr uint32_t kDispatchTable = 0x80011974u;  // prim_dispatch_table: handlers of codes 0x20 + i
constexpr uint32_t kBadCodeFormat = 0x80011954u;
constexpr uint32_t kDispatchCodes = 30, kFirstCode = 0x20;
constexpr uint32_t kFlagGroup1 = 0x800E7054u;  // prim_flag_routine_table's second group
constexpr uint32_t kFlagSlots = 32, kVariantOffset = 36, kLitSlots = 40, kFlagSlots1 = 44;  // frame words
constexpr uint32_t kBlockBytes = 32, kUnlitSlot = 24, kFlagGroupBytes = 12;
constexpr uint32_t kWorkLevel = 0, kWorkWidth = 4, kWorkHeight = 8;
constexpr hw::Frame kOpenFrame{
    88, {{s4, 64}, {s5, 68}, {ra, 84}, {fp, 80}, {s7, 76}, {s6, 72}, {s3, 60}, {s2, 56}, {s1, 52}, {s0, 48}}};
constexpr hw::Frame kCloseFrame{
    88, {{ra, 84}, {fp, 80}, {s7, 76}, {s6, 72}, {s5, 68}, {s4, 64}, {s3, 60}, {s2, 56}, {s1, 52}, {s0, 48}}};

// One handler: the code it serves (bit 1 clear), its block of the routine
// table, lit or unlit, its group of the flag table (-1: flag bit 2 not
// tested), its record sizes, its call's point in the declaration.
struct Handler {
  uint32_t entry, code, block;
  bool lit;
  int32_t flag_group;
  uint32_t size, large_size;
  int call;
};
constexpr Handler kHandlers[] = {
    {kDrawFlatTriangles, 0x20, 0, true, 0, 16, 24, 1},
    {kDrawTexturedFlatTriangles, 0x24, 2, true, -1, 24, 24, 3},
    {kDrawGouraudTriangles, 0x30, 1, true, 1, 20, 28, 5},
    {kDrawTexturedGouraudTriangles, 0x34, 3, true, -1, 28, 28, 7},
    {kDrawFlatQuads, 0x28, 4, true, 2, 20, 32, 9},
    {kDrawTexturedFlatQuads, 0x2C, 6, true, -1, 32, 32, 11},
    {kDrawGouraudQuads, 0x38, 5, true, 3, 24, 36, 13},
    {kDrawTexturedGouraudQuads, 0x3C, 7, true, -1, 36, 36, 15},
    {kDrawUnlitFlatTriangles, 0x21, 0, false, -1, 16, 16, 17},
    {kDrawUnlitFlatQuads, 0x29, 4, false, -1, 16, 16, 19},
    {kDrawUnlitGouraudTriangles, 0x31, 1, false, -1, 24, 24, 21},
    {kDrawUnlitTexturedFlatTriangles, 0x25, 2, false, -1, 28, 28, 23},
    {kDrawUnlitTexturedGouraudTriangles, 0x35, 3, false, -1, 36, 36, 25},
    {kDrawUnlitGouraudQuads, 0x39, 5, false, -1, 28, 28, 27},
    {kDrawUnlitTexturedFlatQuads, 0x2D, 6, false, -1, 32, 32, 29},
    {kDrawUnlitTexturedGouraudQuads, 0x3D, 7, false, -1, 44, 44, 31},
};

// The word of the attribute at a0 shifted and masked, re-read as the guest does.
uint32_t attribute(CPUState* ctx, uint32_t shift, uint32_t mask) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, r[a0], v1);
  hw_cycles(ctx, 3);  // est: the shift, the mask, the address half of the global
  return (r[v1] >> shift) & mask;
}

// The handler's routine into t9 and the call's arguments, as its slot and
// form say; the run length and the packet pointer read afresh.
void set_up_call(CPUState* ctx, const Handler& h) {
  uint32_t* const r = ctx->gpr;
  if (h.lit) {
    bool flagged = false;
    if (h.flag_group >= 0) {
      r[v0] = hw_lhu(ctx, r[s0] + primitive_record::kFlags, v0) & primitive_record::kLargeLayout;
      flagged = r[v0] != 0;
      hw_cycles(ctx, 3);  // est: the mask, the branch and its delay slot
    }
    if (flagged) {
      r[v0] = hw_lw(ctx, r[sp] + kFlagSlots, v0);
      r[t9] = hw_lw(ctx, r[v0] + kFlagGroupBytes * static_cast<uint32_t>(h.flag_group), t9);
    } else {
      r[v0] = hw_lw(ctx, r[sp] + kLitSlots, v0);
      r[t9] = hw_lw(ctx, r[v0] + kBlockBytes * h.block, t9);
    }
    r[v0] = hw_lhu(ctx, r[s0] + primitive_record::kRunLength, v0);
    hw_cycles(ctx, 1);  // est: the address half
    r[a3] = hw_lw(ctx, kPacketPointer, a3);
    hw_sw(ctx, r[sp] + 16, r[v0]);
    hw_sw(ctx, r[sp] + 20, r[s3]);
    hw_sw(ctx, r[sp] + 24, r[s2]);
    hw_sw(ctx, r[sp] + 28, r[s4]);
    r[a0] = r[s0];
    r[a1] = r[s5];
    r[a2] = r[s6];
    hw_cycles(ctx, 8);  // est: four stores, two copies, the call and the third in its delay slot
  } else {
    hw_cycles(ctx, 2);  // est: the slot's address half and the variant's addition
    r[t9] = hw_lw(ctx, kPrimRoutineTable + kBlockBytes * h.block + kUnlitSlot + r[fp], t9);
    r[a3] = hw_lhu(ctx, r[s0] + primitive_record::kRunLength, a3);
    hw_cycles(ctx, 1);  // est: the address half
    r[a2] = hw_lw(ctx, kPacketPointer, a2);
    hw_sw(ctx, r[sp] + 16, r[s3]);
    hw_sw(ctx, r[sp] + 20, r[s2]);
    hw_sw(ctx, r[sp] + 24, r[s4]);
    r[a0] = r[s0];
    r[a1] = r[s5];
    hw_cycles(ctx, 6);  // est: three stores, a copy, the call and the other in its delay slot
  }
}

// The record size of the run at s0, from its code and flag byte.
uint32_t record_size(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lbu(ctx, r[s0] + primitive_record::kCode, v1) & 0xFDu;
  r[a0] = hw_lbu(ctx, r[s0] + primitive_record::kFlags, a0) & primitive_record::kLargeLayout;
  hw_cycles(ctx, 2);  // est: the two masks
  for (const Handler& h : kHandlers)
    if (h.code == r[v1]) return r[a0] && h.flag_group >= 0 ? h.large_size : h.size;
  return 0;
}

}  // namespace

// The handler at a code's table entry: its entry, its slot and form, one call.
#define DRAW_HANDLER(P)                      \
  HW_ENTRY_AT(P.entry);                      \
  set_up_call(ctx, P);                       \
  HW_CALL_REG(P.call, r[t9]);                \
  goto after_call

// a0 = the ObjectHandle, a1 = the ordering-table record, a2 = the depth
// shift, a3 = the work area (all three passed on to every routine).
HW_ALIAS_BODY(8007FD70, kSine, HW_NO_RESULT, hw_entry(kDrawFlatTriangles), hw_call_reg(),
              hw_entry(kDrawTexturedFlatTriangles), hw_call_reg(), hw_entry(kDrawGouraudTriangles), hw_call_reg(),
              hw_entry(kDrawTexturedGouraudTriangles), hw_call_reg(), hw_entry(kDrawFlatQuads), hw_call_reg(),
              hw_entry(kDrawTexturedFlatQuads), hw_call_reg(), hw_entry(kDrawGouraudQuads), hw_call_reg(),
              hw_entry(kDrawTexturedGouraudQuads), hw_call_reg(), hw_entry(kDrawUnlitFlatTriangles), hw_call_reg(),
              hw_entry(kDrawUnlitFlatQuads), hw_call_reg(), hw_entry(kDrawUnlitGouraudTriangles), hw_call_reg(),
              hw_entry(kDrawUnlitTexturedFlatTriangles), hw_call_reg(),
              hw_entry(kDrawUnlitTexturedGouraudTriangles), hw_call_reg(), hw_entry(kDrawUnlitGouraudQuads),
              hw_call_reg(), hw_entry(kDrawUnlitTexturedFlatQuads), hw_call_reg(),
              hw_entry(kDrawUnlitTexturedGouraudQuads), hw_call_reg(), hw_entry(kDrawObjectBadCode),
              hw_call(kGameFormattedPrint).with_args(3))
HW_ALIAS_BODY_HEAD(psx_alias_body_8007FD70) {
  HW_ALIAS_BEGIN(psx_alias_body_8007FD70);
  hw_frame_open(ctx, kOpenFrame);
  r[s2] = r[a1];
  r[s3] = r[a2];
  r[s4] = r[a3];
  hw_cycles(ctx, 3);  // est: the three copies
  r[v1] = hw_lw(ctx, r[a0] + object_handle::kAttributes, v1);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (r[v1] & 0x80000000u) goto epilogue;

  // The attribute's fields, each from the word read again.
  hw_sw(ctx, kObjAttrBits02, attribute(ctx, 0, 7));
  hw_sw(ctx, kObjAttrBits34, attribute(ctx, 3, 3));
  hw_sw(ctx, kObjAttrBit5, attribute(ctx, 5, 1));
  hw_sw(ctx, kObjAttrBit6, attribute(ctx, 6, 1));
  hw_sw(ctx, kObjAttrLevel, attribute(ctx, 9, 7));
  hw_sw(ctx, kObjAttrSemiTrans, attribute(ctx, 30, 1));
  // The level variant: the work area gets the level and the screen size.
  r[v0] = hw_lw(ctx, kObjAttrLevel, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[fp] = 4;
    hw_sw(ctx, r[s4] + kWorkLevel, r[v0]);
    r[v0] = hw_lw(ctx, kGraphicsScreenWidth, v0);
    hw_sw(ctx, r[s4] + kWorkWidth, r[v0]);
    r[v0] = hw_lw(ctx, kGraphicsScreenHeight, v0);
    hw_sw(ctx, r[s4] + kWorkHeight, r[v0]);
    hw_cycles(ctx, 5);  // est: the variant, the address half, three stores
  } else {
    r[fp] = 0;
    hw_cycles(ctx, 1);  // est: the variant
  }
  // The column: 2 for bit 6; else bit 0 of the mode, or of bits 3-4 with bit 5.
  r[v0] = hw_lw(ctx, kObjAttrBit6, v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == 1) {
    r[s7] = 2 << 2;
    hw_cycles(ctx, 2);  // est: the column and the jump
  } else {
    r[v0] = hw_lw(ctx, kObjAttrBit5, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) {
      r[v0] = hw_lw(ctx, kObjectDrawMode, v0);
    } else {
      r[v0] = hw_lw(ctx, kObjAttrBits34, v0);
    }
    r[s7] = (r[v0] & 1) << 2;
    hw_cycles(ctx, 4);  // est: the address half, the mask, the scaling, the jump
  }
  // The object's lists.
  r[v0] = hw_lw(ctx, r[a0] + object_handle::kModelObject, v0);
  r[s0] = hw_lw(ctx, r[v0] + model_object::kPrimitives, s0);
  r[s1] = hw_lw(ctx, r[v0] + model_object::kPrimitiveCount, s1);
  r[s5] = hw_lw(ctx, r[v0] + model_object::kVertices, s5);
  r[s6] = hw_lw(ctx, r[v0] + model_object::kNormals, s6);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s1] == 0) goto epilogue;
  // The object's four table addresses, once.
  hw_sw(ctx, r[sp] + kFlagSlots, kPrimFlagRoutineTable + r[s7]);
  hw_sw(ctx, r[sp] + kVariantOffset, r[fp] * 3);
  hw_sw(ctx, r[sp] + kLitSlots, kPrimRoutineTable + r[fp] * 3 + r[s7]);
  hw_sw(ctx, r[sp] + kFlagSlots1, kFlagGroup1 + r[s7]);
  hw_cycles(ctx, 12);  // est: the tables' halves, the variant's scaling, three additions, four stores

next_run:
  r[v1] = hw_lbu(ctx, r[s0] + primitive_record::kCode, v1) & 0xFDu;
  r[v0] = r[v1] - kFirstCode;
  hw_cycles(ctx, 4);  // est: the mask, the subtraction, the bound's compare and its branch
  if (r[v0] < kDispatchCodes) {
    r[v0] = hw_lw(ctx, kDispatchTable + 4 * r[v0], v0);
    hw_cycles(ctx, 4);  // est: the scaling, the address halves, the jump
    HW_EXIT_TO(r[v0]);
  }
  goto bad_code;

  DRAW_HANDLER(kHandlers[0]);
  DRAW_HANDLER(kHandlers[1]);
  DRAW_HANDLER(kHandlers[2]);
  DRAW_HANDLER(kHandlers[3]);
  DRAW_HANDLER(kHandlers[4]);
  DRAW_HANDLER(kHandlers[5]);
  DRAW_HANDLER(kHandlers[6]);
  DRAW_HANDLER(kHandlers[7]);
  DRAW_HANDLER(kHandlers[8]);
  DRAW_HANDLER(kHandlers[9]);
  DRAW_HANDLER(kHandlers[10]);
  DRAW_HANDLER(kHandlers[11]);
  DRAW_HANDLER(kHandlers[12]);
  DRAW_HANDLER(kHandlers[13]);
  DRAW_HANDLER(kHandlers[14]);
  DRAW_HANDLER(kHandlers[15]);

after_call:
  // The routine's packet pointer kept; the run stepped over by its length
  // read again.
  hw_cycles(ctx, 1);  // est: the address half
  hw_sw(ctx, kPacketPointer, r[v0]);
  r[v1] = hw_lhu(ctx, r[s0] + primitive_record::kRunLength, v1);
  r[s1] -= r[v1];
  r[v0] = r[v1] * record_size(ctx);
  r[s0] += r[v0];
  hw_cycles(ctx, 6);  // est: the subtraction, the size's multiply by shifts and adds, the addition, the test
  if (r[s1] != 0) {
    hw_cycles(ctx, 1);  // est: the branch's delay slot
    HW_LOOP_SAFE_POINT();
    goto next_run;
  }
  goto epilogue;

  HW_ENTRY_AT(kDrawObjectBadCode);
bad_code:
  // Reported with the masked code and the record; the rest of the object is
  // not drawn (the routine would examine the same record for ever).
  r[a0] = kBadCodeFormat;
  r[a1] = hw_lbu(ctx, r[s0] + primitive_record::kCode, a1) & 0xFDu;
  r[a2] = r[s0];
  hw_cycles(ctx, 5);  // est: the format's halves, the mask, the call and the record in its delay slot
  HW_CALL(33, kGameFormattedPrint);

epilogue:
  hw_frame_close(ctx, kCloseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef DRAW_HANDLER

// The routine's entry, then the dispatch table's targets: the first takes
// every resume point of the body.
HW_ALIAS_THUNK(8007FD70, 8007FD70)
HW_ALIAS_THUNK(8007FF48, 8007FD70)
HW_ALIAS_THUNK(8007FFBC, 8007FD70)
HW_ALIAS_THUNK(80080000, 8007FD70)
HW_ALIAS_THUNK(800800C8, 8007FD70)
HW_ALIAS_THUNK(8008012C, 8007FD70)
HW_ALIAS_THUNK(800801D8, 8007FD70)
HW_ALIAS_THUNK(8008021C, 8007FD70)
HW_ALIAS_THUNK(800802C8, 8007FD70)
HW_ALIAS_THUNK(80080330, 8007FD70)
HW_ALIAS_THUNK(8008035C, 8007FD70)
HW_ALIAS_THUNK(800803B0, 8007FD70)
HW_ALIAS_THUNK(8008040C, 8007FD70)
HW_ALIAS_THUNK(8008045C, 8007FD70)
HW_ALIAS_THUNK(800804B0, 8007FD70)
HW_ALIAS_THUNK(80080500, 8007FD70)
HW_ALIAS_THUNK(80080554, 8007FD70)
HW_ALIAS_THUNK(800805B8, 8007FD70)

HW_PART_END(game_graphics_library_object_drawing)
