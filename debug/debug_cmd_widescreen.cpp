// Widescreen commands: tune and read the widescreen engine, the GTE's
// widescreen projection experiments, the projection census and two switches
// of the OpenGL renderer. Changes apply from the next projection or draw.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "debug/debug_frontend_view.h"
#include "debug/debug_reply_text.h"
#include "debug/debug_server_internal.h"
#include "runtime/geometry/gte.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"
#include "runtime/widescreen/ws_bg2d.h"
#include "runtime/widescreen/ws_sites.h"

namespace {

constexpr int kUnset = -123456789;

// Hex text of at most capacity - 1 characters, "0x" optional.
bool json_get_hex_text(const char* line, const char* key, size_t capacity, uint32_t* out) {
  char text[64];
  if (capacity > sizeof text) capacity = sizeof text;
  if (!json_get_str(line, key, text, capacity)) return false;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  *out = static_cast<uint32_t>(strtoul(p, nullptr, 16));
  return true;
}

void cmd_ws_aspect(int id, const char* line) {
  const int num = json_get_int(line, "num", -1);
  const int den = json_get_int(line, "den", -1);
  if (num <= 0 || den <= 0) return debug_reply_error(id, "need num>0 den>0 (4 3 = squash off)");
  gte_set_display_aspect(num, den);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d}", id, num, den);
}

void cmd_ws_margin(int id, const char* line) {
  const int value = json_get_int(line, "value", -2);
  if (value < -1) return debug_reply_error(id, "missing value (>=0 to force, -1 to clear)");
  gpu_ws_set_margin_override(value);
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"override\":%d,\"x_margin\":%d,\"activation_margin\":%d,\"active\":%d}", id,
                        value, d.x_margin, d.activation_margin, d.engaged);
}

void cmd_ws_hud_mode(int id, const char* line) {
  const int tag = json_get_int(line, "tag_rects", -1);
  if (tag < 0) return debug_reply_error(id, "missing tag_rects (0|1)");
  gpu_ws_set_nw_hud_tag_rects(tag);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tag_rects\":%d}", id, tag ? 1 : 0);
}

void cmd_ws_nw(int id, const char* line) {
  const int on = json_get_int(line, "on", -1);
  const int now = g_debug_frontend_view.ws_native_wide_switch(on < 0 ? -1 : on != 0);
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_wide\":%d,\"mode\":%d,\"nw_extra\":%d}", id, now, d.mode,
                        d.nw_extra);
}

void cmd_ws_aspect_cone_site(int id, const char* line) {
  uint32_t address = 0;
  if (!json_get_hex_text(line, "address", 32, &address)) return debug_reply_error(id, "missing address");
  WsAspectConeSiteDebug s{};
  if (!gpu_ws_get_aspect_cone_site_debug(address, &s)) return debug_reply_error(id, "aspect-cone site not configured");
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"address\":\"0x%08X\",\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,"
      "\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,\"queue_reject\":%llu}",
      id, s.address, static_cast<unsigned long long>(s.counters[0]), static_cast<unsigned long long>(s.counters[1]),
      static_cast<unsigned long long>(s.counters[2]), static_cast<unsigned long long>(s.counters[3]),
      static_cast<unsigned long long>(s.counters[4]), static_cast<unsigned long long>(s.counters[5]),
      static_cast<unsigned long long>(s.counters[6]), static_cast<unsigned long long>(s.counters[7]));
}

// "{id, ok," then the members the engine writes into the rest of the buffer
// (bounded by it), then "}".
void members_reply(int id, size_t size, int (*members)(char*, int)) {
  char* buf = static_cast<char*>(malloc(size));
  if (!buf) return debug_reply_error(id, "alloc failed");
  const int head = snprintf(buf, size, "{\"id\":%d,\"ok\":true,", id);
  const int room = static_cast<int>(size) - head - 4;
  buf[head] = '\0';
  int n = members(buf + head, room);
  if (n < 0) n = 0;
  if (n >= room) n = room - 1;
  buf[head + n] = '}';
  buf[head + n + 1] = '\0';
  debug_server_send_line(buf);
  free(buf);
}

void cmd_ws_backdrop_ring(int id, const char*) { members_reply(id, 65536, psx_ws_backdrop_ring_json); }
void cmd_ws_ui_groups(int id, const char*) { members_reply(id, 524288, psx_ws_ui_groups_json); }

