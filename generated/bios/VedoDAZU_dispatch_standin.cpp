// Stand-in until the BIOS code is generated: the record names the image the
// code is compiled from, and has no compiled code to run.
#include "generated/bios/VedoDAZU_dispatch.h"

const PsxBiosBackend VedoDAZU_psx_bios_backend = {&VedoDAZU_psx_bios_image, nullptr, nullptr, nullptr, 0};
