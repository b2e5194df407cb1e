// The routines that carry cache changes back to a card: the directory
// write-back (every entry whose mark the caller's predicate answers 0 for is
// copied into the port's frame buffer, whose bytes 32 to 126 keep what they
// held, checksummed and written; then the card is probed and the probe
// waited for; any refused request or failed wait leaves through the caller's
// jump buffer with value 1), the probe request (the port's operation state 1
// while B0 0x4D takes it, 0 again when it refuses) and the bad-sector remap
// (the first unused slot reserved, the data written to its spare sector, the
// slot's list frame written; a failed data write tries the next unused slot;
// the last wait is a tail jump, so its result is the remap's).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_card_write_back)

namespace {
namespace cd = card_directory;
namespace cf = card_frame;
constexpr uint32_t kProbeCard = 0x4Du, kWriteSector = 0x4Eu;
constexpr uint32_t kJumpBufferSlot = 60;  // the caller's argument slot for a1
constexpr hw::Frame kWriteBackFrame{56, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {s6, 40},
                                         {ra, 48}}};
constexpr hw::Frame kProbeFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kRemapFrame{64, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {s4, 48}, {ra, 56}}};

void kernel_call(CPUState* ctx, uint32_t number) {
  ctx->gpr[hw::regs::v0] = bios_symbols::kB0CallVector;
  ctx->gpr[hw::regs::t1] = number;
  hw_cycles(ctx, 3);  // est: addiu v0 / jalr / addiu t1 (delay slot)
}
}  // namespace

// a0 = channel, a1 = jump buffer, a2 = predicate, a3 = marks. s0 = the
// channel, s1 = the port, s2 = the predicate, s3 = the marks, s4 = the
// index, s5 = the entry, s6 = F.
HW_BIOS_ROM(1FC00D60, kCardEndOperation, HW_NO_FLAGS, hw_label(0xBFC00DA0u), hw_label(0xBFC00DA4u), hw_label(0xBFC00DDCu),
            hw_call_reg().returns_to(0xBFC00DF0u).with_args(1), hw_label(0xBFC00DF8u),
            hw_call(kBlockCopy).returns_to(0xBFC00E04u).with_args(3),
            hw_call(kCardFrameChecksumSet).returns_to(0xBFC00E0Cu).with_args(1),
            hw_call_reg().returns_to(0xBFC00E20u).with_args(3), hw_label(0xBFC00E28u),
            hw_call(kCardWaitDone).returns_to(0xBFC00E30u).with_args(0), hw_label(0xBFC00E38u),
            hw_label(0xBFC00E44u), hw_call(kCardProbe).returns_to(0xBFC00E4Cu).with_args(1), hw_label(0xBFC00E54u),
            hw_call(kCardWaitDone).returns_to(0xBFC00E5Cu).with_args(0), hw_label(0xBFC00E64u),
            hw_call(kRestoreJumpBuffer).returns_to(0xBFC00E6Cu).with_args(2))
