// The card device's directory listing: the first-entry operation (word 52)
// checks the card, builds the listing's pattern in kernel memory (19 "?"
// for an empty name; otherwise the name's characters up to its end or its
// first "*", a "*" filling "?" up to byte 19 and ending the pattern at byte
// 20) and restarts the search index, then goes on as the next-entry
// operation (word 56), which searches on from the entry after the last found
// and fills the caller's record: the state's class at 20, the first card
// sector at 32, the size at 24, then the name with its zero at 0.
//
// The pattern holds 20 characters and its zero: a name with more characters
// before its end or its "*" is cut to 20, where the bytes after the pattern
// (the ISO 9660 path buffer) would otherwise be overwritten.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_directory_listing)

namespace {
namespace co = card_operation;
namespace cd = card_directory;
namespace cf = card_frame;
namespace fb = file_block;
constexpr uint32_t kWildcard = '?', kStar = '*';
constexpr uint32_t kPatternChars = 20;  // then its zero
constexpr uint32_t kRecordName = 0, kRecordClass = 20, kRecordSize = 24, kRecordSector = 32;
constexpr hw::Frame kFrame{40, {{s0, 24}, {s1, 28}, {s2, 32}, {ra, 36}}};
constexpr uint32_t kKeep = 16;  // the channel (next), the record (first)
}  // namespace

// a0 = file control block, a1 = record. s0 = the block, s1 = the record, s2
// = the entry found; a0 and a1 the name copy's cursors.
HW_BIOS_ROM(1FC02144, kCardDeviceFirstEntry, HW_NO_FLAGS, hw_label(0xBFC0216Cu), hw_label(0xBFC02170u),
            hw_call(kCardClearResults).returns_to(0xBFC02194u).with_args(0),
            hw_call(kCardDirSearch).returns_to(0xBFC0219Cu), hw_label(0xBFC021B8u), hw_label(0xBFC021C4u),
            hw_label(0xBFC02204u), hw_label(0xBFC02220u), hw_label(0xBFC02224u), hw_label(0xBFC02244u),
            hw_label(0xBFC02248u), hw_label(0xBFC02250u))
