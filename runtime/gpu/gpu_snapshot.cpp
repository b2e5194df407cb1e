// The GPU save record: every register, packed little-endian, 288 bytes. A
// record is checked as a whole before any of it is applied, so a damaged one
// can never leave the port pointing outside its buffers.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "runtime/core/record_codec.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"

namespace psxgpu {
namespace {

// The register set in record order; one instance is the live GPU, another
// the candidate being checked.
struct GpuRegs {
  uint32_t texpage_x, texpage_y, semi_transparency, texpage_colors, dither_enabled;
  uint32_t draw_to_display, texture_disable, texture_window_value, set_mask_bit, check_mask_bit;
  uint32_t interlace_field, reverse_flag;
  uint32_t draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
  uint32_t draw_offset_x, draw_offset_y;
  uint32_t hres1, hres2, vres, video_mode, display_depth, vertical_interlace, display_disabled;
  uint32_t irq1_flag, dma_direction, lcf, display_area_x, display_area_y;
  uint32_t h_display_x1, h_display_x2, v_display_y1, v_display_y2, gpuread_latch, gp0_state;
  uint32_t gp0_cmd_buf[16];
  uint32_t gp0_words_collected, gp0_words_needed, gp0_next_source_addr, gp0_cmd_source_addr;
  uint16_t polyline_color;
  uint32_t polyline_prev_x, polyline_prev_y;
  uint16_t polyline_prev_c;
  uint32_t polyline_semi_trans, polyline_has_prev;
  uint16_t vram_write_x, vram_write_y, vram_write_w, vram_write_h, vram_write_col, vram_write_row;
  uint32_t vram_write_remaining, vram_read_active;
  uint16_t vram_read_x, vram_read_y, vram_read_w, vram_read_h, vram_read_col, vram_read_row;
  uint32_t s_d24_upload_x1, s_d24_present_hold, s_d24_prev_disp_h;
};

// Every field in record order, 16-bit fields as 2 bytes.
template <typename F32, typename F16>
int visit(GpuRegs& r, F32 f32, F16 f16) {
  int ok = 1;
  uint32_t* w32[] = {&r.texpage_x, &r.texpage_y, &r.semi_transparency, &r.texpage_colors,
                     &r.dither_enabled, &r.draw_to_display, &r.texture_disable,
                     &r.texture_window_value, &r.set_mask_bit, &r.check_mask_bit,
                     &r.interlace_field, &r.reverse_flag, &r.draw_area_left, &r.draw_area_top,
                     &r.draw_area_right, &r.draw_area_bottom, &r.draw_offset_x, &r.draw_offset_y,
                     &r.hres1, &r.hres2, &r.vres, &r.video_mode, &r.display_depth,
                     &r.vertical_interlace, &r.display_disabled, &r.irq1_flag, &r.dma_direction,
                     &r.lcf, &r.display_area_x, &r.display_area_y, &r.h_display_x1,
                     &r.h_display_x2, &r.v_display_y1, &r.v_display_y2, &r.gpuread_latch,
                     &r.gp0_state};
  for (uint32_t* p : w32) ok &= f32(p);
  for (uint32_t& w : r.gp0_cmd_buf) ok &= f32(&w);
  ok &= f32(&r.gp0_words_collected) & f32(&r.gp0_words_needed) & f32(&r.gp0_next_source_addr) &
        f32(&r.gp0_cmd_source_addr);
  ok &= f16(&r.polyline_color) & f32(&r.polyline_prev_x) & f32(&r.polyline_prev_y) &
        f16(&r.polyline_prev_c) & f32(&r.polyline_semi_trans) & f32(&r.polyline_has_prev);
  ok &= f16(&r.vram_write_x) & f16(&r.vram_write_y) & f16(&r.vram_write_w) & f16(&r.vram_write_h) &
        f16(&r.vram_write_col) & f16(&r.vram_write_row) & f32(&r.vram_write_remaining);
  ok &= f32(&r.vram_read_active) & f16(&r.vram_read_x) & f16(&r.vram_read_y) &
        f16(&r.vram_read_w) & f16(&r.vram_read_h) & f16(&r.vram_read_col) & f16(&r.vram_read_row);
  ok &= f32(&r.s_d24_upload_x1) & f32(&r.s_d24_present_hold) & f32(&r.s_d24_prev_disp_h);
  return ok;
}

// Copies between the live registers and a GpuRegs (to_live selects the direction).
template <typename A, typename B>
void xfer(A& live, B& rec, bool to_live) {
  if (to_live)
    live = static_cast<A>(rec);
  else
    rec = static_cast<B>(live);
}

void sync(GpuRegs& r, bool to_live) {
#define X(name) xfer(g_gpu.name, r.name, to_live)
  X(texpage_x); X(texpage_y); X(semi_transparency); X(texpage_colors); X(dither_enabled);
  X(draw_to_display); X(texture_disable); X(texture_window_value); X(set_mask_bit);
  X(check_mask_bit); X(interlace_field); X(reverse_flag); X(draw_area_left); X(draw_area_top);
  X(draw_area_right); X(draw_area_bottom); X(draw_offset_x); X(draw_offset_y); X(hres1); X(hres2);
  X(vres); X(video_mode); X(display_depth); X(vertical_interlace); X(display_disabled);
  X(irq1_flag); X(dma_direction); X(lcf); X(display_area_x); X(display_area_y); X(h_display_x1);
  X(h_display_x2); X(v_display_y1); X(v_display_y2); X(gpuread_latch); X(gp0_state);
  for (int i = 0; i < 16; ++i) xfer(g_gpu.gp0_cmd_buf[i], r.gp0_cmd_buf[i], to_live);
  X(gp0_words_collected); X(gp0_words_needed); X(gp0_next_source_addr); X(gp0_cmd_source_addr);
  X(polyline_color); X(polyline_prev_x); X(polyline_prev_y); X(polyline_prev_c);
  X(polyline_semi_trans); X(polyline_has_prev); X(vram_write_x); X(vram_write_y);
  X(vram_write_w); X(vram_write_h); X(vram_write_col); X(vram_write_row); X(vram_write_remaining);
  X(vram_read_active); X(vram_read_x); X(vram_read_y); X(vram_read_w); X(vram_read_h);
  X(vram_read_col); X(vram_read_row); X(s_d24_upload_x1); X(s_d24_present_hold);
  X(s_d24_prev_disp_h);
#undef X
}

int gpu_snap_emit(PstCursor* c) {
  GpuRegs r{};
  sync(r, false);
  return visit(r, [&](uint32_t* p) { return pst_w_u32(c, *p); },
               [&](uint16_t* p) { return pst_w_u16(c, *p); });
}

bool signed_in(uint32_t v, int32_t lo, int32_t hi) {
  return int32_t(v) >= lo && int32_t(v) <= hi;
}

// Whole-record check: every register within what a live GPU can hold, and
// the port's counts, indices and rectangles consistent with its state.
bool record_valid(const GpuRegs& r) {
  const uint32_t flags[] = {r.texpage_y, r.dither_enabled, r.draw_to_display, r.texture_disable,
                            r.set_mask_bit, r.check_mask_bit, r.interlace_field, r.reverse_flag,
                            r.hres2, r.vres, r.video_mode, r.display_depth, r.vertical_interlace,
                            r.display_disabled, r.irq1_flag, r.lcf, r.polyline_semi_trans,
                            r.vram_read_active};
  for (uint32_t f : flags)
    if (f > 1) return false;
  if (r.texpage_x > 15 || r.semi_transparency > 3 || r.texpage_colors > 3 || r.hres1 > 3 ||
      r.dma_direction > 3 || r.texture_window_value > 0xFFFFF)
    return false;
  if (r.draw_area_left > 1023 || r.draw_area_top > 1023 || r.draw_area_right > 1023 ||
      r.draw_area_bottom > 1023)
    return false;
  if (!signed_in(r.draw_offset_x, -1024, 1023) || !signed_in(r.draw_offset_y, -1024, 1023))
    return false;
  if (r.display_area_x > 1023 || r.display_area_y > 511 || r.h_display_x1 > 4095 ||
      r.h_display_x2 > 4095 || r.v_display_y1 > 1023 || r.v_display_y2 > 1023)
    return false;
  if (r.s_d24_upload_x1 > 1024 || !signed_in(r.s_d24_present_hold, -1, 3) ||
      r.s_d24_prev_disp_h > 1023)
    return false;

  // GP0 command collection.
  if (r.gp0_state > 4 || r.gp0_words_needed > 16 || r.gp0_words_collected > r.gp0_words_needed)
    return false;
  if (r.gp0_state == 1) {
    const int n = gp0_command_word_count(r.gp0_cmd_buf[0] >> 24);
    if (n < 2 || uint32_t(n) != r.gp0_words_needed || r.gp0_words_collected < 1 ||
        r.gp0_words_collected >= r.gp0_words_needed)
      return false;
  }
  // Polylines. "Colour held" (2) outlives the shaded stream that set it when
  // the end marker comes in place of the vertex; the next polyline clears it.
  if (r.polyline_has_prev > 2) return false;
  if ((r.polyline_color | r.polyline_prev_c) & 0x8000) return false;
  // CPU-to-VRAM rectangle and position.
  if (r.vram_write_x > 1023 || r.vram_write_y > 511 || r.vram_write_w > 1024 ||
      r.vram_write_h > 512)
    return false;
  if (r.gp0_state == 2) {
    const uint32_t w = r.vram_write_w, h = r.vram_write_h;
    if (w == 0 || h == 0 || r.vram_write_col >= w || r.vram_write_row >= h) return false;
    const uint32_t total = (w * h + 1) / 2;
    const uint32_t done_px = uint32_t(r.vram_write_row) * w + r.vram_write_col;
    if (r.vram_write_remaining == 0 || r.vram_write_remaining > total ||
        done_px != 2 * (total - r.vram_write_remaining))
      return false;
  } else if (r.vram_write_remaining != 0) {
    return false;
  }
  // VRAM-to-CPU read.
  if (r.vram_read_x > 1023 || r.vram_read_y > 511 || r.vram_read_w > 1024 || r.vram_read_h > 512)
    return false;
  if (r.vram_read_active &&
      (r.vram_read_w == 0 || r.vram_read_h == 0 || r.vram_read_col >= r.vram_read_w ||
       r.vram_read_row >= r.vram_read_h))
    return false;
  return true;
}

}  // namespace
}  // namespace psxgpu

