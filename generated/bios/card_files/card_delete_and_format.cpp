// The card device's delete (descriptor word 44) and format (word 60). The
// delete finds the named file in the port's directory cache, marks its
// first entry 0xA1 and walks its chain for at most size / 8192 - 1 further
// entries, turning middle blocks 0x52 into 0xA2 and a last block 0x53 into
// 0xA3 (the walk stops at an entry in any other state); size, links and
// names stay. The changed entries go to the card (the linked ones first); a
// failed write-back frees the marked entries in the cache. The format runs
// the card format on whatever card answers, without a card check.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_delete_and_format)

namespace {
namespace co = card_operation;
namespace cd = card_directory;
namespace fb = file_block;
constexpr uint32_t kMarks = 16, kKeepMarks = 80;
constexpr uint32_t kMiddleDeleted = 0xA2u, kLastDeleted = 0xA3u;
constexpr hw::Frame kDeleteFrame{120, {{ra, 116}, {s5, 112}, {s4, 108}, {s3, 104}, {s2, 100}, {s1, 96}, {s0, 92}}};
constexpr hw::Frame kFormatFrame{40, {{ra, 36}, {s1, 32}, {s0, 28}}};
constexpr uint32_t kKeepChannel = 16;

// The entry address of index `i` in the cache at `cache`.
uint32_t entry_at(uint32_t cache, uint32_t i) { return cache + (i << 5); }
}  // namespace

// a0 = file control block, a1 = name. s0 = the block, s1 = the name, s2 = the
// channel, s3 = the directory cache, s4 = the index found, then the walk's
// entry, s5 = the blocks still to mark.
HW_BIOS_ROM(1FC01EEC, kCardDeviceNextEntry, HW_NO_FLAGS, hw_label(0xBFC01F28u), hw_label(0xBFC01F2Cu),
            hw_call(kCardClearResults).returns_to(0xBFC01F50u).with_args(0),
            hw_call(kCardCheck).returns_to(0xBFC01F58u).with_args(1), hw_label(0xBFC01F60u),
            hw_call_reg().returns_to(0xBFC01F68u).with_args(1), hw_call(kCardDirSearch).returns_to(0xBFC01F74u),
            hw_label(0xBFC01F84u), hw_label(0xBFC01F90u), hw_label(0xBFC01F94u), hw_label(0xBFC01F98u),
            hw_label(0xBFC01F9Cu), hw_label(0xBFC01FC0u), hw_label(0xBFC01FC8u), hw_label(0xBFC01FD8u),
            hw_label(0xBFC02018u), hw_label(0xBFC0201Cu), hw_label(0xBFC0202Cu), hw_label(0xBFC02054u),
            hw_label(0xBFC02064u), hw_label(0xBFC02074u), hw_label(0xBFC02094u),
            hw_call(kCardDirWriteBack).returns_to(0xBFC020A4u).with_args(2), hw_label(0xBFC020B8u),
            hw_label(0xBFC020C4u), hw_label(0xBFC020D0u), hw_label(0xBFC020E0u), hw_label(0xBFC020F0u),
            hw_label(0xBFC020FCu), hw_label(0xBFC02108u), hw_label(0xBFC02110u), hw_label(0xBFC02128u),
            hw_label(0xBFC0213Cu))
