// The memory-card file device's shared routines: the card check (the header
// frame read into the port's frame buffer and waited for: a refused read
// empties the port's directory cache and remap table; a finished read with
// "MC" is good, without it the card is formatted when auto-format is on; a
// new card is loaded again, the load's result passed through), the close
// (refused while the port's operation is under way, else the card results
// cleared), the auto-format setter, and a stop routine that prints its
// caller's return address, writes the debug break register and spins.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_device_frame)

namespace {
namespace co = card_operation;
namespace cd = card_directory;
namespace cf = card_frame;
namespace fb = file_block;
constexpr uint32_t kStopFormat1 = 0xBFC09690u, kStopText = 0xBFC09684u, kStopFormat2 = 0xBFC09670u;  // image data
constexpr uint32_t kNewCardCode = 3;  // the wait's code for result flag 2
constexpr hw::Frame kCheckFrame{40, {{ra, 36}, {s4, 32}, {s3, 28}, {s2, 24}, {s1, 20}, {s0, 16}}};
constexpr hw::Frame kCloseFrame{32, {{ra, 28}}};
constexpr hw::Frame kStopFrame{24, {{ra, 20}}};
constexpr uint32_t kCloseResult = 16;  // the close keeps its 0 there across the clear
}  // namespace

// a0 = channel. s0 = the channel, s1 = the port, s2 = its frame buffer, s3
// and s4 the cache loop's index and entry.
HW_BIOS_ROM(1FC01830, kCardDeviceFormat, HW_NO_FLAGS, hw_label(0xBFC01858u), hw_label(0xBFC0185Cu),
            hw_call_reg().returns_to(0xBFC01888u).with_args(3), hw_label(0xBFC01890u), hw_label(0xBFC018B0u),
            hw_call(kGuardedZeroFill).returns_to(0xBFC018C0u).with_args(2), hw_label(0xBFC018C8u),
            hw_label(0xBFC018ECu), hw_label(0xBFC018FCu), hw_call(kCardWaitCode).returns_to(0xBFC01920u).with_args(0),
            hw_label(0xBFC01928u), hw_label(0xBFC01930u), hw_label(0xBFC01938u), hw_label(0xBFC0195Cu),
            hw_label(0xBFC0196Cu), hw_label(0xBFC0197Cu), hw_label(0xBFC01990u))
