// The small routines of the card format: a frame's checksum set and tested
// (byte 127 against the XOR of bytes 0 to 126), a broken file chain in a
// port's directory cache freed, and the two mark predicates that order the
// directory write-back (the 0x52 marks first, then 0x51).
//
// The chain repair takes the port (not a channel) and an entry. A first
// block in use (0x51) whose chain reaches a free block, or a deleted first
// block (0xA1) whose chain reaches a block in use, is freed with the chain's
// linked entries: state 0xA0, size 0, next -1 (and the first entry's name
// byte 10 cleared). The scan looks at most at the n linked entries of an
// n-block file; a file of fewer than two blocks is never touched.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; the checksum loops charge their byte
// per pass.
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_card_frames)

namespace {
namespace cd = card_directory;
constexpr uint32_t kPayload = card_frame::kChecksumByte;  // 127 bytes XORed

// size / 8192 as the code forms it: rounded toward zero.
uint32_t blocks_of(uint32_t size) {
  const int32_t s = static_cast<int32_t>(size);
  return static_cast<uint32_t>((s < 0 ? s + 8191 : s) >> cd::kBlockShift);
}
}  // namespace

HW_BIOS_ROM(1FC0039C, kCardFrameChecksumTest, HW_LEAF | HW_NO_RESULT, hw_label(0xBFC003A8u), hw_label(0xBFC003BCu))
HW_BODY(VedoDAZU_func_1FC0039C) {
  HW_BEGIN(VedoDAZU_func_1FC0039C);
  r[v0] = 0;
  r[v1] = 0;
  r[a1] = kPayload;
  hw_cycles(ctx, 3);  // est: move / move / addiu
  HW_LABEL_AT(0xBFC003A8u);  // one byte a pass
  r[a2] = hw_lbu(ctx, r[a0] + r[v0], a2);
  r[v0] += 1;
  r[v1] ^= r[a2];
  hw_cycles(ctx, 4);  // est: addu / addiu / xor / bne (the load in the slot's shadow)
  if (r[v0] != r[a1]) HW_GOTO_AT(0xBFC003A8u);
  HW_LABEL_AT(0xBFC003BCu);
  hw_sb(ctx, r[a0] + kPayload, r[v1]);
  hw_cycles(ctx, 2);  // est: jr ra / sb (delay slot)
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC003C4, kCardChainRepair, HW_LEAF, hw_label(0xBFC003D0u), hw_label(0xBFC003E4u))
HW_BODY(VedoDAZU_func_1FC003C4) {
  HW_BEGIN(VedoDAZU_func_1FC003C4);
  r[v1] = 0;
  r[a1] = 0;
  r[v0] = kPayload;
  hw_cycles(ctx, 3);  // est: move / move / addiu
  HW_LABEL_AT(0xBFC003D0u);
  r[a2] = hw_lbu(ctx, r[a0] + r[v1], a2);
  r[v1] += 1;
  r[a1] ^= r[a2];
  hw_cycles(ctx, 4);  // est: addu / addiu / xor / bne (the load in the slot's shadow)
  if (r[v1] != r[v0]) HW_GOTO_AT(0xBFC003D0u);
  HW_LABEL_AT(0xBFC003E4u);
  r[v0] = hw_lbu(ctx, r[a0] + kPayload, v0);
  r[v0] = (r[v0] ^ r[a1]) == 0 ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: nop / xor / jr ra / sltiu (delay slot)
  HW_RETURN();
  HW_END();
}

// a0 = port, a1 = entry. t0 = the entry E, t1 = the bad class, t2 = the
// count, a2 = the cache, a3 = the entry at hand.
HW_BIOS_ROM(1FC003F8, kCardMarkIsLinked, HW_LEAF, hw_entry(0xBFC00428u), hw_entry(0xBFC00430u),
            hw_entry(0xBFC00438u), hw_entry(0xBFC0043Cu), hw_entry(0xBFC0044Cu), hw_entry(0xBFC00450u),
            hw_label(0xBFC00460u), hw_entry(0xBFC00470u), hw_entry(0xBFC00478u), hw_entry(0xBFC00494u),
            hw_entry(0xBFC004BCu), hw_label(0xBFC004DCu), hw_entry(0xBFC004E4u), hw_entry(0xBFC004ECu),
            hw_entry(0xBFC004FCu), hw_entry(0xBFC00504u), hw_entry(0xBFC0050Cu))
