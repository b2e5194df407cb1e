// OpenGL renderer inspection commands. Without a running OpenGL pipeline the
// renderer's getters refuse and the replies say it is inactive.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_server_internal.h"
#include "debug/debug_text.h"
#include "platform/host_clock.h"
#include "runtime/gpu/gpu_gl_renderer.h"

namespace {

void cmd_gl_interp(int id, const char*) {
  int enabled = 0, suspended = 0, history = 0;
  uint64_t host_bits = 0, target_bits = 0, swaps = 0;
  gl_renderer_interpolation_diag(&enabled, &suspended, &history, &host_bits, &target_bits, &swaps);
  double host_hz, target_hz;
  memcpy(&host_hz, &host_bits, sizeof host_hz);
  memcpy(&target_hz, &target_bits, sizeof target_hz);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"suspended\":%d,\"history\":%d,\"host_hz\":%.3f,\"target_hz\":%.3f,"
      "\"swaps\":%llu}",
      id, enabled, suspended, history, host_hz, target_hz, static_cast<unsigned long long>(swaps));
}

void cmd_gl_fbo_peek(int id, const char* line) {
  int x = json_get_int(line, "x", 0);
  int y = json_get_int(line, "y", 0);
  int w = json_get_int(line, "w", 8);
  int h = json_get_int(line, "h", 1);
  w = w < 1 ? 1 : w > 128 ? 128 : w;
  h = h < 1 ? 1 : h > 128 ? 128 : h;
  // The renderer checks the rectangle too; refusing here keeps x + w from
  // overflowing before it gets there.
  if (x < 0 || y < 0 || x > 1024 - w || y > 512 - h)
    return debug_reply_error(id, "GL pipeline inactive or rect out of range");
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::unique_ptr<uint16_t[]> px(new (std::nothrow) uint16_t[n]);
  if (!px || !gl_renderer_fbo_peek(x, y, w, h, px.get()))
    return debug_reply_error(id, px ? "GL pipeline inactive or rect out of range" : "alloc failed");
  std::unique_ptr<char[]> hex(new (std::nothrow) char[n * 4 + 1]);
  if (!hex) return debug_reply_error(id, "alloc failed");
  for (size_t i = 0; i < n; ++i) snprintf(hex.get() + i * 4, 5, "%04x", px[i]);
  int dirty = 0;
  int32_t up[5] = {}, pack[5] = {};
  gl_renderer_diag(&dirty, up, pack);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"gpu_dirty\":%d,\"pending\":[%d,%d,%d,%d,%d],"
      "\"pack\":[%d,%d,%d,%d,%d],\"hex\":\"%s\"}",
      id, x, y, w, h, dirty, up[0], up[1], up[2], up[3], up[4], pack[0], pack[1], pack[2], pack[3], pack[4], hex.get());
}

void cmd_gl_vram_diff(int id, const char*) {
  uint32_t count = 0, pos[8] = {}, val[8] = {};
  int32_t bounds[4] = {1024, 512, -1, -1};
  int r = gl_renderer_vram_diff(&count, bounds, pos, val);
  if (r <= 0) return debug_reply_error(id, "GL pipeline inactive");
  const int samples = r - 1 < 8 ? r - 1 : 8;
  char text[512];
  size_t p = 0;
  text[0] = '\0';
  for (int i = 0; i < samples && p < sizeof text; ++i)
    p += static_cast<size_t>(snprintf(text + p, sizeof text - p, "%s[%d,%d,\"0x%04X\",\"0x%04X\"]", i ? "," : "",
                                      int(pos[i] & 0xFFFF), int(pos[i] >> 16), val[i] & 0xFFFF, val[i] >> 16));
  int dirty = 0;
  int32_t up[5] = {}, pack[5] = {};
  gl_renderer_diag(&dirty, up, pack);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"mismatches\":%u,\"bbox\":[%d,%d,%d,%d],\"gpu_dirty\":%d,\"samples_xy_fbo_cpu\":[%s]}", id,
      count, bounds[0], bounds[1], bounds[2], bounds[3], dirty, text);
}

