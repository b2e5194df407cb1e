// The ROM font's lookup for double-byte Shift-JIS codes: a code becomes a
// glyph index through the image's range table (runs of {first code, index},
// sorted by code), and an index becomes the address of a 30-byte bitmap in
// one of two blocks, non-kanji from 0xBFC66000 and kanji from 0xBFC69D68.
// Codes outside both blocks have no glyph.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the named resume points (est:), table loads
// timed by their helper.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_shift_jis_font)

namespace {
constexpr uint32_t kRangeTable = 0xBFC0A1B8u;  // image data: {u16 code, u16 index} per run
constexpr uint32_t kNonKanji = 0xBFC66000u, kKanji = 0xBFC69D68u;
constexpr hw::Frame kAddressFrame{24, {{ra, 20}}};
}  // namespace

// Glyph index: a0 = code (low 16 bits); v0 = index, 0 outside 0x8140-0x9872.
HW_BIOS_ROM(1FC03DE0, 0xBFC03E70u, HW_LEAF,
            hw_label(0xBFC03DF0u), hw_label(0xBFC03DF8u), hw_label(0xBFC03E0Cu), hw_label(0xBFC03E10u),
            hw_label(0xBFC03E2Cu), hw_label(0xBFC03E54u), hw_label(0xBFC03E5Cu), hw_label(0xBFC03E68u))
HW_BODY(VedoDAZU_func_1FC03DE0) {
  HW_BEGIN(VedoDAZU_func_1FC03DE0);
  r[a0] &= 0xFFFFu;
  r[v0] = (r[a0] - 0x8140u) & 0xFFFFu;
  r[v0] = r[v0] < 5939u ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: the mask, the offset, its mask, the bound test, the branch
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03E68u);
  HW_LABEL_AT(0xBFC03DF0u);  // the table, entry 1 first
  r[a1] = kRangeTable + 4u;
  hw_cycles(ctx, 2);  // est: the table's address in two
  HW_LABEL_AT(0xBFC03DF8u);  // the scan's head
  r[v1] = hw_lhu(ctx, r[a1], v1);
  r[v0] = r[a0] < r[v1] ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the compare, the branch, its slot, one no-op
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03E2Cu);
  HW_LABEL_AT(0xBFC03E0Cu);
  r[a1] += 4u;
  hw_cycles(ctx, 1);  // est: the step to the next entry
  HW_LABEL_AT(0xBFC03E10u);  // the next entry
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(0xBFC03DF8u);
  HW_LABEL_AT(0xBFC03E2Cu);  // entry k - 1 holds the run
  r[v1] = hw_lhu(ctx, r[a1] - 4u, v1);
  r[v0] = hw_lhu(ctx, r[a1] - 2u, v0);
  r[v0] = r[a0] + r[v0];
  r[v0] -= r[v1];
  hw_cycles(ctx, 4);  // est: the add, the subtract, two no-ops of the loads
  HW_LABEL_AT(0xBFC03E54u);
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 1);  // est: the mask
  HW_LABEL_AT(0xBFC03E5Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC03E68u);  // no such code
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the clear in its delay slot
  HW_RETURN();
  HW_END();
}

// Glyph address: a0 = code (low 16 bits); v0 = the glyph's ROM address, or
// 0xFFFFFFFF for a code outside both blocks.
HW_BIOS_ROM(1FC03E70, 0xBFC03F00u, HW_NO_FLAGS,
            hw_label(0xBFC03E84u), hw_label(0xBFC03E94u), hw_call(kFontGlyphIndex).returns_to(0xBFC03EA4u).with_args(1),
            hw_label(0xBFC03EC0u), hw_label(0xBFC03ED0u), hw_label(0xBFC03EE0u), hw_label(0xBFC03EECu),
            hw_label(0xBFC03EF8u))
HW_BODY(VedoDAZU_func_1FC03E70) {
  HW_BEGIN(VedoDAZU_func_1FC03E70);
  r[a0] &= 0xFFFFu;
  r[v0] = (r[a0] - 0x8140u) & 0xFFFFu;
  r[v0] = r[v0] < 895u ? 1u : 0u;
  r[a1] = kNonKanji;
  hw_cycles(ctx, 5);  // est: the mask, the offset, its mask, the bound test, the branch (the base in its slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03E94u);
  HW_LABEL_AT(0xBFC03E84u);  // the kanji block?
  r[v0] = (r[a0] - 0x889Fu) & 0xFFFFu;
  r[v0] = r[v0] < 4052u ? 1u : 0u;
  r[a1] = kKanji;
  hw_cycles(ctx, 4);  // est: the offset, its mask, the bound test, the branch (the base in its slot)
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03EECu);
  HW_LABEL_AT(0xBFC03E94u);  // the base lives in the frame across the index lookup
  hw_frame_open(ctx, kAddressFrame);
  hw_sw(ctx, r[sp] + 16u, r[a1]);  // the base's store and the call go uncharged
  HW_CALL(2, kFontGlyphIndex);  // a0 = the code
  r[v1] = hw_lw(ctx, r[sp] + 16u, v1);
  r[a0] = r[v0] << 4;
  hw_cycles(ctx, 2);  // est: the shift, one no-op
  HW_LABEL_AT(0xBFC03EC0u);  // 30 x index
  r[a0] -= r[v0];
  r[a0] <<= 1;
  hw_cycles(ctx, 2);  // est: the subtract, the shift
  HW_LABEL_AT(0xBFC03ED0u);
  r[v0] = r[v1] + r[a0];
  hw_cycles(ctx, 2);  // est: the add, one no-op
  HW_LABEL_AT(0xBFC03EE0u);
  hw_cycles(ctx, 1);  // est: the jump to the epilogue
  HW_GOTO_AT(0xBFC03EF8u);
  HW_LABEL_AT(0xBFC03EECu);  // no glyph; no frame was made
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // est: the result, the return and its slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC03EF8u);
  hw_frame_close(ctx, kAddressFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_boot_shift_jis_font)
