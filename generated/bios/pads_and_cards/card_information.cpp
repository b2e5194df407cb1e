// The card services start, the card information load and the card format.
// The start clears both ports' operation states and the auto-format word,
// the card results, resets both directory caches to free entries and loads
// both cards. The load reads a card's header (a card without "MC" fails, or
// is formatted when auto-format is on), copies it to frame 63, reads the 15
// directory frames into the cache (each checked), repairs every chain, frees
// the entries no first block reaches (reference counters on its stack) and
// reads the 20 remap list frames; any refused request, failed transfer or bad
// checksum leaves a zeroed cache and an unused remap table. The format writes
// a fresh header, 15 free directory frames and 20 unused remap list frames
// through the port's frame buffer, which is not cleared between them.
//
// Sector transfers are kernel calls through the B0 vector (0x50 the change
// acknowledgement, 0x4F read, 0x4E write), each waited for by the card
// layer's wait routines.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_card_information)

namespace {
namespace cd = card_directory;
namespace cf = card_frame;
constexpr uint32_t kAcknowledgeChange = 0x50u, kReadSector = 0x4Fu, kWriteSector = 0x4Eu;
constexpr uint32_t kCounters = 16;  // the load's 15 reference counters at sp + 16
constexpr hw::Frame kStartFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 32}}};
constexpr hw::Frame kLoadFrame{120, {{s0, 80}, {s1, 84}, {s2, 88}, {s3, 92}, {s4, 96}, {s5, 100}, {s6, 104},
                                     {ra, 116}}};
constexpr hw::Frame kFormatFrame{56, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {s6, 40},
                                      {ra, 48}}};

// A B0 kernel call's registers: the vector in v0, the number in t1.
void kernel_call(CPUState* ctx, uint32_t number) {
  ctx->gpr[hw::regs::v0] = bios_symbols::kB0CallVector;
  ctx->gpr[hw::regs::t1] = number;
  hw_cycles(ctx, 3);  // est: addiu v0 / jalr / addiu t1 (delay slot)
}

// A sector request's arguments: the channel (s0), the sector, the buffer.
void sector_arguments(CPUState* ctx, uint32_t sector, uint32_t buffer) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::a0] = r[hw::regs::s0];
  r[hw::regs::a1] = sector;
  r[hw::regs::a2] = buffer;
  hw_cycles(ctx, 3);  // est: move / addiu / move
}

// s2 = the port's frame buffer, s3 = its directory cache, s4 = its remap
// table, from the port in s1.
void port_caches(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::s2] = cd::frame_buffer(r[hw::regs::s1]);
  r[hw::regs::s3] = cd::dir_cache(r[hw::regs::s1]);
  r[hw::regs::s4] = cd::remap_table(r[hw::regs::s1]);
  hw_cycles(ctx, 14);  // est: the port times 128, 480 and 80 in shifts and adds, and the bases
}
}  // namespace

HW_BIOS_ROM(1FC00C48, kCardProbe, HW_NO_FLAGS, hw_call(kCardClearResults).returns_to(0xBFC00C88u).with_args(0),
            hw_label(0xBFC00C94u), hw_call(kGuardedZeroFill).returns_to(0xBFC00CA0u).with_args(2),
            hw_call(kGuardedZeroFill).returns_to(0xBFC00CACu).with_args(2), hw_label(0xBFC00CCCu),
            hw_call(kCardLoadInfo).returns_to(0xBFC00CD4u).with_args(1),
            hw_call(kCardLoadInfo).returns_to(0xBFC00CDCu).with_args(1))
