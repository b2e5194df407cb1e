// GP0 command execution: counting and recording, the widescreen activity
// notes, environment commands, fill, VRAM copy and the transfer set-ups.
#include "runtime/core/hooks.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"

namespace psxgpu {

uint64_t gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;
uint32_t gp0_opcode_count[256];
int32_t g_doff_cnt_this, g_doff_min_this = 0x7FFFFFFF, g_doff_max_this = -0x7FFFFFFF;
int32_t g_doff_cnt_last, g_doff_min_last, g_doff_max_last;

uint32_t frame_now() { return uint32_t(s_frame_count); }

namespace {

bool native_wide_active() { return ws_mode == 2 && !gpu_ws_present_native_43(); }

bool is_wide_frame_buffer(int32_t column) {
  const int n = ws_fb_n < 4 ? ws_fb_n : 4;
  for (int i = 0; i < n; ++i)
    if (int32_t(ws_fb_base[i]) == column) return true;
  return false;
}

// Overhang note: polygons reaching well past the displayed width count
// towards the widescreen engine's frame classification.
void note_overhang(uint32_t opcode, uint32_t frame) {
  if (psx_ws_prim_is_tagged()) return;
  const int k = 1 + ((opcode >> 2) & 1) + ((opcode >> 4) & 1);
  const int nv = (opcode & 8) ? 4 : 3;
  int32_t lo = vtx_x(g_gpu.gp0_cmd_buf[1]), hi = lo;
  for (int i = 1; i < nv; ++i) {
    const int32_t x = vtx_x(g_gpu.gp0_cmd_buf[1 + i * k]);
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
  }
  const bool over = lo < -24 || hi > ws_disp_w() + 24;
  if (!over) return;
  const int32_t f = int32_t(frame);
  if (f != ws_ovh_frame) {
    ws_ovh_prev = (ws_ovh_frame + 1 == f) ? ws_ovh_count : 0;
    ws_ovh_frame = f;
    ws_ovh_count = 1;
    return;
  }
  ws_ovh_count += 1;
  if (ws_ovh_count > 3 && ws_last_ovh_stamp != f) {
    if (ws_last_ovh_stamp + 1 == f) ws_sust_ovh_stamp = f;
    ws_last_ovh_stamp = f;
  }
}

void exec_fill() {
  const uint16_t colour = rgb24_to_15(g_gpu.gp0_cmd_buf[0]);
  const int x = int(g_gpu.gp0_cmd_buf[1] & 0x3F0);
  const int y = int((g_gpu.gp0_cmd_buf[1] >> 16) & 0x1FF);
  const int w = int(((g_gpu.gp0_cmd_buf[2] & 0x3FF) + 15) & 0x7F0);
  const int h = int((g_gpu.gp0_cmd_buf[2] >> 16) & 0x1FF);
  gr_fill_rect(x, y, w, h, colour);
  if (native_wide_active()) {
    int column = 0;
    if (is_wide_frame_buffer(x) || (ws_local_viewport_draw_target(&column) && column == x))
      gr_wide_clear(x, y, h, colour);
  }
}

void exec_copy() {
  const int sx = int(g_gpu.gp0_cmd_buf[1] & 0x3FF), sy = int((g_gpu.gp0_cmd_buf[1] >> 16) & 0x1FF);
  const int dx = int(g_gpu.gp0_cmd_buf[2] & 0x3FF), dy = int((g_gpu.gp0_cmd_buf[2] >> 16) & 0x1FF);
  int w = int(g_gpu.gp0_cmd_buf[3] & 0x3FF), h = int((g_gpu.gp0_cmd_buf[3] >> 16) & 0x1FF);
  if (w == 0) w = 1024;
  if (h == 0) h = 512;
  gr_copy_rect(sx, sy, dx, dy, w, h);
}

void exec_cpu_to_vram() {
  g_gpu.vram_write_x = uint16_t(g_gpu.gp0_cmd_buf[1] & 0x3FF);
  g_gpu.vram_write_y = uint16_t((g_gpu.gp0_cmd_buf[1] >> 16) & 0x1FF);
  g_gpu.vram_write_w = uint16_t(g_gpu.gp0_cmd_buf[2] & 0x3FF);
  g_gpu.vram_write_h = uint16_t((g_gpu.gp0_cmd_buf[2] >> 16) & 0x1FF);
  if (g_gpu.vram_write_w == 0) g_gpu.vram_write_w = 1024;
  if (g_gpu.vram_write_h == 0) g_gpu.vram_write_h = 512;
  gp0_open_a0_history();
  g_gpu.vram_write_col = g_gpu.vram_write_row = 0;
  g_gpu.vram_write_remaining = (uint32_t(g_gpu.vram_write_w) * g_gpu.vram_write_h + 1) / 2;
  g_gpu.gp0_state = 2;
}

void exec_vram_to_cpu() {
  g_gpu.vram_read_x = uint16_t(g_gpu.gp0_cmd_buf[1] & 0x3FF);
  g_gpu.vram_read_y = uint16_t((g_gpu.gp0_cmd_buf[1] >> 16) & 0x1FF);
  g_gpu.vram_read_w = uint16_t(g_gpu.gp0_cmd_buf[2] & 0x3FF);
  g_gpu.vram_read_h = uint16_t((g_gpu.gp0_cmd_buf[2] >> 16) & 0x1FF);
  if (g_gpu.vram_read_w == 0) g_gpu.vram_read_w = 1024;
  if (g_gpu.vram_read_h == 0) g_gpu.vram_read_h = 512;
  gp0_open_c0_history();
  g_gpu.vram_read_active = 1;
  g_gpu.vram_read_col = g_gpu.vram_read_row = 0;
}

void area_changed() {
  split_trace_note_draw_area();
  gr_set_draw_area(g_gpu.draw_area_left, g_gpu.draw_area_top, g_gpu.draw_area_right, g_gpu.draw_area_bottom);
  ws_nw_sync_target();
}

void exec_env(uint32_t opcode, uint32_t w) {
  switch (opcode) {
    case 0xE1:
      g_gpu.texpage_x = int32_t(w & 0xF);
      g_gpu.texpage_y = int32_t((w >> 4) & 1);
      g_gpu.semi_transparency = int32_t((w >> 5) & 3);
      g_gpu.texpage_colors = int32_t((w >> 7) & 3);
      g_gpu.dither_enabled = int32_t((w >> 9) & 1);
      g_gpu.draw_to_display = int32_t((w >> 10) & 1);
      g_gpu.texture_disable = int32_t((w >> 11) & 1);
      break;
    case 0xE2:
      g_gpu.texture_window_value = w & 0xFFFFF;
      gr_set_texture_window(g_gpu.texture_window_value);
      break;
    case 0xE3:
      g_gpu.draw_area_left = int32_t(w & 0x3FF);
      g_gpu.draw_area_top = int32_t((w >> 10) & 0x3FF);
      area_changed();
      break;
    case 0xE4:
      g_gpu.draw_area_right = int32_t(w & 0x3FF);
      g_gpu.draw_area_bottom = int32_t((w >> 10) & 0x3FF);
      area_changed();
      break;
    case 0xE5:
      g_gpu.draw_offset_x = sext11(w & 0x7FF);
      g_gpu.draw_offset_y = sext11((w >> 11) & 0x7FF);
      if (g_gpu.draw_offset_y < g_doff_min_this) g_doff_min_this = g_gpu.draw_offset_y;
      if (g_gpu.draw_offset_y > g_doff_max_this) g_doff_max_this = g_gpu.draw_offset_y;
      g_doff_cnt_this += 1;
      gr_set_draw_offset(g_gpu.draw_offset_x, g_gpu.draw_offset_y);
      break;
    case 0xE6:
      g_gpu.set_mask_bit = int32_t(w & 1);
      g_gpu.check_mask_bit = int32_t((w >> 1) & 1);
      gr_set_mask_bits(g_gpu.set_mask_bit, g_gpu.check_mask_bit);
      break;
    default:
      break;
  }
}

}  // namespace

void gp0_clip_x_bounds(int display_width, int* left, int* right) {
  int l = g_gpu.draw_area_left, r = g_gpu.draw_area_right;
  if (native_wide_active()) {
    int column = 0;
    const bool wide = ws_local_viewport_draw_target(&column) || ws_display_viewport_draw_target(&column) ||
                      is_wide_frame_buffer(g_gpu.draw_area_left);
    const int m = wide ? ws_nw_offset() : 0;
    if (m > 0) {
      l = g_gpu.draw_area_left - m < l ? g_gpu.draw_area_left - m : l;
      const int wr = g_gpu.draw_area_left + display_width + m - 1;
      r = wr > r ? wr : r;
    }
  }
  *left = l;
  *right = r;
}


void gp0_execute_command() {
  const uint32_t word0 = g_gpu.gp0_cmd_buf[0];
  const uint32_t opcode = word0 >> 24;
  gp0_opcode_count[opcode] += 1;
  gp0_ring_record(g_gpu.gp0_cmd_buf, int(g_gpu.gp0_words_needed));
  const uint32_t frame = frame_now();
  if (int32_t(frame) != s_bg_phase_frame) {
    s_bg_phase_frame = int32_t(frame);
    s_bg_phase_over = 0;
  }
  if (opcode >= 0x30 && opcode <= 0x3F) {
    ws_last_3d_stamp = int32_t(frame);
    s_bg_phase_over = 1;
  }
  if (opcode >= 0x20 && opcode <= 0x7F && ws_census_on) gp0_census_record(opcode);
  if (opcode >= 0x20 && opcode <= 0x3F) note_overhang(opcode, frame);

  if (opcode <= 0x01) {
    gp0_nop_count += 1;
    return;
  }
  if (opcode == 0x02)
    gp0_fill_count += 1;
  else if (opcode >= 0x20 && opcode <= 0x7F)
    gp0_draw_count += 1;
  else if (opcode >= 0x80 && opcode <= 0xDF)
    gp0_copy_count += 1;
  else if (opcode >= 0xE1 && opcode <= 0xE6)
    gp0_env_count += 1;

  switch (opcode >> 5) {
    case 0:  // 00h-1Fh
      if (opcode == 0x02) exec_fill();
      if (opcode == 0x1F)
        gpu_unknown_command("GPU GP0 unimplemented command 0x%02X (word 0x%08X)", opcode, word0, 0);
      return;
    case 1:  // 20h-3Fh polygons
      if ((opcode & 8) == 0) {
        gp0_exec_triangle(opcode);
      } else {
        switch ((opcode >> 2) & 5) {
          case 0: gp0_exec_mono_quad(); break;
          case 1: gp0_exec_textured_quad(); break;
          case 4: gp0_exec_shaded_quad(); break;
          default: gp0_exec_shaded_textured_quad(); break;
        }
      }
      return;
    case 2:  // 40h-5Fh lines (the polylines never get here)
      if ((opcode & 8) == 0)
        gp0_exec_line(opcode);
      else
        gpu_unknown_command("GPU GP0 unimplemented command 0x%02X (word 0x%08X)", opcode, word0, 0);
      return;
    case 3:  // 60h-7Fh rectangles
      if ((opcode & 0xFC) == 0x64)
        gp0_exec_textured_rect();
      else
        gp0_exec_fixed_rect(opcode);
      return;
    case 4: exec_copy(); return;
    case 5: exec_cpu_to_vram(); return;
    case 6: exec_vram_to_cpu(); return;
    default:
      if (opcode >= 0xE1 && opcode <= 0xE6) exec_env(opcode, word0);
      else if (opcode >= 0xF0 && opcode <= 0xFE)
        gpu_unknown_command("GPU GP0 unimplemented command 0x%02X (word 0x%08X)", opcode, word0, 0);
      return;
  }
}

}  // namespace psxgpu

void gpu_clip_x_bounds(int display_width, int* left, int* right) {
  psxgpu::gp0_clip_x_bounds(display_width, left, right);
}
