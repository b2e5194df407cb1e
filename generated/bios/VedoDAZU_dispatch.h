/* The compiled BIOS's back-end record (generated with the BIOS code). */
#ifndef TESSARIN_VEDODAZU_DISPATCH_H
#define TESSARIN_VEDODAZU_DISPATCH_H

#include "runtime/core/psx_bios_backend.h"

PSX_EXTERN_C_BEGIN
extern const PsxBiosBackend VedoDAZU_psx_bios_backend;
PSX_EXTERN_C_END

#endif
