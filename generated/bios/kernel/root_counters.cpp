// The kernel's root-counter services: the installer that links the four
// counter nodes into the interrupt chain and clears the three hardware
// counters; per counter a test (the node's first handler: delivers event
// 0xF2000000 + n with spec 2 when the counter's line is enabled and pending)
// and a tail (second handler: with the counter's tail word nonzero,
// acknowledges the line and leaves the interrupt through the kernel's
// exception return); and the calls that exchange a tail word, read, set up and
// reset a counter and enable or disable its interrupt. Counter 3 is the
// vertical blank, which has no registers.
//
// Timing basis: the listings the documentation gives for the tail pieces and
// the instruction counts of the tests' ranges, one cycle per instruction
// (loads timed by their helpers); the calls' blocks are charged by the sizes
// between the block starts it names, where no listing is given.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_root_counters)

namespace {
constexpr uint32_t kIo = 0xBF800000u;
constexpr uint32_t kIStat = kIo + 0x1070u, kIMask = kIo + 0x1074u;
constexpr uint32_t kCounters = kIo + 0x1100u;  // counter n: value +0, mode +4, target +8, 16 bytes apart
constexpr uint32_t kTailWords = 0x64FCu;       // counter n's tail word at +4n
constexpr uint32_t kFirstNode = 0x45ECu;       // the four nodes, 16 bytes apart
constexpr uint32_t kIrqBits = 0xBFC0A2CCu;     // the image's table: counter n's I_MASK word at +4n

constexpr hw::Frame kShortFrame{24, {{ra, 20}}};  // the tests' and the tails' frame
constexpr hw::Frame kInstallFrame{40, {{s2, 32}, {s1, 28}, {s0, 24}, {ra, 36}}};

// The four tests differ in their counter's bit and number and in where their
// blocks start.
struct CounterTest {
  uint32_t bit, counter;
  uint32_t pending, deliver, delivered, not_delivered;  // the labels, the call's return
};
constexpr CounterTest kTest3{0x01u, 3, 0x1A8Cu, 0x1AA0u, 0x1AB4u, 0x1AC4u};
constexpr CounterTest kTest2{0x40u, 2, 0x1AE4u, 0x1AF8u, 0x1B0Cu, 0x1B1Cu};
constexpr CounterTest kTest1{0x20u, 1, 0x1B3Cu, 0x1B50u, 0x1B64u, 0x1B74u};
constexpr CounterTest kTest0{0x10u, 0, 0x1B94u, 0x1BA8u, 0x1BB8u, 0x1BC8u};
}  // namespace

// ---- the tests --------------------------------------------------------------
// Each: v0 = 1 after delivering the counter's event, else 0. Counter 0's
// sets a1 in the I_STAT branch's delay slot and forms a0 in the call's; the
// others the other way round.

#define ROOT_COUNTER_TEST(P)                                                                 \
  r[v1] = kIo;                                                                               \
  r[v0] = hw_lw(ctx, kIMask, v0) & P.bit;                                                    \
  hw_cycles(ctx, 5); /* lui / nop / andi / beq / nop */                                      \
  if (r[v0] == 0) HW_GOTO_AT(P.not_delivered);                                               \
  HW_LABEL_AT(P.pending);                                                                    \
  r[v0] = hw_lw(ctx, kIStat, v0) & P.bit;                                                    \
  if (P.counter == 0) r[a1] = 2;                                                             \
  else r[a0] = 0xF2000000u;                                                                  \
  hw_cycles(ctx, 4); /* nop / andi / beq / addiu a1 or lui a0 (delay slot) */                \
  if (r[v0] == 0) HW_GOTO_AT(P.not_delivered);                                               \
  HW_LABEL_AT(P.deliver);                                                                    \
  hw_frame_open(ctx, kShortFrame);                                                           \
  r[a1] = 2;                                                                                 \
  r[a0] = 0xF2000000u + P.counter;                                                           \
  hw_cycles(ctx, P.counter == 0 ? 2 : 3); /* addiu a1 (not counter 0) / jal / its delay slot */ \
  HW_CALL(2, kDeliverEvent);                                                                 \
  hw_frame_close(ctx, kShortFrame);                                                          \
  r[v0] = 1;                                                                                 \
  hw_cycles(ctx, 2); /* addiu v0 / jr */                                                     \
  HW_RETURN();                                                                               \
  HW_LABEL_AT(P.not_delivered);                                                              \
  hw_cycles(ctx, 2); /* jr ra / nop */                                                       \
  HW_RETURN();

