// Leaving the BIOS proper for other code: the shell launch copies the boot
// shell out of the ROM to RAM 0x80030000 in chunks of at most 0x8000 bytes,
// flushes the instruction cache and jumps to it (the shell returns to the
// launch's caller); the two expansion hooks jump into the expansion-1 region
// when it carries the image's identification text, behind a gate that never
// opens with this image (the first reset word is never equal to its own
// address); and an empty routine main calls beside them.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:), loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_shell_launch)

namespace {
constexpr uint32_t kShellRom = 0xBFC0A500u, kShellRomEnd = 0xBFC1E244u;  // the shell's image in the ROM
constexpr uint32_t kIdText = 0xBFC09C40u;  // image data
constexpr hw::Frame kLaunchFrame{48, {{s0, 32}, {s1, 36}, {s2, 40}, {ra, 44}}};
}  // namespace

// Shell launch: a0 = the value handed to the shell.
HW_BIOS_ROM(1FC074DC, 0xBFC07578u, HW_NO_RESULT,
            hw_label(0xBFC07510u), hw_label(0xBFC07518u), hw_call(kFlushCache).returns_to(0xBFC07520u).with_args(0),
            hw_label(0xBFC07540u), hw_label(0xBFC07548u), hw_label(0xBFC0754Cu),
            hw_call(kBlockCopy).returns_to(0xBFC0755Cu))
HW_BODY(VedoDAZU_func_1FC074DC) {
  HW_BEGIN(VedoDAZU_func_1FC074DC);
  hw_frame_open(ctx, kLaunchFrame);
  r[a1] = kShellRom;
  r[s0] = kShellRomEnd - r[a1];
  r[s2] = r[a0];
  r[a0] = kShellEntry;
  r[s1] = 0x8001u;
  hw_cycles(ctx, 8);  // est: source and destination in two each, the size, the value kept, the bound, the test
  if (r[s0] != 0) HW_GOTO_AT(0xBFC07540u);
  HW_LABEL_AT(0xBFC07510u);  // copied
  hw_cycles(ctx, 2);  // est: the jump to the flush and its slot
  HW_LABEL_AT(0xBFC07518u);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kFlushCache);
  r[a0] = r[s2];
  r[t9] = kShellEntry;
  hw_frame_close(ctx, kLaunchFrame);  // its sp in the jump's delay slot: the shell returns to the launch's caller
  hw_cycles(ctx, 3);  // est: the value, the entry's address, the jump
  HW_EXIT_TO(r[t9]);
  HW_LABEL_AT(0xBFC07540u);  // one chunk
  r[a2] = r[s0];
  r[at] = r[s0] < r[s1] ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the compare and the branch (the length in its slot)
  if (r[at] != 0) HW_GOTO_AT(0xBFC0754Cu);
  HW_LABEL_AT(0xBFC07548u);
  r[a2] = 0x8000u;
  hw_cycles(ctx, 1);  // est: the whole chunk's length
  HW_LABEL_AT(0xBFC0754Cu);
  hw_sw(ctx, r[sp] + 16u, r[a2]);
  hw_sw(ctx, r[sp] + 20u, r[a1]);
  hw_sw(ctx, r[sp] + 24u, r[a0]);
  hw_cycles(ctx, 1);  // est: the call (the stores go uncharged)
  HW_CALL(6, kBlockCopy);
  r[a2] = hw_lw(ctx, r[sp] + 16u, a2);
  r[a1] = hw_lw(ctx, r[sp] + 20u, a1);
  r[a0] = hw_lw(ctx, r[sp] + 24u, a0);
  r[a0] += r[a2];
  r[a1] += r[a2];
  r[s0] -= r[a2];
  hw_cycles(ctx, 5);  // est: the three adds, the test and its slot
  if (r[s0] != 0) HW_GOTO_AT(0xBFC07540u);
  HW_GOTO_AT(0xBFC07510u);
  HW_END();
}

