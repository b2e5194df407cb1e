// Stand-in until the OpenGL renderer is built: no table, so a request for it
// falls back to the software renderer.
#include "runtime/gpu/gpu_gl_renderer.h"

const GpuBackend* gl_backend_get() { return nullptr; }