HW_BODY(VedoDAZU_func_1FC00C48) {
  HW_BEGIN(VedoDAZU_func_1FC00C48);
  hw_frame_open(ctx, kStartFrame);
  hw_sw(ctx, cd::op_state(0), 0);
  hw_sw(ctx, cd::op_state(1), 0);
  hw_sw(ctx, cd::kCardAutoFormat, 0);
  hw_cycles(ctx, 5);  // est: sw / sw / sw / jal / nop
  HW_CALL(0, kCardClearResults);
  r[s0] = 0;
  r[s1] = cd::dir_cache(0);
  r[s2] = cd::dir_cache(1);
  hw_cycles(ctx, 5);  // est: move / lui / addiu / lui / addiu
  HW_LABEL_AT(0xBFC00C94u);  // entry s0 of both ports
  r[a0] = r[s1];
  r[a1] = cd::kEntryBytes;
  hw_cycles(ctx, 3);  // est: move / jal / addiu a1 (delay slot)
  HW_CALL(2, kGuardedZeroFill);
  r[a0] = r[s2];
  r[a1] = cd::kEntryBytes;
  hw_cycles(ctx, 3);  // est: move / jal / addiu a1 (delay slot)
  HW_CALL(3, kGuardedZeroFill);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[s2] + cd::kState, r[v0]);
  hw_sw(ctx, r[s1] + cd::kState, r[v0]);
  r[v0] = cd::kChainEnd;
  hw_sh(ctx, r[s2] + cd::kNext, r[v0]);
  hw_sh(ctx, r[s1] + cd::kNext, r[v0]);
  hw_sw(ctx, r[s2] + cd::kSize, 0);
  hw_sw(ctx, r[s1] + cd::kSize, 0);
  r[s0] += 1;
  r[s1] += cd::kEntryBytes;
  r[s2] += cd::kEntryBytes;
  r[v0] = r[s0] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 14);  // est: two addiu, six stores, three addiu, slti, bne, nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00C94u);
  HW_LABEL_AT(0xBFC00CCCu);  // both cards loaded, the results not used
  r[a0] = 0x00u;
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(5, kCardLoadInfo);
  r[a0] = 0x10u;
  hw_cycles(ctx, 2);  // est: jal / addiu a0 (delay slot)
  HW_CALL(6, kCardLoadInfo);
  hw_frame_close(ctx, kStartFrame);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: jr ra (the result in the slot with the frame)
  HW_RETURN();
  HW_END();
}

