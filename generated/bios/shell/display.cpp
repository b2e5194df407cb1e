// The boot shell's video layer: the display set-up for a 640 x 480
// interlaced picture, the wait for the GPU to take a command word, the screen
// clear (with a buffer swap in a second mode the shell never uses), the wait
// for the next interlace field, which keeps calling an idle routine while it
// waits, and the output of one polygon vertex. Every access is a single
// 32-bit load or store of the GPU's ports; the shell's own picture is drawn
// by the intro routine around these.
//
// The ready wait changes only a0, v0 and v1: its callers keep their values in
// a1-a3 and t0-t1 across it.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads, the GPU's and the interrupt controller's
// registers among them, timed by their helpers.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell/shell_point.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_display)

namespace {
using shell_image::ram;

constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u, kGpuStat = 0x1F801814u;
constexpr uint32_t kIStat = 0xBF801070u, kIMask = 0xBF801074u;
constexpr uint32_t kExp2Word = 0x1F802080u;
constexpr uint32_t kPcsx = 0x58534350u;  // "PCSX" in memory order
constexpr uint32_t kReady = 0x04000000u;  // GPUSTAT: ready for a command word
constexpr uint32_t kFieldParity = 0x80044D98u;  // the field the next wait looks for
constexpr uint32_t kFbIndex = 0x80044D9Cu;  // the swap mode's display buffer
constexpr uint32_t kFillSize = 0x01E00280u;  // 640 x 480

constexpr hw::Frame kSetupFrame{24, {{ra, 20}}};
constexpr hw::Frame kClearFrame{24, {{ra, 20}}};
constexpr hw::Frame kWaitFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

// The fill command word from the colour the caller's slot at sp+28 holds as
// bytes (red, green, blue; the top byte is not read).
inline uint32_t fill_word(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, r[sp] + 30u, v0);
  r[v1] = hw_lbu(ctx, r[sp] + 29u, v1);
  r[a0] = hw_lbu(ctx, r[sp] + 28u, a0);
  hw_cycles(ctx, 6);  // est: two shifts, two ors, the command's half, its or
  return 0x02000000u | r[v0] << 16 | r[v1] << 8 | r[a0];
}
}  // namespace

