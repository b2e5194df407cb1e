// Stand-in until the cull, backdrop, HUD and native-wide modules exist: no
// local viewport, no native-wide surfaces, no UI prepass, no hook counters,
// and no primitive belongs to a stretched backdrop.
#include "runtime/core/display_info.h"
#include "runtime/core/hooks.h"
#include "runtime/widescreen/gpu_ws.h"

int ws_disp_w() {
  GpuDisplayInfo info{};
  g_psx_hooks.gpu_get_display_info(&info);
  return info.width > 0 ? info.width : 320;
}
int ws_nw_offset() { return 0; }
void ws_nw_sync_target() {}
int ws_local_viewport_layout(int*, int*, int*, int*) { return 0; }
void ws_ui_prepass_reset() {}
void ws_hooks_debug_fill(GpuWsDebug*) {}
int psx_ws_prim_in_backdrop() { return 0; }
void gpu_ws_begin_linked_list() {}
void gpu_ws_end_linked_list() {}
void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_restore_linked_list_rank(int32_t) {}
void gpu_set_gp0_linked_list_node(uint32_t, uint32_t) {}
int gpu_ws_nw_flat_backdrop_enabled() { return 0; }
