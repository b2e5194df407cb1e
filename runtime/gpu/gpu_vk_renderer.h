#pragma once
// Vulkan back end: named by the interface, not part of this build.
#include "runtime/gpu/gpu_render.h"

// Always null in this build.
const GpuBackend* vk_backend_get();
