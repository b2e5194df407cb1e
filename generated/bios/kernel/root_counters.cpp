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
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_root_counters)

namespace {
constexpr uint32_t kIo = 0xBF800000u;
constexpr uint32_t kIStat = kIo + 0x1070u, kIMask = kIo + 0x1074u;
constexpr uint32_t kCounters = kIo + 0x1100u;  // counter n: value +0, mode +4, target +8, 16 bytes apart
constexpr uint32_t kTailWords = 0x64FCu;       // counter n's tail word at +4n
constexpr uint32_t kFirstNode = 0x45ECu;       // the four nodes, 16 bytes apart
constexpr uint32_t kIrqBits = 0xBFC0A2CCu;     // the image's table: counter n's I_MASK word at +4n
constexpr uint32_t kDeliverEvent = 0x2610u;
constexpr uint32_t kExceptionReturn = 0x29CCu;
constexpr uint32_t kEnqueue = 0x1EB8u;

}  // namespace

// ---- the tests --------------------------------------------------------------
// Each: v0 = 1 after delivering the counter's event, else 0.

#define ROOT_COUNTER_TEST(HEX, END, BIT, N, L1, L2, RET, L3)                                        \
  HW_BIOS_KERNEL(HEX, END, 0, hw_label(L1), hw_label(L2),                                          \
                 hw_call(kDeliverEvent).returns_to(RET).with_args(2), hw_label(L3))                \
  HW_BODY(VedoDAZU_func_##HEX) {                                                                   \
    HW_BEGIN(VedoDAZU_func_##HEX);                                                                 \
    r[v1] = kIo;                                                                                   \
    r[v0] = hw_lw(ctx, kIMask, v0) & (BIT);                                                        \
    hw_cycles(ctx, 5); /* lui / nop / andi / beq / nop */                                          \
    if (r[v0] == 0) HW_GOTO_AT(L3);                                                                    \
    HW_LABEL_AT(L1);                                                                                   \
    r[v0] = hw_lw(ctx, kIStat, v0) & (BIT);                                                        \
    if ((N) == 0) r[a1] = 2; else r[a0] = 0xF2000000u;                                             \
    hw_cycles(ctx, 4); /* nop / andi / beq / its delay slot */                                     \
    if (r[v0] == 0) HW_GOTO_AT(L3);                                                                    \
    HW_LABEL_AT(L2);                                                                                   \
    r[sp] -= 24;                                                                                   \
    r[a1] = 2;                                                                                     \
    hw_sw(ctx, r[sp] + 20, r[ra]);                                                                 \
    r[a0] = 0xF2000000u + (N);                                                                     \
    hw_cycles(ctx, (N) == 0 ? 4 : 5); /* addiu / (addiu a1) / sw / jal / its delay slot */         \
    HW_CALL(2, kDeliverEvent);                                                                     \
    r[ra] = hw_lw(ctx, r[sp] + 20, ra);                                                            \
    r[v0] = 1;                                                                                     \
    r[sp] += 24;                                                                                   \
    hw_cycles(ctx, 3); /* addiu / jr / addiu */                                                    \
    HW_RETURN();                                                                                   \
    HW_LABEL_AT(L3);                                                                                   \
    hw_cycles(ctx, 2); /* jr ra / nop */                                                           \
    HW_RETURN();                                                                                   \
    HW_END();                                                                                      \
  }

ROOT_COUNTER_TEST(00001A74, 0x1ACCu, 0x01u, 3, 0x1A8Cu, 0x1AA0u, 0x1AB4u, 0x1AC4u)
ROOT_COUNTER_TEST(00001ACC, 0x1B24u, 0x40u, 2, 0x1AE4u, 0x1AF8u, 0x1B0Cu, 0x1B1Cu)
ROOT_COUNTER_TEST(00001B24, 0x1B7Cu, 0x20u, 1, 0x1B3Cu, 0x1B50u, 0x1B64u, 0x1B74u)
ROOT_COUNTER_TEST(00001B7C, 0x1BD0u, 0x10u, 0, 0x1B94u, 0x1BA8u, 0x1BB8u, 0x1BC8u)
#undef ROOT_COUNTER_TEST

// ---- the tails ------------------------------------------------------------------
// With the tail word 0 a tail returns to the walk; else it acknowledges only
// its line (a plain store of the complement) and leaves through the exception
// return, which does not come back.

// Counter 3, whole.
HW_BIOS_KERNEL(00001BD0, 0x1C00u, 0, hw_label(0x1BE4u), hw_call(kExceptionReturn).returns_to(0x1BFCu))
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
  HW_LABEL_AT(0x1BE4u);  // 0x1BE4
  r[sp] -= 24;
  r[v1] = ~0x01u;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_sw(ctx, kIStat, r[v1]);
  hw_cycles(ctx, 6);  // addiu / addiu / sw / sw / jal / nop
  HW_CALL(1, kExceptionReturn);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

// 0x1C00: the delay slot of counter 3's return, run on into counter 2's tail.
HW_BIOS_KERNEL(00001C00, 0x1C04u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C00) {
  HW_BEGIN(VedoDAZU_func_00001C00);
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1C04u);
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

HW_BIOS_KERNEL(00001C14, 0x1C18u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C14) {
  HW_BEGIN(VedoDAZU_func_00001C14);
  r[v0] = kIo;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1C18u);
  HW_END();
}

