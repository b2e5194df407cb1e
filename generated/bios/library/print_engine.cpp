// The library print engine: the entry, the literal runs, the directive
// parser (flags - # + space 0 =, width with *, precision with . and *, one
// length letter l), the look-up of the conversion character in the image's
// conversion table, and the jump to the handler the image's handler table
// names for the record's kind; and the path of a character without a record.
// The handlers and the field emission they all end in are in
// print_conversions.cpp; they share this frame and these registers and go on
// at the main loop with the format position past the conversion character.
//
// Engine state between the steps (and for the handlers): s1 the format
// position, s3 the argument pointer, s4 the output routine, fp the count,
// s0/s2 the field text (address, length; kept from one directive to the
// next), s7 the width, s6 left-justify, s5 centre, a0 the precision (-1 for
// none), t3-t6 the alternate, zero-pad, space and plus flags, v1 the
// conversion character, t2 the conversion table, a2 the record's index and
// a1 twice it, t8 its kind; t7 the minus flag while the flags are read.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers.
#include "generated/bios/library/print_engine_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_print_engine)

namespace {
using namespace print_engine;

constexpr hw::Frame kEngineFrame{kFrameSize,
                                 {{s0, 144},
                                  {s1, 148},
                                  {s2, 152},
                                  {s3, 156},
                                  {s4, 160},
                                  {s5, 164},
                                  {s6, 168},
                                  {s7, 172},
                                  {fp, 176},
                                  {ra, 180}}};
constexpr uint32_t kWidthLimit = 90, kPrecisionLimit = 60;

// The next argument word into `to`.
void take_argument(CPUState* ctx, uint32_t to) {
  uint32_t* const r = ctx->gpr;
  r[to] = hw_lw(ctx, r[s3], to);
  r[s3] += 4;
  hw_cycles(ctx, 1);  // est: the step
}
}  // namespace

// a0 the output routine, a1 its context, a2 the format, a3 the first
// argument word; the count of bytes written, or -1 for a format that ends in
// a lone percent sign.
HW_BIOS_ROM(1FC088F0, kLibPrintNoRecord, HW_NO_FLAGS,
            hw_entry(kMainLoop), hw_label(0xBFC08968u), hw_label(0xBFC08974u), hw_label(0xBFC08978u), hw_label(0xBFC0898Cu),
            hw_label(0xBFC08994u), hw_label(0xBFC08998u), hw_label(0xBFC089B0u), hw_label(0xBFC089B8u),
            hw_label(0xBFC089C8u), hw_label(0xBFC089E0u), hw_label(0xBFC08A14u), hw_label(0xBFC08A44u),
            hw_label(0xBFC08A4Cu), hw_label(0xBFC08A54u), hw_label(0xBFC08A5Cu), hw_label(0xBFC08A64u),
            hw_label(0xBFC08A6Cu), hw_label(0xBFC08A70u), hw_label(0xBFC08A80u), hw_label(0xBFC08A90u),
            hw_label(0xBFC08A98u), hw_label(0xBFC08AA8u), hw_label(0xBFC08AB0u), hw_label(0xBFC08AB4u),
            hw_label(0xBFC08AC0u), hw_label(0xBFC08AD0u), hw_label(0xBFC08AD8u), hw_label(0xBFC08AE4u),
            hw_label(0xBFC08B04u), hw_label(0xBFC08B0Cu), hw_label(0xBFC08B14u), hw_label(0xBFC08B18u),
            hw_label(0xBFC08B28u), hw_label(0xBFC08B30u), hw_label(0xBFC08B38u), hw_label(0xBFC08B40u),
            hw_label(0xBFC08B48u), hw_label(0xBFC08B50u), hw_label(0xBFC08B58u), hw_label(0xBFC08B78u),
            hw_label(0xBFC08B88u), hw_label(0xBFC08B90u), hw_label(0xBFC08B98u), hw_label(0xBFC08BB4u),
            hw_label(0xBFC08BC0u), hw_label(0xBFC08BC4u), hw_label(0xBFC08BD0u), hw_label(0xBFC08BD8u),
            hw_label(0xBFC08BECu), hw_label(0xBFC08BFCu), hw_label(0xBFC08C20u), hw_label(0xBFC08C28u),
            hw_label(0xBFC08C34u), hw_label(0xBFC08C50u),
            hw_call_reg().returns_to(0xBFC089A8u), hw_call_reg().returns_to(0xBFC089DCu))
