// The card device's two sector translations: a file sector to the card
// sector that holds it, by the file's chain in the port's directory cache
// (one link per 64 sectors; -1 when the chain ends first), and a card sector
// to the spare sector that stands in for it, by the port's remap table (the
// lowest slot holding it; a lookup of -1 finds the first unused slot).
// Both take the port itself and leave the registers the description names.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_sector_mapping)

namespace {
namespace cd = card_directory;
namespace cf = card_frame;
}  // namespace

// a0 = port, a1 = first entry, a2 = file sector. t0 = the entry whose block
// holds the sector; a2 counts down by 64 per link; a1 = a2 < 64.
HW_BIOS_ROM(1FC02594, kCardRemapLookup, HW_LEAF, hw_label(0xBFC025ACu), hw_label(0xBFC025B8u), hw_label(0xBFC025C8u),
            hw_label(0xBFC025E4u))
HW_BODY(VedoDAZU_func_1FC02594) {
  HW_BEGIN(VedoDAZU_func_1FC02594);
  r[t0] = r[a1];
  r[v1] = r[a0] * cd::kEntries;
  r[a0] = kCardDirCaches;
  r[a3] = 0xFFFFFFFFu;
  hw_cycles(ctx, 5);  // est: move / sll / subu / addiu a0 / addiu a3
  HW_LABEL_AT(0xBFC025ACu);  // the sector in this block?
  r[a1] = static_cast<int32_t>(r[a2]) < static_cast<int32_t>(cf::kBlockFrames) ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: slti / beq / nop
  if (r[a1] == 0) HW_GOTO_AT(0xBFC025C8u);
  HW_LABEL_AT(0xBFC025B8u);  // (entry + 1) x 64 + offset
  r[v0] = (r[t0] << 6) + r[a2] + cf::kBlockFrames;
  hw_cycles(ctx, 5);  // est: sll / addu / addiu / jr ra / nop
  HW_RETURN();
  HW_LABEL_AT(0xBFC025C8u);  // the next link
  r[v0] = hw_sext16(hw_lh(ctx, r[a0] + ((r[v1] + r[t0]) << 5) + cd::kNext, v0));
  r[a2] -= cf::kBlockFrames;
  hw_cycles(ctx, 6);  // est: addu / sll / addu / addiu a2 / beq / nop
  if (r[v0] == r[a3]) HW_GOTO_AT(0xBFC025E4u);
  r[t0] = r[v0];
  hw_cycles(ctx, 2);  // est: b / move (delay slot)
  HW_GOTO_AT(0xBFC025ACu);
  HW_LABEL_AT(0xBFC025E4u);  // the chain ended: -1
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

// a0 = port, a1 = card sector. t0 = the slot's word address, v0 = slots
// read.
HW_BIOS_ROM(1FC025EC, kCardDeviceRead, HW_LEAF, hw_label(0xBFC02608u), hw_label(0xBFC02624u), hw_label(0xBFC02630u),
            hw_label(0xBFC02638u))
HW_BODY(VedoDAZU_func_1FC025EC) {
  HW_BEGIN(VedoDAZU_func_1FC025EC);
  r[a0] = r[a0] * cf::kRemapSlots * 4;
  r[a2] = kCardRemapTables;
  r[a3] = cf::kRemapSlots;
  r[v0] = 0;
  r[t0] = r[a0] + r[a2];
  hw_cycles(ctx, 7);  // est: sll / addu / sll / addiu a2 / addiu a3 / move / addu
  HW_LABEL_AT(0xBFC02608u);
  r[v1] = hw_lw(ctx, r[t0], v1);
  r[v0] += 1;
  r[t0] += 4;
  hw_cycles(ctx, 4);  // est: addiu / addiu / beq / nop
  if (r[v1] == r[a1]) HW_GOTO_AT(0xBFC02624u);
  HW_GOTO_AT(0xBFC02630u);
  HW_LABEL_AT(0xBFC02624u);  // slot v0 - 1: its spare
  r[v0] = r[v0] - 1 + cf::kFirstSpareFrame;
  hw_cycles(ctx, 2);  // est: jr ra / addiu (delay slot)
  HW_RETURN();
  HW_LABEL_AT(0xBFC02630u);
  hw_cycles(ctx, 3);  // est: slt / bne / nop
  if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(r[a3])) HW_GOTO_AT(0xBFC02608u);
  HW_LABEL_AT(0xBFC02638u);  // none: -1
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: jr ra / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_card_files_card_sector_mapping)
