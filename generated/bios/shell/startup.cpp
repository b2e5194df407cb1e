// The boot shell's start-up and its byte fill. The kernel's launcher jumps to
// the start-up at 0x80030000 with the boot sequence's return address in ra;
// it raises the expansion-2 delay/size register to at least 0x00080000,
// zeroes the shell's bss and jumps on (without linking) into the intro
// routine, which returns to the kernel itself. The byte fill is a plain
// forward loop whose only caller is the module player's set-up.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_startup)

namespace {
using shell_image::ram;
constexpr uint32_t kExp2Delay = 0x1F80101Cu;  // expansion-region-2 delay/size register
constexpr uint32_t kExp2Floor = 0x00080000u, kExp2Step = 0x00010000u;
}  // namespace

// Start-up: a0 from the kernel is not used; the intro gets a0 = 1 and a1 =
// the first word after the code.
HW_BIOS_SHELL(1FC0A500, kShellIntro, HW_LEAF | HW_NO_RESULT, hw_label(ram(0x0010)), hw_label(ram(0x001C)),
              hw_label(ram(0x0024)), hw_label(ram(0x0044)), hw_label(ram(0x0054)))
HW_BODY(VedoDAZU_func_1FC0A500) {
  HW_BEGIN(VedoDAZU_func_1FC0A500);
  r[t2] = hw_lw(ctx, kExp2Delay, t2);
  r[t0] = kExp2Floor;
  r[t1] = kExp2Step;
  hw_cycles(ctx, 3);  // est: the register's address half and the two constants
  HW_LABEL_AT(ram(0x0010));  // raised in steps while below the floor
  r[at] = static_cast<int32_t>(r[t2]) < static_cast<int32_t>(r[t0]) ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the signed compare, the branch and its slot
  if (r[at] == 0) HW_GOTO_AT(ram(0x0024));
  HW_LABEL_AT(ram(0x001C));
  r[t2] = hw_add_trapping(ctx, r[t2], r[t1]);
  hw_cycles(ctx, 2);  // est: the jump back and the add in its slot
  HW_GOTO_AT(ram(0x0010));
  HW_LABEL_AT(ram(0x0024));
  hw_sw(ctx, kExp2Delay, r[t2]);
  r[t0] = shell_image::kBss;
  r[t1] = shell_image::kBssEnd;
  hw_cycles(ctx, 8);  // est: the address half and the store, the two bounds' halves, the test and its slot
  if (r[t0] == r[t1]) HW_GOTO_AT(ram(0x0054));
  HW_LABEL_AT(ram(0x0044));  // the bss, one word a pass
  hw_sw(ctx, r[t0], 0);
  r[t0] += 4u;
  hw_cycles(ctx, 4);  // est: the store, the step, the test and its slot
  if (r[t0] != r[t1]) HW_GOTO_AT(ram(0x0044));
  HW_LABEL_AT(ram(0x0054));
  r[a1] = shell_image::kData;
  r[a0] = 1u;
  hw_cycles(ctx, 4);  // est: the address's halves, the jump and a0 in its slot
  HW_EXIT_TO(kShellIntro);
  HW_END();
}

// Byte fill: a0 destination, a1 value (its low byte), a2 count (unsigned);
// v0 = a0, v1 left one past the end. The pointer runs in v1, one ahead of the
// byte it stores, and the end in a2.
HW_BIOS_SHELL(1FC0B160, kShellCdSectorDma, HW_LEAF, hw_label(ram(0x0C6C)), hw_label(ram(0x0C74)),
              hw_label(ram(0x0C7C)))
HW_BODY(VedoDAZU_func_1FC0B160) {
  HW_BEGIN(VedoDAZU_func_1FC0B160);
  r[a2] = r[a0] + r[a2];
  r[v1] = r[a0];
  hw_cycles(ctx, 3);  // est: the end, the jump to the test, the pointer in its slot
  HW_GOTO_AT(ram(0x0C74));
  HW_LABEL_AT(ram(0x0C6C));
  hw_sb(ctx, r[v1] - 1u, r[a1]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x0C74));  // the test; the step in its slot runs on the way out too
  r[at] = r[v1] != r[a2] ? 1u : 0u;
  r[v1] += 1u;
  hw_cycles(ctx, 2);  // est: the test and the step in its slot
  if (r[at] != 0) HW_GOTO_AT(ram(0x0C6C));
  HW_LABEL_AT(ram(0x0C7C));
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_shell_startup)
