// The kernel's interrupt handler chain: enqueue (RAM 0x1EB8) links a node at
// the head of a priority slot, dequeue (RAM 0x1EDC) unlinks it. The table of
// four slots (8 bytes each, word 0 the first node) is named by RAM word 0x100;
// a node's word 0 links the next node. The walk over the chain belongs to the
// exception entry.
//
// Timing basis: enqueue's listing, one cycle per instruction; dequeue is
// charged per block, the blocks' sizes being those between the block starts
// (resume points) that its documentation names.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_interrupt_chain)

namespace {
constexpr uint32_t kChainTable = 0x100u;  // word: the chain table's address
}  // namespace

// Enqueue: the node becomes the slot's first; the slot word is written before
// the node's link. Returns 0.
HW_BIOS_KERNEL(00001EB8, 0x1EDCu, HW_LEAF)
HW_BODY(VedoDAZU_func_00001EB8) {
  HW_BEGIN(VedoDAZU_func_00001EB8);
  r[v0] = hw_lw(ctx, kChainTable, v0);
  r[a0] <<= 3;
  r[v0] += r[a0];
  r[v1] = hw_lw(ctx, r[v0], v1);
  hw_sw(ctx, r[v0], r[a1]);
  hw_sw(ctx, r[a1], r[v1]);
  r[v0] = 0;
  hw_cycles(ctx, 7);  // lui / sll / addu / sw / sw / jr / move (the loads timed apart)
  HW_RETURN();
  HW_END();
}

// Dequeue: v1 holds the slot, then the candidate; v0 the predecessor. Returns
// the node when it was found and unlinked, else 0. The removed node's link is
// left as it was. A null node is never found: the kernel's own code takes the
// end of a longer list for it and copies the word at guest address 0 into the
// last node; here the list is left alone and 0 returned.
HW_BIOS_KERNEL(00001EDC, 0x1F6Cu, HW_LEAF,
               hw_label(0x1EFCu), hw_label(0x1F04u), hw_label(0x1F10u), hw_label(0x1F20u), hw_label(0x1F24u),
               hw_label(0x1F2Cu), hw_label(0x1F3Cu), hw_label(0x1F40u), hw_label(0x1F48u), hw_label(0x1F5Cu),
               hw_label(0x1F64u))
HW_BODY(VedoDAZU_func_00001EDC) {
  HW_BEGIN(VedoDAZU_func_00001EDC);
  r[v0] = hw_lw(ctx, kChainTable, v0);
  r[a0] <<= 3;
  r[v1] = r[v0] + r[a0];
  r[v0] = hw_lw(ctx, r[v1], v0);
  hw_cycles(ctx, 6);  // lui / sll / addu / nop / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x1F5Cu);
  HW_LABEL_AT(0x1EFCu);  // 0x1EFC: is the first node the one?
  hw_cycles(ctx, 2);
  if (r[v0] != r[a1]) HW_GOTO_AT(0x1F10u);
  HW_LABEL_AT(0x1F04u);  // 0x1F04: unlink the first node; the slot word is stored in the return's delay slot
  r[a0] = hw_lw(ctx, r[v0], a0);
  hw_sw(ctx, r[v1], r[a0]);
  hw_cycles(ctx, 2);
  HW_RETURN();

  HW_LABEL_AT(0x1F10u);  // 0x1F10: the second node, if any
  r[v1] = hw_lw(ctx, r[v0], v1);
  hw_cycles(ctx, 3);
  if (r[v1] == 0) HW_GOTO_AT(0x1F5Cu);
  HW_LABEL_AT(0x1F20u);
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0x1F24u);  // 0x1F24: the loop, v0 the predecessor and v1 the candidate
  hw_cycles(ctx, 2);
  if (r[v1] != r[a1] || r[a1] == 0) HW_GOTO_AT(0x1F3Cu);
  HW_LABEL_AT(0x1F2Cu);  // 0x1F2C: unlink the candidate
  r[a0] = hw_lw(ctx, r[v1], a0);
  hw_sw(ctx, r[v0], r[a0]);
  hw_cycles(ctx, 3);
  HW_GOTO_AT(0x1F64u);

  HW_LABEL_AT(0x1F3Cu);
  r[a0] = hw_lw(ctx, r[v1], a0);
  HW_LABEL_AT(0x1F40u);  // 0x1F40: the list ends after the candidate?
  r[v0] = r[v1];
  hw_cycles(ctx, 2);
  if (r[a0] == 0) HW_GOTO_AT(0x1F5Cu);
  HW_LABEL_AT(0x1F48u);
  r[v1] = r[a0];
  hw_cycles(ctx, 5);
  HW_GOTO_AT(0x1F24u);

  HW_LABEL_AT(0x1F5Cu);  // 0x1F5C: not found
  r[v0] = 0;
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_LABEL_AT(0x1F64u);  // 0x1F64: found in the loop
  r[v0] = r[v1];
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_interrupt_chain)
