// The kernel's interrupt event routine (RAM 0x16E4-0x1A73), the first handler
// of a chain node: for each of the eleven interrupt lines, in a fixed order,
// a line both pending (I_STAT) and enabled (I_MASK) is delivered as event
// 0xF00000nn with spec 0x1000 and then acknowledged in I_STAT when its
// auto-acknowledge word (RAM 0x650C + 4 x line) is nonzero. It returns 0, so
// the node's second handler never runs. The kernel splits the routine at the
// places the dispatcher can enter it (line 10's and line 8's blocks), so it is
// written as the same pieces. With it: the installer, which clears the
// auto-acknowledge words and links the routine's node, and the setter of one
// word.
//
// Timing basis: the listing of a line's block (twenty instructions) and of
// the pieces, one cycle per instruction, loads timed by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_interrupt_events)

namespace {
constexpr uint32_t kIo = 0xBF800000u;  // s0 throughout
constexpr uint32_t kIStat = 0x1070u, kIMask = 0x1074u;
constexpr uint32_t kDeliverEvent = 0x2610u;
constexpr uint32_t kSpec = 0x1000u;
constexpr uint32_t kAckWords = 0x650Cu;  // line n's auto-acknowledge word at +4n
constexpr uint32_t kAckWordsEnd = 0x6538u;
constexpr uint32_t kNode = 0x462Cu;
constexpr uint32_t kEnqueue = 0x1EB8u;

// A line's test: v0 = I_MASK AND I_STAT AND bit, v1 = I_STAT, a1 = the spec
// (set in the branch's delay slot either way); s0 already holds the I/O base.
void test_line(CPUState* ctx, uint32_t bit) {
  uint32_t* r = ctx->gpr;
  r[hw::regs::v0] = hw_lw(ctx, r[hw::regs::s0] + kIMask, hw::regs::v0);
  r[hw::regs::v1] = hw_lw(ctx, r[hw::regs::s0] + kIStat, hw::regs::v1);
  r[hw::regs::v0] &= r[hw::regs::v1];
  r[hw::regs::v0] &= bit;
  r[hw::regs::a1] = kSpec;
  hw_cycles(ctx, 5);  // nop / and / andi / beq / addiu a1 (delay slot)
}

// The acknowledgement: I_STAT read, the line's bit cleared, written back.
void acknowledge(CPUState* ctx, uint32_t bit) {
  uint32_t* r = ctx->gpr;
  r[hw::regs::v0] = hw_lw(ctx, r[hw::regs::s0] + kIStat, hw::regs::v0);
  r[hw::regs::v1] = ~bit;
  r[hw::regs::v0] &= r[hw::regs::v1];
  hw_sw(ctx, r[hw::regs::s0] + kIStat, r[hw::regs::v0]);
  hw_cycles(ctx, 3);  // addiu / and / sw
}
}  // namespace

// One line's block from its test on (s0 already reloaded): not pending goes to
// NOT_PENDING; the delivery (SEND: the block start + 0x20, CALL: the call's
// point); the word test (0 goes to NEXT, the next block's start); ACK.
#define LINE_BLOCK(BIT, CLASS, WORD, SEND, CALL, ACK, NOT_PENDING, NEXT) \
  test_line(ctx, (BIT));                                                 \
  if (r[v0] == 0) HW_GOTO_AT(NOT_PENDING);                                  \
  HW_LABEL_AT(SEND);                                                        \
  r[a0] = (CLASS);                                                       \
  hw_cycles(ctx, 3); /* lui a0 / jal / addiu a0 (delay slot) */          \
  HW_CALL(CALL, kDeliverEvent);                                          \
  r[v0] = hw_lw(ctx, (WORD), v0);                                        \
  hw_cycles(ctx, 4); /* lui v0 / nop / beq / nop */                      \
  if (r[v0] == 0) HW_GOTO_AT(NEXT);                                         \
  HW_LABEL_AT(ACK);                                                         \
  acknowledge(ctx, (BIT));

#define RELOAD_S0()  \
  r[s0] = kIo;       \
  hw_cycles(ctx, 1); /* lui s0, 0xBF80 */