HW_BIOS_KERNEL(00001A74, kCounter2Test, HW_NO_FLAGS, hw_label(kTest3.pending), hw_label(kTest3.deliver),
               hw_call(kDeliverEvent).returns_to(kTest3.delivered).with_args(2), hw_label(kTest3.not_delivered))
HW_BODY(VedoDAZU_func_00001A74) {
  HW_BEGIN(VedoDAZU_func_00001A74);
  ROOT_COUNTER_TEST(kTest3)
  HW_END();
}

HW_BIOS_KERNEL(00001ACC, kCounter1Test, HW_NO_FLAGS, hw_label(kTest2.pending), hw_label(kTest2.deliver),
               hw_call(kDeliverEvent).returns_to(kTest2.delivered).with_args(2), hw_label(kTest2.not_delivered))
HW_BODY(VedoDAZU_func_00001ACC) {
  HW_BEGIN(VedoDAZU_func_00001ACC);
  ROOT_COUNTER_TEST(kTest2)
  HW_END();
}

HW_BIOS_KERNEL(00001B24, kCounter0Test, HW_NO_FLAGS, hw_label(kTest1.pending), hw_label(kTest1.deliver),
               hw_call(kDeliverEvent).returns_to(kTest1.delivered).with_args(2), hw_label(kTest1.not_delivered))
HW_BODY(VedoDAZU_func_00001B24) {
  HW_BEGIN(VedoDAZU_func_00001B24);
  ROOT_COUNTER_TEST(kTest1)
  HW_END();
}

HW_BIOS_KERNEL(00001B7C, kCounter3Tail, HW_NO_FLAGS, hw_label(kTest0.pending), hw_label(kTest0.deliver),
               hw_call(kDeliverEvent).returns_to(kTest0.delivered).with_args(2), hw_label(kTest0.not_delivered))
HW_BODY(VedoDAZU_func_00001B7C) {
  HW_BEGIN(VedoDAZU_func_00001B7C);
  ROOT_COUNTER_TEST(kTest0)
  HW_END();
}

#undef ROOT_COUNTER_TEST

// ---- the tails ------------------------------------------------------------------
// With the tail word 0 a tail returns to the walk; else it acknowledges only
// its line (a plain store of the complement) and leaves through the exception
// return, which does not come back.