HW_BODY(VedoDAZU_func_1FC088F0) {
  HW_BEGIN(VedoDAZU_func_1FC088F0);
  hw_frame_open(ctx, kEngineFrame);
  hw_sw(ctx, r[sp] + kContextSlot, r[a1]);
  hw_sw(ctx, r[sp] + kPaddingSlot, kPaddingText);
  hw_sw(ctx, r[sp] + kBaseSlot, kConversionBase);
  hw_sw(ctx, r[sp] + kHandlerSlot, kHandlerTable);
  r[s4] = r[a0];
  r[s1] = r[a2];
  r[s3] = r[a3];
  r[fp] = 0;
  r[s0] = 0;
  r[s2] = 0;
  hw_cycles(ctx, 13);  // est: four stores, three addresses in two each, six moves

  HW_ENTRY_AT(kMainLoop);  // the field emission comes back here
  r[v1] = hw_lb(ctx, r[s1], v1);
  hw_cycles(ctx, 3);  // est: a no-op, the end test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC08BD0u);
  HW_LABEL_AT(0xBFC08968u);
  hw_cycles(ctx, 3);  // est: the percent sign, the compare and its slot
  if (r[v1] == 37) HW_GOTO_AT(0xBFC089C8u);
  HW_LABEL_AT(0xBFC08974u);  // a literal run up to the next percent sign or the end
  r[t0] = r[s1];
  hw_cycles(ctx, 1);  // est: the scan pointer
  HW_LABEL_AT(0xBFC08978u);
  r[t1] = hw_lb(ctx, r[t0], t1);
  hw_cycles(ctx, 3);  // est: a no-op, the end test and its slot
  if (r[t1] == 0) HW_GOTO_AT(0xBFC08998u);
  HW_LABEL_AT(0xBFC0898Cu);
  hw_cycles(ctx, 2);  // est: the compare and its slot
  if (r[t1] == 37) HW_GOTO_AT(0xBFC08998u);
  HW_LABEL_AT(0xBFC08994u);
  r[t0] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC08978u);
  HW_LABEL_AT(0xBFC08998u);  // the run's start stays the field text's address
  r[s0] = r[s1];
  r[s1] = r[t0];
  r[a0] = r[s0];
  r[a1] = r[s1] - r[s0];
  r[a2] = hw_lw(ctx, r[sp] + kContextSlot, a2);
  hw_cycles(ctx, 5);  // est: the start, the stop, the two arguments, the call
  HW_CALL_REG(55, r[s4]);
  r[fp] += r[s1] - r[s0];
  hw_cycles(ctx, 2);  // est: the length, the count
  HW_LABEL_AT(0xBFC089B0u);
  r[v1] = hw_lb(ctx, r[s1], v1);
  hw_cycles(ctx, 3);  // est: a no-op, the end test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC08BD0u);
  HW_LABEL_AT(0xBFC089B8u);
  hw_cycles(ctx, 1);  // est: a no-op

  HW_LABEL_AT(0xBFC089C8u);
  r[v0] = hw_lb(ctx, r[s1] + 1, v0);
  hw_cycles(ctx, 3);  // est: a no-op, the end test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC089E0u);
  r[a0] = kPercentText;
  r[a1] = 1;
  r[a2] = hw_lw(ctx, r[sp] + kContextSlot, a2);
  hw_cycles(ctx, 4);  // est: the text in two, the count, the call
  HW_CALL_REG(56, r[s4]);
  r[fp] = 0xFFFFFFFFu;  // a lone percent sign: the result is -1
  hw_cycles(ctx, 2);  // est: the -1, the jump to the end
  HW_GOTO_AT(0xBFC08BD0u);

  HW_LABEL_AT(0xBFC089E0u);
  r[s1] += 1;
  r[s5] = 0;
  r[t3] = 0;
  r[t4] = 0;
  r[t5] = 0;
  r[t6] = 0;
  r[t7] = 0;
  hw_cycles(ctx, 7);  // est: the step, the six flags cleared
  HW_LABEL_AT(0xBFC08A14u);
  r[v1] = hw_lb(ctx, r[s1], v1);
  hw_cycles(ctx, 1);  // est: a no-op
  HW_LABEL_AT(0xBFC08A44u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] == 45) {
    r[t7] = 1;
    HW_GOTO_AT(0xBFC08A80u);
  }
  HW_LABEL_AT(0xBFC08A4Cu);
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[v1]) >= 46) HW_GOTO_AT(0xBFC08A6Cu);
  HW_LABEL_AT(0xBFC08A54u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] == 35) {
    r[t3] = 1;
    HW_GOTO_AT(0xBFC08A80u);
  }
  HW_LABEL_AT(0xBFC08A5Cu);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] == 43) {
    r[t6] = 1;
    HW_GOTO_AT(0xBFC08A80u);
  }
  HW_LABEL_AT(0xBFC08A64u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] != 32) HW_GOTO_AT(0xBFC08A90u);
  r[t5] = 1;
  hw_cycles(ctx, 1);  // est: the flag
  HW_GOTO_AT(0xBFC08A80u);
  HW_LABEL_AT(0xBFC08A6Cu);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] == 48) {
    r[t4] = 1;
    HW_GOTO_AT(0xBFC08A80u);
  }
  HW_LABEL_AT(0xBFC08A70u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] != 61) HW_GOTO_AT(0xBFC08A90u);
  r[s5] = 1;
  hw_cycles(ctx, 1);  // est: the flag
  HW_LABEL_AT(0xBFC08A80u);
  r[s1] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC08A14u);
  HW_LABEL_AT(0xBFC08A90u);
  r[s6] = r[s5] == 0 ? r[t7] : 0;
  hw_cycles(ctx, 2);  // est: the centre test, the flag

  HW_LABEL_AT(0xBFC08A98u);
  hw_cycles(ctx, 3);  // est: the star, the compare and its slot
  if (r[v1] != 42) HW_GOTO_AT(0xBFC08AB0u);
  take_argument(ctx, s7);
  r[s1] += 1;
  hw_cycles(ctx, 2);  // est: the step, the sign test
  if (static_cast<int32_t>(r[s7]) >= 0) HW_GOTO_AT(0xBFC08AD0u);
  HW_LABEL_AT(0xBFC08AA8u);  // a negative width left-justifies, centre or not
  r[s7] = 0 - r[s7];
  r[s6] = 1;
  hw_cycles(ctx, 3);  // est: the negation, the flag, the jump
  HW_GOTO_AT(0xBFC08AD0u);
  HW_LABEL_AT(0xBFC08AB0u);
  r[s7] = 0;
  hw_cycles(ctx, 1);  // est: the width cleared
  HW_LABEL_AT(0xBFC08AB4u);
  r[t0] = r[v1] - 48;
  hw_cycles(ctx, 3);  // est: the offset, the range test, its branch
  if (r[t0] >= 10) HW_GOTO_AT(0xBFC08AD0u);
  HW_LABEL_AT(0xBFC08AC0u);
  r[s7] = r[s7] * 10 + r[t0];
  r[s1] += 1;
  r[v1] = hw_lb(ctx, r[s1], v1);
  hw_cycles(ctx, 5);  // est: the product by shifts and adds, the step, the jump back
  HW_GOTO_AT(0xBFC08AB4u);
  HW_LABEL_AT(0xBFC08AD0u);
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[s7]) > static_cast<int32_t>(kWidthLimit)) r[s7] = kWidthLimit;

  HW_LABEL_AT(0xBFC08AD8u);
  r[v1] = hw_lb(ctx, r[s1], v1);
  r[a0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // est: the none value, the dot, the compare and its slot
  if (r[v1] != 46) HW_GOTO_AT(0xBFC08B30u);
  HW_LABEL_AT(0xBFC08AE4u);
  r[v0] = hw_lb(ctx, r[s1] + 1, v0);
  hw_cycles(ctx, 3);  // est: a no-op, the compare and its slot
  if (r[v0] != 42) HW_GOTO_AT(0xBFC08B0Cu);
  HW_LABEL_AT(0xBFC08B04u);
  take_argument(ctx, a0);
  r[s1] += 2;
  hw_cycles(ctx, 2);  // est: the step past both bytes, the sign test
  if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT(0xBFC08B28u);
  r[a0] = 0 - r[a0];  // the most negative value stays negative
  hw_cycles(ctx, 2);  // est: the negation, the jump
  HW_GOTO_AT(0xBFC08B28u);
  HW_LABEL_AT(0xBFC08B0Cu);
  r[s1] += 1;
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the step past the dot, the precision cleared
  HW_LABEL_AT(0xBFC08B14u);
  r[v1] = hw_lb(ctx, r[s1], v1);
  r[t0] = r[v1] - 48;
  hw_cycles(ctx, 3);  // est: the offset, the range test, its branch
  if (r[t0] >= 10) HW_GOTO_AT(0xBFC08B28u);
  HW_LABEL_AT(0xBFC08B18u);
  r[a0] = r[a0] * 10 + r[t0];
  r[s1] += 1;
  hw_cycles(ctx, 5);  // est: the product by shifts and adds, the step, the jump back and its slot
  HW_GOTO_AT(0xBFC08B14u);
  HW_LABEL_AT(0xBFC08B28u);
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[a0]) > static_cast<int32_t>(kPrecisionLimit)) r[a0] = kPrecisionLimit;

  HW_LABEL_AT(0xBFC08B30u);  // one l is skipped, once
  r[v1] = hw_lb(ctx, r[s1], v1);
  hw_cycles(ctx, 3);  // est: the letter, the compare and its slot
  if (r[v1] != 108) HW_GOTO_AT(0xBFC08B40u);
  HW_LABEL_AT(0xBFC08B38u);
  r[s1] += 1;
  r[v1] = hw_lb(ctx, r[s1], v1);
  hw_cycles(ctx, 1);  // est: the step

  HW_LABEL_AT(0xBFC08B40u);
  r[t2] = hw_lw(ctx, r[sp] + kBaseSlot, t2);
  r[t2] -= kConversionBase - kConversionTable;
  r[a2] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: the table's offset, index and twice it cleared
  HW_LABEL_AT(0xBFC08B48u);
  hw_cycles(ctx, 3);  // est: the record count, the compare and its slot
  if (r[a2] == kRecords) HW_GOTO_AT(0xBFC08BC4u);
  HW_LABEL_AT(0xBFC08B50u);
  r[v0] = hw_lw(ctx, r[t2] + r[a1] * 12, v0);
  hw_cycles(ctx, 5);  // est: the offset by shifts and adds, the compare and its slot
  if (r[v0] == r[v1]) HW_GOTO_AT(0xBFC08B78u);
  HW_LABEL_AT(0xBFC08B58u);
  r[a2] += 1;
  r[a1] += 2;
  hw_cycles(ctx, 3);  // est: the two steps, the jump back
  HW_GOTO_AT(0xBFC08B48u);
  HW_LABEL_AT(0xBFC08B78u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] != 112) HW_GOTO_AT(0xBFC08B90u);
  HW_LABEL_AT(0xBFC08B88u);  // a p: the alternate form in a width of 8, whatever was given
  r[t3] = 1;
  r[s7] = 8;
  hw_cycles(ctx, 2);  // est: the flag, the width
  HW_LABEL_AT(0xBFC08B90u);
  r[t8] = hw_lw(ctx, r[t2] + r[a1] * 12 + kKind, t8);
  hw_cycles(ctx, 3);  // est: the offset by shifts and adds
  HW_LABEL_AT(0xBFC08B98u);
  hw_cycles(ctx, 3);  // est: the bound, the test and its slot
  if (r[t8] >= kKinds) HW_GOTO_AT(0xBFC08BC0u);
  HW_LABEL_AT(0xBFC08BB4u);
  r[v0] = hw_lw(ctx, r[sp] + kHandlerSlot, v0);
  r[v0] = hw_lw(ctx, r[v0] + r[t8] * 4, v0);
  hw_cycles(ctx, 4);  // est: the scaling, the add, the jump and its slot
  HW_EXIT_TO(r[v0]);
  HW_LABEL_AT(0xBFC08BC0u);  // a kind without a handler: the current field text again
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kFieldEmission);
  HW_LABEL_AT(0xBFC08BC4u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kLibPrintNoRecord);

  HW_LABEL_AT(0xBFC08BD0u);
  r[v0] = r[fp];
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(0xBFC08BD8u);
  r[s0] = hw_lw(ctx, r[sp] + 144, s0);
  r[s1] = hw_lw(ctx, r[sp] + 148, s1);
  HW_LABEL_AT(0xBFC08BECu);
  r[s2] = hw_lw(ctx, r[sp] + 152, s2);
  r[s3] = hw_lw(ctx, r[sp] + 156, s3);
  HW_LABEL_AT(0xBFC08BFCu);
  r[s4] = hw_lw(ctx, r[sp] + 160, s4);
  HW_LABEL_AT(0xBFC08C20u);
  r[s5] = hw_lw(ctx, r[sp] + 164, s5);
  r[s6] = hw_lw(ctx, r[sp] + 168, s6);
  HW_LABEL_AT(0xBFC08C28u);
  r[s7] = hw_lw(ctx, r[sp] + 172, s7);
  r[fp] = hw_lw(ctx, r[sp] + 176, fp);
  HW_LABEL_AT(0xBFC08C34u);
  r[ra] = hw_lw(ctx, r[sp] + 180, ra);
  HW_LABEL_AT(0xBFC08C50u);
  r[sp] += kFrameSize;
  hw_cycles(ctx, 2);  // est: the return, the frame's release in its slot
  HW_RETURN();
  HW_END();
}