// Prologue, lines 2, 9 and 1, and line 10's test.
HW_BIOS_KERNEL(000016E4, 0x1800u, HW_NO_RESULT,
               hw_label(0x1710u), hw_call(kDeliverEvent).returns_to(0x171Cu).with_args(2), hw_label(0x1730u),
               hw_label(0x1740u), hw_label(0x1744u), hw_label(0x1760u),
               hw_call(kDeliverEvent).returns_to(0x176Cu).with_args(2), hw_label(0x1780u), hw_label(0x1790u),
               hw_label(0x17B0u), hw_call(kDeliverEvent).returns_to(0x17BCu).with_args(2), hw_label(0x17D0u),
               hw_label(0x17E0u), hw_label(0x17E4u))
HW_BODY(VedoDAZU_func_000016E4) {
  HW_BEGIN(VedoDAZU_func_000016E4);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[s0]);
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_cycles(ctx, 3);  // addiu / sw / sw
  RELOAD_S0();        // line 2 (CD-ROM)
  LINE_BLOCK(0x004u, 0xF0000003u, kAckWords + 4u * 2u, 0x1710u, 1, 0x1730u, 0x1744u, 0x1740u)
  HW_LABEL_AT(0x1740u);  // 0x1740: line 9 (SPU)
  RELOAD_S0();
  HW_LABEL_AT(0x1744u);
  LINE_BLOCK(0x200u, 0xF0000009u, kAckWords + 4u * 9u, 0x1760u, 6, 0x1780u, 0x1790u, 0x1790u)
  HW_LABEL_AT(0x1790u);  // 0x1790: line 1 (GPU)
  RELOAD_S0();
  LINE_BLOCK(0x002u, 0xF0000002u, kAckWords + 4u * 1u, 0x17B0u, 10, 0x17D0u, 0x17E4u, 0x17E0u)
  HW_LABEL_AT(0x17E0u);  // 0x17E0: line 10 (PIO), whose delivery the pieces from 0x1800 make
  RELOAD_S0();
  HW_LABEL_AT(0x17E4u);
  test_line(ctx, 0x400u);
  HW_EXIT_TO(r[v0] != 0 ? 0x1800u : 0x1830u);
  HW_END();
}

// ---- line 10's delivery and line 8's block, piece by piece -----------------------

HW_BIOS_KERNEL(00001800, 0x1804u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001800) {
  HW_BEGIN(VedoDAZU_func_00001800);
  r[a0] = 0xF0000000u;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1804u);
  HW_END();
}

// The call whose delay slot is the next piece; the event delivery returns to 0x180C.
HW_BIOS_KERNEL(00001804, 0x1808u, HW_NO_RESULT, hw_call(kDeliverEvent).returns_to(0x180Cu).with_args(2).returns_elsewhere())
HW_BODY(VedoDAZU_func_00001804) {
  HW_BEGIN(VedoDAZU_func_00001804);
  r[a0] += 10u;
  hw_cycles(ctx, 2);  // jal / addiu a0 (delay slot)
  HW_CALL_OUT(0, kDeliverEvent);
  HW_END();
}

HW_BIOS_KERNEL(00001808, 0x180Cu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001808) {
  HW_BEGIN(VedoDAZU_func_00001808);
  r[a0] += 10u;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x180Cu);
  HW_END();
}

HW_BIOS_KERNEL(0000180C, 0x1810u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_0000180C) {
  HW_BEGIN(VedoDAZU_func_0000180C);
  r[v0] = 0;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1810u);
  HW_END();
}

HW_BIOS_KERNEL(00001810, 0x1814u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001810) {
  HW_BEGIN(VedoDAZU_func_00001810);
  r[v0] = hw_lw(ctx, r[v0] + kAckWords + 4u * 10u, v0);
  HW_FALL_INTO(0x1814u);
  HW_END();
}

HW_BIOS_KERNEL(00001814, 0x1818u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001814) {
  HW_BEGIN(VedoDAZU_func_00001814);
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1818u);
  HW_END();
}

HW_BIOS_KERNEL(00001818, 0x1820u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001818) {
  HW_BEGIN(VedoDAZU_func_00001818);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_EXIT_TO(0x1830u);
  HW_FALL_INTO(0x1820u);
  HW_END();
}

HW_BIOS_KERNEL(00001820, 0x1830u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001820) {
  HW_BEGIN(VedoDAZU_func_00001820);
  acknowledge(ctx, 0x400u);
  HW_FALL_INTO(0x1830u);
  HW_END();
}

HW_BIOS_KERNEL(00001830, 0x1834u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001830) {
  HW_BEGIN(VedoDAZU_func_00001830);
  r[s0] = kIo;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1834u);
  HW_END();
}

