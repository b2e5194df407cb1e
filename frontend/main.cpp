// The tessarin program: registers the compiled BIOS back end and runs the
// start-up sequence, whose result is the exit status.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "frontend/startup.h"
#include "generated/bios/VedoDAZU_dispatch.h"
#include "runtime/core/psx_bios_backend.h"

int main(int argc, char** argv) {
  // SDL does not own the process entry; start-up is SDL_main, called here.
  SDL_SetMainReady();
  psx_bios_register(&VedoDAZU_psx_bios_backend);
  return SDL_main(argc, argv);
}
