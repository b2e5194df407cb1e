// VRAM, the drawing registers and the GP0 port: command collection, the
// CPU-to-VRAM pixel stream, polylines, and the GPU reset.
#include <cstdio>
#include <cstring>

#include "platform/fatal.h"
#include "platform/log.h"
#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"

namespace psxgpu {

alignas(64) uint16_t vram[kVramW * kVramH];

Gpu g_gpu;
uint64_t gp0_write_count;

namespace {

// Room for the largest rectangle GP0(A0h) can name (1024 x 512).
uint16_t vram_write_pixels[kVramW * kVramH];

// Unknown-command bookkeeping: one line per distinct GP0 opcode / GP1 number.
uint8_t s_unknown_logged[2][256];

// Flat polyline words after the command word, and the shaded stream.
void polyline_word(uint32_t word) {
  if ((word & 0xF000F000u) == 0x50005000u) {
    g_gpu.gp0_state = 0;
    return;
  }
  const bool shaded = g_gpu.gp0_state == 4;
  if (shaded && g_gpu.polyline_has_prev == 1) {
    g_gpu.polyline_color = rgb24_to_15(word);
    g_gpu.polyline_has_prev = 2;
    return;
  }
  const int32_t x = vtx_x(word) + g_gpu.draw_offset_x;
  const int32_t y = vtx_y(word) + g_gpu.draw_offset_y;
  if (g_gpu.polyline_has_prev) {
    const int32_t dx = x - g_gpu.polyline_prev_x, dy = y - g_gpu.polyline_prev_y;
    const bool fits = dx <= 1023 && dx >= -1023 && dy <= 511 && dy >= -511;
    if (fits) {
      if (shaded)
        gr_draw_shaded_line(g_gpu.polyline_prev_x, g_gpu.polyline_prev_y, g_gpu.polyline_prev_c, x, y,
                            g_gpu.polyline_color);
      else
        gr_draw_line(g_gpu.polyline_prev_x, g_gpu.polyline_prev_y, x, y, g_gpu.polyline_color);
    }
  }
  g_gpu.polyline_prev_x = x;
  g_gpu.polyline_prev_y = y;
  g_gpu.polyline_prev_c = g_gpu.polyline_color;
  g_gpu.polyline_has_prev = 1;
}

inline void stream_pixel(uint16_t value) {
  const int col = (g_gpu.vram_write_x + g_gpu.vram_write_col) & (kVramW - 1);
  const int row = (g_gpu.vram_write_y + g_gpu.vram_write_row) & (kVramH - 1);
  if (!(g_gpu.check_mask_bit && (gr_vram_read(col, row) & 0x8000))) {
    vram[row * kVramW + col] = g_gpu.set_mask_bit ? uint16_t(value | 0x8000) : value;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(row);
  }
}

// Returns true when the transfer ended on this pixel.
inline bool stream_advance() {
  if (++g_gpu.vram_write_col >= g_gpu.vram_write_w) {
    g_gpu.vram_write_col = 0;
    if (++g_gpu.vram_write_row >= g_gpu.vram_write_h) {
      gp0_commit_cpu_to_vram();
      return true;
    }
  }
  return false;
}

void pixel_word(uint32_t word) {
  if (a0_capture_slot >= 0) {
    A0HistoryEntry& e = a0_history[a0_capture_slot];
    if (e.words < 4) e.fw[e.words] = word;
    e.words += 1;
  }
  stream_pixel(uint16_t(word));
  if (stream_advance()) return;
  stream_pixel(uint16_t(word >> 16));
  if (stream_advance()) return;
  if (--g_gpu.vram_write_remaining == 0) gp0_commit_cpu_to_vram();
}

struct PhaseGuard {
  int saved;
  PhaseGuard() : saved(g_exec_phase) { g_exec_phase = 4; }
  ~PhaseGuard() { g_exec_phase = saved; }
};

}  // namespace

void gpu_unknown_command(const char* fmt, uint32_t number, uint32_t word, int gp1) {
  char msg[96];
  std::snprintf(msg, sizeof msg, fmt, unsigned(number), unsigned(word));
  if (psx_switches().gpu_strict) psx_fatal_halt(msg);
  uint8_t& logged = s_unknown_logged[gp1 ? 1 : 0][number & 0xFF];
  if (!logged) {
    logged = 1;
    psx_log_runtime_warn("%s (ignored)", msg);
  }
}

void gp0_commit_cpu_to_vram() {
  const int x = g_gpu.vram_write_x, y = g_gpu.vram_write_y, w = g_gpu.vram_write_w, h = g_gpu.vram_write_h;
  uint16_t* dst = vram_write_pixels;
  for (int r = 0; r < h; ++r) {
    const uint16_t* row = &vram[((y + r) & (kVramH - 1)) * kVramW];
    const int first = x & (kVramW - 1);
    const int run = w < kVramW - first ? w : kVramW - first;
    std::memcpy(dst, row + first, size_t(run) * 2);
    if (run < w) std::memcpy(dst + run, row, size_t(w - run) * 2);
    dst += w;
  }
  gr_vram_transfer_in(x, y, w, h, vram_write_pixels);
  if ((g_gpu.display_depth & 1) && w >= 256 && g_gpu.s_d24_present_hold <= 0) {
    const int32_t end = x + w < kVramW ? x + w : kVramW;
    if (end > g_gpu.s_d24_upload_x1) g_gpu.s_d24_upload_x1 = end;
  }
  g_gpu.gp0_state = 0;
  g_gpu.vram_write_remaining = 0;
  a0_capture_slot = -1;
  g_psx_hooks.text_xlate_vram_upload(x, y, w, h);
}

}  // namespace psxgpu

