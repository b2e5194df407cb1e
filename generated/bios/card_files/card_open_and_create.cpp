// The card device's open (descriptor word 20). Without the create bit it
// finds the named file in the port's directory cache; with it, it refuses a
// name that matches a file, counts the free entries (state class 0xA0, so
// deleted files' blocks too), takes the requested number of 8192-byte blocks
// (mode bits 16 to 31, at least one) in index order, chains them (first
// 0x51 with the size and the name, middle 0x52, last 0x53, a single block
// staying 0x51), and writes the changed directory entries to the card; a
// failed write-back frees them again in the cache. Either way the file
// control block gets the first entry, the size, position 0 and error 0.
//
// A create of no blocks on a full directory finds no entry to take: it is
// refused as not enough free blocks, with the cache and the card untouched.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_open_and_create)

namespace {
namespace co = card_operation;
namespace cd = card_directory;
namespace fb = file_block;
constexpr uint32_t kMarks = 16;  // 15 words
constexpr uint32_t kNameBytes = 20;
constexpr uint32_t kKeepT0 = 92, kKeepV1 = 88, kKeepA3 = 84, kKeepA2 = 80;
constexpr hw::Frame kFrame{136, {{ra, 132}, {fp, 128}, {s7, 124}, {s6, 120}, {s5, 116}, {s4, 112}, {s3, 108},
                                 {s2, 104}, {s1, 100}, {s0, 96}}};
}  // namespace

// a0 = file control block, a1 = name, a2 = mode. s0 = the block, s1 = the
// name, s2 = the mode, s3 = the channel, s4 = the port, s5 = the directory
// cache, s6 = the entry index, s7 = the entry; the allocation's fp = blocks
// taken, t0 = the first entry, v1 = the blocks wanted, a3 = the entry taken
// before, a2 the name's byte.
HW_BIOS_ROM(1FC01BC4, kCardDeviceDelete, HW_NO_FLAGS, hw_label(0xBFC01C10u), hw_label(0xBFC01C14u),
            hw_call(kCardClearResults).returns_to(0xBFC01C38u).with_args(0), hw_label(0xBFC01C40u),
            hw_call(kCardCheck).returns_to(0xBFC01C4Cu).with_args(1), hw_label(0xBFC01C54u),
            hw_call_reg().returns_to(0xBFC01C5Cu).with_args(1), hw_call(kCardDirSearch).returns_to(0xBFC01C7Cu),
            hw_label(0xBFC01C88u), hw_label(0xBFC01C98u), hw_label(0xBFC01CA8u), hw_label(0xBFC01CBCu),
            hw_label(0xBFC01CD0u), hw_label(0xBFC01CD4u), hw_label(0xBFC01CE0u), hw_label(0xBFC01CF4u),
            hw_label(0xBFC01D0Cu), hw_label(0xBFC01D20u), hw_label(0xBFC01D28u), hw_label(0xBFC01D40u),
            hw_label(0xBFC01D4Cu), hw_label(0xBFC01D58u), hw_label(0xBFC01D60u), hw_label(0xBFC01D6Cu),
            hw_label(0xBFC01D7Cu), hw_label(0xBFC01D88u), hw_label(0xBFC01D90u), hw_label(0xBFC01DACu),
            hw_label(0xBFC01DCCu), hw_label(0xBFC01DD0u), hw_label(0xBFC01DECu), hw_label(0xBFC01E0Cu),
            hw_call(kCardDirWriteBack).returns_to(0xBFC01E14u).with_args(2), hw_label(0xBFC01E1Cu),
            hw_label(0xBFC01E24u), hw_label(0xBFC01E40u), hw_label(0xBFC01E48u), hw_label(0xBFC01E5Cu),
            hw_label(0xBFC01E64u), hw_label(0xBFC01E70u), hw_label(0xBFC01E74u), hw_label(0xBFC01E78u),
            hw_label(0xBFC01E7Cu), hw_label(0xBFC01EB0u), hw_label(0xBFC01EB8u), hw_label(0xBFC01EC4u),
            hw_label(0xBFC01ED4u), hw_label(0xBFC01EE4u))