// Command-ready wait: polls GPUSTAT bit 26, with no time limit; v0 = the bit.
HW_BIOS_SHELL(1FC0B928, kShellScreenClear, HW_LEAF, hw_label(ram(0x1430)), hw_label(ram(0x1444)))
HW_BODY(VedoDAZU_func_1FC0B928) {
  HW_BEGIN(VedoDAZU_func_1FC0B928);
  r[a0] = 0x1F800000u;
  r[v1] = kReady;
  hw_cycles(ctx, 2);  // est: the base, the bit
  HW_LABEL_AT(ram(0x1430));
  r[v0] = hw_lw(ctx, r[a0] + 0x1814u, v0);
  r[v0] &= r[v1];
  hw_cycles(ctx, 4);  // est: one no-op, the and, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x1430));
  HW_LABEL_AT(ram(0x1444));
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// Screen clear: a0 = 0 fills 640 x 480 at (0, 0) with the colour in a1's low
// 24 bits; a0 != 0 first swaps the display and drawing buffers (X 0 and X
// 640) and fills the new drawing buffer. The colour goes through the
// caller's argument slot at sp+28 and is read back as bytes.
HW_BIOS_SHELL(1FC0B94C, kShellFieldWait, HW_NO_RESULT, hw_label(ram(0x145C)), hw_label(ram(0x1478)),
              hw_label(ram(0x147C)), hw_label(ram(0x149C)), hw_label(ram(0x14A0)),
              hw_call(kShellGpuReadyWait).returns_to(ram(0x14B0)).with_args(0),
              hw_call(kShellGpuReadyWait).returns_to(ram(0x14D0)).with_args(0),
              hw_call(kShellGpuReadyWait).returns_to(ram(0x14F0)).with_args(0),
              hw_call(kShellGpuReadyWait).returns_to(ram(0x150C)).with_args(0), hw_label(ram(0x1540)),
              hw_call(kShellGpuReadyWait).returns_to(ram(0x1550)).with_args(0), hw_label(ram(0x155C)),
              hw_label(ram(0x1570)))
HW_BODY(VedoDAZU_func_1FC0B94C) {
  HW_BEGIN(VedoDAZU_func_1FC0B94C);
  hw_frame_open(ctx, kClearFrame);
  hw_sw(ctx, r[sp] + 28u, r[a1]);
  hw_cycles(ctx, 2);  // est: the branch, the colour's store in its slot
  if (r[a0] == 0) HW_GOTO_AT(ram(0x1540));
  HW_LABEL_AT(ram(0x145C));  // swap: the index flips
  r[v1] = 0x80040000u;
  r[a1] = hw_lw(ctx, kFbIndex, a1);  // old
  r[v0] = r[a1] ^ 1u;
  hw_sw(ctx, kFbIndex, r[v0]);
  r[v0] = 1u;
  r[a3] = 0;
  hw_cycles(ctx, 7);  // est: the base, one no-op, the xor, the store, the constant, the branch and the start X in its slot
  if (r[a1] == r[v0]) HW_GOTO_AT(ram(0x147C));
  HW_LABEL_AT(ram(0x1478));  // any index but 1 shows the buffer at X 640
  r[a3] = 0x280u;
  hw_cycles(ctx, 1);  // est: the start X
  HW_LABEL_AT(ram(0x147C));
  r[v0] = 0x05000000u | r[a3];
  hw_sw(ctx, kGp1, r[v0]);
  r[t0] = hw_lw(ctx, kFbIndex, t0);  // new, read again
  r[a2] = 0;  // left
  r[a3] = 0x280u;  // right
  hw_cycles(ctx, 8);  // est: the command's half, the or, the base, the store, one no-op, the bounds, the branch
  if (r[t0] != 0) HW_GOTO_AT(ram(0x14A0));
  HW_LABEL_AT(ram(0x149C));
  r[a2] = 0x280u;
  r[a3] = 0x500u;
  hw_cycles(ctx, 2);  // est: the two bounds
  HW_LABEL_AT(ram(0x14A0));
  hw_cycles(ctx, 3);  // est: one move, the call and its slot
  HW_CALL(5, kShellGpuReadyWait);
  hw_sw(ctx, kGp0, 0xE3000000u | r[a2]);
  hw_cycles(ctx, 6);  // est: the command's half, the or, the base, the store, the call and its slot
  HW_CALL(6, kShellGpuReadyWait);
  // The bottom-right word without a mask: 1279 gives 0xE4077CFF (X 255).
  hw_sw(ctx, kGp0, 0xE4077C00u | (r[a3] - 1u));
  hw_cycles(ctx, 7);  // est: the command's halves, the subtraction, the or, the store, the call and its slot
  HW_CALL(7, kShellGpuReadyWait);
  r[v0] = r[t0] == 0 ? 0x280u : 0u;
  hw_sw(ctx, kGp0, 0xE5000000u | r[v0]);
  hw_cycles(ctx, 8);  // est: the test, the offset, the command's half, the or, the store, the call and its slot
  HW_CALL(8, kShellGpuReadyWait);
  r[a1] = r[t0] == 0 ? 0x280u : 0u;
  hw_sw(ctx, kGp0, fill_word(ctx));
  hw_sw(ctx, kGp0, r[a1]);
  r[v0] = kFillSize;
  hw_sw(ctx, kGp0, r[v0]);
  hw_cycles(ctx, 8);  // est: the test, the position, three stores, the size's halves, the jump
  HW_GOTO_AT(ram(0x1570));
  HW_LABEL_AT(ram(0x1540));  // a clear only
  hw_cycles(ctx, 2);  // est: the call and its slot
  HW_CALL(10, kShellGpuReadyWait);
  r[a1] = fill_word(ctx);
  hw_cycles(ctx, 1);  // est: the base
  HW_LABEL_AT(ram(0x155C));
  hw_sw(ctx, kGp0, r[a1]);
  hw_sw(ctx, kGp0, 0);
  r[v0] = kFillSize;
  hw_sw(ctx, kGp0, r[v0]);
  hw_cycles(ctx, 5);  // est: three stores, the size's halves
  HW_LABEL_AT(ram(0x1570));
  hw_frame_close(ctx, kClearFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Field wait: a0 != 0 waits for the next interlace field by GPUSTAT bits 31
// and 13 (the expansion-2 word tells the interrupt path instead when it reads
// "PCSX"); a0 = 0 waits for the vertical-blank request. The idle routine in a1
// is called by register while the wait goes on; it keeps s0-s2.
HW_BIOS_SHELL(1FC0BAA8, kShellDisplaySetup, HW_NO_RESULT, hw_label(ram(0x15C4)), hw_label(ram(0x15DC)),
              hw_label(ram(0x15E0)), hw_label(ram(0x15F4)), hw_label(ram(0x15FC)), hw_label(ram(0x1604)),
              hw_label(ram(0x1610)), hw_label(ram(0x1624)), hw_call_reg().returns_to(ram(0x1638)),
              hw_label(ram(0x164C)), hw_label(ram(0x1664)), hw_label(ram(0x166C)), hw_label(ram(0x1674)),
              hw_call_reg().returns_to(ram(0x167C)), hw_label(ram(0x1684)), hw_label(ram(0x168C)))
HW_BODY(VedoDAZU_func_1FC0BAA8) {
  HW_BEGIN(VedoDAZU_func_1FC0BAA8);
  hw_frame_open(ctx, kWaitFrame);
  r[s0] = r[a1];
  r[s1] = 0x1F800000u;
  hw_cycles(ctx, 4);  // est: the routine kept, the base, the branch and its slot
  if (r[a0] == 0) HW_GOTO_AT(ram(0x1664));
  HW_LABEL_AT(ram(0x15C4));
  r[v1] = hw_lw(ctx, kExp2Word, v1);
  r[v0] = kPcsx;
  hw_cycles(ctx, 5);  // est: the base, the word's halves, the branch and its slot
  if (r[v1] == r[v0]) HW_GOTO_AT(ram(0x1664));
  HW_LABEL_AT(ram(0x15DC));  // the field path
  r[s2] = 0x80040000u;
  hw_cycles(ctx, 1);  // est: the parity's base
  HW_LABEL_AT(ram(0x15E0));
  r[v1] = hw_lw(ctx, r[s1] + 0x1814u, v1);
  r[a0] = hw_lw(ctx, r[s2] + (kFieldParity - 0x80040000u), a0);
  r[v0] = r[v1] & 0x2000u;
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if (r[a0] == 0) HW_GOTO_AT(ram(0x1604));
  HW_LABEL_AT(ram(0x15F4));  // parity 1: over on bit 31 clear with the field bit set
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (static_cast<int32_t>(r[v1]) < 0) HW_GOTO_AT(ram(0x1624));
  HW_LABEL_AT(ram(0x15FC));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x1624));
  HW_GOTO_AT(ram(0x164C));
  HW_LABEL_AT(ram(0x1604));  // parity 0: over on bit 31 set with the field bit clear
  hw_cycles(ctx, 3);  // est: the branch and its slot, one no-op
  if (static_cast<int32_t>(r[v1]) >= 0) HW_GOTO_AT(ram(0x1624));
  HW_LABEL_AT(ram(0x1610));
  hw_cycles(ctx, 3);  // est: the branch and its slot, one no-op
  if (r[v0] == 0) HW_GOTO_AT(ram(0x164C));
  HW_LABEL_AT(ram(0x1624));  // not yet: the idle routine, then look again
  hw_cycles(ctx, 2);  // est: the call and its slot
  HW_CALL_REG(8, r[s0]);
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(ram(0x15E0));
  HW_LABEL_AT(ram(0x164C));  // over: the other field next time
  r[a0] = r[a0] == 0 ? 1u : 0u;
  hw_sw(ctx, r[s2] + (kFieldParity - 0x80040000u), r[a0]);
  hw_cycles(ctx, 4);  // est: the compare, the store, the jump and its slot
  HW_GOTO_AT(ram(0x168C));
  HW_LABEL_AT(ram(0x1664));  // the interrupt path: the blank request enabled while it waits
  r[s2] = hw_lw(ctx, kIMask, s2);
  r[v0] = r[s2] | 1u;
  hw_sw(ctx, kIMask, r[v0]);
  hw_cycles(ctx, 3);  // est: the base, the or, the store
  HW_LABEL_AT(ram(0x166C));
  r[v0] = hw_lw(ctx, kIStat, v0);
  r[v0] &= 1u;
  hw_cycles(ctx, 3);  // est: the and, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x1684));
  HW_LABEL_AT(ram(0x1674));
  hw_cycles(ctx, 2);  // est: the call and its slot
  HW_CALL_REG(13, r[s0]);
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(ram(0x166C));
  HW_LABEL_AT(ram(0x1684));  // only the blank request acknowledged, the mask as it was
  r[v0] = hw_lw(ctx, kIStat, v0);
  r[v0] &= ~1u;
  hw_sw(ctx, kIStat, r[v0]);
  hw_sw(ctx, kIMask, r[s2]);
  hw_cycles(ctx, 4);  // est: the mask's halves, the and, two stores
  HW_LABEL_AT(ram(0x168C));
  hw_frame_close(ctx, kWaitFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Display set-up: GPU reset, 640 x 480 interlaced (PAL when a0 != 0), the
// display ranges and start, then the drawing area and offset for the buffer
// at (0, 0), each command word after the ready wait.
HW_BIOS_SHELL(1FC0BB94, kShellOrientation, HW_NO_RESULT, hw_call(kShellGpuReadyWait).returns_to(ram(0x16E8)).with_args(0),
              hw_call(kShellGpuReadyWait).returns_to(ram(0x16F8)).with_args(0),
              hw_call(kShellGpuReadyWait).returns_to(ram(0x170C)).with_args(0))
HW_BODY(VedoDAZU_func_1FC0BB94) {
  HW_BEGIN(VedoDAZU_func_1FC0BB94);
  hw_frame_open(ctx, kSetupFrame);
  r[a0] = r[a0] != 0 ? 1u : 0u;
  hw_sw(ctx, kGp1, 0x00000000u);
  hw_sw(ctx, kGp1, 0x08000027u | r[a0] << 3);
  hw_sw(ctx, kGp1, 0x06C60260u);
  hw_sw(ctx, kGp1, 0x0703FC10u);
  hw_sw(ctx, kGp1, 0x05000800u);
  hw_cycles(ctx, 18);  // est: the test, the base, the shift and or, the values' halves, five stores, the call and its slot
  HW_CALL(0, kShellGpuReadyWait);
  hw_sw(ctx, kGp0, 0xE3000000u);
  hw_cycles(ctx, 4);  // est: the word's half, the store, the call and its slot
  HW_CALL(1, kShellGpuReadyWait);
  hw_sw(ctx, kGp0, 0xE4077E7Fu);
  hw_cycles(ctx, 5);  // est: the word's halves, the store, the call and its slot
  HW_CALL(2, kShellGpuReadyWait);
  hw_sw(ctx, kGp0, 0xE5000000u);
  hw_cycles(ctx, 2);  // est: the word's half, the store
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Vertex output: the point at a0 as the GP0 vertex ((y >> 17) + 240) << 16 |
// ((x >> 17) + 320) & 0xFFFF, with no ready wait.
HW_BIOS_SHELL(1FC0C0DC, kShellAnimPreset, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC0C0DC) {
  HW_BEGIN(VedoDAZU_func_1FC0C0DC);
  r[v1] = hw_lw(ctx, r[a0] + shell_point::kY, v1);
  r[v0] = hw_lw(ctx, r[a0] + shell_point::kX, v0);
  r[v1] = static_cast<uint32_t>(static_cast<int32_t>(r[v1]) >> shell_point::kFractionBits) + 240u;
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> shell_point::kFractionBits) + 320u;
  r[v1] <<= 16;
  r[v0] &= 0xFFFFu;
  r[v1] |= r[v0];
  hw_sw(ctx, kGp0, r[v1]);
  hw_cycles(ctx, 10);  // est: two shifts, two adds, the shift, the mask, the or, the base, the return, the store in its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_shell_display)