using namespace psxgpu;

const uint32_t* gpu_current_command(uint32_t* source_addr) {
  if (source_addr) *source_addr = g_gpu.gp0_cmd_source_addr;
  return g_gpu.gp0_cmd_buf;
}

int gp0_command_word_count(uint32_t opcode) {
  static const int8_t kCounts[256] = {
#define R4(v) v, v, v, v
#define R8(v) R4(v), R4(v)
#define R16(v) R8(v), R8(v)
#define R32(v) R16(v), R16(v)
      // 00-1F
      1, 1, 3, 1, R4(1), R8(1), R16(1),
      // 20-3F
      R4(4), R4(7), R4(5), R4(9), R4(6), R4(9), R4(8), R4(12),
      // 40-5F
      R8(3), R8(-1), R8(4), R8(-1),
      // 60-7F
      R4(3), R4(4), R4(2), R4(3), R4(2), R4(3), R4(2), R4(3),
      // 80-9F, A0-BF, C0-DF
      R32(4), R32(3), R32(3),
      // E0-EF, F0-FF
      R16(1), R8(0), R4(0), 0, 0, 0, 1,
#undef R4
#undef R8
#undef R16
#undef R32
  };
  return kCounts[opcode & 0xFF];
}

void gpu_set_gp0_source(uint32_t source) { g_gpu.gp0_next_source_addr = source; }

void gpu_write_gp0(uint32_t word) {
  gp0_write_count += 1;
  PhaseGuard phase;
  switch (g_gpu.gp0_state) {
    case 0: {
      const uint32_t opcode = word >> 24;
      const int n = gp0_command_word_count(opcode);
      if (n == 0) {
        // Not a command the console knows: skipped as one word.
        gpu_unknown_command("GPU GP0 unknown command 0x%02X (word 0x%08X)", opcode, word, 0);
        return;
      }
      if (n < 0) {
        g_gpu.polyline_has_prev = 0;
        g_gpu.polyline_semi_trans = (word >> 25) & 1;
        g_gpu.polyline_color = g_gpu.polyline_prev_c = rgb24_to_15(word);
        gr_set_semi_transparency(int(g_gpu.polyline_semi_trans), g_gpu.semi_transparency);
        gp0_draw_count += 1;
        g_gpu.gp0_state = (opcode & 0x10) ? 4 : 3;
        gp0_opcode_count[opcode] += 1;
        gp0_ring_record(&word, 1);
        return;
      }
      g_gpu.gp0_cmd_buf[0] = word;
      g_gpu.gp0_cmd_source_addr = g_gpu.gp0_next_source_addr;
      g_gpu.gp0_words_collected = 1;
      g_gpu.gp0_words_needed = uint32_t(n);
      if (n == 1)
        gp0_execute_command();
      else
        g_gpu.gp0_state = 1;
      return;
    }
    case 1:
      // A restored record is validated, so the index is in range; the mask
      // keeps the buffer safe regardless.
      g_gpu.gp0_cmd_buf[g_gpu.gp0_words_collected & 15] = word;
      if (++g_gpu.gp0_words_collected >= g_gpu.gp0_words_needed) {
        g_gpu.gp0_state = 0;
        gp0_execute_command();
      }
      return;
    case 2:
      pixel_word(word);
      return;
    case 3:
    case 4:
      polyline_word(word);
      return;
    default:
      g_gpu.gp0_state = 0;
      return;
  }
}

void gpu_set_vblank_callback(void (*routine)(void)) { vblank_callback = routine; }

void gpu_reset_state(int clear_vram) {
  if (clear_vram) {
    std::memset(vram, 0, sizeof vram);
    gpu_vram_dirty_mark_all();
  }
  gr_init(vram);
  g_gpu = Gpu{};
  a0_capture_slot = -1;
  c0_capture_slot_fwd = -1;

  split_recent_left_age = split_recent_right_age = 255;
  split_trace_this = SplitTrace{};
  split_trace_last = SplitTrace{};
  split_recent_display_w = split_recent_display_h = 0;
  s_ws_fmv_frame_cache = -1;  // 0xFFFFFFFF
  s_ws_fmv_cached = 0;
}

void gpu_init(void) { gpu_reset_state(1); }

uint16_t* gpu_get_vram(void) { return vram; }
