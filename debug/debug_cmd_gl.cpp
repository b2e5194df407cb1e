// OpenGL renderer inspection commands. Without a running OpenGL pipeline the
// renderer's getters refuse and the replies say it is inactive.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_server_internal.h"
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

}  // namespace

const DebugCommand g_debug_gl_commands[] = {
    {"gl_interp", cmd_gl_interp},
    {"gl_fbo_peek", cmd_gl_fbo_peek},
    {"gl_vram_diff", cmd_gl_vram_diff},
    {nullptr, nullptr},
};
