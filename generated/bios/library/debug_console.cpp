// The debug console on the expansion-2 debug port (byte stores to 0x1F802080,
// no status, no handshake, nothing read back): string, character, counted and
// character-at-address output; and the start-up hooks the start-up and
// program-end routines call around the BIOS main routine: empty returns, the
// walk of the image's two start-up call tables, and the endless wait.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_debug_console)

namespace {
constexpr uint32_t kPortBase = 0x1F800000u;
constexpr uint32_t kDebugPort = 0x2080u;  // from the base
constexpr uint32_t kStartupTables = 0xBFC00080u;  // both tables start here
constexpr uint32_t kFirstTableEnd = 0xBFC00080u, kSecondTableEnd = 0xBFC00084u;
constexpr hw::Frame kCountedFrame{32, {{s1, 24}, {s0, 20}, {ra, 28}}};
constexpr hw::Frame kWalkFrame{32, {{s1, 20}, {s0, 16}, {s2, 24}, {ra, 28}}};
}  // namespace

// String output: a0 a zero-terminated string; v0 ends 0, a0 past the zero.
HW_BIOS_ROM(1FC08338, kDebugPutChar, HW_LEAF, hw_label(0xBFC0833Cu), hw_label(0xBFC0834Cu), hw_label(0xBFC08354u))
HW_BODY(VedoDAZU_func_1FC08338) {
  HW_BEGIN(VedoDAZU_func_1FC08338);
  r[v1] = kPortBase;
  hw_cycles(ctx, 1);  // est: lui
  HW_LABEL_AT(0xBFC0833Cu);
  r[v0] = hw_lb(ctx, r[a0], v0);
  r[a0] += 1;  // in the branch's delay slot: also past the zero
  hw_cycles(ctx, 3);  // est: nop / bnez / addiu (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC08354u);
  HW_LABEL_AT(0xBFC0834Cu);
  hw_cycles(ctx, 2);  // est: jr / nop
  HW_RETURN();
  HW_LABEL_AT(0xBFC08354u);
  hw_sb(ctx, r[v1] + kDebugPort, r[v0]);
  hw_cycles(ctx, 3);  // est: sb / b / nop
  HW_GOTO_AT(0xBFC0833Cu);
  HW_END();
}

// Character output: the low byte of a0 to the port; v0 = the base.
HW_BIOS_ROM(1FC08360, kStartupHook1, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC08360) {
  HW_BEGIN(VedoDAZU_func_1FC08360);
  r[v0] = kPortBase;
  hw_sb(ctx, r[v0] + kDebugPort, r[a0]);
  hw_cycles(ctx, 3);  // est: lui / jr / sb (delay slot)
  HW_RETURN();
  HW_END();
}

// The hooks that return at once: the return and a no-op, nothing else.
#define DEBUG_CONSOLE_EMPTY_HOOK(HEX, END)            \
  HW_BIOS_ROM(HEX, END, HW_LEAF | HW_NO_RESULT)       \
  HW_BODY(VedoDAZU_func_##HEX) {                      \
    HW_BEGIN(VedoDAZU_func_##HEX);                    \
    hw_cycles(ctx, 2); /* est: jr / nop */            \
    HW_RETURN();                                      \
    HW_END();                                         \
  }

DEBUG_CONSOLE_EMPTY_HOOK(1FC08330, kDebugPutString)
DEBUG_CONSOLE_EMPTY_HOOK(1FC08370, kStartupHook4)
DEBUG_CONSOLE_EMPTY_HOOK(1FC08378, kStartupHook6)
DEBUG_CONSOLE_EMPTY_HOOK(1FC08380, kProgramEndHook)
DEBUG_CONSOLE_EMPTY_HOOK(1FC08388, kEndlessWait)
DEBUG_CONSOLE_EMPTY_HOOK(1FC08398, kStartupHook5)
DEBUG_CONSOLE_EMPTY_HOOK(1FC083A0, kStartupHook7)
DEBUG_CONSOLE_EMPTY_HOOK(1FC083A8, kStartupWalkEnd)
DEBUG_CONSOLE_EMPTY_HOOK(1FC083B0, kStartupTableWalk)

// Endless wait: a branch to itself; every pass ends its block at the entry,
// so interrupts go on being served.
HW_BIOS_ROM(1FC08390, kStartupHook2, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC08390) {
  HW_BEGIN(VedoDAZU_func_1FC08390);
  for (;;) {
    hw_cycles(ctx, 2);  // est: b / nop
    HW_BLOCK_END_AT(kEndlessWait);
  }
  HW_END();
}

// Counted output: a0 address, a1 count; each byte through the character
// output. v0 is whatever the last character call left.
HW_BIOS_ROM(1FC09198, kDebugPutCharAt, HW_NO_RESULT,
            hw_label(0xBFC091B0u), hw_label(0xBFC091B8u), hw_label(0xBFC091CCu),
            hw_call(kDebugPutChar).returns_to(0xBFC091D8u).with_args(1))
HW_BODY(VedoDAZU_func_1FC09198) {
  HW_BEGIN(VedoDAZU_func_1FC09198);
  hw_frame_open(ctx, kCountedFrame);
  r[s0] = r[a0];
  r[s1] = r[a1] + r[a0];
  hw_cycles(ctx, 2);  // est: move / addu
  HW_LABEL_AT(0xBFC091B0u);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[s0] != r[s1]) HW_GOTO_AT(0xBFC091CCu);
  HW_LABEL_AT(0xBFC091B8u);
  hw_frame_close(ctx, kCountedFrame);
  hw_cycles(ctx, 1);  // est: jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC091CCu);
  r[a0] = hw_lb(ctx, r[s0], a0);
  r[s0] += 1;  // in the call's delay slot
  hw_cycles(ctx, 2);  // est: jal / addiu (delay slot)
  HW_CALL(3, kDebugPutChar);
  hw_cycles(ctx, 2);  // est: b / nop
  HW_GOTO_AT(0xBFC091B0u);
  HW_END();
}