HW_BODY(VedoDAZU_func_1FC02144) {
  HW_BEGIN(VedoDAZU_func_1FC02144);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v1] = hw_lw(ctx, r[a0] + fb::kUnit, v1);
  hw_sw(ctx, r[sp] + kKeep, r[v1]);
  r[v0] = r[v1];
  hw_cycles(ctx, 5);  // est: move / move / sw / bgez / move (delay slot)
  if (static_cast<int32_t>(r[v1]) >= 0) HW_GOTO_AT(0xBFC02170u);
  HW_LABEL_AT(0xBFC0216Cu);
  r[v0] = r[v1] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC02170u);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[v1] = hw_lw(ctx, kCardOpState + (r[v0] << 2), v1);
  hw_cycles(ctx, 5);  // est: sra / sll / addu / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC02244u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardClearResults);
  r[a0] = hw_lw(ctx, r[sp] + kKeep, a0);
  r[a1] = hw_lw(ctx, kCardSearchIndex, a1);
  r[a1] += 1;
  r[a2] = kCardSearchPattern;
  hw_cycles(ctx, 4);  // est: addiu / addiu a2 / jal / nop
  HW_CALL(3, kCardDirSearch);
  r[s2] = r[v0];
  hw_cycles(ctx, 3);  // est: move / addiu / bne
  if (r[v0] != 0xFFFFFFFFu) HW_GOTO_AT(0xBFC021C4u);
  HW_LABEL_AT(0xBFC021B8u);  // nothing further
  r[v0] = co::kErrNoFile;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 2);  // est: j / sw (delay slot)
  HW_GOTO_AT(0xBFC02248u);
  HW_LABEL_AT(0xBFC021C4u);  // the record: class, first sector, size, name
  r[v0] = hw_lw(ctx, r[sp] + kKeep, v0);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0] + (static_cast<int32_t>(r[v0]) < 0 ? 15 : 0)) >> 4);
  r[a0] = cd::dir_entry(r[v0], r[s2]);
  r[v0] = hw_lw(ctx, r[a0] + cd::kState, v0);
  r[v0] &= cd::kClassMask;
  hw_sw(ctx, r[s1] + kRecordClass, r[v0]);
  r[v0] = (r[s2] + 1) * cf::kBlockFrames;
  hw_sw(ctx, r[s1] + kRecordSector, r[v0]);
  r[v0] = hw_lw(ctx, r[a0] + cd::kSize, v0);
  hw_sw(ctx, r[s1] + kRecordSize, r[v0]);
  r[a0] += cd::kName;
  r[a1] = r[s1] + kRecordName;
  hw_cycles(ctx, 16);  // est: the port, the entry in shifts and adds / andi / sw / addiu / sll / sw / sw / addiu / move
  HW_LABEL_AT(0xBFC02204u);  // the name, its zero included
  r[v0] = hw_lbu(ctx, r[a0], v0);
  hw_sb(ctx, r[a1], r[v0]);
  hw_cycles(ctx, 2);  // est: sb / addiu
  HW_LABEL_AT(0xBFC02220u);
  r[a0] += 1;
  r[a1] += 1;
  hw_cycles(ctx, 3);  // est: addiu / bne / addiu (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC02204u);
  HW_LABEL_AT(0xBFC02224u);
  hw_sw(ctx, r[s0] + fb::kError, 0);
  r[v0] = r[s1];
  hw_cycles(ctx, 3);  // est: sw / j / move v0 (delay slot)
  HW_GOTO_AT(0xBFC02250u);
  HW_LABEL_AT(0xBFC02244u);  // busy
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 2);  // est: addiu / sw
  HW_LABEL_AT(0xBFC02248u);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: move v0
  HW_LABEL_AT(0xBFC02250u);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = file control block, a1 = name, a2 = record. s0 = the block, s1 = the
// name; a0 the pattern's byte index, a1 the name's.
HW_BIOS_ROM(1FC02258, kCardDeviceRename, HW_NO_FLAGS, hw_label(0xBFC02284u), hw_label(0xBFC02288u),
            hw_call(kCardClearResults).returns_to(0xBFC022ACu).with_args(0),
            hw_call(kCardCheck).returns_to(0xBFC022B8u).with_args(1), hw_label(0xBFC022C0u), hw_label(0xBFC022C8u),
            hw_label(0xBFC022DCu), hw_label(0xBFC022ECu), hw_label(0xBFC022F0u), hw_label(0xBFC02304u),
            hw_label(0xBFC0230Cu), hw_label(0xBFC02310u), hw_label(0xBFC02338u), hw_label(0xBFC02340u),
            hw_label(0xBFC02348u), hw_label(0xBFC02350u), hw_label(0xBFC02360u), hw_label(0xBFC02368u),
            hw_label(0xBFC02370u), hw_label(0xBFC02378u), hw_label(0xBFC02384u), hw_label(0xBFC02390u),
            hw_label(0xBFC02398u), hw_label(0xBFC023ACu))