HW_BODY(VedoDAZU_func_1FC01830) {
  HW_BEGIN(VedoDAZU_func_1FC01830);
  hw_frame_open(ctx, kCheckFrame);
  r[s0] = r[a0];
  r[v0] = r[a0];
  hw_cycles(ctx, 3);  // est: move / bgez / move (delay slot)
  if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT(0xBFC0185Cu);
  HW_LABEL_AT(0xBFC01858u);
  r[v0] = r[a0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC0185Cu);
  r[s1] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[s2] = cd::frame_buffer(r[s1]);
  r[a0] = r[s0];
  r[a1] = cf::kHeaderFrame;
  r[a2] = r[s2];
  r[v0] = kB0CallVector;
  r[t1] = co::kReadSector;
  hw_cycles(ctx, 10);  // est: sra / sll / lui / addu / move / move / move / addiu v0 / jalr / addiu t1
  HW_CALL_REG(2, r[v0]);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC018FCu);
  HW_LABEL_AT(0xBFC01890u);  // refused: the port's caches emptied
  r[s3] = 0;
  r[s4] = cd::dir_cache(r[s1]);
  hw_cycles(ctx, 5);  // est: move / the port times 480 in shifts and adds, the base
  HW_LABEL_AT(0xBFC018B0u);
  r[a0] = r[s4];
  r[a1] = cd::kEntryBytes;
  hw_cycles(ctx, 3);  // est: move / jal / addiu a1 (delay slot)
  HW_CALL(5, kGuardedZeroFill);
  r[s3] += 1;
  r[s4] += cd::kEntryBytes;
  r[v0] = r[s3] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC018B0u);
  HW_LABEL_AT(0xBFC018C8u);  // the remap table unused; v1 the slot
  r[v1] = 0;
  r[a0] = cd::remap_table(r[s1]);
  r[v0] = cf::kRemapUnused;
  hw_cycles(ctx, 5);  // est: move / the port times 80, the base / addiu
  while (r[v1] < cf::kRemapSlots) {
    hw_sw(ctx, r[a0] + (r[v1] << 2), r[v0]);
    r[v1] += 1;
    hw_cycles(ctx, 5);  // est: sll / addu / addiu / slti / bne (the store in its slot)
    HW_LOOP_SAFE_POINT();
  }
  HW_LABEL_AT(0xBFC018ECu);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: j / move v0 (delay slot)
  HW_GOTO_AT(0xBFC01990u);
  HW_LABEL_AT(0xBFC018FCu);  // queued: the outcome
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(9, kCardWaitCode);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0196Cu);
  HW_LABEL_AT(0xBFC01928u);  // finished: the header's "MC"
  r[v1] = hw_lbu(ctx, r[s2], v1);
  r[v0] = cf::kHeaderByte0;
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v1] != r[v0]) HW_GOTO_AT(0xBFC01938u);
  HW_LABEL_AT(0xBFC01930u);
  r[v1] = hw_lbu(ctx, r[s2] + 1, v1);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: addiu / beq / addiu v0 (delay slot) / nop
  if (r[v1] == cf::kHeaderByte1) HW_GOTO_AT(0xBFC01990u);
  HW_LABEL_AT(0xBFC01938u);  // no header: formatted only with auto-format on
  r[v0] = hw_lw(ctx, cd::kCardAutoFormat, v0);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] == 0) {
    hw_cycles(ctx, 2);  // est: j / move v0 (delay slot)
    HW_GOTO_AT(0xBFC01990u);
  }
  HW_LABEL_AT(0xBFC0195Cu);  // the format's result is the check's
  r[a0] = r[s0];
  hw_frame_close(ctx, kCheckFrame);
  hw_cycles(ctx, 2);  // est: move a0 / j
  HW_EXIT_TO(kCardFormat);
  HW_LABEL_AT(0xBFC0196Cu);  // a failure, or a new card
  r[v1] = kNewCardCode;
  hw_cycles(ctx, 2);  // est: addiu / beq
  if (r[v0] != r[v1]) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: j / move v0 (delay slot)
    HW_GOTO_AT(0xBFC01990u);
  }
  HW_LABEL_AT(0xBFC0197Cu);  // a new card: the load's result is the check's
  r[a0] = r[s0];
  hw_frame_close(ctx, kCheckFrame);
  hw_cycles(ctx, 2);  // est: move a0 / j
  HW_EXIT_TO(kCardLoadInfo);
  HW_LABEL_AT(0xBFC01990u);
  hw_frame_close(ctx, kCheckFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = the file control block.
HW_BIOS_ROM(1FC017D0, kCardCheck, HW_NO_FLAGS, hw_label(0xBFC017E0u), hw_label(0xBFC017E4u),
            hw_call(kCardClearResults).returns_to(0xBFC01808u).with_args(0), hw_label(0xBFC01818u),
            hw_label(0xBFC01828u))
HW_BODY(VedoDAZU_func_1FC017D0) {
  HW_BEGIN(VedoDAZU_func_1FC017D0);
  r[v0] = hw_lw(ctx, r[a0] + fb::kUnit, v0);
  hw_cycles(ctx, 2);  // est: bgez / nop
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC017E4u);
  HW_LABEL_AT(0xBFC017E0u);
  r[v0] += 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC017E4u);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[v1] = hw_lw(ctx, kCardOpState + (r[v0] << 2), v1);
  hw_cycles(ctx, 5);  // est: sra / sll / addu / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC01828u);
  hw_frame_open(ctx, kCloseFrame);
  hw_sw(ctx, r[sp] + kCloseResult, 0);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardClearResults);
  hw_cycles(ctx, 2);  // est: b / nop
  HW_LABEL_AT(0xBFC01818u);
  r[v0] = hw_lw(ctx, r[sp] + kCloseResult, v0);
  hw_frame_close(ctx, kCloseFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_LABEL_AT(0xBFC01828u);  // busy: word 24 untouched
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: jr ra / addiu v0 (delay slot)
  HW_RETURN();
  HW_END();
}

// a0 = the new auto-format word; the old one returned.
HW_BIOS_ROM(1FC017C0, kCardDeviceClose, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC017C0) {
  HW_BEGIN(VedoDAZU_func_1FC017C0);
  r[v0] = hw_lw(ctx, cd::kCardAutoFormat, v0);
  hw_sw(ctx, cd::kCardAutoFormat, r[a0]);
  hw_cycles(ctx, 2);  // est: jr ra / sw (delay slot)
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC01A44, kCardDirSearch, HW_NO_RESULT, hw_call(kDebugPrint).returns_to(0xBFC01A68u).with_args(3),
            hw_call(kDebugPrint).returns_to(0xBFC01A74u).with_args(3), hw_label(0xBFC01A7Cu))
HW_BODY(VedoDAZU_func_1FC01A44) {
  HW_BEGIN(VedoDAZU_func_1FC01A44);
  hw_frame_open(ctx, kStopFrame);
  r[a2] = r[ra];
  r[a1] = kStopText;
  r[a0] = kStopFormat1;
  hw_cycles(ctx, 6);  // est: move a2 / lui / addiu / lui / jal / addiu a0 (delay slot)
  HW_CALL(0, kDebugPrint);
  r[a0] = kStopFormat2;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu a0 (delay slot)
  HW_CALL(1, kDebugPrint);
  hw_sb(ctx, co::kDebugBreak, 0);
  hw_cycles(ctx, 1);  // est: lui
  HW_LABEL_AT(0xBFC01A7Cu);  // for ever; interrupts still taken
  hw_cycles(ctx, 2);  // est: b / nop
  HW_GOTO_AT(0xBFC01A7Cu);
  HW_END();
}

HW_PART_END(bios_card_files_card_device_frame)
