#pragma once
// Vulkan back end: named by the interface, not part of this build.
#include "runtime/gpu/gpu_render.h"

// Always null in this build.
const GpuBackend* vk_backend_get();
// No Vulkan presenter in this build: nothing to release.
void vk_renderer_shutdown(void);