void cmd_gl_coh_ring(int id, const char* line) {
  int n = json_get_int(line, "n", 200);
  n = n < 1 ? 1 : n > 8192 ? 8192 : n;
  const int frame_min = json_get_int(line, "frame_min", -1);
  const uint64_t total = gl_renderer_coh_total();
  // 128 more than the per-record budget, so that the last-record margin
  // leaves room for at least one record when n is small.
  const size_t cap = static_cast<size_t>(n + 1) * 64 + 128;
  std::unique_ptr<char[]> out(new (std::nothrow) char[cap]);
  if (!out) return debug_reply_error(id, "alloc failed");
  static const char* const kKinds[] = {"?",    "flush",  "fill",    "copy_src", "copy",  "draw",
                                       "pack", "ensure", "present", "upload",   "peek", "diff"};
  size_t p = 0;
  debug_appendf(out.get(), cap, &p, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id,
                static_cast<unsigned long long>(total));
  bool first = true;
  for (uint64_t i = total > uint64_t(n) ? total - uint64_t(n) : 0; i < total && p < cap - 128; ++i) {
    GlCoherenceEntry e{};
    if (!gl_renderer_coh_get(i, &e)) continue;
    if (frame_min >= 0 && e.frame < static_cast<uint32_t>(frame_min)) continue;
    debug_appendf(out.get(), cap, &p, "%s[%llu,%u,\"%s\",%d,%d,%d,%d]", first ? "" : ",",
                  static_cast<unsigned long long>(i), e.frame, e.kind <= 11 ? kKinds[e.kind] : "?", e.x1, e.y1, e.x2,
                  e.y2);
    first = false;
  }
  debug_appendf(out.get(), cap, &p, "]}");
  debug_server_send_line(out.get());
}

void cmd_gl_present_ring(int id, const char* line) {
  int n = json_get_int(line, "n", 300);
  n = n < 1 ? 1 : n > 4096 ? 4096 : n;
  const uint64_t total = gl_renderer_pres_total();
  const size_t cap = static_cast<size_t>(n) * 112 + 96;
  std::unique_ptr<char[]> out(new (std::nothrow) char[cap]);
  if (!out) return debug_reply_error(id, "alloc failed");
  static const char* const kKinds[] = {"vram", "wide", "cpu", "blank", "interp"};
  size_t p = 0;
  debug_appendf(out.get(), cap, &p, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"now_ms\":%u,\"events\":[", id,
                static_cast<unsigned long long>(total), static_cast<unsigned>(psx_host_mono_ms()));
  bool first = true;
  // A record is at most about 110 characters; the margin keeps every one whole.
  for (uint64_t i = total > uint64_t(n) ? total - uint64_t(n) : 0; i < total && p + 160 < cap; ++i) {
    GlPresEntry e{};
    if (!gl_renderer_pres_get(i, &e)) continue;
    debug_appendf(out.get(), cap, &p, "%s[%llu,%u,\"%s\",%u,[%d,%d,%d,%d],[%d,%d,%d,%d],[%u,%u,%u],%u,[%u,%u,%u,%u]]",
                  first ? "" : ",", static_cast<unsigned long long>(i), e.frame, e.kind <= 4 ? kKinds[e.kind] : "?",
                  e.ticks, int16_t(e.sx), int16_t(e.sy), int16_t(e.sw), int16_t(e.sh), int16_t(e.dx), int16_t(e.dy),
                  int16_t(e.dw), int16_t(e.dh), e.win_rgb[0], e.win_rgb[1], e.win_rgb[2], e.gl_error, e.src_rgb[0],
                  e.src_rgb[1], e.src_rgb[2], e.src_sampled);
    first = false;
  }
  debug_appendf(out.get(), cap, &p, "]}");
  debug_server_send_line(out.get());
}

}  // namespace

const DebugCommand g_debug_gl_commands[] = {
    {"gl_interp", cmd_gl_interp},
    {"gl_fbo_peek", cmd_gl_fbo_peek},
    {"gl_vram_diff", cmd_gl_vram_diff},
    {"gl_coh_ring", cmd_gl_coh_ring},
    {"gl_present_ring", cmd_gl_present_ring},
    {nullptr, nullptr},
};