HW_BIOS_KERNEL(00001834, 0x1838u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001834) {
  HW_BEGIN(VedoDAZU_func_00001834);
  r[v0] = hw_lw(ctx, r[s0] + kIMask, v0);
  HW_FALL_INTO(0x1838u);
  HW_END();
}

HW_BIOS_KERNEL(00001838, 0x1840u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001838) {
  HW_BEGIN(VedoDAZU_func_00001838);
  r[v1] = hw_lw(ctx, r[s0] + kIStat, v1);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(0x1840u);
  HW_END();
}

HW_BIOS_KERNEL(00001840, 0x1844u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001840) {
  HW_BEGIN(VedoDAZU_func_00001840);
  r[v0] &= r[v1];
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1844u);
  HW_END();
}

HW_BIOS_KERNEL(00001844, 0x1848u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001844) {
  HW_BEGIN(VedoDAZU_func_00001844);
  r[v0] &= 0x100u;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1848u);
  HW_END();
}

HW_BIOS_KERNEL(00001848, 0x1850u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001848) {
  HW_BEGIN(VedoDAZU_func_00001848);
  r[a1] = kSpec;
  hw_cycles(ctx, 2);  // beq / addiu a1 (delay slot)
  if (r[v0] == 0) HW_EXIT_TO(0x1884u);
  HW_FALL_INTO(0x1850u);
  HW_END();
}

// Line 8 (SIO1) delivers 0xF000000B.
HW_BIOS_KERNEL(00001850, 0x1860u, HW_FALLS_INTO_NEXT | HW_NO_RESULT,
               hw_call(kDeliverEvent).returns_to(0x185Cu).with_args(2))
HW_BODY(VedoDAZU_func_00001850) {
  HW_BEGIN(VedoDAZU_func_00001850);
  r[a0] = 0xF000000Bu;
  hw_cycles(ctx, 3);  // lui / jal / addiu (delay slot)
  HW_CALL(0, kDeliverEvent);
  r[v0] = 0;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1860u);
  HW_END();
}

HW_BIOS_KERNEL(00001860, 0x1870u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001860) {
  HW_BEGIN(VedoDAZU_func_00001860);
  r[v0] = hw_lw(ctx, r[v0] + kAckWords + 4u * 8u, v0);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[v0] == 0) HW_EXIT_TO(0x1880u);
  HW_FALL_INTO(0x1870u);
  HW_END();
}

HW_BIOS_KERNEL(00001870, 0x1878u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001870) {
  HW_BEGIN(VedoDAZU_func_00001870);
  r[v0] = hw_lw(ctx, r[s0] + kIStat, v0);
  r[v1] = ~0x100u;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1878u);
  HW_END();
}

HW_BIOS_KERNEL(00001878, 0x1880u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001878) {
  HW_BEGIN(VedoDAZU_func_00001878);
  r[v0] &= r[v1];
  hw_sw(ctx, r[s0] + kIStat, r[v0]);
  hw_cycles(ctx, 2);
  HW_FALL_INTO(0x1880u);
  HW_END();
}

// Lines 0, 4, 5, 6, 7 and 3, and the epilogue (v0 = 0).
HW_BIOS_KERNEL(00001880, 0x1A74u, 0,
               hw_label(0x1884u), hw_label(0x18A0u), hw_call(kDeliverEvent).returns_to(0x18ACu).with_args(2),
               hw_label(0x18C0u), hw_label(0x18D0u), hw_label(0x18F0u),
               hw_call(kDeliverEvent).returns_to(0x18FCu).with_args(2), hw_label(0x1910u), hw_label(0x1920u),
               hw_label(0x1924u), hw_label(0x1940u), hw_call(kDeliverEvent).returns_to(0x194Cu).with_args(2),
               hw_label(0x1960u), hw_label(0x1970u), hw_label(0x1990u),
               hw_call(kDeliverEvent).returns_to(0x199Cu).with_args(2), hw_label(0x19B0u), hw_label(0x19C0u),
               hw_label(0x19C4u), hw_label(0x19E0u), hw_call(kDeliverEvent).returns_to(0x19ECu).with_args(2),
               hw_label(0x1A00u), hw_label(0x1A10u), hw_label(0x1A30u),
               hw_call(kDeliverEvent).returns_to(0x1A3Cu).with_args(2), hw_label(0x1A50u), hw_label(0x1A60u))
