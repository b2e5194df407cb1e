// The tessarin program: registers the compiled BIOS back end and runs the
// start-up sequence, whose result is the exit status.
#include "frontend/startup.h"
#include "generated/bios/VedoDAZU_dispatch.h"
#include "runtime/core/psx_bios_backend.h"

int main(int argc, char** argv) {
  psx_bios_register(&VedoDAZU_psx_bios_backend);
  return SDL_main(argc, argv);
}
