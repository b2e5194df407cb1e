/* The compiled BIOS's back-end record (generated with the BIOS code). */
#ifndef TESSARIN_VEDODAZU_DISPATCH_H
#define TESSARIN_VEDODAZU_DISPATCH_H

#include "runtime/core/psx_bios_backend.h"

PSX_EXTERN_C_BEGIN
extern const PsxBiosBackend VedoDAZU_psx_bios_backend;
void VedoDAZU_psx_dispatch(CPUState* ctx, uint32_t pc);
void VedoDAZU_psx_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret);
PSX_EXTERN_C_END

#endif