using namespace psxgpu;

uint32_t gpu_snapshot_bytes(void) {
  PstCursor c{nullptr, nullptr, 0};
  gpu_snap_emit(&c);
  return uint32_t(c.size);
}

int gpu_snapshot_write(uint8_t* buffer) {
  if (!buffer) return 1;
  const uint32_t size = gpu_snapshot_bytes();
  PstCursor c{buffer, buffer + size, 0};
  gpu_snap_emit(&c);
  return 1;
}

int gpu_snapshot_read(const uint8_t* buffer, uint32_t size) {
  if (!buffer || size != gpu_snapshot_bytes()) return 0;
  PstCursor c{const_cast<uint8_t*>(buffer), buffer + size, 0};
  GpuRegs r{};
  if (!visit(r, [&](uint32_t* p) { return pst_r_u32(&c, p); },
             [&](uint16_t* p) { return pst_r_u16(&c, p); }))
    return 0;
  if (!record_valid(r)) return 0;
  sync(r, true);
  // A restored transfer continues into a fresh history-free state.
  a0_capture_slot = -1;
  c0_capture_slot_fwd = -1;
  gr_set_draw_area(g_gpu.draw_area_left, g_gpu.draw_area_top, g_gpu.draw_area_right, g_gpu.draw_area_bottom);
  ws_nw_sync_target();
  return 1;
}