// Character at an address: the byte at a0 through the character output,
// which returns straight to the caller.
HW_BIOS_ROM(1FC091E0, kDebugPrint, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC091E0) {
  HW_BEGIN(VedoDAZU_func_1FC091E0);
  r[a0] = hw_lb(ctx, r[a0], a0);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_EXIT_TO(kDebugPutChar);
  HW_END();
}

// The start-up table walk: the first table (empty) and the second (one
// word), each non-zero word called with the registers as they are; then a0
// := the kernel word 0x4B88 and on to the empty hook 0x1FC083B0, which
// returns to the walk's caller.
HW_BIOS_ROM(1FC083B8, kArraySort, HW_NO_RESULT,
            hw_label(0xBFC083E8u), hw_label(0xBFC083F0u), hw_label(0xBFC0840Cu), hw_label(0xBFC08414u),
            hw_label(0xBFC08430u), hw_label(0xBFC08440u), hw_call_reg().returns_to(0xBFC08448u),
            hw_label(0xBFC08454u), hw_label(0xBFC08464u), hw_call_reg().returns_to(0xBFC0846Cu))
HW_BODY(VedoDAZU_func_1FC083B8) {
  HW_BEGIN(VedoDAZU_func_1FC083B8);
  hw_frame_open(ctx, kWalkFrame);
  r[s0] = kStartupTables;
  r[s1] = static_cast<uint32_t>(static_cast<int32_t>(kFirstTableEnd - r[s0]) >> 2);
  r[s2] = 0;
  hw_cycles(ctx, 6);  // est: both bounds in two each, the count, the index
  HW_LABEL_AT(0xBFC083E8u);  // the first table
  hw_cycles(ctx, 2);  // est: the index test and its slot
  if (r[s2] == r[s1]) HW_GOTO_AT(0xBFC08414u);
  HW_LABEL_AT(0xBFC083F0u);
  r[v0] = hw_lw(ctx, r[s0], v0);
  hw_cycles(ctx, 3);  // est: a no-op, the zero test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC08430u);
  HW_LABEL_AT(0xBFC0840Cu);
  r[s2] += 1;
  r[s0] += 4;
  hw_cycles(ctx, 3);  // est: the two steps, the jump back
  HW_GOTO_AT(0xBFC083E8u);
  HW_LABEL_AT(0xBFC08414u);  // the second table
  r[s0] = kStartupTables;
  r[s1] = static_cast<uint32_t>(static_cast<int32_t>(kSecondTableEnd - r[s0]) >> 2);
  r[s2] = 0;
  hw_cycles(ctx, 6);  // est: both bounds in two each, the count, the index
  HW_GOTO_AT(0xBFC08454u);
  HW_LABEL_AT(0xBFC08430u);
  hw_cycles(ctx, 1);  // est: a no-op
  HW_LABEL_AT(0xBFC08440u);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL_REG(6, r[v0]);  // no arguments set up: the registers as the walk left them
  hw_cycles(ctx, 1);  // est: the jump to the step
  HW_GOTO_AT(0xBFC0840Cu);
  HW_LABEL_AT(0xBFC08454u);
  hw_cycles(ctx, 2);  // est: the index test and its slot
  if (r[s2] != r[s1]) {
    r[v0] = hw_lw(ctx, r[s0], v0);
    hw_cycles(ctx, 3);  // est: a no-op, the zero test and its slot
    if (r[v0] != 0) {
      HW_LABEL_AT(0xBFC08464u);
      HW_CALL_REG(9, r[v0]);
    }
    r[s2] += 1;
    r[s0] += 4;
    hw_cycles(ctx, 3);  // est: the two steps, the jump back
    HW_GOTO_AT(0xBFC08454u);
  }
  r[ra] = hw_lw(ctx, r[sp] + 28, ra);
  r[s2] = hw_lw(ctx, r[sp] + 24, s2);
  r[s1] = hw_lw(ctx, r[sp] + 20, s1);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[a0] = hw_lw(ctx, kLibErrorPointer, a0);
  r[sp] += 32;  // in the jump's delay slot
  hw_cycles(ctx, 2);  // est: the jump, the frame's release in its slot
  HW_EXIT_TO(kStartupWalkEnd);
  HW_END();
}

#undef DEBUG_CONSOLE_EMPTY_HOOK

HW_PART_END(bios_library_debug_console)