HW_BIOS_KERNEL(00001C18, 0x1C1Cu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C18) {
  HW_BEGIN(VedoDAZU_func_00001C18);
  r[sp] -= 24;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1C1Cu);
  HW_END();
}

// Counter 2's acknowledgement and the exception return; re-entered at 0x1C30
// (also the branch target of a tail word 0) it returns.
HW_BIOS_KERNEL(00001C1C, 0x1C34u, HW_NO_RESULT, hw_call(kExceptionReturn).returns_to(0x1C30u))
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

HW_BIOS_KERNEL(00001C34, 0x1C38u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C34) {
  HW_BEGIN(VedoDAZU_func_00001C34);
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1C38u);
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

HW_BIOS_KERNEL(00001C44, 0x1C48u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C44) {
  HW_BEGIN(VedoDAZU_func_00001C44);
  const bool stay = r[v0] == 0;
  r[v0] = kIo;
  hw_cycles(ctx, 2);  // beq / lui (delay slot)
  HW_EXIT_TO(stay ? 0x1C64u : 0x1C4Cu);
  HW_END();
}

HW_BIOS_KERNEL(00001C48, 0x1C4Cu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C48) {
  HW_BEGIN(VedoDAZU_func_00001C48);
  r[v0] = kIo;
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1C4Cu);
  HW_END();
}

HW_BIOS_KERNEL(00001C4C, 0x1C58u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C4C) {
  HW_BEGIN(VedoDAZU_func_00001C4C);
  r[sp] -= 24;
  r[v1] = ~0x20u;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_cycles(ctx, 3);
  HW_FALL_INTO(0x1C58u);
  HW_END();
}

HW_BIOS_KERNEL(00001C58, 0x1C6Cu, HW_NO_RESULT, hw_call(kExceptionReturn).returns_to(0x1C64u))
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
  hw_cycles(ctx, 1);
  HW_FALL_INTO(0x1C70u);
  HW_END();
}

HW_BIOS_KERNEL(00001C70, 0x1C78u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00001C70) {
  HW_BEGIN(VedoDAZU_func_00001C70);
  r[v0] = hw_lw(ctx, r[v0] + kTailWords, v0);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(0x1C78u);
  HW_END();
}

