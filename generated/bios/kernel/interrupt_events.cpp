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
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_interrupt_events)

namespace {
constexpr uint32_t kIo = 0xBF800000u;  // s0 throughout
constexpr uint32_t kIStat = 0x1070u, kIMask = 0x1074u;
constexpr uint32_t kSpec = 0x1000u;
constexpr uint32_t kAckWords = 0x650Cu;  // line n's auto-acknowledge word at +4n, up to kHeapListEnd
constexpr uint32_t kNode = 0x462Cu;
constexpr hw::Frame kFrame{24, {{s0, 16}, {ra, 20}}};

// A block's first instruction: s0 = the I/O base.
void reload_io(CPUState* ctx) {
  ctx->gpr[s0] = kIo;
  hw_cycles(ctx, 1);  // lui s0, 0xBF80
}

// A line's test: v0 = I_MASK AND I_STAT AND bit, v1 = I_STAT, a1 = the spec
// (set in the branch's delay slot either way); s0 already holds the I/O base.
void test_line(CPUState* ctx, uint32_t bit) {
  uint32_t* r = ctx->gpr;
  r[v0] = hw_lw(ctx, r[s0] + kIMask, v0);
  r[v1] = hw_lw(ctx, r[s0] + kIStat, v1);
  r[v0] &= r[v1];
  r[v0] &= bit;
  r[a1] = kSpec;
  hw_cycles(ctx, 5);  // nop / and / andi / beq / addiu a1 (delay slot)
}

// The acknowledgement: I_STAT read, the line's bit cleared, written back.
void acknowledge(CPUState* ctx, uint32_t bit) {
  uint32_t* r = ctx->gpr;
  r[v0] = hw_lw(ctx, r[s0] + kIStat, v0);
  r[v1] = ~bit;
  r[v0] &= r[v1];
  hw_sw(ctx, r[s0] + kIStat, r[v0]);
  hw_cycles(ctx, 3);  // addiu / and / sw
}

// One line's block from its test on (s0 already reloaded).
struct LineBlock {
  uint32_t line, bit, event;              // the interrupt line, its I_STAT bit, the class delivered
  uint32_t send, delivered, acknowledge;  // the delivery, its return, the acknowledgement
  uint32_t not_pending, next;             // where a line not pending and an acknowledge word of 0 go on
  int call;                               // the delivery's point in the declaration
};
constexpr LineBlock kLine2{2, 0x004u, 0xF0000003u, 0x1710u, 0x171Cu, 0x1730u, 0x1744u, 0x1740u, 1};
constexpr LineBlock kLine9{9, 0x200u, 0xF0000009u, 0x1760u, 0x176Cu, 0x1780u, 0x1790u, 0x1790u, 6};
constexpr LineBlock kLine1{1, 0x002u, 0xF0000002u, 0x17B0u, 0x17BCu, 0x17D0u, 0x17E4u, 0x17E0u, 10};
constexpr LineBlock kLine0{0, 0x001u, 0xF0000001u, 0x18A0u, 0x18ACu, 0x18C0u, 0x18D0u, 0x18D0u, 2};
constexpr LineBlock kLine4{4, 0x010u, 0xF0000005u, 0x18F0u, 0x18FCu, 0x1910u, 0x1924u, 0x1920u, 6};
constexpr LineBlock kLine5{5, 0x020u, 0xF0000006u, 0x1940u, 0x194Cu, 0x1960u, 0x1970u, 0x1970u, 11};
// Line 6 delivers line 5's class.
constexpr LineBlock kLine6{6, 0x040u, 0xF0000006u, 0x1990u, 0x199Cu, 0x19B0u, 0x19C4u, 0x19C0u, 15};
constexpr LineBlock kLine7{7, 0x080u, 0xF0000008u, 0x19E0u, 0x19ECu, 0x1A00u, 0x1A10u, 0x1A10u, 20};
constexpr LineBlock kLine3{3, 0x008u, 0xF0000004u, 0x1A30u, 0x1A3Cu, 0x1A50u, 0x1A60u, 0x1A60u, 24};
}  // namespace

