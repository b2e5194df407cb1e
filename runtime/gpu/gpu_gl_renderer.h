#pragma once
// OpenGL renderer: the part of its interface that the renderer selection needs.
#include "runtime/gpu/gpu_render.h"

// The OpenGL renderer's table, or null when it is not available.
const GpuBackend* gl_backend_get();