namespace {
// The two hooks differ only in where they look (the text, the word holding
// the entry address) and where their code lies.
struct ExpansionHook {
  uint32_t text, entry_word;
  uint32_t compare, next_character, step, jump, leave;  // the labels
};
constexpr ExpansionHook kHook1{0x1F000084u, 0x1F000080u, 0xBFC07440u, 0xBFC0744Cu,
                               0xBFC07460u, 0xBFC07468u, 0xBFC0747Cu};
constexpr ExpansionHook kHook2{0x1F000004u, 0x1F000000u, 0xBFC07498u, 0xBFC074A4u,
                               0xBFC074B8u, 0xBFC074C0u, 0xBFC074D4u};
}  // namespace

#define BIOS_EXPANSION_HOOK(HOOK)                                          \
  r[v0] = hw_lw(ctx, kResetVector, v0); /* its first word: never its address */ \
  r[v1] = kResetVector;                                                    \
  hw_cycles(ctx, 4); /* est: the address halves, the compare, its slot */  \
  if (r[v0] != r[v1]) HW_GOTO_AT(HOOK.leave);                              \
  HW_LABEL_AT(HOOK.compare); /* the gate is open: compare the identification */ \
  r[a0] = HOOK.text;                                                       \
  r[a1] = kIdText;                                                         \
  hw_cycles(ctx, 3); /* est: the two addresses' halves */                  \
  HW_LABEL_AT(HOOK.next_character);                                        \
  r[v0] = hw_lb(ctx, r[a0], v0);                                           \
  r[v1] = hw_lb(ctx, r[a1], v1);                                           \
  hw_cycles(ctx, 3); /* est: the compare, its slot */                      \
  if (r[v0] != r[v1]) HW_GOTO_AT(HOOK.leave);                              \
  HW_LABEL_AT(HOOK.step); /* up to and including the text's zero */        \
  r[a0] += 1u;                                                             \
  r[a1] += 1u;                                                             \
  hw_cycles(ctx, 3); /* est: two increments, the test */                   \
  if (r[v1] != 0) HW_GOTO_AT(HOOK.next_character);                         \
  HW_LABEL_AT(HOOK.jump); /* a jump: the expansion returns to our caller */ \
  r[t9] = hw_lw(ctx, HOOK.entry_word, t9);                                 \
  hw_cycles(ctx, 3); /* est: the address half, the jump, its slot */       \
  HW_EXIT_TO(r[t9]);                                                       \
  HW_LABEL_AT(HOOK.leave);                                                 \
  hw_cycles(ctx, 2); /* est: the return, its slot */                       \
  HW_RETURN();

// Expansion hook 1 (called by main).
HW_BIOS_ROM(1FC0742C, 0xBFC07484u, HW_LEAF | HW_NO_RESULT, hw_label(kHook1.compare), hw_label(kHook1.next_character),
            hw_label(kHook1.step), hw_label(kHook1.jump), hw_label(kHook1.leave))
HW_BODY(VedoDAZU_func_1FC0742C) {
  HW_BEGIN(VedoDAZU_func_1FC0742C);
  BIOS_EXPANSION_HOOK(kHook1)
  HW_END();
}

// Expansion hook 2 (called by the boot sequence after the CD-ROM set-up).
HW_BIOS_ROM(1FC07484, 0xBFC074DCu, HW_LEAF | HW_NO_RESULT, hw_label(kHook2.compare), hw_label(kHook2.next_character),
            hw_label(kHook2.step), hw_label(kHook2.jump), hw_label(kHook2.leave))
HW_BODY(VedoDAZU_func_1FC07484) {
  HW_BEGIN(VedoDAZU_func_1FC07484);
  BIOS_EXPANSION_HOOK(kHook2)
  HW_END();
}

#undef BIOS_EXPANSION_HOOK

// The empty routine main calls beside the first hook.
HW_BIOS_ROM(1FC07424, 0xBFC0742Cu, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC07424) {
  HW_BEGIN(VedoDAZU_func_1FC07424);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_boot_shell_launch)