#define LINE_BLOCK(P)                                                \
  test_line(ctx, P.bit);                                             \
  if (r[v0] == 0) HW_GOTO_AT(P.not_pending);                         \
  HW_LABEL_AT(P.send);                                               \
  r[a0] = P.event;                                                   \
  hw_cycles(ctx, 3); /* lui a0 / jal / addiu a0 (delay slot) */      \
  HW_CALL(P.call, kDeliverEvent);                                    \
  r[v0] = hw_lw(ctx, kAckWords + 4u * P.line, v0);                   \
  hw_cycles(ctx, 4); /* lui v0 / nop / beq / nop */                  \
  if (r[v0] == 0) HW_GOTO_AT(P.next);                                \
  HW_LABEL_AT(P.acknowledge);                                        \
  acknowledge(ctx, P.bit);

#define LINE_POINTS(P) \
  hw_label(P.send), hw_call(kDeliverEvent).returns_to(P.delivered).with_args(2), hw_label(P.acknowledge)

// Prologue, lines 2, 9 and 1, and line 10's test.
HW_BIOS_KERNEL(000016E4, 0x1800u, HW_NO_RESULT, LINE_POINTS(kLine2), hw_label(0x1740u), hw_label(0x1744u),
               LINE_POINTS(kLine9), hw_label(0x1790u), LINE_POINTS(kLine1), hw_label(0x17E0u), hw_label(0x17E4u))
HW_BODY(VedoDAZU_func_000016E4) {
  HW_BEGIN(VedoDAZU_func_000016E4);
  hw_frame_open(ctx, kFrame);
  reload_io(ctx);  // line 2 (CD-ROM)
  LINE_BLOCK(kLine2)
  HW_LABEL_AT(0x1740u);  // line 9 (SPU)
  reload_io(ctx);
  HW_LABEL_AT(0x1744u);
  LINE_BLOCK(kLine9)
  HW_LABEL_AT(0x1790u);  // line 1 (GPU)
  reload_io(ctx);
  LINE_BLOCK(kLine1)
  HW_LABEL_AT(0x17E0u);  // line 10 (PIO), whose delivery the pieces from 0x1800 make
  reload_io(ctx);
  HW_LABEL_AT(0x17E4u);
  test_line(ctx, 0x400u);
  HW_EXIT_TO(r[v0] != 0 ? 0x1800u : 0x1830u);
  HW_END();
}

// ---- line 10's delivery and line 8's block, piece by piece -----------------------

HW_BIOS_KERNEL(00001800, 0x1804u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001800) {
  HW_BEGIN(VedoDAZU_func_00001800);
  r[a0] = 0xF0000000u;
  hw_cycles(ctx, 1);  // lui a0
  HW_FALL_INTO(0x1804u);
  HW_END();
}

// The call whose delay slot is the next piece; the event delivery returns to 0x180C.
HW_BIOS_KERNEL(00001804, 0x1808u, HW_NO_RESULT | HW_PIECE,
               hw_call(kDeliverEvent).returns_to(0x180Cu).with_args(2).returns_elsewhere())
HW_BODY(VedoDAZU_func_00001804) {
  HW_BEGIN(VedoDAZU_func_00001804);
  r[a0] += 10u;
  hw_cycles(ctx, 2);  // jal / addiu a0 (delay slot)
  HW_CALL_OUT(0, kDeliverEvent);
  HW_END();
}

HW_BIOS_KERNEL(00001808, 0x180Cu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001808) {
  HW_BEGIN(VedoDAZU_func_00001808);
  r[a0] += 10u;
  hw_cycles(ctx, 1);  // addiu a0
  HW_FALL_INTO(0x180Cu);
  HW_END();
}