HW_BODY(VedoDAZU_func_00001880) {
  HW_BEGIN(VedoDAZU_func_00001880);
  RELOAD_S0();  // line 0 (vertical blank)
  HW_LABEL_AT(0x1884u);
  LINE_BLOCK(0x001u, 0xF0000001u, kAckWords + 4u * 0u, 0x18A0u, 2, 0x18C0u, 0x18D0u, 0x18D0u)
  HW_LABEL_AT(0x18D0u);  // 0x18D0: line 4 (timer 0)
  RELOAD_S0();
  LINE_BLOCK(0x010u, 0xF0000005u, kAckWords + 4u * 4u, 0x18F0u, 6, 0x1910u, 0x1924u, 0x1920u)
  HW_LABEL_AT(0x1920u);  // 0x1920: line 5 (timer 1)
  RELOAD_S0();
  HW_LABEL_AT(0x1924u);
  LINE_BLOCK(0x020u, 0xF0000006u, kAckWords + 4u * 5u, 0x1940u, 11, 0x1960u, 0x1970u, 0x1970u)
  HW_LABEL_AT(0x1970u);  // 0x1970: line 6 (timer 2), delivered with line 5's class
  RELOAD_S0();
  LINE_BLOCK(0x040u, 0xF0000006u, kAckWords + 4u * 6u, 0x1990u, 15, 0x19B0u, 0x19C4u, 0x19C0u)
  HW_LABEL_AT(0x19C0u);  // 0x19C0: line 7 (SIO0)
  RELOAD_S0();
  HW_LABEL_AT(0x19C4u);
  LINE_BLOCK(0x080u, 0xF0000008u, kAckWords + 4u * 7u, 0x19E0u, 20, 0x1A00u, 0x1A10u, 0x1A10u)
  HW_LABEL_AT(0x1A10u);  // 0x1A10: line 3 (DMA)
  RELOAD_S0();
  LINE_BLOCK(0x008u, 0xF0000004u, kAckWords + 4u * 3u, 0x1A30u, 24, 0x1A50u, 0x1A60u, 0x1A60u)
  HW_LABEL_AT(0x1A60u);  // 0x1A60: the epilogue
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[v0] = 0;
  r[sp] += 24;
  hw_cycles(ctx, 3);  // addiu v0 / jr / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

#undef LINE_BLOCK
#undef RELOAD_S0

// ---- the installer and the setter ----------------------------------------------------

// Zeroes the 44 bytes of the auto-acknowledge words, then jumps to enqueue
// with the routine's node at priority a0 (enqueue returns to the caller).
HW_BIOS_KERNEL(00001CA0, 0x1CC8u, HW_LEAF, hw_label(0x1CB0u), hw_label(0x1CC0u))
HW_BODY(VedoDAZU_func_00001CA0) {
  HW_BEGIN(VedoDAZU_func_00001CA0);
  r[v0] = kAckWords;
  r[v1] = kAckWordsEnd;
  hw_cycles(ctx, 4);  // lui / addiu / lui / addiu
  HW_LABEL_AT(0x1CB0u);  // 0x1CB0: one byte a pass
  {
    hw_sb(ctx, r[v0], 0);
    r[v0] += 1u;
    const bool more = r[v0] != r[v1];
    r[a1] = 0;
    hw_cycles(ctx, 4);  // sb / addiu / bne / move a1 (delay slot)
    if (more) HW_GOTO_AT(0x1CB0u);
  }
  HW_LABEL_AT(0x1CC0u);
  r[a1] = kNode;
  hw_cycles(ctx, 2);  // j / addiu a1 (delay slot)
  HW_EXIT_TO(kEnqueue);
  HW_END();
}

// Sets line a0's auto-acknowledge word to a1 (any a0); v0 is left at 0x650C.
HW_BIOS_KERNEL(00001CC8, 0x1CE0u, HW_LEAF)
HW_BODY(VedoDAZU_func_00001CC8) {
  HW_BEGIN(VedoDAZU_func_00001CC8);
  r[v0] = kAckWords;
  r[a0] = kAckWords + (r[a0] << 2);
  hw_sw(ctx, r[a0], r[a1]);
  hw_cycles(ctx, 6);  // lui / addiu / sll / addu / jr / sw (delay slot)
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_interrupt_events)
