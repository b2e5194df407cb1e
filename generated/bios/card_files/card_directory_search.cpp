// The card device's directory search and directory write-back. The search
// walks the port's directory cache from a given entry, asks C0 0x1D before
// each entry whether it looks for first blocks of deleted files (0xA1) or of
// files in use (0x51), and matches a nonempty name against the pattern, "?"
// standing for any one character and for the name's end; the index found is
// kept in the search index word. The kernel call gets no argument of its
// own: a0 holds the port at first, then whatever the previous comparison
// left there. The write-back runs the two passes of the directory write-back
// (marks 0x52, then 0x51) under a jump buffer, so a failure anywhere, which
// comes back through the non-local jump with 1, becomes its result.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_directory_search)

namespace {
namespace co = card_operation;
namespace cd = card_directory;
constexpr uint32_t kWildcard = '?';
constexpr hw::Frame kSearchFrame{48, {{ra, 44}, {s6, 40}, {s5, 36}, {s4, 32}, {s3, 28}, {s2, 24}, {s1, 20},
                                      {s0, 16}}};
constexpr hw::Frame kWriteBackFrame{80, {{ra, 76}}};
constexpr uint32_t kJumpBuffer = 16, kResult = 64, kChannelSlot = 80, kMarksSlot = 84;
}  // namespace

// a0 = channel, a1 = first entry, a2 = pattern. s0 = the index, s1 = the
// entry, s2 = the pattern, s3 = the state looked for; a0 and a1 the
// comparison's pattern and name cursors.
HW_BIOS_ROM(1FC01A84, kCardDeviceOpen, HW_NO_FLAGS, hw_label(0xBFC01AB4u), hw_label(0xBFC01AB8u),
            hw_label(0xBFC01AE8u), hw_call_reg().returns_to(0xBFC01AF4u).with_args(0), hw_label(0xBFC01AFCu),
            hw_label(0xBFC01B04u), hw_label(0xBFC01B10u), hw_label(0xBFC01B18u), hw_label(0xBFC01B24u),
            hw_label(0xBFC01B2Cu), hw_label(0xBFC01B30u), hw_label(0xBFC01B44u), hw_label(0xBFC01B4Cu),
            hw_label(0xBFC01B5Cu), hw_label(0xBFC01B64u), hw_label(0xBFC01B6Cu), hw_label(0xBFC01B74u),
            hw_label(0xBFC01BA0u), hw_label(0xBFC01BA8u), hw_label(0xBFC01BB0u), hw_label(0xBFC01BB8u))