HW_BIOS_KERNEL(0000180C, 0x1810u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_0000180C) {
  HW_BEGIN(VedoDAZU_func_0000180C);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // lui v0
  HW_FALL_INTO(0x1810u);
  HW_END();
}

HW_BIOS_KERNEL(00001810, 0x1814u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001810) {
  HW_BEGIN(VedoDAZU_func_00001810);
  r[v0] = hw_lw(ctx, r[v0] + kAckWords + 4u * 10u, v0);
  HW_FALL_INTO(0x1814u);
  HW_END();
}

HW_BIOS_KERNEL(00001814, 0x1818u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001814) {
  HW_BEGIN(VedoDAZU_func_00001814);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(0x1818u);
  HW_END();
}

HW_BIOS_KERNEL(00001818, 0x1820u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001818) {
  HW_BEGIN(VedoDAZU_func_00001818);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_EXIT_TO(0x1830u);
  HW_FALL_INTO(0x1820u);
  HW_END();
}

HW_BIOS_KERNEL(00001820, 0x1830u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001820) {
  HW_BEGIN(VedoDAZU_func_00001820);
  acknowledge(ctx, 0x400u);
  HW_FALL_INTO(0x1830u);
  HW_END();
}

HW_BIOS_KERNEL(00001830, 0x1834u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001830) {
  HW_BEGIN(VedoDAZU_func_00001830);
  reload_io(ctx);
  HW_FALL_INTO(0x1834u);
  HW_END();
}

HW_BIOS_KERNEL(00001834, 0x1838u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001834) {
  HW_BEGIN(VedoDAZU_func_00001834);
  r[v0] = hw_lw(ctx, r[s0] + kIMask, v0);
  HW_FALL_INTO(0x1838u);
  HW_END();
}

HW_BIOS_KERNEL(00001838, 0x1840u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001838) {
  HW_BEGIN(VedoDAZU_func_00001838);
  r[v1] = hw_lw(ctx, r[s0] + kIStat, v1);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(0x1840u);
  HW_END();
}

HW_BIOS_KERNEL(00001840, 0x1844u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001840) {
  HW_BEGIN(VedoDAZU_func_00001840);
  r[v0] &= r[v1];
  hw_cycles(ctx, 1);  // and
  HW_FALL_INTO(0x1844u);
  HW_END();
}

HW_BIOS_KERNEL(00001844, 0x1848u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001844) {
  HW_BEGIN(VedoDAZU_func_00001844);
  r[v0] &= 0x100u;
  hw_cycles(ctx, 1);  // andi
  HW_FALL_INTO(0x1848u);
  HW_END();
}

HW_BIOS_KERNEL(00001848, 0x1850u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001848) {
  HW_BEGIN(VedoDAZU_func_00001848);
  r[a1] = kSpec;
  hw_cycles(ctx, 2);  // beq / addiu a1 (delay slot)
  if (r[v0] == 0) HW_EXIT_TO(0x1884u);
  HW_FALL_INTO(0x1850u);
  HW_END();
}

// Line 8 (SIO1) delivers 0xF000000B.
HW_BIOS_KERNEL(00001850, 0x1860u, HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE,
               hw_call(kDeliverEvent).returns_to(0x185Cu).with_args(2))
HW_BODY(VedoDAZU_func_00001850) {
  HW_BEGIN(VedoDAZU_func_00001850);
  r[a0] = 0xF000000Bu;
  hw_cycles(ctx, 3);  // lui / jal / addiu (delay slot)
  HW_CALL(0, kDeliverEvent);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // lui v0
  HW_FALL_INTO(0x1860u);
  HW_END();
}

HW_BIOS_KERNEL(00001860, 0x1870u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001860) {
  HW_BEGIN(VedoDAZU_func_00001860);
  r[v0] = hw_lw(ctx, r[v0] + kAckWords + 4u * 8u, v0);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[v0] == 0) HW_EXIT_TO(0x1880u);
  HW_FALL_INTO(0x1870u);
  HW_END();
}