HW_BIOS_KERNEL(00001C78, 0x1CA0u, HW_NO_RESULT, hw_label(0x1C80u),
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
  HW_LABEL_AT(0x1C80u);  // 0x1C80
  r[sp] -= 24;
  r[v1] = ~0x10u;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_sw(ctx, r[v0] + 0x1070u, r[v1]);
  hw_cycles(ctx, 6);  // addiu / addiu / sw / sw / jal / nop
  HW_CALL(1, kExceptionReturn);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

// ---- the installer --------------------------------------------------------------
// Disables lines 0, 4, 5 and 6, sets the four tail words to 1 and links the
// four nodes at priority a0 (0x461C ends up first), then zeroes mode, target
// and value of counters 0-2.
HW_BIOS_KERNEL(00001CE0, 0x1D84u, 0, hw_label(0x1D20u), hw_call(kEnqueue).returns_to(0x1D30u),
               hw_label(0x1D44u))
HW_BODY(VedoDAZU_func_00001CE0) {
  HW_BEGIN(VedoDAZU_func_00001CE0);
  r[sp] -= 40;
  hw_sw(ctx, r[sp] + 32, r[s2]);
  hw_sw(ctx, r[sp] + 28, r[s1]);
  hw_sw(ctx, r[sp] + 24, r[s0]);
  hw_sw(ctx, r[sp] + 36, r[ra]);
  r[v0] = hw_lw(ctx, kIMask, v0);
  r[a1] = 0xFFFFFF8Eu;
  r[v0] &= r[a1];
  hw_sw(ctx, kIMask, r[v0]);
  r[s0] = kTailWords;
  r[s1] = kTailWords + 16u;
  r[s2] = 1;
  r[a1] = kFirstNode;
  hw_cycles(ctx, 15);  // addiu / four sw / lui / addiu / and / sw / s0, s1, s2, a1 set (six)
  HW_LABEL_AT(0x1D20u);  // 0x1D20
  hw_sw(ctx, r[s0], r[s2]);
  hw_sw(ctx, r[sp] + 16, r[a1]);
  hw_sw(ctx, r[sp] + 40, r[a0]);  // the call's delay slot keeps the priority
  hw_cycles(ctx, 4);              // sw / sw / jal / sw
  HW_CALL(1, kEnqueue);
  r[a1] = hw_lw(ctx, r[sp] + 16, a1);
  r[s0] += 4;
  r[a0] = hw_lw(ctx, r[sp] + 40, a0);
  {
    const bool more = r[s0] != r[s1];
    r[a1] += 16;
    hw_cycles(ctx, 3);  // addiu / bne / addiu
    if (more) HW_GOTO_AT(0x1D20u);
  }
  HW_LABEL_AT(0x1D44u);  // 0x1D44: the counters' registers, mode, target and value of each
  for (uint32_t n = 0; n < 3; n++) {
    hw_sh(ctx, kCounters + 16u * n + 4u, 0);
    hw_sh(ctx, kCounters + 16u * n + 8u, 0);
    hw_sh(ctx, kCounters + 16u * n, 0);
  }
  r[ra] = hw_lw(ctx, r[sp] + 36, ra);
  r[s2] = hw_lw(ctx, r[sp] + 32, s2);
  r[s1] = hw_lw(ctx, r[sp] + 28, s1);
  r[s0] = hw_lw(ctx, r[sp] + 24, s0);
  r[sp] += 40;
  hw_cycles(ctx, 12);  // lui / nine sh / jr / addiu
  HW_RETURN();
  HW_END();
}

// ---- the calls --------------------------------------------------------------------

// Exchange tail word: v0 = the old word of counter a0 (any a0), the new one stored.
HW_BIOS_KERNEL(00001D84, 0x1DA0u, HW_LEAF)
HW_BODY(VedoDAZU_func_00001D84) {
  HW_BEGIN(VedoDAZU_func_00001D84);
  r[a0] = kTailWords + (r[a0] << 2);
  hw_cycles(ctx, 3);  // est: the address
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_sw(ctx, r[a0], r[a1]);
  hw_cycles(ctx, 2);  // jr / sw (delay slot)
  HW_RETURN();
  HW_END();
}

// Read counter: the value of counter a0 (whole argument), 0 for a0 >= 3.
HW_BIOS_KERNEL(00001DA0, 0x1DC4u, HW_LEAF, hw_label(0x1DACu), hw_label(0x1DBCu))
HW_BODY(VedoDAZU_func_00001DA0) {
  HW_BEGIN(VedoDAZU_func_00001DA0);
  r[v1] = r[a0] < 3u ? 1u : 0u;
  r[v0] = 0;
  hw_cycles(ctx, 3);  // sltiu / beq / move (delay slot)
  if (r[v1] == 0) HW_GOTO_AT(0x1DBCu);
  HW_LABEL_AT(0x1DACu);  // 0x1DAC
  r[v0] = hw_lhu(ctx, kCounters + (r[a0] << 4), v0);
  hw_cycles(ctx, 3);  // est: the address
  HW_LABEL_AT(0x1DBCu);  // 0x1DBC
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();
  HW_END();
}

// Set up counter a0 (low 16 bits): mode 0, target, then the mode made of the
// flags; 1, or 0 for a counter >= 3.
HW_BIOS_KERNEL(00001DC4, 0x1E24u, HW_LEAF, hw_label(0x1DD4u), hw_label(0x1E10u), hw_label(0x1E14u),
               hw_label(0x1E1Cu))
HW_BODY(VedoDAZU_func_00001DC4) {
  HW_BEGIN(VedoDAZU_func_00001DC4);
  r[a0] &= 0xFFFFu;
  r[v0] = 0;
  hw_cycles(ctx, 4);  // andi / sltiu / beq / its delay slot
  if (r[a0] >= 3u) HW_GOTO_AT(0x1E1Cu);
  HW_LABEL_AT(0x1DD4u);  // 0x1DD4: the counter's registers and the mode's first bits
  r[a0] = kCounters + (r[a0] << 4);
  r[v0] = 0x48u | ((r[a2] & 0x10u) ? 1u : 0u) | ((r[a2] & 1u) << 8);
  hw_cycles(ctx, 15);  // est: the address, the two flag tests and the or-ing in
  if ((r[a2] & 0x1000u) == 0) HW_GOTO_AT(0x1E14u);
  HW_LABEL_AT(0x1E10u);  // 0x1E10
  r[v0] |= 0x10u;
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0x1E14u);  // 0x1E14
  hw_sh(ctx, r[a0] + 4u, 0);
  hw_sh(ctx, r[a0] + 8u, r[a1]);
  hw_sh(ctx, r[a0] + 4u, r[v0]);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: three sh / the result
  HW_LABEL_AT(0x1E1Cu);  // 0x1E1C
  hw_cycles(ctx, 2);  // jr ra / its delay slot
  HW_RETURN();
  HW_END();
}

