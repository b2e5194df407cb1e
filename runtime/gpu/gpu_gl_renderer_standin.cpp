// Stand-in until the OpenGL renderer is built: no table, so a request for it
// falls back to the software renderer.
#include "runtime/gpu/gpu_gl_renderer.h"

const GpuBackend* gl_backend_get() { return nullptr; }

void gl_renderer_set_cpu_auth_dual(int) {}
int gl_renderer_cpu_auth_dual(void) { return 0; }
void gl_renderer_set_scanlines(int, float) {}
void gl_renderer_set_display_aspect(int, int) {}
void gl_renderer_set_wide_fast(int) {}
void gl_renderer_shutdown(void) {}