// a0 = channel. s0 = the channel, s1 = the port, s2 = F, s3 = D, s4 = R, s5
// and s6 the loops' index and pointer, the counters at sp + 16.
HW_BIOS_ROM(1FC00894, kCardServicesStart, HW_NO_FLAGS, hw_call_reg().returns_to(0xBFC008D4u).with_args(1),
            hw_label(0xBFC008DCu), hw_label(0xBFC008E0u), hw_call_reg().returns_to(0xBFC0093Cu).with_args(3),
            hw_label(0xBFC00944u), hw_call(kCardWaitDone).returns_to(0xBFC0094Cu).with_args(0),
            hw_label(0xBFC00954u), hw_label(0xBFC00964u), hw_label(0xBFC00974u),
            hw_call_reg().returns_to(0xBFC00988u).with_args(0), hw_call_reg().returns_to(0xBFC009B8u).with_args(3),
            hw_call(kCardWaitDone).returns_to(0xBFC009C0u).with_args(0), hw_label(0xBFC009D4u),
            hw_call(kGuardedZeroFill).returns_to(0xBFC009DCu).with_args(2), hw_entry(0xBFC009E8u),
            hw_entry(0xBFC009F4u), hw_entry(0xBFC00A04u), hw_label(0xBFC00A0Cu),
            hw_call_reg().returns_to(0xBFC00A28u).with_args(3), hw_label(0xBFC00A30u),
            hw_call(kCardWaitDone).returns_to(0xBFC00A38u).with_args(0), hw_label(0xBFC00A40u),
            hw_call(kCardFrameChecksumTest).returns_to(0xBFC00A48u).with_args(1), hw_label(0xBFC00A50u),
            hw_call(kBlockCopy).returns_to(0xBFC00A5Cu).with_args(3), hw_entry(0xBFC00A68u), hw_label(0xBFC00A7Cu),
            hw_call(kCardChainRepair).returns_to(0xBFC00A8Cu).with_args(2), hw_entry(0xBFC00A94u),
            hw_label(0xBFC00A98u), hw_entry(0xBFC00AA4u), hw_label(0xBFC00AACu), hw_entry(0xBFC00ABCu),
            hw_entry(0xBFC00AD0u), hw_entry(0xBFC00AE0u), hw_label(0xBFC00AE8u), hw_entry(0xBFC00AF8u),
            hw_entry(0xBFC00AFCu), hw_entry(0xBFC00B00u), hw_entry(0xBFC00B0Cu), hw_label(0xBFC00B14u),
            hw_entry(0xBFC00B20u), hw_label(0xBFC00B28u), hw_entry(0xBFC00B38u), hw_label(0xBFC00B44u),
            hw_entry(0xBFC00B50u), hw_entry(0xBFC00B60u), hw_label(0xBFC00B74u), hw_entry(0xBFC00B7Cu),
            hw_call_reg().returns_to(0xBFC00B84u).with_args(3), hw_label(0xBFC00B8Cu),
            hw_call(kCardWaitDone).returns_to(0xBFC00B94u).with_args(0), hw_label(0xBFC00B9Cu),
            hw_call(kCardFrameChecksumTest).returns_to(0xBFC00BB0u).with_args(1), hw_label(0xBFC00BB8u),
            hw_entry(0xBFC00BECu), hw_entry(0xBFC00C0Cu), hw_label(0xBFC00C14u),
            hw_call(kGuardedZeroFill).returns_to(0xBFC00C20u).with_args(2), hw_entry(0xBFC00C28u),
            hw_label(0xBFC00C30u), hw_label(0xBFC00C40u))