HW_BIOS_KERNEL(00001870, 0x1878u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001870) {
  HW_BEGIN(VedoDAZU_func_00001870);
  r[v0] = hw_lw(ctx, r[s0] + kIStat, v0);
  r[v1] = ~0x100u;
  hw_cycles(ctx, 1);  // addiu v1
  HW_FALL_INTO(0x1878u);
  HW_END();
}

HW_BIOS_KERNEL(00001878, 0x1880u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001878) {
  HW_BEGIN(VedoDAZU_func_00001878);
  r[v0] &= r[v1];
  hw_sw(ctx, r[s0] + kIStat, r[v0]);
  hw_cycles(ctx, 2);  // and / sw
  HW_FALL_INTO(0x1880u);
  HW_END();
}

// Lines 0, 4, 5, 6, 7 and 3, and the epilogue (v0 = 0).
HW_BIOS_KERNEL(00001880, kCounter3Test, HW_PIECE, hw_label(0x1884u), LINE_POINTS(kLine0), hw_label(0x18D0u),
               LINE_POINTS(kLine4), hw_label(0x1920u), hw_label(0x1924u), LINE_POINTS(kLine5), hw_label(0x1970u),
               LINE_POINTS(kLine6), hw_label(0x19C0u), hw_label(0x19C4u), LINE_POINTS(kLine7), hw_label(0x1A10u),
               LINE_POINTS(kLine3), hw_label(0x1A60u))
HW_BODY(VedoDAZU_func_00001880) {
  HW_BEGIN(VedoDAZU_func_00001880);
  reload_io(ctx);  // line 0 (vertical blank)
  HW_LABEL_AT(0x1884u);
  LINE_BLOCK(kLine0)
  HW_LABEL_AT(0x18D0u);  // line 4 (timer 0)
  reload_io(ctx);
  LINE_BLOCK(kLine4)
  HW_LABEL_AT(0x1920u);  // line 5 (timer 1)
  reload_io(ctx);
  HW_LABEL_AT(0x1924u);
  LINE_BLOCK(kLine5)
  HW_LABEL_AT(0x1970u);  // line 6 (timer 2)
  reload_io(ctx);
  LINE_BLOCK(kLine6)
  HW_LABEL_AT(0x19C0u);  // line 7 (SIO0)
  reload_io(ctx);
  HW_LABEL_AT(0x19C4u);
  LINE_BLOCK(kLine7)
  HW_LABEL_AT(0x1A10u);  // line 3 (DMA)
  reload_io(ctx);
  LINE_BLOCK(kLine3)
  HW_LABEL_AT(0x1A60u);  // the epilogue
  hw_frame_close(ctx, kFrame);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // addiu v0 / jr
  HW_RETURN();
  HW_END();
}

#undef LINE_BLOCK
#undef LINE_POINTS

// ---- the installer and the setter ----------------------------------------------------

// Zeroes the 44 bytes of the auto-acknowledge words, then jumps to enqueue
// with the routine's node at priority a0 (enqueue returns to the caller).
HW_BIOS_KERNEL(00001CA0, kSetAutoAcknowledge, HW_LEAF, hw_label(0x1CB0u), hw_label(0x1CC0u))
HW_BODY(VedoDAZU_func_00001CA0) {
  HW_BEGIN(VedoDAZU_func_00001CA0);
  r[v0] = kAckWords;
  r[v1] = kHeapListEnd;
  hw_cycles(ctx, 4);  // lui / addiu / lui / addiu
  HW_LABEL_AT(0x1CB0u);  // one byte a pass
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
  HW_EXIT_TO(kChainEnqueue);
  HW_END();
}

// Sets line a0's auto-acknowledge word to a1 (any a0); v0 is left at 0x650C.
HW_BIOS_KERNEL(00001CC8, kInstallRootCounters, HW_LEAF)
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
