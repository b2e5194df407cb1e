// Stand-in for the Vulkan back end's lookup: there is no Vulkan table.
#include "runtime/gpu/gpu_vk_renderer.h"

const GpuBackend* vk_backend_get() { return nullptr; }
void vk_renderer_shutdown(void) {}
