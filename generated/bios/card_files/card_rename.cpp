// The card device's rename (descriptor word 68): on the first file control
// block only, it refuses a new name that matches a file in use, finds the
// old one (both through the search, "?" a wildcard in either), copies the
// new name with its zero over the entry's name field (the bytes after the
// zero keep what they held) and writes that one directory entry back; a
// failed write-back copies the old name argument back into the field.
//
// The name field holds 21 characters and the zero: a name longer than that
// would run into the next entry, so such a rename is refused as invalid
// before anything changes.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_rename)

namespace {
namespace co = card_operation;
namespace cd = card_directory;
namespace fb = file_block;
constexpr uint32_t kMarks = 16;
constexpr uint32_t kFieldChars = cd::kEntryBytes - cd::kName - 1;  // 21, then the zero
constexpr hw::Frame kFrame{112, {{ra, 108}, {s5, 104}, {s4, 100}, {s3, 96}, {s2, 92}, {s1, 88}, {s0, 84}}};

// Whether the zero-terminated guest string at `text` fits the name field.
bool fits_field(CPUState* ctx, uint32_t text) {
  for (uint32_t n = 0; n <= kFieldChars; n++) {
    hw_cycles(ctx, 2);  // est: addiu / bne per character
    if (hw_lbu(ctx, text + n, hw::regs::v0) == 0) return true;
  }
  return false;
}
}  // namespace

// a0 = first file control block, a1 = old name, a2 = second block (not
// used), a3 = new name. s0 = the block, s1 = the old name, s2 = the new
// name, s3 = the channel, s4 = the port, s5 = the entry found; a0 and a1 the
// copies' cursors.
HW_BIOS_ROM(1FC023C8, kCardDeviceStop2, HW_NO_FLAGS, hw_label(0xBFC02408u), hw_label(0xBFC0240Cu),
            hw_call(kCardClearResults).returns_to(0xBFC02430u).with_args(0),
            hw_call(kCardCheck).returns_to(0xBFC02438u).with_args(1), hw_label(0xBFC02440u),
            hw_call_reg().returns_to(0xBFC02448u).with_args(1), hw_call(kCardDirSearch).returns_to(0xBFC02454u),
            hw_label(0xBFC02464u), hw_call(kCardDirSearch).returns_to(0xBFC02474u), hw_label(0xBFC02478u),
            hw_label(0xBFC0247Cu), hw_label(0xBFC024A0u), hw_label(0xBFC024B0u), hw_label(0xBFC024B8u),
            hw_label(0xBFC024C0u), hw_label(0xBFC024C8u), hw_call(kCardDirWriteBack).returns_to(0xBFC024D8u).with_args(2),
            hw_label(0xBFC024FCu), hw_label(0xBFC02510u), hw_label(0xBFC02528u), hw_label(0xBFC02530u),
            hw_label(0xBFC02544u), hw_label(0xBFC0254Cu))