HW_BODY(VedoDAZU_func_1FC02258) {
  HW_BEGIN(VedoDAZU_func_1FC02258);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_sw(ctx, r[sp] + kKeep, r[a2]);
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[a0] + fb::kError, r[v0]);
  r[v1] = hw_lw(ctx, r[a0] + fb::kUnit, v1);
  r[v0] = r[v1];
  hw_cycles(ctx, 7);  // est: move / move / sw / addiu / sw / bgez / move (delay slot)
  if (static_cast<int32_t>(r[v1]) >= 0) HW_GOTO_AT(0xBFC02288u);
  HW_LABEL_AT(0xBFC02284u);
  r[v0] = r[v1] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC02288u);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[v1] = hw_lw(ctx, kCardOpState + (r[v0] << 2), v1);
  hw_cycles(ctx, 5);  // est: sra / sll / addu / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC02398u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardClearResults);
  r[a0] = hw_lw(ctx, r[s0] + fb::kUnit, a0);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(3, kCardCheck);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC02398u);
  HW_LABEL_AT(0xBFC022C0u);  // bytes 0 to 18 "?"
  r[a0] = 0;
  r[v0] = kWildcard;
  hw_cycles(ctx, 2);  // est: move / addiu
  HW_LABEL_AT(0xBFC022C8u);
  hw_sb(ctx, kCardSearchPattern + r[a0], r[v0]);
  r[a0] += 1;
  hw_cycles(ctx, 4);  // est: sb / addiu / slti / bne
  if (r[a0] < kPatternChars - 1) HW_GOTO_AT(0xBFC022C8u);
  HW_LABEL_AT(0xBFC022DCu);
  r[v0] = hw_lbu(ctx, r[s1], v0);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC022F0u);
  HW_LABEL_AT(0xBFC022ECu);  // an empty name: 19 "?"
  hw_sb(ctx, kCardSearchPattern + kPatternChars - 1, 0);
  hw_cycles(ctx, 2);  // est: j / sb (delay slot)
  HW_GOTO_AT(0xBFC02368u);
  HW_LABEL_AT(0xBFC022F0u);  // the name's characters
  r[a0] = 0;
  r[a1] = r[s1];
  hw_cycles(ctx, 2);  // est: move / move
  HW_LABEL_AT(0xBFC02304u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0 || r[a0] >= kPatternChars) HW_GOTO_AT(0xBFC02360u);
  HW_LABEL_AT(0xBFC0230Cu);
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC02310u);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != kStar) HW_GOTO_AT(0xBFC02350u);
  HW_LABEL_AT(0xBFC02338u);  // "*": "?" up to byte 19, the zero at 20
  r[v0] = kWildcard;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC02340u);
  hw_cycles(ctx, 2);  // est: slti / beq
  if (r[a0] >= kPatternChars) HW_GOTO_AT(0xBFC02348u);
  hw_sb(ctx, kCardSearchPattern + r[a0], r[v0]);
  r[a0] += 1;
  hw_cycles(ctx, 4);  // est: addu / sb / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC02340u);
  HW_LABEL_AT(0xBFC02348u);
  hw_sb(ctx, kCardSearchPattern + kPatternChars, 0);
  hw_cycles(ctx, 2);  // est: j / sb (delay slot)
  HW_GOTO_AT(0xBFC02368u);
  HW_LABEL_AT(0xBFC02350u);  // an ordinary character
  hw_sb(ctx, kCardSearchPattern + r[a0], r[v0]);
  r[a0] += 1;
  r[a1] += 1;
  hw_cycles(ctx, 5);  // est: addu / sb / addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC02304u);
  HW_LABEL_AT(0xBFC02360u);  // the name's end: the zero after its characters
  hw_sb(ctx, kCardSearchPattern + r[a0], 0);
  hw_cycles(ctx, 2);  // est: addu / sb
  HW_LABEL_AT(0xBFC02368u);  // the listing restarts; the next entry is the first
  r[a0] = r[s0];
  r[a1] = hw_lw(ctx, r[sp] + kKeep, a1);
  hw_cycles(ctx, 1);  // est: move a0
  HW_LABEL_AT(0xBFC02370u);
  r[v0] = 0xFFFFFFFFu;
  hw_sw(ctx, kCardSearchIndex, r[v0]);
  hw_cycles(ctx, 2);  // est: addiu / sw
  HW_LABEL_AT(0xBFC02378u);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: j
  HW_EXIT_TO(kCardDeviceNextEntry);
  HW_LABEL_AT(0xBFC02384u);
  hw_cycles(ctx, 1);  // est: nop
  HW_LABEL_AT(0xBFC02390u);
  hw_cycles(ctx, 1);  // est: nop
  HW_LABEL_AT(0xBFC02398u);  // busy, or the directory cannot be used
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: move v0
  HW_LABEL_AT(0xBFC023ACu);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_card_files_card_directory_listing)