uint32_t gpu_cosim_snapshot_bytes(void) { return gpu_snapshot_bytes(); }
int gpu_cosim_snapshot_write(uint8_t* buffer) { return gpu_snapshot_write(buffer); }

void gpu_cosim_dump(char* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0) return;
  buffer[0] = '\0';
  GpuRegs r{};
  sync(r, false);
  static const char* const kNames[] = {
      "texpage_x", "texpage_y", "semi_transparency", "texpage_colors", "dither_enabled",
      "draw_to_display", "texture_disable", "texture_window_value", "set_mask_bit",
      "check_mask_bit", "interlace_field", "reverse_flag", "draw_area_left", "draw_area_top",
      "draw_area_right", "draw_area_bottom", "draw_offset_x", "draw_offset_y", "hres1", "hres2",
      "vres", "video_mode", "display_depth", "vertical_interlace", "display_disabled",
      "irq1_flag", "dma_direction", "lcf", "display_area_x", "display_area_y", "h_display_x1",
      "h_display_x2", "v_display_y1", "v_display_y2", "gpuread_latch", "gp0_state"};
  static const char* const kTail[] = {
      "gp0_words_collected", "gp0_words_needed", "gp0_next_source_addr", "gp0_cmd_source_addr",
      "polyline_color", "polyline_prev_x", "polyline_prev_y", "polyline_prev_c",
      "polyline_semi_trans", "polyline_has_prev", "vram_write_x", "vram_write_y", "vram_write_w",
      "vram_write_h", "vram_write_col", "vram_write_row", "vram_write_remaining",
      "vram_read_active", "vram_read_x", "vram_read_y", "vram_read_w", "vram_read_h",
      "vram_read_col", "vram_read_row"};
  uint64_t values[96];  // 79 fields
  int nv = 0;
  visit(r, [&](uint32_t* p) { values[nv++] = *p; return 1; },
        [&](uint16_t* p) { values[nv++] = *p; return 1; });
  size_t used = 0;
  auto put = [&](const char* fmt, auto a, auto b) {
    if (used >= capacity) return false;
    const int k = std::snprintf(buffer + used, capacity - used, fmt, a, b);
    if (k < 0) {
      buffer[0] = '\0';
      used = capacity;
      return false;
    }
    used += size_t(k);
    if (used >= capacity) used = capacity;
    return true;
  };
  int i = 0;
  for (const char* n : kNames)
    if (!put(" %s %llx", n, static_cast<unsigned long long>(values[i++]))) return;
  for (int k = 0; k < 16; ++k)
    if (!put(" gp0_cmd_buf%d %08x", k, static_cast<unsigned>(values[i++]))) return;
  for (const char* n : kTail)
    if (!put(" %s %llx", n, static_cast<unsigned long long>(values[i++]))) return;
}
