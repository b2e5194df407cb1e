#pragma once
// OpenGL renderer: the part of its interface that the renderer selection needs.
#include "runtime/gpu/gpu_render.h"

// The OpenGL renderer's table, or null when it is not available.
const GpuBackend* gl_backend_get();

// Presenter settings start-up hands over.
void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual(void);
void gl_renderer_set_scanlines(int on, float strength);
void gl_renderer_set_display_aspect(int num, int den);
void gl_renderer_set_wide_fast(int on);
// Releases the presenter and its context.
void gl_renderer_shutdown(void);