HW_BODY(VedoDAZU_func_1FC01EEC) {
  HW_BEGIN(VedoDAZU_func_1FC01EEC);
  hw_frame_open(ctx, kDeleteFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = hw_lw(ctx, r[a0] + fb::kUnit, s2);
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[a0] + fb::kError, r[v0]);
  r[v0] = r[s2];
  hw_cycles(ctx, 6);  // est: move / move / addiu / sw / bgez / move (delay slot)
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC01F2Cu);
  HW_LABEL_AT(0xBFC01F28u);
  r[v0] = r[s2] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC01F2Cu);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[s3] = cd::dir_cache(r[v0]);
  r[v1] = hw_lw(ctx, kCardOpState + (r[v0] << 2), v1);
  hw_cycles(ctx, 9);  // est: sra / the port times 480, the base / sll / addu / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC02108u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardClearResults);
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(3, kCardCheck);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC02108u);
  HW_LABEL_AT(0xBFC01F60u);
  r[a0] = 0;
  r[v0] = kC0CallVector;
  r[t1] = co::kSearchMode;
  hw_cycles(ctx, 3);  // est: addiu v0 / jalr / addiu t1 (delay slot); a0 set before
  HW_CALL_REG(5, r[v0]);
  r[a0] = r[s2];
  r[a1] = 0;
  r[a2] = r[s1];
  hw_cycles(ctx, 3);  // est: move / jal / move (delay slot)
  HW_CALL(6, kCardDirSearch);
  r[s4] = r[v0];
  hw_cycles(ctx, 3);  // est: move / addiu / bne
  if (r[v0] != 0xFFFFFFFFu) HW_GOTO_AT(0xBFC01F90u);
  HW_LABEL_AT(0xBFC01F84u);  // no such file
  r[v0] = co::kErrNoFile;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 2);  // est: j / sw (delay slot)
  HW_GOTO_AT(0xBFC02108u);
  HW_LABEL_AT(0xBFC01F90u);  // the marks cleared
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC01F94u);
  hw_sw(ctx, r[sp] + kMarks + (r[v1] << 2), 0);
  hw_cycles(ctx, 3);  // est: sll / addu / sw
  HW_LABEL_AT(0xBFC01F98u);
  r[v1] += 1;
  hw_cycles(ctx, 3);  // est: addiu / slti / bne
  if (r[v1] < cd::kEntries) HW_GOTO_AT(0xBFC01F94u);
  HW_LABEL_AT(0xBFC01F9Cu);  // the first entry
  r[a0] = entry_at(r[s3], r[s4]);
  r[v0] = cd::kFirstDeleted;
  hw_sw(ctx, r[a0] + cd::kState, r[v0]);
  r[v0] = cd::kMarkFirst;
  hw_sw(ctx, r[sp] + kMarks + (r[s4] << 2), r[v0]);
  r[v0] = hw_lw(ctx, r[a0] + cd::kSize, v0);
  hw_cycles(ctx, 9);  // est: sll / addu / addiu / sw / addiu / sll / addu / sw / bgez
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC01FC8u);
  HW_LABEL_AT(0xBFC01FC0u);
  r[v0] += cd::kBlockBytes - 1;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC01FC8u);
  r[s5] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> cd::kBlockShift) - 1;
  hw_cycles(ctx, 4);  // est: sra / addiu / blez / nop
  if (static_cast<int32_t>(r[s5]) <= 0) HW_GOTO_AT(0xBFC02094u);
  HW_LABEL_AT(0xBFC01FD8u);  // the chain, from the first entry's link
  r[s4] = hw_sext16(hw_lh(ctx, r[a0] + cd::kNext, s4));
  hw_cycles(ctx, 1);  // est: nop
  HW_LABEL_AT(0xBFC02018u);  // entry s4: the chain's end?
  r[a0] = entry_at(r[s3], r[s4]);
  r[v0] = hw_sext16(hw_lh(ctx, r[a0] + cd::kNext, v0));
  hw_cycles(ctx, 5);  // est: sll / addu / addiu / bne / nop
  if (r[v0] != 0xFFFFFFFFu) HW_GOTO_AT(0xBFC02054u);
  HW_LABEL_AT(0xBFC0201Cu);  // a last block in use becomes a deleted last block
  r[v0] = hw_lw(ctx, r[a0] + cd::kState, v0);
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != cd::kLastInUse) HW_GOTO_AT(0xBFC02094u);
  HW_LABEL_AT(0xBFC0202Cu);
  r[v0] = kLastDeleted;
  hw_sw(ctx, r[a0] + cd::kState, r[v0]);
  r[v0] = cd::kMarkLinked;
  hw_sw(ctx, r[sp] + kMarks + (r[s4] << 2), r[v0]);
  hw_cycles(ctx, 7);  // est: addiu / sw / addiu / sll / addu / j / sw (delay slot)
  HW_GOTO_AT(0xBFC02094u);
  HW_LABEL_AT(0xBFC02054u);  // a middle block in use
  r[v1] = hw_lw(ctx, r[a0] + cd::kState, v1);
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v1] != cd::kMiddleInUse) HW_GOTO_AT(0xBFC02094u);
  HW_LABEL_AT(0xBFC02064u);
  r[v1] = kMiddleDeleted;
  hw_sw(ctx, r[a0] + cd::kState, r[v1]);
  r[v1] = cd::kMarkLinked;
  hw_sw(ctx, r[sp] + kMarks + (r[s4] << 2), r[v1]);
  r[s5] -= 1;
  hw_cycles(ctx, 6);  // est: addiu / sw / addiu / sll / addu / sw
  HW_LABEL_AT(0xBFC02074u);
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[s5] == 0) HW_GOTO_AT(0xBFC02094u);
  r[s4] = r[v0];
  hw_cycles(ctx, 2);  // est: b / move (delay slot)
  HW_GOTO_AT(0xBFC02018u);
  HW_LABEL_AT(0xBFC02094u);  // the changed entries to the card
  r[a1] = r[sp] + kMarks;
  hw_sw(ctx, r[sp] + kKeepMarks, r[a1]);
  r[a0] = r[s2];
  hw_cycles(ctx, 4);  // est: addiu / sw / jal / move a0 (delay slot)
  HW_CALL(22, kCardDirWriteBack);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC020C4u);
  HW_LABEL_AT(0xBFC020B8u);  // deleted
  hw_sw(ctx, r[s0] + fb::kError, 0);
  hw_cycles(ctx, 2);  // est: j / sw (delay slot)
  HW_GOTO_AT(0xBFC02110u);
  HW_LABEL_AT(0xBFC020C4u);  // the write-back failed: the marked entries free in the cache
  r[a1] = hw_lw(ctx, r[sp] + kKeepMarks, a1);
  r[v1] = 0;
  r[a0] = r[s3];
  hw_cycles(ctx, 2);  // est: move / move
  HW_LABEL_AT(0xBFC020D0u);
  r[v0] = hw_lw(ctx, r[a1] + (r[v1] << 2), v0);
  hw_cycles(ctx, 4);  // est: sll / addu / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC020F0u);
  HW_LABEL_AT(0xBFC020E0u);
  hw_sw(ctx, r[a0] + cd::kSize, 0);
  r[v0] = cd::kChainEnd;
  hw_sh(ctx, r[a0] + cd::kNext, r[v0]);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[a0] + cd::kState, r[v0]);
  hw_cycles(ctx, 5);  // est: sw / addiu / sh / addiu / sw
  HW_LABEL_AT(0xBFC020F0u);
  r[v1] += 1;
  r[a0] += cd::kEntryBytes;
  hw_cycles(ctx, 4);  // est: addiu / addiu / slti / bne
  if (r[v1] < cd::kEntries) HW_GOTO_AT(0xBFC020D0u);
  HW_LABEL_AT(0xBFC020FCu);
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 2);  // est: addiu / sw
  HW_LABEL_AT(0xBFC02108u);  // refused: word 24 tells why
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: j / addiu v0 (delay slot)
  HW_GOTO_AT(0xBFC0213Cu);
  HW_LABEL_AT(0xBFC02110u);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: move v0
  HW_LABEL_AT(0xBFC02128u);
  hw_cycles(ctx, 1);  // est: nop
  HW_LABEL_AT(0xBFC0213Cu);
  hw_frame_close(ctx, kDeleteFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = file control block. s0 = the block, s1 = the channel.
HW_BIOS_ROM(1FC019B4, kCardDeviceStop, HW_NO_FLAGS, hw_label(0xBFC019D8u), hw_label(0xBFC019DCu),
            hw_call(kCardClearResults).returns_to(0xBFC01A00u).with_args(0),
            hw_call(kCardFormat).returns_to(0xBFC01A08u).with_args(1), hw_label(0xBFC01A14u),
            hw_label(0xBFC01A1Cu), hw_label(0xBFC01A38u))
HW_BODY(VedoDAZU_func_1FC019B4) {
  HW_BEGIN(VedoDAZU_func_1FC019B4);
  hw_frame_open(ctx, kFormatFrame);
  r[s0] = r[a0];
  r[s1] = hw_lw(ctx, r[a0] + fb::kUnit, s1);
  r[v0] = r[s1];
  hw_cycles(ctx, 3);  // est: move / bgez / move (delay slot)
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC019DCu);
  HW_LABEL_AT(0xBFC019D8u);
  r[v0] = r[s1] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC019DCu);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[v1] = hw_lw(ctx, kCardOpState + (r[v0] << 2), v1);
  hw_cycles(ctx, 5);  // est: sra / sll / addu / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC01A1Cu);
  hw_sw(ctx, r[sp] + kKeepChannel, r[s1]);
  hw_cycles(ctx, 2);  // est: jal / sw (delay slot)
  HW_CALL(2, kCardClearResults);
  r[a0] = hw_lw(ctx, r[sp] + kKeepChannel, a0);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(3, kCardFormat);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC01A1Cu);
  HW_LABEL_AT(0xBFC01A14u);  // formatted
  hw_sw(ctx, r[s0] + fb::kError, 0);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: sw / j / move v0 (delay slot)
  HW_GOTO_AT(0xBFC01A38u);
  HW_LABEL_AT(0xBFC01A1Cu);  // busy, or the format failed
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // est: addiu / sw / addiu v0
  HW_LABEL_AT(0xBFC01A38u);
  hw_frame_close(ctx, kFormatFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_card_files_card_delete_and_format)
