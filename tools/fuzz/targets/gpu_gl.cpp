// The GPU target's streams on the OpenGL renderer, in one window and context
// for the whole run. Without a display it stops at once with status 3.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "tools/fuzz/gpu_stream.h"

namespace {

void set_up(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "fuzz_gpu_gl: no display: %s\n", SDL_GetError());
    std::exit(3);
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window* window = SDL_CreateWindow("tessarin fuzz", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
  MachineConfig config;
  config.renderer = 1;
  fuzz::power_on(config);
  if (!window || !gl_renderer_init_context(window)) {
    std::fprintf(stderr, "fuzz_gpu_gl: no OpenGL 3.3 context: %s\n", SDL_GetError());
    std::exit(3);
  }
  gl_renderer_set_swap_interval(0);
}

}  // namespace

// The display libraries (SDL, D-Bus, Mesa) keep allocations until the process
// ends: leak reports at exit would be theirs.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

const fuzz::Target fuzz::kTarget = {fuzz::gpu_stream_seeds, set_up};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  fuzz::gpu_stream_run(in, 1);
  return 0;
}