// Enable interrupt of counter a0 (low 16 bits): I_MASK |= the image's word for
// it, for any counter; 1 for counters 0-2, else 0.
HW_BIOS_KERNEL(00001E24, 0x1E58u, HW_LEAF)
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
HW_BIOS_KERNEL(00001E58, 0x1E8Cu, HW_LEAF)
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
HW_BIOS_KERNEL(00001E8C, 0x1EB8u, HW_LEAF, hw_label(0x1E9Cu), hw_label(0x1EB0u))
HW_BODY(VedoDAZU_func_00001E8C) {
  HW_BEGIN(VedoDAZU_func_00001E8C);
  r[a0] &= 0xFFFFu;
  r[v0] = 0;
  hw_cycles(ctx, 4);  // andi / sltiu / beq / its delay slot
  if (r[a0] >= 3u) HW_GOTO_AT(0x1EB0u);
  HW_LABEL_AT(0x1E9Cu);  // 0x1E9C
  hw_sh(ctx, kCounters + (r[a0] << 4), 0);
  r[v0] = 1;
  hw_cycles(ctx, 5);  // sll / lui / addu / sh / the result
  HW_LABEL_AT(0x1EB0u);  // 0x1EB0
  hw_cycles(ctx, 2);  // jr ra / its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_root_counters)
