// The first two guest routines: the reset vector sets the bus timing and the
// RAM size register and jumps to the boot entry, which sets the remaining bus
// registers, clears the general and coprocessor-0 registers (BEV ends here),
// flushes the instruction cache, copies the kernel image out of the ROM,
// clears the kernel's data, sets the boot stack and calls the start-up
// routine; should that ever return, it writes two line feeds to the debug
// port and spins.
//
// Timing basis: the described steps, one cycle per instruction they name (the
// copy seven per word, the clear four); the ROM loads timed by their helper.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_reset_and_boot_entry)

// Reset vector: no arguments; leaves for the boot entry.
HW_BIOS_ROM(1FC00000, 0xBFC00084u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC00000) {
  HW_BEGIN(VedoDAZU_func_1FC00000);
  r[t0] = 0x0013243Fu;
  r[at] = 0x1F800000u;
  hw_cycles(ctx, 3);  // est: lui / ori of the value, lui of the base
  hw_sw(ctx, 0x1F801010u, r[t0]);
  r[t0] = 0x00000B88u;
  hw_cycles(ctx, 4);  // est: the store, a no-op, the value and the base
  hw_sw(ctx, 0x1F801060u, r[t0]);
  hw_cycles(ctx, 1 + 20 + 2);  // est: the store, twenty no-ops, the jump and its delay slot
  HW_EXIT_TO(kBootEntry);
  HW_END();
}

// Boot entry: no arguments; never returns.
HW_BIOS_ROM(1FC001AC, 0xBFC0039Cu, HW_NO_RESULT,
            hw_call(kFlushCache).returns_to(0xBFC002A8u).with_args(0), hw_label(0xBFC00314u), hw_label(0xBFC00330u),
            hw_label(0xBFC00348u), hw_label(0xBFC00358u), hw_call(kBiosStartup).returns_to(0xBFC00380u).with_args(0),
            hw_label(0xBFC00394u))
HW_BODY(VedoDAZU_func_1FC001AC) {
  HW_BEGIN(VedoDAZU_func_1FC001AC);
  {
    // The bus registers in their documented order, each value built just before its store.
    static constexpr uint32_t kBus[][2] = {
        {0x1F801020u, 0x00031125u}, {0x1F801000u, 0x1F000000u}, {0x1F801004u, 0x1F802000u},
        {0x1F801008u, 0x0013243Fu}, {0x1F801014u, 0x200931E1u}, {0x1F801018u, 0x00020843u},
        {0x1F80100Cu, 0x00003022u}, {0x1F80101Cu, 0x00080777u}};
    for (const auto& b : kBus) {
      r[t0] = b[1];
      r[at] = 0x1F800000u;
      hw_cycles(ctx, 3);  // est: the value (lui / ori, or addiu) and the base
      hw_sw(ctx, b[0], r[t0]);
      hw_cycles(ctx, 1);  // est: the store
    }
  }
  for (unsigned i = 1; i < 32; i++) r[i] = 0;  // at first, ra last
  hw_cycles(ctx, 31 + 2);  // est: 31 moves from r0, the call and its delay slot
  HW_CALL(0, kFlushCache);
  {
    static constexpr unsigned kCop0[] = {7, 3, 5, 6, 9, 11, 12, 13};
    for (unsigned n : kCop0) ctx->cop0[n] = 0;
    ctx->cop0[PSX_COP0_SR] = 0x40000000u;  // coprocessor 2 usable, BEV clear, interrupts off
    hw_cycles(ctx, 9 * 2 + 2);  // est: nine writes, each with its no-op, the status value built
  }
  r[t0] = kKernelImage;
  r[t1] = kKernelData;
  r[t2] = kKernelImageRom;
  hw_cycles(ctx, 6);  // est: t0, t1 and t2 built, the test and its delay slot
  if (r[t0] == r[t1]) HW_GOTO_AT(0xBFC00330u);
  HW_LABEL_AT(0xBFC00314u);  // the kernel image, word by word
  r[t3] = hw_lw(ctx, r[t2], t3);
  hw_sw(ctx, r[t0], r[t3]);
  r[t0] += 4u;
  r[t2] += 4u;
  hw_cycles(ctx, 6);  // est: with the load seven per word: no-op, store, two adds, test, delay slot
  if (r[t0] != r[t1]) HW_GOTO_AT(0xBFC00314u);
  HW_LABEL_AT(0xBFC00330u);  // the kernel's data cleared
  r[t0] = kKernelData;
  r[t1] = 0xB15Cu;
  hw_cycles(ctx, 5);  // est: t0 and t1 built, the test and its delay slot
  if (r[t0] == r[t1]) HW_GOTO_AT(0xBFC00358u);
  HW_LABEL_AT(0xBFC00348u);
  hw_sw(ctx, r[t0], 0);
  r[t0] += 4u;
  hw_cycles(ctx, 4);  // est: four per word: store, add, test, delay slot
  if (r[t0] != r[t1]) HW_GOTO_AT(0xBFC00348u);
  HW_LABEL_AT(0xBFC00358u);  // the boot stack
  r[sp] = 0x80200000u - 256u;
  r[fp] = r[sp];
  r[t0] = 0xB88u;
  r[at] = 0x1F800000u;
  hw_sw(ctx, 0x1F801060u, r[t0]);
  r[t0] = 2;
  hw_sw(ctx, kRamSizeMiB, r[t0]);
  hw_cycles(ctx, 10);  // est: sp, fp, the values and base, the two stores, the call and its slot
  HW_CALL(5, kBiosStartup);
  r[t0] = 0x1F802080u;
  r[t1] = 0x0Au;
  hw_sb(ctx, 0x1F802080u, r[t1]);
  hw_sb(ctx, 0x1F802081u, r[t1]);
  hw_cycles(ctx, 5);  // est: t0 and t1 built, the two byte stores, the last no-op
  HW_LABEL_AT(0xBFC00394u);  // a branch to itself; interrupts still come
  hw_cycles(ctx, 2);  // est: the branch and its no-op
  HW_GOTO_AT(0xBFC00394u);
  HW_END();
}

HW_PART_END(bios_boot_reset_and_boot_entry)