HW_BODY(VedoDAZU_func_1FC00894) {
  HW_BEGIN(VedoDAZU_func_1FC00894);
  hw_frame_open(ctx, kLoadFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: move s0
  kernel_call(ctx, kAcknowledgeChange);
  HW_CALL_REG(0, r[v0]);
  r[s1] = r[s0];
  hw_cycles(ctx, 2);  // est: bgez / move (delay slot)
  if (static_cast<int32_t>(r[s0]) >= 0) HW_GOTO_AT(0xBFC008E0u);
  HW_LABEL_AT(0xBFC008DCu);
  r[s1] = r[s0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC008E0u);
  r[s1] = static_cast<uint32_t>(static_cast<int32_t>(r[s1]) >> 4);
  hw_cycles(ctx, 1);  // est: sra
  port_caches(ctx);
  sector_arguments(ctx, cf::kHeaderFrame, r[s2]);
  kernel_call(ctx, kReadSector);
  HW_CALL_REG(3, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00C14u);
  HW_LABEL_AT(0xBFC00944u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(5, kCardWaitDone);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00C14u);
  HW_LABEL_AT(0xBFC00954u);  // the header: "MC"
  r[v0] = hw_lbu(ctx, r[s2], v0);
  r[v1] = cf::kHeaderByte0;
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != r[v1]) goto no_header;
  HW_LABEL_AT(0xBFC00964u);
  r[v0] = hw_lbu(ctx, r[s2] + 1, v0);
  r[v1] = cf::kHeaderByte1;
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != r[v1]) goto no_header;
  HW_LABEL_AT(0xBFC00974u);  // no argument set for the acknowledgement
  kernel_call(ctx, kAcknowledgeChange);
  HW_CALL_REG(9, r[v0]);
  sector_arguments(ctx, cf::kHeaderCopyFrame, r[s2]);  // the header as read, neither result tested
  kernel_call(ctx, kWriteSector);
  HW_CALL_REG(10, r[v0]);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(11, kCardWaitDone);
  r[s5] = r[s3];
  r[s6] = r[s3] + cd::kCacheBytes;
  hw_cycles(ctx, 2);  // est: move / addiu
  HW_LABEL_AT(0xBFC009D4u);  // every entry free and empty
  r[a0] = r[s5];
  r[a1] = cd::kEntryBytes;
  hw_cycles(ctx, 3);  // est: move / jal / addiu a1 (delay slot)
  HW_CALL(13, kGuardedZeroFill);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[s5] + cd::kState, r[v0]);
  hw_sw(ctx, r[s5] + cd::kSize, 0);
  hw_cycles(ctx, 3);  // est: addiu / sw / sw
  HW_ENTRY_AT(0xBFC009E8u);
  r[s5] += cd::kEntryBytes;
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[s5] != r[s6]) HW_GOTO_AT(0xBFC009D4u);
  HW_ENTRY_AT(0xBFC009F4u);
  HW_ENTRY_AT(0xBFC00A04u);  // the directory frames 1 to 15, each checked
  r[s5] = cf::kFirstDirectoryFrame;
  r[s6] = r[s3];
  hw_cycles(ctx, 2);  // est: addiu / move
  HW_LABEL_AT(0xBFC00A0Cu);
  sector_arguments(ctx, r[s5], r[s2]);
  kernel_call(ctx, kReadSector);
  HW_CALL_REG(18, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00C14u);
  HW_LABEL_AT(0xBFC00A30u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(20, kCardWaitDone);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00C14u);
  HW_LABEL_AT(0xBFC00A40u);
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(22, kCardFrameChecksumTest);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00C14u);
  HW_LABEL_AT(0xBFC00A50u);
  r[a0] = r[s6];
  r[a1] = r[s2];
  r[a2] = cd::kEntryBytes;
  hw_cycles(ctx, 4);  // est: move / move / jal / addiu a2 (delay slot)
  HW_CALL(24, kBlockCopy);
  r[s5] += 1;
  r[s6] += cd::kEntryBytes;
  r[v0] = r[s5] < cf::kFirstRemapFrame ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00A0Cu);
  HW_ENTRY_AT(0xBFC00A68u);  // every chain repaired
  r[s5] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC00A7Cu);
  r[a0] = r[s1];
  r[a1] = r[s5];
  hw_cycles(ctx, 3);  // est: move / jal / move a1 (delay slot)
  HW_CALL(27, kCardChainRepair);
  r[s5] += 1;
  r[v0] = r[s5] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00A7Cu);
  HW_ENTRY_AT(0xBFC00A94u);  // the reference counters cleared
  r[s5] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC00A98u);
  hw_sw(ctx, r[sp] + kCounters + (r[s5] << 2), 0);
  r[s5] += 1;
  r[v0] = r[s5] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 7);  // est: sll / addu / sw / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00A98u);
  HW_ENTRY_AT(0xBFC00AA4u);  // every first block counts itself and its chain
  r[s5] = 0;
  r[s6] = r[s3];
  hw_cycles(ctx, 2);  // est: move / move
  HW_LABEL_AT(0xBFC00AACu);
  r[v1] = hw_lw(ctx, r[s6] + cd::kState, v1);
  r[v0] = cd::kFirstInUse;
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v1] == r[v0]) goto first_block;
  HW_ENTRY_AT(0xBFC00ABCu);
  r[v0] = cd::kFirstDeleted;
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v1] != r[v0]) HW_GOTO_AT(0xBFC00B14u);
  HW_ENTRY_AT(0xBFC00AD0u);