// Counter 3, whole.
HW_BIOS_KERNEL(00001BD0, 0x1C00u, HW_NO_FLAGS, hw_label(0x1BE4u), hw_call(kExceptionReturn).returns_to(0x1BFCu))
HW_BODY(VedoDAZU_func_00001BD0) {
  HW_BEGIN(VedoDAZU_func_00001BD0);
  r[v0] = hw_lw(ctx, kTailWords + 12u, v0);
  {
    const bool stay = r[v0] == 0;
    r[v0] = kIo;
    hw_cycles(ctx, 4);  // lui / nop / beq / lui (delay slot)
    if (stay) {
      hw_cycles(ctx, 2);  // jr ra / nop
      HW_RETURN();
    }
  }
  HW_LABEL_AT(0x1BE4u);
  hw_frame_open(ctx, kShortFrame);
  r[v1] = ~0x01u;
  hw_sw(ctx, kIStat, r[v1]);
  hw_cycles(ctx, 4);  // addiu v1 / sw / jal / nop
  HW_CALL(1, kExceptionReturn);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

// The delay slot of counter 3's return, run on into counter 2's tail.
HW_BIOS_KERNEL(00001C00, kCounter2Tail, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001C00) {
  HW_BEGIN(VedoDAZU_func_00001C00);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(kCounter2Tail);
  HW_END();
}

// Counter 2, from its start to its branch (with the delay slot).
HW_BIOS_KERNEL(00001C04, 0x1C14u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C04) {
  HW_BEGIN(VedoDAZU_func_00001C04);
  r[v0] = hw_lw(ctx, kTailWords + 8u, v0);
  const bool stay = r[v0] == 0;
  r[v0] = kIo;
  hw_cycles(ctx, 4);  // lui / nop / beq / lui (delay slot)
  HW_EXIT_TO(stay ? 0x1C30u : 0x1C18u);
  HW_END();
}

HW_BIOS_KERNEL(00001C14, 0x1C18u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001C14) {
  HW_BEGIN(VedoDAZU_func_00001C14);
  r[v0] = kIo;
  hw_cycles(ctx, 1);  // lui v0
  HW_FALL_INTO(0x1C18u);
  HW_END();
}

HW_BIOS_KERNEL(00001C18, 0x1C1Cu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001C18) {
  HW_BEGIN(VedoDAZU_func_00001C18);
  r[sp] -= 24;
  hw_cycles(ctx, 1);  // addiu sp
  HW_FALL_INTO(0x1C1Cu);
  HW_END();
}

// Counter 2's acknowledgement and the exception return; re-entered at 0x1C30
// (also the branch target of a tail word 0) it returns.
HW_BIOS_KERNEL(00001C1C, 0x1C34u, HW_NO_RESULT | HW_PIECE, hw_call(kExceptionReturn).returns_to(0x1C30u))
HW_BODY(VedoDAZU_func_00001C1C) {
  HW_BEGIN(VedoDAZU_func_00001C1C);
  r[v1] = ~0x40u;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_sw(ctx, r[v0] + 0x1070u, r[v1]);
  hw_cycles(ctx, 5);  // addiu / sw / sw / jal / nop
  HW_CALL(0, kExceptionReturn);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

HW_BIOS_KERNEL(00001C34, kCounter1Tail, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001C34) {
  HW_BEGIN(VedoDAZU_func_00001C34);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(kCounter1Tail);
  HW_END();
}

// Counter 1, in pieces.
HW_BIOS_KERNEL(00001C38, 0x1C44u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C38) {
  HW_BEGIN(VedoDAZU_func_00001C38);
  r[v0] = hw_lw(ctx, kTailWords + 4u, v0);
  hw_cycles(ctx, 2);  // lui / nop
  HW_FALL_INTO(0x1C44u);
  HW_END();
}

HW_BIOS_KERNEL(00001C44, 0x1C48u, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001C44) {
  HW_BEGIN(VedoDAZU_func_00001C44);
  const bool stay = r[v0] == 0;
  r[v0] = kIo;
  hw_cycles(ctx, 2);  // beq / lui (delay slot)
  HW_EXIT_TO(stay ? 0x1C64u : 0x1C4Cu);
  HW_END();
}

HW_BIOS_KERNEL(00001C48, 0x1C4Cu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001C48) {
  HW_BEGIN(VedoDAZU_func_00001C48);
  r[v0] = kIo;
  hw_cycles(ctx, 1);  // lui v0
  HW_FALL_INTO(0x1C4Cu);
  HW_END();
}

HW_BIOS_KERNEL(00001C4C, 0x1C58u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001C4C) {
  HW_BEGIN(VedoDAZU_func_00001C4C);
  r[sp] -= 24;
  r[v1] = ~0x20u;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_cycles(ctx, 3);  // addiu sp / addiu v1 / sw
  HW_FALL_INTO(0x1C58u);
  HW_END();
}

HW_BIOS_KERNEL(00001C58, kCounter0Tail, HW_NO_RESULT | HW_PIECE, hw_call(kExceptionReturn).returns_to(0x1C64u))
HW_BODY(VedoDAZU_func_00001C58) {
  HW_BEGIN(VedoDAZU_func_00001C58);
  hw_sw(ctx, r[v0] + 0x1070u, r[v1]);
  hw_cycles(ctx, 3);  // sw / jal / nop
  HW_CALL(0, kExceptionReturn);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

// Counter 0, in pieces.
HW_BIOS_KERNEL(00001C6C, 0x1C70u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C6C) {
  HW_BEGIN(VedoDAZU_func_00001C6C);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // lui v0
  HW_FALL_INTO(0x1C70u);
  HW_END();
}

HW_BIOS_KERNEL(00001C70, 0x1C78u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00001C70) {
  HW_BEGIN(VedoDAZU_func_00001C70);
  r[v0] = hw_lw(ctx, r[v0] + kTailWords, v0);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(0x1C78u);
  HW_END();
}

HW_BIOS_KERNEL(00001C78, kInstallInterruptEvents, HW_NO_RESULT | HW_PIECE, hw_label(0x1C80u),
               hw_call(kExceptionReturn).returns_to(0x1C98u))
HW_BODY(VedoDAZU_func_00001C78) {
  HW_BEGIN(VedoDAZU_func_00001C78);
  {
    const bool stay = r[v0] == 0;
    r[v0] = kIo;
    hw_cycles(ctx, 2);  // beq / lui (delay slot)
    if (stay) {
      hw_cycles(ctx, 2);  // jr ra / nop at 0x1C98
      HW_RETURN();
    }
  }
  HW_LABEL_AT(0x1C80u);
  hw_frame_open(ctx, kShortFrame);
  r[v1] = ~0x10u;
  hw_sw(ctx, r[v0] + 0x1070u, r[v1]);
  hw_cycles(ctx, 4);  // addiu v1 / sw / jal / nop
  HW_CALL(1, kExceptionReturn);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

// ---- the installer --------------------------------------------------------------
// Disables lines 0, 4, 5 and 6, sets the four tail words to 1 and links the
// four nodes at priority a0 (0x461C ends up first), then zeroes mode, target
// and value of counters 0-2.
HW_BIOS_KERNEL(00001CE0, kExchangeCounterTail, HW_NO_FLAGS, hw_label(0x1D20u),
               hw_call(kChainEnqueue).returns_to(0x1D30u), hw_label(0x1D44u))
HW_BODY(VedoDAZU_func_00001CE0) {
  HW_BEGIN(VedoDAZU_func_00001CE0);
  hw_frame_open(ctx, kInstallFrame);
  r[v0] = hw_lw(ctx, kIMask, v0);
  r[a1] = 0xFFFFFF8Eu;
  r[v0] &= r[a1];
  hw_sw(ctx, kIMask, r[v0]);
  r[s0] = kTailWords;
  r[s1] = kTailWords + 16u;
  r[s2] = 1;
  r[a1] = kFirstNode;
  hw_cycles(ctx, 10);  // est: lui, addiu a1, and, sw, and six words setting s0, s1, s2 and a1 (the block's size)
  HW_LABEL_AT(0x1D20u);
  hw_sw(ctx, r[s0], r[s2]);
  hw_sw(ctx, r[sp] + 16, r[a1]);
  hw_sw(ctx, r[sp] + 40, r[a0]);  // the call's delay slot keeps the priority
  hw_cycles(ctx, 4);              // sw / sw / jal / sw
  HW_CALL(1, kChainEnqueue);
  r[a1] = hw_lw(ctx, r[sp] + 16, a1);
  r[s0] += 4;
  r[a0] = hw_lw(ctx, r[sp] + 40, a0);
  {
    const bool more = r[s0] != r[s1];
    r[a1] += 16;
    hw_cycles(ctx, 3);  // addiu / bne / addiu
    if (more) HW_GOTO_AT(0x1D20u);
  }
  HW_LABEL_AT(0x1D44u);  // the counters' registers, mode, target and value of each
  for (uint32_t n = 0; n < 3; n++) {
    hw_sh(ctx, kCounters + 16u * n + 4u, 0);
    hw_sh(ctx, kCounters + 16u * n + 8u, 0);
    hw_sh(ctx, kCounters + 16u * n, 0);
  }
  hw_frame_close(ctx, kInstallFrame);
  hw_cycles(ctx, 11);  // lui / sh x 9 / jr
  HW_RETURN();
  HW_END();
}

// ---- the calls --------------------------------------------------------------------

// Exchange tail word: v0 = the old word of counter a0 (any a0), the new one stored.
HW_BIOS_KERNEL(00001D84, kReadRootCounter, HW_LEAF)
HW_BODY(VedoDAZU_func_00001D84) {
  HW_BEGIN(VedoDAZU_func_00001D84);
  r[a0] = kTailWords + (r[a0] << 2);
  hw_cycles(ctx, 3);  // est: the word's address (shift, base, add)
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_sw(ctx, r[a0], r[a1]);
  hw_cycles(ctx, 2);  // jr / sw (delay slot)
  HW_RETURN();
  HW_END();
}

// Read counter: the value of counter a0 (whole argument), 0 for a0 >= 3.
HW_BIOS_KERNEL(00001DA0, kSetUpRootCounter, HW_LEAF, hw_label(0x1DACu), hw_label(0x1DBCu))
HW_BODY(VedoDAZU_func_00001DA0) {
  HW_BEGIN(VedoDAZU_func_00001DA0);
  r[v1] = r[a0] < 3u ? 1u : 0u;
  r[v0] = 0;
  hw_cycles(ctx, 3);  // sltiu / beq / move (delay slot)
  if (r[v1] == 0) HW_GOTO_AT(0x1DBCu);
  HW_LABEL_AT(0x1DACu);
  r[v0] = hw_lhu(ctx, kCounters + (r[a0] << 4), v0);
  hw_cycles(ctx, 3);  // est: the register's address (shift, base, add)
  HW_LABEL_AT(0x1DBCu);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

// Set up counter a0 (low 16 bits): mode 0, target, then the mode made of the
// flags; 1, or 0 for a counter >= 3.
HW_BIOS_KERNEL(00001DC4, kEnableCounterInterrupt, HW_LEAF, hw_label(0x1DD4u), hw_label(0x1E10u),
               hw_label(0x1E14u), hw_label(0x1E1Cu))
HW_BODY(VedoDAZU_func_00001DC4) {
  HW_BEGIN(VedoDAZU_func_00001DC4);
  r[a0] &= 0xFFFFu;
  r[v0] = 0;
  hw_cycles(ctx, 4);  // andi / sltiu / beq / its delay slot
  if (r[a0] >= 3u) HW_GOTO_AT(0x1E1Cu);
  HW_LABEL_AT(0x1DD4u);  // the counter's registers and the mode's first bits
  r[a0] = kCounters + (r[a0] << 4);
  r[v0] = 0x48u | ((r[a2] & 0x10u) ? 1u : 0u) | ((r[a2] & 1u) << 8);
  hw_cycles(ctx, 15);  // est: the address, the two flag tests and the or-ing in
  if ((r[a2] & 0x1000u) == 0) HW_GOTO_AT(0x1E14u);
  HW_LABEL_AT(0x1E10u);
  r[v0] |= 0x10u;
  hw_cycles(ctx, 1);  // est: the or of mode bit 4
  HW_LABEL_AT(0x1E14u);
  hw_sh(ctx, r[a0] + 4u, 0);
  hw_sh(ctx, r[a0] + 8u, r[a1]);
  hw_sh(ctx, r[a0] + 4u, r[v0]);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: three sh / the result
  HW_LABEL_AT(0x1E1Cu);
  hw_cycles(ctx, 2);  // jr ra / its delay slot
  HW_RETURN();
  HW_END();
}

// Enable interrupt of counter a0 (low 16 bits): I_MASK |= the image's word for
// it, for any counter; 1 for counters 0-2, else 0.
HW_BIOS_KERNEL(00001E24, kDisableCounterInterrupt, HW_LEAF)
HW_BODY(VedoDAZU_func_00001E24) {
  HW_BEGIN(VedoDAZU_func_00001E24);
  r[a0] &= 0xFFFFu;
  r[a1] = kIrqBits;
  hw_cycles(ctx, 5);  // andi / lui / addiu / sll / addu
  r[v1] = hw_lw(ctx, kIMask, v1);
  r[a1] = hw_lw(ctx, r[a1] + (r[a0] << 2), a1);
  r[v0] = r[a0] < 3u ? 1u : 0u;
  r[v1] |= r[a1];
  hw_sw(ctx, kIMask, r[v1]);
  hw_cycles(ctx, 5);  // sltiu / or / lui / jr / sw (delay slot)
  HW_RETURN();
  HW_END();
}

// Disable interrupt of counter a0 (low 16 bits): I_MASK &= ~ the image's word; 1.
HW_BIOS_KERNEL(00001E58, kResetRootCounter, HW_LEAF)
HW_BODY(VedoDAZU_func_00001E58) {
  HW_BEGIN(VedoDAZU_func_00001E58);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 5);  // andi / lui / addiu / sll / addu
  r[v0] = hw_lw(ctx, kIrqBits + (r[a0] << 2), v0);
  r[v1] = hw_lw(ctx, kIMask, v1);
  r[v0] = ~r[v0];
  r[v1] &= r[v0];
  hw_sw(ctx, kIMask, r[v1]);
  r[v0] = 1;
  hw_cycles(ctx, 6);  // lui / nor / and / sw / jr / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

// Reset counter value of counter a0 (low 16 bits): 1, or 0 for a counter >= 3.
HW_BIOS_KERNEL(00001E8C, kChainEnqueue, HW_LEAF, hw_label(0x1E9Cu), hw_label(0x1EB0u))
HW_BODY(VedoDAZU_func_00001E8C) {
  HW_BEGIN(VedoDAZU_func_00001E8C);
  r[a0] &= 0xFFFFu;
  r[v0] = 0;
  hw_cycles(ctx, 4);  // andi / sltiu / beq / its delay slot
  if (r[a0] >= 3u) HW_GOTO_AT(0x1EB0u);
  HW_LABEL_AT(0x1E9Cu);
  hw_sh(ctx, kCounters + (r[a0] << 4), 0);
  r[v0] = 1;
  hw_cycles(ctx, 5);  // sll / lui / addu / sh / the result
  HW_LABEL_AT(0x1EB0u);
  hw_cycles(ctx, 2);  // jr ra / its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_root_counters)