HW_BODY(VedoDAZU_func_1FC00D60) {
  HW_BEGIN(VedoDAZU_func_1FC00D60);
  hw_frame_open(ctx, kWriteBackFrame);
  hw_sw(ctx, r[sp] + kJumpBufferSlot, r[a1]);
  r[s0] = r[a0];
  r[s2] = r[a2];
  r[s3] = r[a3];
  r[s1] = r[a0];
  hw_cycles(ctx, 6);  // est: sw / move / move / move / bgez / move (delay slot)
  if (static_cast<int32_t>(r[s0]) >= 0) HW_GOTO_AT(0xBFC00DA4u);
  HW_LABEL_AT(0xBFC00DA0u);
  r[s1] = r[s0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC00DA4u);
  r[s1] = static_cast<uint32_t>(static_cast<int32_t>(r[s1]) >> 4);
  r[s5] = cd::dir_cache(r[s1]);
  r[s6] = cd::frame_buffer(r[s1]);
  r[s4] = 0;
  hw_cycles(ctx, 12);  // est: sra / the port times 480 and 128 in shifts and adds, the bases / move
  HW_LABEL_AT(0xBFC00DDCu);  // entry s4: asked of the predicate
  r[a0] = hw_lw(ctx, r[s3] + (r[s4] << 2), a0);
  hw_cycles(ctx, 4);  // est: sll / addu / jalr / nop
  HW_CALL_REG(3, r[s2]);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00E38u);
  HW_LABEL_AT(0xBFC00DF8u);
  r[a0] = r[s6];
  r[a1] = r[s5];
  r[a2] = cd::kEntryBytes;
  hw_cycles(ctx, 4);  // est: move / move / jal / addiu a2 (delay slot)
  HW_CALL(5, kBlockCopy);
  r[a0] = r[s6];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(6, kCardFrameChecksumSet);
  r[a0] = r[s0];
  r[a1] = r[s4] + cf::kFirstDirectoryFrame;
  r[a2] = r[s6];
  hw_cycles(ctx, 3);  // est: move / addiu / move
  kernel_call(ctx, kWriteSector);
  HW_CALL_REG(7, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00E64u);
  HW_LABEL_AT(0xBFC00E28u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(9, kCardWaitDone);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00E64u);
  HW_LABEL_AT(0xBFC00E38u);  // the next entry
  r[s4] += 1;
  r[s5] += cd::kEntryBytes;
  r[v0] = r[s4] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00DDCu);
  HW_LABEL_AT(0xBFC00E44u);  // the probe, waited for
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(12, kCardProbe);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00E64u);
  HW_LABEL_AT(0xBFC00E54u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(14, kCardWaitDone);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) goto done;
  HW_LABEL_AT(0xBFC00E64u);  // the failure: through the caller's jump buffer, value 1
  r[a0] = hw_lw(ctx, r[sp] + kJumpBufferSlot, a0);
  r[a1] = 1;
  hw_cycles(ctx, 2);  // est: jal / addiu a1 (delay slot)
  HW_CALL(16, kRestoreJumpBuffer);
done:
  hw_frame_close(ctx, kWriteBackFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = channel, a1 to a3 passed on to B0 0x4D.
HW_BIOS_ROM(1FC00CFC, kCardWriteBack, HW_NO_FLAGS, hw_label(0xBFC00D10u), hw_label(0xBFC00D14u),
            hw_call_reg().returns_to(0xBFC00D40u), hw_label(0xBFC00D48u), hw_label(0xBFC00D4Cu))
HW_BODY(VedoDAZU_func_1FC00CFC) {
  HW_BEGIN(VedoDAZU_func_1FC00CFC);
  hw_frame_open(ctx, kProbeFrame);
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // est: bgez / move (delay slot)
  if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT(0xBFC00D14u);
  HW_LABEL_AT(0xBFC00D10u);
  r[v0] = r[a0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC00D14u);
  r[s0] = (static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4)) << 2;
  r[v1] = 1;
  hw_sw(ctx, kCardOpState + r[s0], r[v1]);
  hw_cycles(ctx, 5);  // est: sra / sll / addiu / addu / sw
  kernel_call(ctx, kProbeCard);
  HW_CALL_REG(2, r[v0]);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00D4Cu);
  HW_LABEL_AT(0xBFC00D48u);
  hw_sw(ctx, kCardOpState + r[s0], 0);
  hw_cycles(ctx, 1);  // est: sw
  HW_LABEL_AT(0xBFC00D4Cu);
  r[v0] = r[v0] != 0 ? 1u : 0u;
  hw_cycles(ctx, 1);  // est: sltu
  hw_frame_close(ctx, kProbeFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = channel, a1 = the sector replaced, a2 = its data (both kept at sp + 16
// and sp + 20). s0 = the channel, s1 = R, s2 = F, s3 = the slot, s4 = its
// word.
HW_BIOS_ROM(1FC0052C, kCardFormat, HW_NO_FLAGS, hw_label(0xBFC0056Cu), hw_label(0xBFC00570u), hw_label(0xBFC00598u),
            hw_label(0xBFC0059Cu), hw_entry(0xBFC005ACu), hw_entry(0xBFC005B8u),
            hw_call_reg().returns_to(0xBFC005ECu).with_args(3), hw_label(0xBFC00610u),
            hw_call(kCardWaitDone).returns_to(0xBFC00618u).with_args(0), hw_entry(0xBFC00620u),
            hw_call(kGuardedZeroFill).returns_to(0xBFC00628u).with_args(2),
            hw_call(kBlockCopy).returns_to(0xBFC00660u).with_args(3),
            hw_call(kCardFrameChecksumSet).returns_to(0xBFC00670u).with_args(1), hw_entry(0xBFC00678u),
            hw_call_reg().returns_to(0xBFC00690u).with_args(3), hw_label(0xBFC00698u))
HW_BODY(VedoDAZU_func_1FC0052C) {
  HW_BEGIN(VedoDAZU_func_1FC0052C);
  hw_frame_open(ctx, kRemapFrame);
  hw_sw(ctx, r[sp] + 16, r[a1]);
  hw_sw(ctx, r[sp] + 20, r[a2]);
  r[s0] = r[a0];
  r[v0] = r[a0];
  hw_cycles(ctx, 5);  // est: sw / sw / move / bgez / move (delay slot)
  if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT(0xBFC00570u);
  HW_LABEL_AT(0xBFC0056Cu);
  r[v0] = r[a0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC00570u);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[s1] = cd::remap_table(r[v0]);
  r[s2] = cd::frame_buffer(r[v0]);
  hw_cycles(ctx, 9);  // est: sra / the port times 80 and 128 in shifts and adds, the bases
  HW_LABEL_AT(0xBFC00598u);  // the scan, from slot 0
  r[s3] = 0;
  r[s4] = r[s1];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC0059Cu);
  r[v0] = hw_lw(ctx, r[s4], v0);
  r[v1] = cf::kRemapUnused;
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v0] == r[v1]) goto found;
  r[s3] += 1;
  r[s4] += 4;
  r[v0] = r[s3] < cf::kRemapSlots ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0059Cu);
  HW_ENTRY_AT(0xBFC005ACu);  // no unused slot
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: j / move (delay slot)
  goto epilogue;
  HW_ENTRY_AT(0xBFC005B8u);