first_block:
  r[v0] = 1;
  hw_sw(ctx, r[sp] + kCounters + (r[s5] << 2), r[v0]);
  {
    const int32_t size = static_cast<int32_t>(hw_lw(ctx, r[s6] + cd::kSize, a2));
    r[a2] = static_cast<uint32_t>((size < 0 ? size + 8191 : size) >> cd::kBlockShift);
  }
  hw_cycles(ctx, 8);  // est: addiu / sll / addu / sw / bgez / addiu 8191 / sra / nop
  HW_ENTRY_AT(0xBFC00AE0u);
  r[a1] = hw_lh(ctx, r[s6] + cd::kNext, a1);
  hw_cycles(ctx, 1);  // est: nop
  HW_LABEL_AT(0xBFC00AE8u);  // along the chain: m - 1 links at most
  r[a2] -= 1;
  hw_cycles(ctx, 3);  // est: addiu / blez / nop
  HW_ENTRY_AT(0xBFC00AF8u);
  if (static_cast<int32_t>(r[a2]) < 1) HW_GOTO_AT(0xBFC00B14u);
  HW_ENTRY_AT(0xBFC00AFCu);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: beq / addiu (delay slot)
  if (r[a1] == r[v0]) HW_GOTO_AT(0xBFC00B14u);
  HW_ENTRY_AT(0xBFC00B00u);
  r[v1] = r[sp] + kCounters + (r[a1] << 2);
  r[v0] = hw_lw(ctx, r[v1], v0) + 1;
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 5);  // est: sll / addu / nop / addiu / sw
  HW_ENTRY_AT(0xBFC00B0Cu);
  r[a1] = hw_lh(ctx, r[s3] + (r[a1] << 5) + cd::kNext, a1);
  hw_cycles(ctx, 4);  // est: sll / addu / j / nop
  HW_GOTO_AT(0xBFC00AE8u);
  HW_LABEL_AT(0xBFC00B14u);  // the next entry
  r[s5] += 1;
  r[s6] += cd::kEntryBytes;
  r[v0] = r[s5] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00AACu);
  HW_ENTRY_AT(0xBFC00B20u);  // every entry no first block reaches freed
  r[s5] = 0;
  r[s6] = r[s3];
  hw_cycles(ctx, 2);  // est: move / move
  HW_LABEL_AT(0xBFC00B28u);
  r[v0] = hw_lw(ctx, r[sp] + kCounters + (r[s5] << 2), v0);
  hw_cycles(ctx, 5);  // est: sll / addu / nop / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00B44u);
  HW_ENTRY_AT(0xBFC00B38u);
  hw_sw(ctx, r[s6] + cd::kSize, 0);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[s6] + cd::kState, r[v0]);
  r[v0] = cd::kChainEnd;
  hw_sh(ctx, r[s6] + cd::kNext, r[v0]);
  hw_cycles(ctx, 5);  // est: sw / addiu / sw / addiu / sh
  HW_LABEL_AT(0xBFC00B44u);
  r[s5] += 1;
  r[s6] += cd::kEntryBytes;
  r[v0] = r[s5] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00B28u);
  HW_ENTRY_AT(0xBFC00B50u);
  HW_ENTRY_AT(0xBFC00B60u);  // the remap list frames 16 to 35, each checked
  r[s5] = cf::kFirstRemapFrame;
  r[s6] = r[s4];
  hw_cycles(ctx, 2);  // est: addiu / move
  HW_LABEL_AT(0xBFC00B74u);
  HW_ENTRY_AT(0xBFC00B7Cu);
  sector_arguments(ctx, r[s5], r[s2]);
  kernel_call(ctx, kReadSector);
  HW_CALL_REG(49, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00C14u);
  HW_LABEL_AT(0xBFC00B8Cu);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(51, kCardWaitDone);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00C14u);
  HW_LABEL_AT(0xBFC00B9Cu);
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(53, kCardFrameChecksumTest);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00C14u);
  HW_LABEL_AT(0xBFC00BB8u);
  r[v0] = hw_lw(ctx, r[s2], v0);
  hw_sw(ctx, r[s6], r[v0]);
  r[s5] += 1;
  r[s6] += 4;
  r[v1] = r[s5] < cf::kFirstSpareFrame ? 1u : 0u;
  hw_cycles(ctx, 6);  // est: nop / sw / addiu / addiu / slti / bne
  if (r[v1] != 0) HW_GOTO_AT(0xBFC00B74u);
  HW_ENTRY_AT(0xBFC00BECu);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: j / addiu v0 (delay slot)
  HW_GOTO_AT(0xBFC00C40u);
  HW_ENTRY_AT(0xBFC00C0Cu);
