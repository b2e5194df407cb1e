#pragma once
// Widescreen engine: the per-site questions and widened values that guest
// code asks at configured code sites (culling compares, view angles, bounds,
// the scrolling backdrop). Compiled code has them built in; the interpreter
// asks them while the engine is on (ws_mode != 0).
#include <cstdint>

#include "runtime/core/hooks.h"

struct CPUState;

int psx_ws_backdrop_preload();
// A backdrop value at a recognised site: widened by the backdrop margin
// (right values outward to the right, left ones to the left).
uint32_t psx_ws_backdrop_value(uint32_t operand, int kind_is_2, int32_t magnitude);
void psx_ws_backdrop_ring_note(uint32_t pc, int kind, int32_t magnitude, uint32_t operand, uint32_t result,
                               int32_t r23_low_half, int32_t scratch_174_high, uint32_t byte_at_r16_plus_3,
                               uint32_t r20, uint32_t r16);
int psx_ws_is_backdrop_site(uint32_t pc);
uint16_t psx_ws_backdrop_x(uint16_t value);
int psx_ws_angle_site(uint32_t pc, uint32_t insn, uint32_t* out);
int psx_ws_is_cull_bias_site(uint32_t pc);
int psx_ws_is_cull_negsub_site(uint32_t pc);
int psx_ws_is_cull_depth_site(uint32_t pc);
int psx_ws_is_cull_slti_lower_site(uint32_t pc);
int psx_ws_is_cull_slti_site(uint32_t pc);
int psx_ws_is_cull_vxrange_site(uint32_t pc);
int psx_ws_is_cull_range_site(uint32_t pc);
int psx_ws_is_cull_plane_nx_site(uint32_t pc);
int psx_ws_is_cull_xclip_load_site(uint32_t pc);
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t insn);
int psx_ws_aspect_cone_site(CPUState* ctx, uint32_t pc, uint32_t insn, int value, int* out);
int psx_ws_cull_keep_site(uint32_t pc, uint32_t insn, int value, int* out);
int psx_ws_activation_margin();
int psx_ws_depth_bound(int bound);
int psx_ws_cull_slti(int value, uint32_t imm16);
int psx_ws_cull_slti_lower(int value, uint32_t imm16);
int psx_ws_cull_sltiu(uint32_t value, uint32_t imm16);
int psx_ws_cull_vxrange(uint32_t value, uint32_t imm16);
int psx_ws_cull_bltz(int value);
int psx_ws_auto_cull_on();
int psx_ws_is_cull_w_imm(uint32_t imm16);
int psx_ws_func_has_screen_cull(const uint32_t* words, int count);
int psx_ws_cull_bltz_at(const uint32_t* words, int count, int index);
uint32_t psx_ws_player_x_bound(uint32_t value);
uint32_t psx_ws_plane_nx(uint32_t value);
uint32_t psx_ws_xclip_bound(uint32_t value);
int psx_ws_cull_keep_result(int vanilla, int result);
// A Q12 view half-angle widened for margin m (libm atan/tan), and the same
// for native overlay code with the current margin.
int psx_ws_widen_angle_q12(int angle, int m);
int psx_ws_angle_widen(int angle);
// The aspect cone: 1 skips the object, 0 keeps it.
int psx_ws_aspect_cone_result(uint32_t pc, int vanilla, uint32_t object, int x, int z, int y);
int psx_ws_aspect_cone_contains(int x, int z, int y, int f0, int f1, int f2, int cosine, int m);
// Sprite tag: native overlay code names the packet (a0) it is about to emit.
void psx_ws_sprite_tag(CPUState* ctx);

// Backdrop range the interpreter's backdrop hook publishes, and a flag set
// when the interpreter produced a backdrop value.
extern uint32_t g_ws_backdrop_lo, g_ws_backdrop_hi;
extern int g_ws_bd_from_interp;