HW_BODY(VedoDAZU_func_1FC023C8) {
  HW_BEGIN(VedoDAZU_func_1FC023C8);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a3];
  r[s3] = hw_lw(ctx, r[a0] + fb::kUnit, s3);
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[a0] + fb::kError, r[v0]);
  r[v0] = r[s3];
  hw_cycles(ctx, 7);  // est: move / move / move / addiu / sw / bgez / move (delay slot)
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC0240Cu);
  HW_LABEL_AT(0xBFC02408u);
  r[v0] = r[s3] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC0240Cu);
  r[s4] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[v0] = hw_lw(ctx, kCardOpState + (r[s4] << 2), v0);
  hw_cycles(ctx, 5);  // est: sra / sll / addu / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0254Cu);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardClearResults);
  r[a0] = r[s3];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(3, kCardCheck);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC0254Cu);
  HW_LABEL_AT(0xBFC02440u);
  r[a0] = 0;
  r[v0] = kC0CallVector;
  r[t1] = co::kSearchMode;
  hw_cycles(ctx, 4);  // est: move / addiu v0 / jalr / addiu t1 (delay slot)
  HW_CALL_REG(5, r[v0]);
  r[a0] = r[s3];
  r[a1] = 0;
  r[a2] = r[s2];
  hw_cycles(ctx, 3);  // est: move / jal / move (delay slot)
  HW_CALL(6, kCardDirSearch);
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != 0xFFFFFFFFu) HW_GOTO_AT(0xBFC02530u);
  HW_LABEL_AT(0xBFC02464u);  // the new name is free: the old one
  r[a0] = r[s3];
  r[a1] = 0;
  r[a2] = r[s1];
  hw_cycles(ctx, 3);  // est: move / jal / move (delay slot)
  HW_CALL(8, kCardDirSearch);
  r[s5] = r[v0];
  hw_cycles(ctx, 3);  // est: move / addiu / beq
  if (r[v0] == 0xFFFFFFFFu) HW_GOTO_AT(0xBFC02544u);
  HW_LABEL_AT(0xBFC02478u);  // names that do not fit the field are refused
  if (!fits_field(ctx, r[s2]) || !fits_field(ctx, r[s1])) {
    r[v0] = fb::kInvalid;
    hw_sw(ctx, r[s0] + fb::kError, r[v0]);
    hw_cycles(ctx, 2);  // est: j / sw (delay slot)
    HW_GOTO_AT(0xBFC0254Cu);
  }
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC0247Cu);  // the marks cleared
  hw_sw(ctx, r[sp] + kMarks + (r[v1] << 2), 0);
  r[v1] += 1;
  hw_cycles(ctx, 5);  // est: sll / addu / sw / addiu / slti
  if (r[v1] < cd::kEntries) HW_GOTO_AT(0xBFC0247Cu);
  HW_LABEL_AT(0xBFC024A0u);  // the new name over the entry's field
  r[a0] = cd::dir_entry(r[s4], r[s5]) + cd::kName;
  r[a1] = r[s2];
  hw_cycles(ctx, 6);  // est: the port times 15, the index, the shift, the base, the field
  HW_LABEL_AT(0xBFC024B0u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC024B8u);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1;
  r[a1] += 1;
  hw_cycles(ctx, 3);  // est: sb / addiu / addiu
  HW_LABEL_AT(0xBFC024C0u);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC024B0u);
  HW_LABEL_AT(0xBFC024C8u);  // its frame to the card
  r[v0] = cd::kMarkFirst;
  hw_sw(ctx, r[sp] + kMarks + (r[s5] << 2), r[v0]);
  r[a0] = r[s3];
  r[a1] = r[sp] + kMarks;
  hw_cycles(ctx, 6);  // est: addiu / sll / addu / sw / move / jal (the address in the slot)
  HW_CALL(16, kCardDirWriteBack);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) goto restore;
  HW_LABEL_AT(0xBFC024FCu);  // renamed
  hw_sw(ctx, r[s0] + fb::kError, 0);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: sw / j / move v0 (delay slot)
  goto epilogue;
restore:  // the old name argument back into the field
  r[a0] = cd::dir_entry(r[s4], r[s5]) + cd::kName;
  r[a1] = r[s1];
  hw_cycles(ctx, 6);  // est: the entry's field, as before
  HW_LABEL_AT(0xBFC02510u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1;
  r[a1] += 1;
  hw_cycles(ctx, 5);  // est: sb / addiu / addiu / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC02510u);
  HW_LABEL_AT(0xBFC02528u);
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 3);  // est: addiu / j / sw (delay slot)
  HW_GOTO_AT(0xBFC0254Cu);
  HW_LABEL_AT(0xBFC02530u);  // the new name matches a file
  r[v0] = co::kErrExists;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 3);  // est: addiu / j / sw (delay slot)
  HW_GOTO_AT(0xBFC0254Cu);
  HW_LABEL_AT(0xBFC02544u);  // no file of the old name
  r[v0] = co::kErrNoFile;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 2);  // est: addiu / sw
  HW_LABEL_AT(0xBFC0254Cu);  // refused: word 24 tells why
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: addiu v0
epilogue:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_card_files_card_rename)