HW_BODY(VedoDAZU_func_1FC01BC4) {
  HW_BEGIN(VedoDAZU_func_1FC01BC4);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = hw_lw(ctx, r[a0] + fb::kUnit, s3);
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[a0] + fb::kError, r[v0]);
  r[v0] = r[s3];
  hw_cycles(ctx, 7);  // est: move / move / move / addiu / sw / bgez / move (delay slot)
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC01C14u);
  HW_LABEL_AT(0xBFC01C10u);
  r[v0] = r[s3] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC01C14u);
  r[s4] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[v0] = hw_lw(ctx, kCardOpState + (r[s4] << 2), v0);
  hw_cycles(ctx, 5);  // est: sra / sll / addu / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01ED4u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardClearResults);
  r[v0] = r[s2] & co::kModeAsync;
  hw_cycles(ctx, 3);  // est: andi / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01C54u);
  HW_LABEL_AT(0xBFC01C40u);  // the card check
  r[a0] = r[s3];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(4, kCardCheck);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC01ED4u);
  HW_LABEL_AT(0xBFC01C54u);
  r[s5] = cd::dir_cache(r[s4]);
  r[a0] = 0;
  r[v0] = kC0CallVector;
  r[t1] = co::kSearchMode;
  hw_cycles(ctx, 7);  // est: the port times 480 in shifts and adds, the base / move / addiu v0 / jalr / addiu t1
  HW_CALL_REG(6, r[v0]);
  r[a0] = r[s3];
  r[a1] = 0;
  r[a2] = r[s1];
  hw_cycles(ctx, 4);  // est: move / move / jal / move (delay slot)
  HW_CALL(7, kCardDirSearch);
  r[s6] = r[v0];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC01C88u);
  r[v1] = r[s2] & co::kModeCreate;
  hw_cycles(ctx, 3);  // est: andi / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC01CA8u);
  HW_LABEL_AT(0xBFC01C98u);  // open
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[s6] != 0xFFFFFFFFu) HW_GOTO_AT(0xBFC01EB0u);
  r[v0] = co::kErrNoFile;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 4);  // est: addiu / j / sw (delay slot) / nop
  HW_GOTO_AT(0xBFC01ED4u);
  HW_LABEL_AT(0xBFC01CA8u);  // create: the name must be new
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[s6] == 0xFFFFFFFFu) HW_GOTO_AT(0xBFC01CD0u);
  HW_LABEL_AT(0xBFC01CBCu);
  r[v0] = co::kErrExists;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 3);  // est: addiu / j / sw (delay slot)
  HW_GOTO_AT(0xBFC01ED4u);
  HW_LABEL_AT(0xBFC01CD0u);  // the marks cleared, the free entries counted in v1
  r[s6] = 0;
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC01CD4u);
  hw_sw(ctx, r[sp] + kMarks + (r[s6] << 2), 0);
  r[v0] = hw_lw(ctx, r[s5] + (r[s6] << 5) + cd::kState, v0);
  r[v0] &= cd::kClassMask;
  hw_cycles(ctx, 8);  // est: sll / addu / sw / sll / addu / andi / addiu / bne
  if (r[v0] != cd::kClassFree) HW_GOTO_AT(0xBFC01CF4u);
  HW_LABEL_AT(0xBFC01CE0u);
  r[v1] += 1;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC01CF4u);
  r[s6] += 1;
  hw_cycles(ctx, 4);  // est: addiu / slti / bne / nop
  if (r[s6] < cd::kEntries) HW_GOTO_AT(0xBFC01CD4u);
  HW_LABEL_AT(0xBFC01D0Cu);  // the blocks wanted, and the size
  r[a1] = r[s2] >> co::kModeBlocksShift;
  r[v0] = r[a1] << cd::kBlockShift;
  hw_sw(ctx, r[s0] + fb::kDeviceData0, r[v0]);
  hw_cycles(ctx, 6);  // est: srl / sll / sw / slt / beq / nop
  if (static_cast<int32_t>(r[v1]) >= static_cast<int32_t>(r[a1])) HW_GOTO_AT(0xBFC01D28u);
  HW_LABEL_AT(0xBFC01D20u);  // not enough free blocks
  r[v0] = co::kErrNoSpace;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 3);  // est: addiu / j / sw (delay slot)
  HW_GOTO_AT(0xBFC01ED4u);
  HW_LABEL_AT(0xBFC01D28u);  // the allocation
  r[v1] = r[a1];
  r[fp] = 0;
  r[s6] = 0;
  r[s7] = r[s5];
  hw_cycles(ctx, 4);  // est: move / move / move / move
  HW_LABEL_AT(0xBFC01D40u);  // entry s6 free?
  r[v0] = hw_lw(ctx, r[s7] + cd::kState, v0);
  r[v0] &= cd::kClassMask;
  hw_cycles(ctx, 3);  // est: andi / bne / nop
  if (r[v0] != cd::kClassFree) HW_GOTO_AT(0xBFC01E70u);
  HW_LABEL_AT(0xBFC01D4Cu);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[fp] != 0) HW_GOTO_AT(0xBFC01DACu);
  HW_LABEL_AT(0xBFC01D58u);  // the first block: state, size, the name
  r[v0] = cd::kFirstInUse;
  hw_sw(ctx, r[s7] + cd::kState, r[v0]);
  r[v0] = hw_lw(ctx, r[s0] + fb::kDeviceData0, v0);
  hw_sw(ctx, r[s7] + cd::kSize, r[v0]);
  r[a2] = 0;
  hw_cycles(ctx, 4);  // est: addiu / sw / sw / move
  HW_LABEL_AT(0xBFC01D60u);  // the name's bytes up to its zero
  r[v0] = hw_lbu(ctx, r[s1] + r[a2], v0);
  hw_cycles(ctx, 3);  // est: addu / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC01D7Cu);
  HW_LABEL_AT(0xBFC01D6Cu);
  hw_sb(ctx, r[s7] + cd::kName + r[a2], r[v0]);
  r[a2] += 1;
  hw_cycles(ctx, 5);  // est: addu / sb / addiu / slti / bne
  if (r[a2] < kNameBytes) HW_GOTO_AT(0xBFC01D60u);
  HW_LABEL_AT(0xBFC01D7Cu);  // then zeros to byte 29
  hw_cycles(ctx, 2);  // est: slti / beq
  if (r[a2] >= kNameBytes) HW_GOTO_AT(0xBFC01D90u);
  HW_LABEL_AT(0xBFC01D88u);
  hw_sb(ctx, r[s7] + cd::kName + r[a2], 0);
  r[a2] += 1;
  hw_cycles(ctx, 5);  // est: addu / sb / addiu / slti / bne
  if (r[a2] < kNameBytes) HW_GOTO_AT(0xBFC01D88u);
  HW_LABEL_AT(0xBFC01D90u);  // marked 0x51, the file's first entry
  r[v0] = cd::kMarkFirst;
  hw_sw(ctx, r[sp] + kMarks + (r[s6] << 2), r[v0]);
  r[t0] = r[s6];
  hw_cycles(ctx, 6);  // est: addiu / sll / addu / sw / j / move t0 (delay slot)
  HW_GOTO_AT(0xBFC01DCCu);
  HW_LABEL_AT(0xBFC01DACu);  // a further block, linked from the one before
  hw_sh(ctx, r[s5] + (r[a3] << 5) + cd::kNext, r[s6]);
  r[v0] = cd::kMiddleInUse;
  hw_sw(ctx, r[s7] + cd::kState, r[v0]);
  r[v0] = cd::kMarkLinked;
  hw_sw(ctx, r[sp] + kMarks + (r[s6] << 2), r[v0]);
  hw_cycles(ctx, 8);  // est: sll / addu / sh / addiu / sw / sll / addu / sw
  HW_LABEL_AT(0xBFC01DCCu);
  r[v0] = r[fp] + 1;
  hw_cycles(ctx, 3);  // est: addiu / slt / beq
  if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(r[v1])) HW_GOTO_AT(0xBFC01DECu);
  HW_LABEL_AT(0xBFC01DD0u);  // more to take
  r[a3] = r[s6];
  r[fp] = r[v0];
  hw_cycles(ctx, 3);  // est: move / j / move (delay slot)
  HW_GOTO_AT(0xBFC01E70u);
  HW_LABEL_AT(0xBFC01DECu);  // the last block
  r[a1] = cd::kChainEnd;
  hw_sh(ctx, r[s7] + cd::kNext, r[a1]);
  hw_cycles(ctx, 4);  // est: addiu / sh / slti / bne
  if (static_cast<int32_t>(r[v0]) >= 2) {
    r[a1] = cd::kLastInUse;
    hw_sw(ctx, r[s7] + cd::kState, r[a1]);
    hw_cycles(ctx, 2);  // est: addiu / sw
  }
  HW_LABEL_AT(0xBFC01E0Cu);  // the changed entries to the card
  hw_sw(ctx, r[sp] + kKeepT0, r[t0]);
  hw_sw(ctx, r[sp] + kKeepV1, r[v1]);
  hw_sw(ctx, r[sp] + kKeepA3, r[a3]);
  hw_sw(ctx, r[sp] + kKeepA2, r[a2]);
  r[a0] = r[s3];
  r[a1] = r[sp] + kMarks;
  hw_cycles(ctx, 4);  // est: move / addiu / jal / sw (delay slot)
  HW_CALL(32, kCardDirWriteBack);
  r[t0] = hw_lw(ctx, r[sp] + kKeepT0, t0);
  r[v1] = hw_lw(ctx, r[sp] + kKeepV1, v1);
  r[a3] = hw_lw(ctx, r[sp] + kKeepA3, a3);
  r[a2] = hw_lw(ctx, r[sp] + kKeepA2, a2);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01E24u);
  HW_LABEL_AT(0xBFC01E1Cu);
  r[s6] = r[t0];
  hw_cycles(ctx, 2);  // est: j / move (delay slot)
  HW_GOTO_AT(0xBFC01EB0u);
  HW_LABEL_AT(0xBFC01E24u);  // the write-back failed: the marked entries free again
  r[s6] = 0;
  r[s7] = r[s5];
  hw_cycles(ctx, 2);  // est: move / move
  HW_LABEL_AT(0xBFC01E40u);
  r[v0] = hw_lw(ctx, r[sp] + kMarks + (r[s6] << 2), v0);
  hw_cycles(ctx, 4);  // est: sll / addu / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC01E5Cu);
  HW_LABEL_AT(0xBFC01E48u);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[s7] + cd::kState, r[v0]);
  hw_sw(ctx, r[s7] + cd::kSize, 0);
  r[v0] = cd::kChainEnd;
  hw_sh(ctx, r[s7] + cd::kNext, r[v0]);
  hw_cycles(ctx, 5);  // est: addiu / sw / sw / addiu / sh
  HW_LABEL_AT(0xBFC01E5Cu);
  r[s6] += 1;
  r[s7] += cd::kEntryBytes;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[s6] < cd::kEntries) HW_GOTO_AT(0xBFC01E40u);
  HW_LABEL_AT(0xBFC01E64u);
  r[v0] = co::kErrBusy;
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 3);  // est: addiu / j / sw (delay slot)
  HW_GOTO_AT(0xBFC01ED4u);
  HW_LABEL_AT(0xBFC01E70u);  // the next entry for the allocation
  r[s6] += 1;
  r[s7] += cd::kEntryBytes;
  hw_cycles(ctx, 2);  // est: addiu / addiu
  HW_LABEL_AT(0xBFC01E74u);
  hw_cycles(ctx, 3);  // est: slti / bne / nop
  if (r[s6] < cd::kEntries) HW_GOTO_AT(0xBFC01D40u);
  HW_LABEL_AT(0xBFC01E78u);  // no free entry left: only a create of no blocks gets here
  r[v0] = co::kErrNoSpace;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC01E7Cu);
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);
  hw_cycles(ctx, 2);  // est: j / sw (delay slot)
  HW_GOTO_AT(0xBFC01ED4u);
  HW_LABEL_AT(0xBFC01EB0u);  // open: the block filled
  hw_sw(ctx, r[s0] + fb::kDeviceData1, r[s6]);
  hw_sw(ctx, r[s0] + fb::kPosition, 0);
  hw_cycles(ctx, 2);  // est: sw / sw
  HW_LABEL_AT(0xBFC01EB8u);
  hw_sw(ctx, r[s0] + fb::kError, 0);
  r[v0] = hw_lw(ctx, r[s5] + (r[s6] << 5) + cd::kSize, v0);
  hw_cycles(ctx, 3);  // est: sw / sll / addu
  HW_LABEL_AT(0xBFC01EC4u);
  hw_sw(ctx, r[s0] + fb::kDeviceData0, r[v0]);
  r[v0] = 0;
  hw_cycles(ctx, 4);  // est: sw / j / move v0 (delay slot) / nop
  HW_GOTO_AT(0xBFC01EE4u);
  HW_LABEL_AT(0xBFC01ED4u);  // refused: word 24 tells why
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: addiu v0
  HW_LABEL_AT(0xBFC01EE4u);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_card_files_card_open_and_create)