// A conversion character without a record (v1, possibly the format's 0):
// the image's two bytes at 0xBFC09F00 (one for a 0, and the format position
// steps back onto it), then the field emission with the current field text.
HW_BIOS_ROM(1FC08C58, kLibPrintInteger, HW_PIECE, hw_call_reg().returns_to(0xBFC08C84u))
HW_BODY(VedoDAZU_func_1FC08C58) {
  HW_BEGIN(VedoDAZU_func_1FC08C58);
  r[v0] = r[v1] == 0 ? 1u : 2u;
  r[t0] = 37;
  hw_sb(ctx, r[sp] + kBuffer, r[t0]);
  hw_sb(ctx, r[sp] + kBuffer + 1, r[v1]);
  hw_sw(ctx, r[sp] + kCharSlot, r[v1]);
  hw_sw(ctx, r[sp] + kCountSlot, r[v0]);
  r[a0] = kPercentText;
  r[a1] = r[v0];
  r[a2] = hw_lw(ctx, r[sp] + kContextSlot, a2);
  hw_cycles(ctx, 11);  // est: the count's choice in three, the sign, four stores, the text in two, the call
  HW_CALL_REG(0, r[s4]);
  r[v0] = hw_lw(ctx, r[sp] + kCountSlot, v0);
  r[v1] = hw_lw(ctx, r[sp] + kCharSlot, v1);
  r[fp] += r[v0];
  hw_cycles(ctx, 3);  // est: the count, the test and its slot
  if (r[v1] == 0) {
    r[s1] -= 1;
    hw_cycles(ctx, 1);  // est: the step back onto the 0
  }
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kFieldEmission);
  HW_END();
}

HW_PART_END(bios_library_print_engine)