found:  // reserved; the data to its spare sector
  r[v0] = cf::kRemapReserved;
  hw_sw(ctx, r[s4], r[v0]);
  r[a0] = r[s0];
  r[a1] = r[s3] + cf::kFirstSpareFrame;
  r[a2] = hw_lw(ctx, r[sp] + 20, a2);
  hw_cycles(ctx, 4);  // est: addiu / sw / move / addiu
  kernel_call(ctx, kWriteSector);
  HW_CALL_REG(6, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) goto epilogue;
  HW_LABEL_AT(0xBFC00610u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(8, kCardWaitDone);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00598u);  // another slot; this one stays reserved
  HW_ENTRY_AT(0xBFC00620u);  // the slot's list frame
  r[v0] = hw_lw(ctx, r[sp] + 16, v0);
  hw_sw(ctx, r[s4], r[v0]);
  r[a0] = r[s2];
  r[a1] = cf::kFrameBytes;
  hw_cycles(ctx, 4);  // est: sw / move / jal / addiu a1 (delay slot)
  HW_CALL(10, kGuardedZeroFill);
  r[a0] = r[s2];
  r[a1] = r[s4];
  r[a2] = 4;
  hw_cycles(ctx, 4);  // est: move / move / jal / addiu a2 (delay slot)
  HW_CALL(11, kBlockCopy);
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(12, kCardFrameChecksumSet);
  r[a0] = r[s0];
  hw_cycles(ctx, 1);  // est: move
  HW_ENTRY_AT(0xBFC00678u);
  r[a1] = r[s3] + cf::kFirstRemapFrame;
  r[a2] = r[s2];
  hw_cycles(ctx, 2);  // est: addiu / move
  kernel_call(ctx, kWriteSector);
  HW_CALL_REG(14, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) goto epilogue;
  HW_LABEL_AT(0xBFC00698u);  // its wait as a tail jump: the remap's result
  hw_frame_close(ctx, kRemapFrame);
  hw_cycles(ctx, 1);  // est: j
  HW_EXIT_TO(kCardWaitDone);
epilogue:
  hw_frame_close(ctx, kRemapFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_card_write_back)