HW_BODY(VedoDAZU_func_1FC003F8) {
  HW_BEGIN(VedoDAZU_func_1FC003F8);
  r[a2] = cd::dir_cache(0) + r[a0] * cd::kCacheBytes;
  r[t0] = r[a2] + (r[a1] << 5);
  r[v1] = hw_lw(ctx, r[t0] + cd::kState, v1);
  r[v0] = cd::kFirstInUse;
  hw_cycles(ctx, 10);  // est: the port times 480 in shifts (four), lui / addiu / addu / sll / addu / addiu
  HW_ENTRY_AT(0xBFC00428u);
  r[t1] = cd::kClassFree;
  hw_cycles(ctx, 2);  // est: beq / addiu t1 (delay slot)
  if (r[v1] == r[v0]) goto classed;
  HW_ENTRY_AT(0xBFC00430u);
  r[v0] = cd::kFirstDeleted;
  hw_cycles(ctx, 2);  // est: addiu / bne
  if (r[v1] != r[v0]) goto none;
  HW_ENTRY_AT(0xBFC00438u);
  r[t1] = cd::kClassInUse;
  hw_cycles(ctx, 1);  // est: addiu t1
  HW_ENTRY_AT(0xBFC0043Cu);
classed:
  r[v0] = blocks_of(hw_lw(ctx, r[t0] + cd::kSize, v0));
  r[t2] = r[v0] - 1;
  hw_cycles(ctx, 7);  // est: nop / bgez / addiu 8191 / sra / addiu / blez / nop
  if (static_cast<int32_t>(r[t2]) <= 0) goto none;
  HW_ENTRY_AT(0xBFC0044Cu);
  r[a1] = hw_lh(ctx, r[t0] + cd::kNext, a1);
  HW_ENTRY_AT(0xBFC00450u);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[a1] == r[v0]) goto none;
  r[v1] = r[t2];
  hw_cycles(ctx, 1);  // est: move (the count)
  HW_LABEL_AT(0xBFC00460u);  // the scan: at most n linked entries
  r[a3] = r[a2] + (r[a1] << 5);
  r[v0] = hw_lw(ctx, r[a3] + cd::kState, v0) & cd::kClassMask;
  r[v1] -= 1;
  hw_cycles(ctx, 5);  // est: sll / addu / addiu / andi / beq
  HW_ENTRY_AT(0xBFC00470u);
  if (r[v0] == r[t1]) goto free_chain;
  HW_ENTRY_AT(0xBFC00478u);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v1] == r[v0]) goto none;
  r[a1] = hw_lh(ctx, r[a3] + cd::kNext, a1);
  HW_ENTRY_AT(0xBFC00494u);
  hw_cycles(ctx, 3);  // est: nop / bne / nop
  if (r[a1] != r[v0]) HW_GOTO_AT(0xBFC00460u);
  goto none;
  HW_ENTRY_AT(0xBFC004BCu);
free_chain:  // the first entry, then at most n - 1 linked ones
  r[a1] = hw_lh(ctx, r[t0] + cd::kNext, a1);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[t0] + cd::kState, r[v0]);
  hw_sb(ctx, r[t0] + cd::kName, 0);
  hw_sw(ctx, r[t0] + cd::kSize, 0);
  r[v0] = 0xFFFFFFFFu;
  hw_sh(ctx, r[t0] + cd::kNext, r[v0]);
  hw_cycles(ctx, 6);  // est: addiu / sw / sb / sw / addiu / sh
  HW_LABEL_AT(0xBFC004DCu);
  r[a3] = r[a2] + (r[a1] << 5);
  r[t2] -= 1;
  hw_cycles(ctx, 3);  // est: sll / addu / addiu
  HW_ENTRY_AT(0xBFC004E4u);
  r[a1] = hw_lh(ctx, r[a3] + cd::kNext, a1);
  HW_ENTRY_AT(0xBFC004ECu);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[a3] + cd::kState, r[v0]);
  hw_sw(ctx, r[a3] + cd::kSize, 0);
  r[v0] = 0xFFFFFFFFu;
  hw_sh(ctx, r[a3] + cd::kNext, r[v0]);
  hw_cycles(ctx, 7);  // est: addiu / sw / sw / addiu / sh / beq / nop
  HW_ENTRY_AT(0xBFC004FCu);
  if (r[t2] == 0) goto freed;
  HW_ENTRY_AT(0xBFC00504u);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[a1] != r[v0]) HW_GOTO_AT(0xBFC004DCu);
freed:
  r[v0] = 1;
  hw_cycles(ctx, 3);  // est: addiu / jr ra / nop
  HW_RETURN();
none:
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_ENTRY_AT(0xBFC0050Cu);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC00514, kCardMarkIsFirst, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC00514) {
  HW_BEGIN(VedoDAZU_func_1FC00514);
  r[v0] = r[a0] != cd::kMarkLinked ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: xori / jr ra / sltu (delay slot)
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC00520, kCardRemapSector, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC00520) {
  HW_BEGIN(VedoDAZU_func_1FC00520);
  r[v0] = r[a0] != cd::kMarkFirst ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: xori / jr ra / sltu (delay slot)
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_card_frames)