void cmd_ws_backdrop_margin(int id, const char* line) {
  const int m = json_get_int(line, "m", kUnset);
  if (m != kUnset) g_ws_bd_margin = m;
  const int now = g_ws_bd_margin;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"margin\":%d,\"mode\":\"%s\"}", id, now,
                        now < 0 ? "whole-row" : now == 0 ? "off" : "widen-cols");
}

void cmd_ws_backdrop_stretch(int id, const char* line) {
  const int on = json_get_int(line, "on", -1);
  const int pct = json_get_int(line, "pct", -1);
  const int thresh = json_get_int(line, "thresh", -1);
  const int mode = json_get_int(line, "mode", -1);
  if (on >= 0) g_ws_bd_stretch_on = on;
  if (pct >= 0) g_ws_bd_stretch_pct = pct;
  if (thresh >= 0) g_ws_bd_phase_thresh = thresh;
  if (mode >= 0) g_ws_bd_phase_mode = mode;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"on\":%d,\"pct\":%d,\"thresh\":%d,\"mode\":%d,\"dbg\":{\"applied\":%d,\"prims\":%d,"
      "\"wide_cur\":%d,\"base\":%d,\"wide_w\":%d,\"off\":%d,\"bd_lo\":\"%08x\",\"bd_hi\":\"%08x\",\"src_lo\":\"%08x\","
      "\"src_hi\":\"%08x\"}}",
      id, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_thresh, g_ws_bd_phase_mode, g_bdg_applied,
      g_bdg_prims, g_bdg_cur, g_bdg_base, g_bdg_w, g_bdg_off, g_ws_backdrop_lo, g_ws_backdrop_hi, g_bdg_src_lo,
      g_bdg_src_hi);
}

void cmd_ws_dbg_stretch(int id, const char* line) {
  const int mode = json_get_int(line, "mode", -1);
  const int pct = json_get_int(line, "pct", -1);
  if (mode >= 0) {
    g_dbg_mode = mode;
    g_ws_bd_stretch_on = 1;
    g_ws_bd_phase_mode = 1;
  }
  if (pct >= 0) g_ws_bd_stretch_pct = pct;
  uint32_t v = 0;
  if (json_get_hex_text(line, "lo", 40, &v)) g_dbg_lo = v & 0x1FFFFFFFu;
  if (json_get_hex_text(line, "hi", 40, &v)) g_dbg_hi = v & 0x1FFFFFFFu;
  if (json_get_hex_text(line, "clut", 40, &v)) g_dbg_clut = static_cast<uint16_t>(v);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"mode\":%d,\"on\":%d,\"pct\":%d,\"lo\":\"%08x\",\"hi\":\"%08x\",\"clut\":\"%04x\","
      "\"matched\":%d,\"matched_tagged\":%d,\"applied\":%d}",
      id, g_dbg_mode, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_dbg_lo, g_dbg_hi, g_dbg_clut,
      static_cast<int>(g_dbg_match_n), static_cast<int>(g_dbg_match_tagged), g_bdg_applied);
}

void cmd_ws_far_threshold(int id, const char* line) {
  const int t = json_get_int(line, "t", kUnset);
  if (t != kUnset) gte_ws_set_far_threshold(t);
  int32_t mn = 0, mx = 0, n = 0, far = 0;
  gte_ws_get_sz_stats(&mn, &mx, &n, &far);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"threshold\":%d,\"sz_min\":%d,\"sz_max\":%d,\"sz_n\":%u,\"sz_far\":%u}", id,
                        gte_ws_get_far_threshold(), mn, mx, static_cast<uint32_t>(n), static_cast<uint32_t>(far));
}

void cmd_ws_dome(int id, const char* line) {
  const int on = json_get_int(line, "on", 1);
  const int num = json_get_int(line, "num", 16);
  const int den = json_get_int(line, "den", 9);
  gte_ws_set_dome_expand(on, num, den);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"num\":%d,\"den\":%d}", id, on ? 1 : 0, num, den);
}

void cmd_ws_dome_probe(int id, const char* line) {
  const int on = json_get_int(line, "on", -1);
  const int thr = json_get_int(line, "thr", 0);
  if (on >= 0) gte_dome_probe(on, thr);
  uint32_t ra[48], n[48], sz[48];
  int count = gte_dome_probe_dump(ra, n, sz, 48);
  if (count < 0) count = 0;
  if (count > 48) count = 48;
  // Most frequent first; equal counts keep their table order.
  for (int i = 1; i < count; ++i) {
    const uint32_t a = ra[i], c = n[i], z = sz[i];
    int j = i - 1;
    for (; j >= 0 && n[j] < c; --j) {
      ra[j + 1] = ra[j];
      n[j + 1] = n[j];
      sz[j + 1] = sz[j];
    }
    ra[j + 1] = a;
    n[j + 1] = c;
    sz[j + 1] = z;
  }
  ReplyText out(4096);
  if (!out.ok()) return debug_reply_error(id, "alloc failed");
  out.add("{\"id\":%d,\"ok\":true,\"n\":%d,\"funcs\":[", id, count);
  for (int i = 0; i < count && out.size() < 4016; ++i)
    out.add_reserving(4, "%s{\"ra\":\"0x%08X\",\"n\":%u,\"max_sz\":%d}", i ? "," : "", ra[i], n[i],
                      static_cast<int>(sz[i]));
  out.add("]}");
  debug_server_send_line(out.c_str());
}

