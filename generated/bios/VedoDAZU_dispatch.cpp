// The bundled BIOS back end: the image the hand-written BIOS code is written
// for, and its two dispatcher entries, which run over the rows the resolver
// published at start-up (none until then: everything runs interpreted from
// the user's image). The kernel body list is published with the rows.
#include "generated/bios/VedoDAZU_dispatch.h"

#include "runtime/core/dispatch.h"

void VedoDAZU_psx_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_installed(ctx, pc); }
void VedoDAZU_psx_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) { psx_dispatch_call_installed(ctx, pc, ret); }

const PsxBiosBackend VedoDAZU_psx_bios_backend = {&VedoDAZU_psx_bios_image, VedoDAZU_psx_dispatch,
                                                  VedoDAZU_psx_dispatch_call, nullptr, 0};
