// Stand-in until the widescreen engine's site tables exist: no code site is
// configured, so every question says no and every value stays as it is.
#include "runtime/widescreen/ws_sites.h"

#include <climits>

#include "runtime/widescreen/gpu_ws.h"

uint32_t g_ws_backdrop_lo = 0, g_ws_backdrop_hi = 0;
int g_ws_bd_from_interp = 0;

int psx_ws_backdrop_preload() { return 0; }
uint32_t psx_ws_backdrop_value(uint32_t operand, int, int32_t) { return operand; }
void psx_ws_backdrop_ring_note(uint32_t, int, int32_t, uint32_t, uint32_t, int32_t, int32_t, uint32_t, uint32_t,
                               uint32_t) {}
int psx_ws_is_backdrop_site(uint32_t) { return 0; }
uint16_t psx_ws_backdrop_x(uint16_t value) { return value; }
int psx_ws_angle_site(uint32_t, uint32_t, uint32_t*) { return 0; }
int psx_ws_is_cull_bias_site(uint32_t) { return 0; }
int psx_ws_is_cull_negsub_site(uint32_t) { return 0; }
int psx_ws_is_cull_depth_site(uint32_t) { return 0; }
int psx_ws_is_cull_slti_lower_site(uint32_t) { return 0; }
int psx_ws_is_cull_slti_site(uint32_t) { return 0; }
int psx_ws_is_cull_vxrange_site(uint32_t) { return 0; }
int psx_ws_is_cull_range_site(uint32_t) { return 0; }
int psx_ws_is_cull_plane_nx_site(uint32_t) { return 0; }
int psx_ws_is_cull_xclip_load_site(uint32_t) { return 0; }
int psx_ws_is_signed_x_bound_site(uint32_t, uint32_t) { return 0; }
int psx_ws_aspect_cone_site(CPUState*, uint32_t, uint32_t, int, int*) { return 0; }
int psx_ws_cull_keep_site(uint32_t, uint32_t, int, int*) { return 0; }
int psx_ws_activation_margin() { return 0; }
int psx_ws_depth_bound(int bound) { return bound; }
int psx_ws_cull_slti(int value, uint32_t imm16) {
  return value < static_cast<int>(static_cast<int16_t>(imm16)) + psx_ws_x_margin();
}
int psx_ws_cull_slti_lower(int value, uint32_t imm16) {
  return value < static_cast<int>(static_cast<int16_t>(imm16)) - psx_ws_x_margin();
}
int psx_ws_cull_sltiu(uint32_t value, uint32_t imm16) {
  const uint32_t m = static_cast<uint32_t>(psx_ws_x_margin());
  return value + m < static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm16))) + 2 * m;
}
int psx_ws_cull_vxrange(uint32_t value, uint32_t imm16) {
  const uint32_t m = static_cast<uint32_t>(psx_ws_x_margin());
  return static_cast<uint16_t>(value + m) < imm16 + 2 * m;
}
int psx_ws_cull_bltz(int value) { return value < -psx_ws_x_margin(); }
int psx_ws_auto_cull_on() { return 0; }
int psx_ws_is_cull_w_imm(uint32_t) { return 0; }
int psx_ws_func_has_screen_cull(const uint32_t*, int) { return 0; }
int psx_ws_cull_bltz_at(const uint32_t*, int, int) { return 0; }
uint32_t psx_ws_player_x_bound(uint32_t value) { return value; }
uint32_t psx_ws_plane_nx(uint32_t value) { return value; }
uint32_t psx_ws_xclip_bound(uint32_t value) { return psx_ws_x_margin() != 0 ? INT_MAX : value; }
void psx_ws_sprite_tag(CPUState*) {}
int psx_ws_cull_keep_result(int vanilla, int) { return vanilla; }
int psx_ws_aspect_cone_result(uint32_t, int vanilla, uint32_t, int, int, int) { return vanilla; }
int psx_ws_angle_widen(int angle) { return angle; }