void cmd_ws_census(int id, const char* line) {
  char action[16];
  if (json_get_str(line, "action", action, sizeof action)) {
    if (strcmp(action, "on") == 0 || strcmp(action, "off") == 0) {
      const int on = action[1] == 'n';
      gpu_ws_census_set(on);
      return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"seq\":%llu}", id, on,
                                   static_cast<unsigned long long>(gpu_ws_census_seq()));
    }
  }
  const int start = json_get_int(line, "start", -1);
  const int end = json_get_int(line, "end", -1);
  if (start < 0 || end < 0) return debug_reply_error(id, "missing start/end (or action on|off)");
  char name[256];
  if (!json_get_str(line, "out", name, sizeof name)) snprintf(name, sizeof name, "psx_census.csv");
  // The census file lies below the debug output folder like every file the
  // server writes on request.
  std::filesystem::path path;
  if (!debug_output_path(name, &path)) return debug_reply_error(id, "path refused");
  const uint32_t rows = gpu_ws_census_dump(static_cast<uint32_t>(start), static_cast<uint32_t>(end), path.c_str());
  if (rows == 0xFFFFFFFFu) return debug_reply_error(id, "census dump: cannot open file");
  char esc[kJsonEscapeCapacity];
  json_escape_string(esc, name);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"rows\":%d,\"path\":\"%s\",\"seq\":%llu}", id, static_cast<int>(rows),
                        esc, static_cast<unsigned long long>(gpu_ws_census_seq()));
}

void cmd_rvk5_freshfix(int id, const char* line) {
  const int on = json_get_int(line, "on", -1);
  const int validate = json_get_int(line, "validate", 0);
  if (on >= 0) gpu_ws_rvk5_set_freshfix(on);
  int total = 0, bad = -1;
  if (validate > 0) {
    bad = 0;
    total = gpu_ws_rvk5_validate(&bad);
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freshfix\":%d,\"last_refill_cols\":%ld,\"validate_total\":%d,\"validate_bad\":%d}",
                        id, gpu_ws_rvk5_freshfix_get(), static_cast<long>(gpu_ws_rvk5_refill_cols()), total, bad);
}

void cmd_gl_ws_ablate(int id, const char* line) {
  const int mode = json_get_int(line, "mode", -1);
  if (mode >= 0) gl_renderer_set_ws_ablate(mode);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d}", id, gl_renderer_get_ws_ablate());
}

void cmd_gl_wide_fast(int id, const char* line) {
  const int on = json_get_int(line, "on", -1);
  if (on >= 0) gl_renderer_set_wide_fast(on);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, gl_renderer_get_wide_fast());
}

}  // namespace

const DebugCommand g_debug_widescreen_commands[] = {
    {"ws_aspect", cmd_ws_aspect},
    {"ws_margin", cmd_ws_margin},
    {"ws_hud_mode", cmd_ws_hud_mode},
    {"ws_nw", cmd_ws_nw},
    {"ws_aspect_cone_site", cmd_ws_aspect_cone_site},
    {"ws_backdrop_ring", cmd_ws_backdrop_ring},
    {"ws_ui_groups", cmd_ws_ui_groups},
    {"ws_backdrop_margin", cmd_ws_backdrop_margin},
    {"ws_backdrop_stretch", cmd_ws_backdrop_stretch},
    {"ws_dbg_stretch", cmd_ws_dbg_stretch},
    {"ws_far_threshold", cmd_ws_far_threshold},
    {"ws_dome", cmd_ws_dome},
    {"ws_dome_probe", cmd_ws_dome_probe},
    {"ws_census", cmd_ws_census},
    {"rvk5_freshfix", cmd_rvk5_freshfix},
    {"gl_ws_ablate", cmd_gl_ws_ablate},
    {"gl_wide_fast", cmd_gl_wide_fast},
    {nullptr, nullptr},
};