HW_BODY(VedoDAZU_func_1FC01A84) {
  HW_BEGIN(VedoDAZU_func_1FC01A84);
  hw_frame_open(ctx, kSearchFrame);
  r[s0] = r[a1];
  r[s2] = r[a2];
  r[v0] = r[a0];
  hw_cycles(ctx, 4);  // est: move / move / bgez / move (delay slot)
  if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT(0xBFC01AB8u);
  HW_LABEL_AT(0xBFC01AB4u);
  r[v0] = r[a0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC01AB8u);
  r[a0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[s1] = kCardDirCaches + ((r[a0] * cd::kEntries + r[s0]) << 5);
  r[v0] = static_cast<int32_t>(r[s0]) < static_cast<int32_t>(cd::kEntries) ? 1u : 0u;
  hw_cycles(ctx, 10);  // est: sra / the port times 15 in shifts and adds / addu / sll / addu / slti / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC01BB0u);
  HW_LABEL_AT(0xBFC01AE8u);  // entry s0: which first blocks?
  r[v0] = kC0CallVector;
  r[t1] = co::kSearchDeleted;
  hw_cycles(ctx, 3);  // est: addiu v0 / jalr / addiu t1 (delay slot)
  HW_CALL_REG(3, r[v0]);
  r[s3] = cd::kFirstDeleted;
  hw_cycles(ctx, 3);  // est: addiu s3 / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01B04u);
  HW_LABEL_AT(0xBFC01AFCu);
  r[s3] = cd::kFirstInUse;
  hw_cycles(ctx, 1);  // est: addiu s3
  HW_LABEL_AT(0xBFC01B04u);
  r[v0] = hw_lw(ctx, r[s1] + cd::kState, v0);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != r[s3]) HW_GOTO_AT(0xBFC01BA8u);
  HW_LABEL_AT(0xBFC01B10u);  // the name's length: v1 counts up to its zero
  r[v1] = 0;
  r[a1] = r[s1] + cd::kName;
  hw_cycles(ctx, 2);  // est: move / addiu
  HW_LABEL_AT(0xBFC01B18u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC01B24u);
  r[v1] += 1;
  r[a1] += 1;
  hw_cycles(ctx, 3);  // est: addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC01B18u);
  HW_LABEL_AT(0xBFC01B24u);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v1] == 0) HW_GOTO_AT(0xBFC01BA8u);
  HW_LABEL_AT(0xBFC01B2Cu);  // the comparison from both first bytes
  r[a1] = r[s1] + cd::kName;
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: addiu / move
  HW_LABEL_AT(0xBFC01B30u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  r[v1] = hw_lbu(ctx, r[a0], v1);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01B5Cu);
  HW_LABEL_AT(0xBFC01B44u);  // the name has ended: the pattern too, or a "?"
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v1] == 0) HW_GOTO_AT(0xBFC01BA0u);
  HW_LABEL_AT(0xBFC01B4Cu);
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v1] == kWildcard) HW_GOTO_AT(0xBFC01BA0u);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_GOTO_AT(0xBFC01BA8u);
  HW_LABEL_AT(0xBFC01B5Cu);
  hw_cycles(ctx, 2);  // est: addiu / beq
  if (r[v1] == kWildcard) HW_GOTO_AT(0xBFC01B6Cu);
  HW_LABEL_AT(0xBFC01B64u);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v1] != r[v0]) HW_GOTO_AT(0xBFC01BA8u);
  HW_LABEL_AT(0xBFC01B6Cu);  // both advance
  r[a0] += 1;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC01B74u);
  r[a1] += 1;
  hw_cycles(ctx, 3);  // est: addiu / b / nop
  HW_GOTO_AT(0xBFC01B30u);
  HW_LABEL_AT(0xBFC01BA0u);  // a match
  hw_sw(ctx, kCardSearchIndex, r[s0]);
  r[v0] = r[s0];
  hw_cycles(ctx, 2);  // est: j / move v0 (delay slot)
  HW_GOTO_AT(0xBFC01BB8u);
  HW_LABEL_AT(0xBFC01BA8u);  // the next entry
  r[s0] += 1;
  r[s1] += cd::kEntryBytes;
  r[v0] = static_cast<int32_t>(r[s0]) < static_cast<int32_t>(cd::kEntries) ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01AE8u);
  HW_LABEL_AT(0xBFC01BB0u);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // est: addiu v0
  HW_LABEL_AT(0xBFC01BB8u);
  hw_frame_close(ctx, kSearchFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = channel, a1 = the marks, kept in the caller's argument slots.
HW_BIOS_ROM(1FC0175C, kCardSetAutoFormat, HW_NO_FLAGS, hw_call(kSaveJumpBuffer).returns_to(0xBFC01774u).with_args(1),
            hw_label(0xBFC0177Cu), hw_call(kCardWriteBack).returns_to(0xBFC01794u),
            hw_call(kCardWriteBack).returns_to(0xBFC017ACu), hw_label(0xBFC017B0u))
HW_BODY(VedoDAZU_func_1FC0175C) {
  HW_BEGIN(VedoDAZU_func_1FC0175C);
  hw_frame_open(ctx, kWriteBackFrame);
  hw_sw(ctx, r[sp] + kChannelSlot, r[a0]);
  hw_sw(ctx, r[sp] + kMarksSlot, r[a1]);
  r[a0] = r[sp] + kJumpBuffer;
  hw_cycles(ctx, 4);  // est: sw / sw / jal / addiu a0 (delay slot)
  HW_CALL(0, kSaveJumpBuffer);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC017B0u);  // a failure came back through the jump
  HW_LABEL_AT(0xBFC0177Cu);  // the linked entries first
  hw_sw(ctx, r[sp] + kResult, r[v0]);
  r[a0] = hw_lw(ctx, r[sp] + kChannelSlot, a0);
  r[a1] = r[sp] + kJumpBuffer;
  r[a2] = kCardMarkIsLinked;
  r[a3] = hw_lw(ctx, r[sp] + kMarksSlot, a3);
  hw_cycles(ctx, 6);  // est: sw / addiu a1 / lui / addiu a2 / jal / nop
  HW_CALL(2, kCardWriteBack);
  r[a0] = hw_lw(ctx, r[sp] + kChannelSlot, a0);
  r[a1] = r[sp] + kJumpBuffer;
  r[a2] = kCardMarkIsFirst;
  r[a3] = hw_lw(ctx, r[sp] + kMarksSlot, a3);
  hw_cycles(ctx, 4);  // est: addiu a1 / lui / addiu a2 / jal
  HW_CALL(3, kCardWriteBack);
  r[v0] = hw_lw(ctx, r[sp] + kResult, v0);
  hw_cycles(ctx, 1);  // est: nop
  HW_LABEL_AT(0xBFC017B0u);
  r[v0] = r[v0] != 0 ? 1u : 0u;
  hw_frame_close(ctx, kWriteBackFrame);
  hw_cycles(ctx, 2);  // est: sltu / jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_card_files_card_directory_search)
