// The kernel's interrupt handler chain: enqueue links a node at the head of a
// priority slot, dequeue unlinks it. The table of four slots (8 bytes each,
// word 0 the first node) is named by the table directory's first word; a
// node's word 0 links the next node. The walk over the chain belongs to the
// exception entry.
//
// Timing basis: enqueue's listing, one cycle per instruction; dequeue, which
// has no listing, is charged per block, an estimate of its words being the
// block's size between the block starts its documentation names.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_interrupt_chain)

// Enqueue: the node becomes the slot's first; the slot word is written before
// the node's link. Returns 0.
HW_BIOS_KERNEL(00001EB8, kChainDequeue, HW_LEAF)
HW_BODY(VedoDAZU_func_00001EB8) {
  HW_BEGIN(VedoDAZU_func_00001EB8);
  r[v0] = hw_lw(ctx, kKernelTableDirectory, v0);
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
HW_BIOS_KERNEL(00001EDC, kSystemCallHandler, HW_LEAF,
               hw_label(0x1EFCu), hw_label(0x1F04u), hw_label(0x1F10u), hw_label(0x1F20u), hw_label(0x1F24u),
               hw_label(0x1F2Cu), hw_label(0x1F3Cu), hw_label(0x1F40u), hw_label(0x1F48u), hw_label(0x1F5Cu),
               hw_label(0x1F64u))
HW_BODY(VedoDAZU_func_00001EDC) {
  HW_BEGIN(VedoDAZU_func_00001EDC);
  r[v0] = hw_lw(ctx, kKernelTableDirectory, v0);
  r[a0] <<= 3;
  r[v1] = r[v0] + r[a0];
  r[v0] = hw_lw(ctx, r[v1], v0);
  hw_cycles(ctx, 6);  // est: the block's six other words (shift, add, load delay, branch and its slot)
  if (r[v0] == 0) HW_GOTO_AT(0x1F5Cu);
  HW_LABEL_AT(0x1EFCu);  // is the first node the one?
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] != r[a1]) HW_GOTO_AT(0x1F10u);
  HW_LABEL_AT(0x1F04u);  // unlink the first node; the slot word is stored in the return's delay slot
  r[a0] = hw_lw(ctx, r[v0], a0);
  hw_sw(ctx, r[v1], r[a0]);
  hw_cycles(ctx, 2);  // est: the return and the store in its delay slot
  HW_RETURN();

  HW_LABEL_AT(0x1F10u);  // the second node, if any
  r[v1] = hw_lw(ctx, r[v0], v1);
  hw_cycles(ctx, 3);  // est: the load's delay, the test and its delay slot
  if (r[v1] == 0) HW_GOTO_AT(0x1F5Cu);
  HW_LABEL_AT(0x1F20u);
  hw_cycles(ctx, 1);  // est: the word before the loop
  HW_LABEL_AT(0x1F24u);  // the loop, v0 the predecessor and v1 the candidate
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v1] != r[a1] || r[a1] == 0) HW_GOTO_AT(0x1F3Cu);
  HW_LABEL_AT(0x1F2Cu);  // unlink the candidate
  r[a0] = hw_lw(ctx, r[v1], a0);
  hw_sw(ctx, r[v0], r[a0]);
  hw_cycles(ctx, 3);  // est: the store, the branch and its delay slot
  HW_GOTO_AT(0x1F64u);

  HW_LABEL_AT(0x1F3Cu);
  r[a0] = hw_lw(ctx, r[v1], a0);
  HW_LABEL_AT(0x1F40u);  // the list ends after the candidate?
  r[v0] = r[v1];
  hw_cycles(ctx, 2);  // est: the test and the move in its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x1F5Cu);
  HW_LABEL_AT(0x1F48u);
  r[v1] = r[a0];
  hw_cycles(ctx, 5);  // est: the block's five words: the move and the branch back
  HW_GOTO_AT(0x1F24u);

  HW_LABEL_AT(0x1F5Cu);  // not found
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_LABEL_AT(0x1F64u);  // found in the loop
  r[v0] = r[v1];
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_interrupt_chain)