no_header:  // formatted instead when auto-format is on: the format's result is the load's
  r[v0] = hw_lw(ctx, cd::kCardAutoFormat, v0);
  hw_cycles(ctx, 3);  // est: lui / beq / nop
  if (r[v0] != 0) {
    r[a0] = r[s0];
    hw_cycles(ctx, 1);  // est: move a0
    hw_frame_close(ctx, kLoadFrame);
    hw_cycles(ctx, 1);  // est: j
    HW_EXIT_TO(kCardFormat);
  }
  HW_LABEL_AT(0xBFC00C14u);  // the failure: a zeroed cache, an unused remap table
  r[a0] = r[s3];
  r[a1] = cd::kCacheBytes;
  hw_cycles(ctx, 3);  // est: move / jal / addiu a1 (delay slot)
  HW_CALL(58, kGuardedZeroFill);
  r[s5] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_ENTRY_AT(0xBFC00C28u);
  r[v1] = cf::kRemapUnused;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC00C30u);
  hw_sw(ctx, r[s4] + (r[s5] << 2), r[v1]);
  r[s5] += 1;
  r[v0] = r[s5] < cf::kRemapSlots ? 1u : 0u;
  hw_cycles(ctx, 6);  // est: sll / addu / sw / addiu / slti / bne
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00C30u);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: move (delay slot)
  HW_LABEL_AT(0xBFC00C40u);
  hw_frame_close(ctx, kLoadFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = channel. s0 = the channel, s1 = the port, s2 = F, s3 = the entry, s4 =
// the remap word, s5 = the index; 0 at the first refused write.
HW_BIOS_ROM(1FC006C8, kCardLoadInfo, HW_NO_FLAGS, hw_label(0xBFC00700u), hw_label(0xBFC00704u),
            hw_call(kGuardedZeroFill).returns_to(0xBFC00724u).with_args(2),
            hw_call(kCardFrameChecksumSet).returns_to(0xBFC00734u).with_args(1),
            hw_call_reg().returns_to(0xBFC00744u).with_args(0), hw_call_reg().returns_to(0xBFC00758u).with_args(3),
            hw_label(0xBFC00760u), hw_call(kCardWaitDone).returns_to(0xBFC00768u).with_args(0),
            hw_label(0xBFC00794u), hw_call(kGuardedZeroFill).returns_to(0xBFC0079Cu).with_args(2),
            hw_call(kBlockCopy).returns_to(0xBFC007B8u).with_args(3),
            hw_call(kCardFrameChecksumSet).returns_to(0xBFC007C0u).with_args(1),
            hw_call_reg().returns_to(0xBFC007D8u).with_args(3), hw_label(0xBFC007E0u),
            hw_call(kCardWaitCode).returns_to(0xBFC007E8u).with_args(0), hw_entry(0xBFC007F0u),
            hw_label(0xBFC00818u), hw_call(kBlockCopy).returns_to(0xBFC0082Cu).with_args(3),
            hw_call(kCardFrameChecksumSet).returns_to(0xBFC00834u).with_args(1),
            hw_call_reg().returns_to(0xBFC00848u).with_args(3), hw_label(0xBFC00850u),
            hw_call(kCardWaitCode).returns_to(0xBFC00858u).with_args(0), hw_entry(0xBFC00860u),
            hw_label(0xBFC00864u))
HW_BODY(VedoDAZU_func_1FC006C8) {
  HW_BEGIN(VedoDAZU_func_1FC006C8);
  hw_frame_open(ctx, kFormatFrame);
  r[s0] = r[a0];
  r[s1] = r[a0];
  hw_cycles(ctx, 3);  // est: move / bgez / move (delay slot)
  if (static_cast<int32_t>(r[s0]) >= 0) HW_GOTO_AT(0xBFC00704u);
  HW_LABEL_AT(0xBFC00700u);
  r[s1] = r[s0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC00704u);
  r[s1] = static_cast<uint32_t>(static_cast<int32_t>(r[s1]) >> 4);
  hw_cycles(ctx, 1);  // est: sra
  port_caches(ctx);
  r[a0] = r[s2];
  r[a1] = cf::kFrameBytes;
  hw_cycles(ctx, 3);  // est: move / jal / addiu a1 (delay slot)
  HW_CALL(2, kGuardedZeroFill);
  r[v0] = cf::kHeaderMagic;
  hw_sh(ctx, r[s2], r[v0]);
  r[a0] = r[s2];
  hw_cycles(ctx, 4);  // est: addiu / sh / jal / move a0 (delay slot)
  HW_CALL(3, kCardFrameChecksumSet);
  kernel_call(ctx, kAcknowledgeChange);  // a0 still the frame's address
  HW_CALL_REG(4, r[v0]);
  sector_arguments(ctx, cf::kHeaderFrame, r[s2]);
  kernel_call(ctx, kWriteSector);
  HW_CALL_REG(5, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00864u);
  HW_LABEL_AT(0xBFC00760u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(7, kCardWaitDone);
  r[s5] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC00794u);  // directory frame s5 + 1: a free, empty entry
  r[a0] = r[s3];
  r[a1] = cd::kEntryBytes;
  hw_cycles(ctx, 3);  // est: move / jal / addiu a1 (delay slot)
  HW_CALL(9, kGuardedZeroFill);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[s3] + cd::kState, r[v0]);
  hw_sw(ctx, r[s3] + cd::kSize, 0);
  r[v0] = cd::kChainEnd;
  hw_sh(ctx, r[s3] + cd::kNext, r[v0]);
  r[a0] = r[s2];
  r[a1] = r[s3];
  r[a2] = cd::kEntryBytes;
  hw_cycles(ctx, 9);  // est: addiu / sw / sw / addiu / sh / move / move / jal / addiu a2 (delay slot)
  HW_CALL(10, kBlockCopy);
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(11, kCardFrameChecksumSet);
  sector_arguments(ctx, r[s5] + cf::kFirstDirectoryFrame, r[s2]);
  kernel_call(ctx, kWriteSector);
  HW_CALL_REG(12, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00864u);
  HW_LABEL_AT(0xBFC007E0u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(14, kCardWaitCode);  // not tested
  HW_ENTRY_AT(0xBFC007F0u);
  r[s5] += 1;
  r[s3] += cd::kEntryBytes;
  r[v0] = r[s5] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00794u);
  r[s5] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC00818u);  // remap list frame 16 + s5: an unused slot
  r[v0] = cf::kRemapUnused;
  hw_sw(ctx, r[s4], r[v0]);
  r[a0] = r[s2];
  r[a1] = r[s4];
  r[a2] = 4;
  hw_cycles(ctx, 6);  // est: addiu / sw / move / move / jal / addiu a2 (delay slot)
  HW_CALL(17, kBlockCopy);
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(18, kCardFrameChecksumSet);
  sector_arguments(ctx, r[s5] + cf::kFirstRemapFrame, r[s2]);
  kernel_call(ctx, kWriteSector);
  HW_CALL_REG(19, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC00864u);
  HW_LABEL_AT(0xBFC00850u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(21, kCardWaitCode);  // not tested
  r[s5] += 1;
  r[s4] += 4;
  r[v0] = r[s5] < cf::kRemapSlots ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC00818u);
  HW_ENTRY_AT(0xBFC00860u);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC00864u);  // v0: 1, or the refused request's 0
  hw_frame_close(ctx, kFormatFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_card_information)
