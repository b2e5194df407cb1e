// The kernel's memory fill: stores the low byte of a1 into a2
// bytes from a0 and returns a0. Short ranges go byte by byte; 32 bytes or more
// get a leading byte run chosen through the image's jump table by the
// destination's low two bits, then unrolled blocks of 64 word stores, then the
// rest byte by byte.
//
// Timing basis: the kernel's listing, one cycle per instruction (stores
// included), the table load timed by its helper.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_memory_fill)

namespace {
constexpr uint32_t kAlignTable = 0x5A8u;  // four words: where the leading run starts for (dest AND 3)
}  // namespace

HW_BIOS_KERNEL(00000540, 0x6F8u, HW_LEAF,
               hw_label(0x548u), hw_label(0x554u), hw_label(0x55Cu), hw_label(0x568u), hw_label(0x56Cu),
               // the jump table's targets: entered through the computed jump at 0x5A0
               hw_entry(0x5B8u), hw_entry(0x5C0u), hw_entry(0x5C8u), hw_entry(0x5D0u),
               hw_label(0x5D4u), hw_label(0x5D8u), hw_label(0x6E0u), hw_label(0x6E8u), hw_label(0x6F0u))
HW_BODY(VedoDAZU_func_00000540) {
  HW_BEGIN(VedoDAZU_func_00000540);
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // beq a2, zero / or v0, a0, zero
  if (r[a2] == 0) HW_GOTO_AT(0x6F0u);
  HW_LABEL_AT(0x548u);
  r[v1] = r[a2] < 0x20u ? 1u : 0u;
  r[t0] = r[a1];
  hw_cycles(ctx, 3);  // sltiu / beq / or t0, a1, zero
  if (r[v1] == 0) HW_GOTO_AT(0x56Cu);
  HW_LABEL_AT(0x554u);
  r[a2] = r[a0] + r[a2] - 1u;
  hw_cycles(ctx, 2);  // addu / addiu
  HW_LABEL_AT(0x55Cu);  // the byte loop, up to and including the byte at a2
  {
    hw_sb(ctx, r[a0], r[a1]);
    const bool more = r[a0] != r[a2];
    r[a0] += 1u;
    hw_cycles(ctx, 3);  // sb / bne / addiu
    if (more) HW_GOTO_AT(0x55Cu);
  }
  HW_LABEL_AT(0x568u);  // return, with the word path's first instruction in its delay slot
  r[t0] <<= 8;
  hw_cycles(ctx, 2);  // jr ra / sll t0 (delay slot)
  HW_RETURN();

  HW_LABEL_AT(0x56Cu);  // the word path
  r[t0] <<= 8;
  r[t0] |= r[a1];
  r[a1] = r[t0];
  r[t0] <<= 16;
  r[a1] |= r[t0];  // the whole argument spreads, not only its low byte
  r[v1] = r[a0] & 3u;
  r[t1] = kAlignTable;
  r[t2] = r[v1] << 2;
  r[a2] -= r[v1];
  r[t2] = r[t1] + r[t2];
  hw_cycles(ctx, 11);  // sll / or / or / sll / or / andi / lui / addiu / sll / subu / addu
  r[t1] = hw_lw(ctx, r[t2], t1);
  r[t0] = r[a2] >> 8;
  {
    const uint32_t target = r[t1];
    r[t1] = r[a2] & 0xFFu;  // the jump's delay slot
    hw_cycles(ctx, 3);     // srl / jr / andi (delay slot)
    HW_EXIT_TO(target);   // a table word the code does not provide leaves through the dispatcher as well
  }

  HW_ENTRY_AT(0x5B8u);  // three leading bytes
  hw_sb(ctx, r[a0], r[a1]);
  r[a0] += 1u;
  hw_cycles(ctx, 2);  // sb / addiu
  HW_ENTRY_AT(0x5C0u);  // two
  hw_sb(ctx, r[a0], r[a1]);
  r[a0] += 1u;
  hw_cycles(ctx, 2);  // sb / addiu
  HW_ENTRY_AT(0x5C8u);  // one
  hw_sb(ctx, r[a0], r[a1]);
  r[a0] += 1u;
  hw_cycles(ctx, 2);  // sb / addiu
  HW_ENTRY_AT(0x5D0u);  // none; no whole block goes to the remainder
  {
    const bool none = r[t0] == 0;
    r[t0] -= 1u;
    hw_cycles(ctx, 2);  // beq / addiu (delay slot)
    if (none) HW_GOTO_AT(0x6E0u);
  }
  HW_GOTO_AT(0x5D8u);

  HW_LABEL_AT(0x5D4u);  // the block loop's re-entry
  r[t0] -= 1u;
  hw_cycles(ctx, 1);  // addiu t0
  HW_LABEL_AT(0x5D8u);  // 64 word stores at increasing offsets
  for (uint32_t off = 0; off < 0x100u; off += 4u) hw_sw(ctx, r[a0] + off, r[a1]);
  {
    const bool more = r[t0] != 0;
    r[a0] += 0x100u;
    hw_cycles(ctx, 66);  // sw x 64 / bne / addiu
    if (more) HW_GOTO_AT(0x5D4u);
  }
  HW_LABEL_AT(0x6E0u);
  {
    const bool none = r[t1] == 0;
    r[a2] = r[a0] + r[t1];
    hw_cycles(ctx, 2);  // beq / addu (delay slot)
    if (none) HW_GOTO_AT(0x6F0u);
  }
  HW_LABEL_AT(0x6E8u);  // the remainder through the byte loop
  r[a2] -= 1u;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0x55Cu);

  HW_LABEL_AT(0x6F0u);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_memory_fill)
