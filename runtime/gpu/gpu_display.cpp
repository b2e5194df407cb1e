// Display control: GP1, GPUSTAT, GPUREAD, the displayed area and the
// vertical-blank step with its deferred presents.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"

uint64_t g_pollhack_vblank_count;

namespace psxgpu {

void (*vblank_callback)(void);

namespace {

int32_t s_present_pending, s_flushing_present;

const int kHresLut[4] = {256, 320, 512, 640};
const int kCycLut[4] = {10, 8, 5, 4};

void gp1_display_area(uint32_t w) {
  g_gpu.display_area_x = int32_t(w & 0x3FF);
  g_gpu.display_area_y = int32_t((w >> 10) & 0x1FF);
  const uint32_t x = uint32_t(g_gpu.display_area_x);
  const int n = ws_fb_n < 4 ? ws_fb_n : 4;
  for (int i = 0; i < n; ++i)
    if (ws_fb_base[i] == x) return;
  if (ws_fb_n < 4) {
    ws_fb_base[ws_fb_n++] = x;
  } else {
    std::memmove(ws_fb_base, ws_fb_base + 1, 3 * sizeof ws_fb_base[0]);
    ws_fb_base[3] = x;
  }
}

void gp1_vertical_range(uint32_t w) {
  const int32_t y1 = int32_t(w & 0x3FF), y2 = int32_t((w >> 10) & 0x3FF);
  const bool depth24 = g_gpu.display_depth & 1;
  if (y1 < y2) {
    if (depth24 && g_gpu.s_d24_prev_disp_h != 0 && g_gpu.s_d24_prev_disp_h != y2 - y1) {
      g_gpu.s_d24_upload_x1 = 0;
      g_gpu.s_d24_present_hold = 3;
    }
    g_gpu.v_display_y1 = y1;
    g_gpu.v_display_y2 = y2;
    g_gpu.s_d24_prev_disp_h = y2 - y1;
  } else {
    if (depth24 && g_gpu.s_d24_prev_disp_h != 0) {
      g_gpu.s_d24_upload_x1 = 0;
      g_gpu.s_d24_present_hold = 3;
    }
    g_gpu.v_display_y1 = y1;
    g_gpu.v_display_y2 = y2;
  }
}

void gp1_mode(uint32_t w) {
  g_gpu.hres1 = int32_t(w & 3);
  g_gpu.vres = int32_t((w >> 2) & 1);
  g_gpu.video_mode = int32_t((w >> 3) & 1);
  const int32_t depth = int32_t((w >> 4) & 1);
  if (depth != g_gpu.display_depth) g_gpu.s_d24_upload_x1 = 0;
  g_gpu.display_depth = depth;
  g_gpu.vertical_interlace = int32_t((w >> 5) & 1);
  if (!g_gpu.vertical_interlace) g_gpu.interlace_field = 0;
  g_gpu.hres2 = int32_t((w >> 6) & 1);
  g_gpu.reverse_flag = int32_t((w >> 7) & 1);
}

void gp1_info(uint32_t w) {
  switch (w & 0xF) {
    case 2: g_gpu.gpuread_latch = g_gpu.texture_window_value; break;
    case 3: g_gpu.gpuread_latch = uint32_t(g_gpu.draw_area_top) << 10 | uint32_t(g_gpu.draw_area_left); break;
    case 4:
      g_gpu.gpuread_latch = uint32_t(g_gpu.draw_area_bottom) << 10 | uint32_t(g_gpu.draw_area_right);
      break;
    case 5:
      g_gpu.gpuread_latch =
          ((uint32_t(g_gpu.draw_offset_y) << 11) & 0x3FF800u) | (uint32_t(g_gpu.draw_offset_x) & 0x7FFu);
      break;
    case 7: g_gpu.gpuread_latch = 2; break;
    case 8: g_gpu.gpuread_latch = 0; break;
    default: break;
  }
}

void poll_hack() {
  if (++g_gpu.gpustat_poll_count <= 999) return;
  g_gpu.gpustat_poll_count = 0;
  if (!psx_switches().pollhack_vblank) return;
  g_pollhack_vblank_count += 1;
  g_gpu.lcf ^= 1;
  psx_irq_raise(PSX_IRQ_VBLANK, 0);
  g_psx_hooks.event_ring_record_aux(10, 16, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace psxgpu

using namespace psxgpu;

void gpu_write_gp1(uint32_t word) {
  const uint32_t cmd = (word >> 24) & 0x3F;
  switch (cmd) {
    case 0x00: gpu_reset_state(0); break;
    case 0x01:
      g_gpu.gp0_state = 0;
      g_gpu.gp0_words_collected = g_gpu.gp0_words_needed = 0;
      g_gpu.vram_write_remaining = 0;
      a0_capture_slot = -1;
      break;
    case 0x02: g_gpu.irq1_flag = 0; break;
    case 0x03: {
      const int32_t off = int32_t(word & 1);
      if (ws_clear_reveal && off && !g_gpu.display_disabled && ws_mode == 2 && ws_fb_n > 0) {
        const int n = ws_fb_n < 4 ? ws_fb_n : 4;
        for (int i = 0; i < n; ++i) gr_wide_clear_margins(int(ws_fb_base[i]), 0, 512, 0, 3);
      }
      g_gpu.display_disabled = off;
      break;
    }
    case 0x04: g_gpu.dma_direction = int32_t(word & 3); break;
    case 0x05: gp1_display_area(word); break;
    case 0x06:
      g_gpu.h_display_x1 = int32_t(word & 0xFFF);
      g_gpu.h_display_x2 = int32_t((word >> 12) & 0xFFF);
      break;
    case 0x07: gp1_vertical_range(word); break;
    case 0x08: gp1_mode(word); break;
    case 0x09: break;  // sent by the game's GPU library on a reset path; no effect on the console
    default:
      if (cmd >= 0x10 && cmd <= 0x1F)
        gp1_info(word);
      else
        gpu_unknown_command("GPU GP1 unknown command 0x%02X (word 0x%08X)", cmd, word, 1);
      break;
  }
}

uint32_t gpu_read_gpustat(void) {
  poll_hack();
  return gpu_peek_gpustat();
}

int gpu_count_gpustat_reads(uint32_t n) {
  if (psx_switches().pollhack_vblank) return 0;
  // Each read counts up to 999 and then starts again at 0.
  g_gpu.gpustat_poll_count = uint32_t((uint64_t{g_gpu.gpustat_poll_count} + n) % 1000u);
  return 1;
}

uint32_t gpu_peek_gpustat(void) {
  uint32_t s = 0;
  s |= uint32_t(g_gpu.texpage_x & 0xF);
  s |= uint32_t(g_gpu.texpage_y & 1) << 4;
  s |= uint32_t(g_gpu.semi_transparency & 3) << 5;
  s |= uint32_t(g_gpu.texpage_colors & 3) << 7;
  s |= uint32_t(g_gpu.dither_enabled & 1) << 9;
  s |= uint32_t(g_gpu.draw_to_display & 1) << 10;
  s |= uint32_t(g_gpu.set_mask_bit & 1) << 11;
  s |= uint32_t(g_gpu.check_mask_bit & 1) << 12;
  s |= uint32_t(g_gpu.interlace_field & 1) << 13;
  s |= uint32_t(g_gpu.reverse_flag & 1) << 14;
  s |= uint32_t(g_gpu.texture_disable & 1) << 15;
  s |= uint32_t(g_gpu.hres2 & 1) << 16;
  s |= uint32_t(g_gpu.hres1 & 3) << 17;
  s |= uint32_t(g_gpu.vres & 1) << 19;
  s |= uint32_t(g_gpu.video_mode & 1) << 20;
  s |= uint32_t(g_gpu.display_depth & 1) << 21;
  s |= uint32_t(g_gpu.vertical_interlace & 1) << 22;
  s |= uint32_t(g_gpu.display_disabled & 1) << 23;
  s |= uint32_t(g_gpu.irq1_flag & 1) << 24;
  s |= uint32_t((g_gpu.dma_direction & 3) != 0) << 25;
  s |= 1u << 26;
  s |= uint32_t(g_gpu.vram_read_active & 1) << 27;
  s |= 1u << 28;
  s |= uint32_t(g_gpu.dma_direction & 3) << 29;
  s |= uint32_t(g_gpu.lcf & 1) << 31;
  return s;
}

uint32_t gpu_read_gpuread(void) {
  if (!g_gpu.vram_read_active) return g_gpu.gpuread_latch;
  uint32_t word = 0;
  for (int half = 0; half < 2; ++half) {
    const int col = (g_gpu.vram_read_x + g_gpu.vram_read_col) & (kVramW - 1);
    const int row = (g_gpu.vram_read_y + g_gpu.vram_read_row) & (kVramH - 1);
    word |= uint32_t(gr_vram_read(col, row)) << (16 * half);
    if (++g_gpu.vram_read_col >= g_gpu.vram_read_w) {
      g_gpu.vram_read_col = 0;
      if (++g_gpu.vram_read_row >= g_gpu.vram_read_h) {
        g_gpu.vram_read_active = 0;
        break;
      }
    }
  }
  if (c0_capture_slot_fwd >= 0 && c0_capture_slot_fwd < 32) {
    C0HistoryEntry& e = c0_history_fwd[c0_capture_slot_fwd];
    if (e.reads < 4) e.fw[e.reads] = word;
    e.reads += 1;
    if (!g_gpu.vram_read_active) c0_capture_slot_fwd = -1;
  }
  g_gpu.gpuread_latch = word;
  return word;
}

void gpu_get_display_regs(GpuDisplayRegs* out) {
  out->x = g_gpu.display_area_x;
  out->y = g_gpu.display_area_y;
  out->h_x1 = g_gpu.h_display_x1;
  out->h_x2 = g_gpu.h_display_x2;
  out->v_y1 = g_gpu.v_display_y1;
  out->v_y2 = g_gpu.v_display_y2;
  out->hres = g_gpu.hres1 & 3;
  out->hres_368 = g_gpu.hres2 & 1;
  out->pal = g_gpu.video_mode & 1;
  out->lines_480 = g_gpu.vres & 1;
  out->depth24 = g_gpu.display_depth & 1;
  out->disabled = g_gpu.display_disabled;
}

int gpu_get_display_info(GpuDisplayInfo* out) {
  GpuDisplayInfo d{};
  d.x = g_gpu.display_area_x;
  d.y = g_gpu.display_area_y;
  d.depth24 = g_gpu.display_depth & 1;
  d.disabled = g_gpu.display_disabled;
  const int w0 = g_gpu.hres2 ? 368 : kHresLut[g_gpu.hres1 & 3];
  const int div = g_gpu.hres2 ? 7 : kCycLut[g_gpu.hres1 & 3];
  if (uint32_t(g_gpu.h_display_x1) < uint32_t(g_gpu.h_display_x2)) {
    const int w = ((g_gpu.h_display_x2 - g_gpu.h_display_x1) / div + 2) & ~3;
    d.width = w == 0 ? 4 : (w < 640 ? w : 640);
  } else {
    d.width = w0;
  }
  const bool pal = g_gpu.video_mode & 1;
  const int T = pal ? 20 : 16, B = pal ? 308 : 256, F = pal ? 288 : 240, FF = pal ? 576 : 480;
  const int Q = pal ? 326 : 272;
  const uint32_t y1 = uint32_t(g_gpu.v_display_y1), y2 = uint32_t(g_gpu.v_display_y2);
  if (y1 >= y2) {
    d.height = d.frame_height = g_gpu.vres ? 480 : 240;
  } else {
    const int iy1 = int(y1), iy2 = int(y2);
    const int S = iy1 < T ? T : (iy1 < B ? iy1 : B);
    const int E = iy2 < B ? iy2 : B;
    if (iy2 < T || E <= S) {
      d.height = 0;
      d.frame_height = d.depth24 ? (g_gpu.vres ? FF : F) : 0;
    } else {
      const int H = E - S, dd = S - T, cut = iy1 < T ? T - iy1 : 0;
      const int o = (E + S - Q) / 2;
      if (!g_gpu.vres) {
        if (!d.depth24) {
          d.height = d.frame_height = H;
        } else {
          d.frame_height = F;
          d.dest_row = dd < F ? dd : F;
          d.src_row = cut;
          d.height = dd < F ? std::min(F - d.dest_row, H) : 0;
        }
        d.screen_offset_y = o;
      } else {
        if (!d.depth24) {
          d.height = d.frame_height = std::min(2 * H, 512);
        } else {
          d.frame_height = FF;
          d.dest_row = std::min(2 * dd, FF);
          d.src_row = 2 * cut;
          d.height = 2 * dd < FF ? std::min(FF - d.dest_row, 2 * H) : 0;
        }
        d.screen_offset_y = 2 * o;
      }
    }
  }
  if (out) *out = d;
  return d.screen_offset_y;
}

void gpu_vblank_tick(void) {
  const int32_t before = g_gpu.lcf;
  g_gpu.lcf ^= 1;
  if (g_gpu.vertical_interlace == 1) g_gpu.interlace_field = before;
  if (g_doff_cnt_this) {
    g_doff_cnt_last = g_doff_cnt_this;
    g_doff_min_last = g_doff_min_this;
    g_doff_max_last = g_doff_max_this;
  }
  g_doff_cnt_this = 0;
  g_doff_min_this = 0x7FFFFFFF;
  g_doff_max_this = -0x7FFFFFFF;
  split_trace_last = split_trace_this;
  const SplitTrace& t = split_trace_this;
  if (t.width && (t.width != split_recent_display_w || t.height != split_recent_display_h)) {
    split_recent_left_age = split_recent_right_age = 255;
    split_recent_display_w = t.width;
    split_recent_display_h = t.height;
  }
  auto age = [](uint8_t& a, bool drawn) {
    if (drawn)
      a = 0;
    else if (a != 255)
      a = uint8_t(a + 1);
  };
  age(split_recent_left_age, t.left);
  age(split_recent_right_age, t.right);
  split_trace_this = SplitTrace{};
  g_gpu.gpustat_poll_count = 0;
  g_psx_hooks.mod_on_vblank();
  g_psx_hooks.sio_card_unstick_pump();
  psx_irq_raise(PSX_IRQ_VBLANK, 0);
  if (vblank_callback) {
    if (!g_psx_hooks.netplay_active()) {
      vblank_callback();
    } else if (s_present_pending <= 0) {
      s_present_pending = 1;
    }
  }
}

void gpu_vblank_flush_present(void) {
  if (s_flushing_present || s_present_pending <= 0 || psx_get_in_exception()) return;
  if (g_psx_hooks.netplay_active() && g_psx_hooks.sio_hold_present_for_card()) return;
  s_flushing_present = 1;
  while (vblank_callback && s_present_pending > 0) {
    s_present_pending -= 1;
    vblank_callback();
  }
  if (!vblank_callback && s_present_pending > 0) s_present_pending = 0;
  s_flushing_present = 0;
}

void gpu_vblank_clear_deferred_present(void) { s_present_pending = s_flushing_present = 0; }
void gpu_vblank_release_present_flush_guard(void) { s_flushing_present = 0; }
int gpu_vblank_arm_deferred_present(void) {
  const int prev = s_present_pending;
  if (s_present_pending <= 0) s_present_pending = 1;
  return prev;
}
int gpu_vblank_present_pending(void) { return s_present_pending > 0; }

int gpu_display_is_depth24(void) { return g_gpu.display_depth & 1; }

void gpu_get_vblank_diag(uint64_t* pollhack_raises, int32_t* doff_min, int32_t* doff_max, uint32_t* doff_count) {
  if (pollhack_raises) *pollhack_raises = g_pollhack_vblank_count;
  if (doff_min) *doff_min = g_doff_min_last;
  if (doff_max) *doff_max = g_doff_max_last;
  if (doff_count) *doff_count = static_cast<uint32_t>(g_doff_cnt_last);
}
