#pragma once
// The widescreen engine on a machine with a 320 x 240 display, every frame
// counted as gameplay, and a settable "command being executed" for the
// primitive questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "machine/machine.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"
#include "runtime/widescreen/ws_sites.h"

namespace ws_test {

inline uint32_t s_cmd_words[16];
inline uint32_t s_cmd_source = 0xFFFFFFFFu;

// The GPU command the engine sees as being executed.
inline void set_command(uint32_t source, std::initializer_list<uint32_t> words = {}) {
  s_cmd_source = source;
  std::fill(std::begin(s_cmd_words), std::end(s_cmd_words), 0u);
  std::copy(words.begin(), words.end(), s_cmd_words);
}

inline void clear_sites() {
  gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
  gpu_ws_set_slti_lower_cull_sites(nullptr, 0);
  gpu_ws_set_negsub_cull_sites(nullptr, 0);
  gpu_ws_set_vxrange_cull_sites(nullptr, 0);
  gpu_ws_set_depth_cull_sites(nullptr, 0);
  gpu_ws_set_plane_nx_sites(nullptr, 0);
  gpu_ws_set_xclip_load_sites(nullptr, 0);
  gpu_ws_set_cull_keep_sites(nullptr, nullptr, nullptr, 0);
  gpu_ws_set_angle_sites(nullptr, nullptr, 0);
  gpu_ws_set_signed_x_bound_sites(nullptr, nullptr, 0);
  gpu_ws_set_aspect_cone(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                         nullptr, nullptr, nullptr);
  const uint32_t w[] = {320, 321}, h[] = {224, 241};
  gpu_ws_set_cull_imms(w, 2, h, 2);
  gpu_ws_set_auto_hooks(0, 0);
  psx_ws_set_backdrop_sites(nullptr, 0);
}

inline void reset_engine() {
  machine_install();
  gpu_reset_state(0);
  gpu_write_gp1(0x08000001u);  // 320 wide
  gpu_write_gp1(0x06C60260u);  // horizontal range 0x260..0xC60
  gpu_write_gp1(0x07040010u);  // lines 16..256
  gpu_write_gp1(0x03000000u);  // display on
  gpu_write_gp1(0x05000000u);  // display start 0, 0
  ws_fb_n = 0;
  gpu_write_gp1(0x05000000u);
  gpu_ws_configure(4, 3, 0, 0, 0);
  gpu_ws_set_full_2d(1);
  gpu_ws_set_gte_game_mode(0);
  gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
  gpu_ws_set_cull_guard_pixels(0);
  gpu_ws_set_activation_guard_pixels(0);
  gpu_ws_set_margin_override(-1);
  gpu_ws_set_auto_ui_squash(0);
  gpu_ws_set_nw_hud_corners(0);
  gpu_ws_set_nw_left_hud_packet_range(0, 0);
  gpu_ws_set_nw_backdrop(0);
  gpu_ws_set_nw_flat_backdrop(0);
  gpu_ws_set_nw_phase_backdrop(0);
  gpu_ws_set_nw_textured_edges(0, 0);
  gpu_ws_set_netplay_local_viewport(0, 0);
  g_ws_bd_margin = 0;
  s_bg_phase_frame = -1;
  s_bg_phase_over = 0;
  clear_sites();
  s_frame_count = 1000;
  set_command(0xFFFFFFFFu);
}

}  // namespace ws_test

class WsEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_test::reset_engine();
    // The primitive questions read the command from the test, not the GPU.
    g_psx_hooks.gpu_current_command = [](uint32_t* source) -> const uint32_t* {
      if (source) *source = ws_test::s_cmd_source;
      return ws_test::s_cmd_words;
    };
  }
  void TearDown() override {
    ws_test::reset_engine();
    gpu_ws_set_full_2d(0);
    psx_hooks_reset();
  }
  // Projection stretch 16:9 (scale 3/4, margin 53) or native wide 16:9 (offset 53).
  static void stretch_16_9() { gpu_ws_configure(16, 9, 0, 0, 1); }
  static void native_16_9() { gpu_ws_configure(16, 9, 0, 0, 2); }
  static void put_word(uint32_t addr, uint32_t v) { std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFC), &v, 4); }
  static void put_half(uint32_t addr, uint16_t v) { std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFE), &v, 2); }
};
