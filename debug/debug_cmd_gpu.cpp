// GPU state and command-history commands, and the GP1 write trace ring.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "debug/debug_server_internal.h"
#include "debug/debug_text.h"
#include "platform/png_writer.h"
#include "runtime/core/display_info.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/widescreen/gpu_ws.h"

namespace {

void cmd_gpu_state(int id, const char*) {
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  uint32_t stat = gpu_read_gpustat();
  int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, hres1 = 0, hres2 = 0;
  gpu_get_crtc_debug(&x1, &x2, &y1, &y2, &hres1, &hres2);
  GpuDrawArea area{};
  gpu_get_draw_area(&area);
  uint64_t nop = 0, fill = 0, draw = 0, env = 0, copy = 0;
  gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
  int split = 0, left_age = 0, right_age = 0;
  gpu_vertical_split_debug(&split, &left_age, &right_age);
  GpuWsDebug w{};
  gpu_ws_get_debug(&w);
  unsigned long long gp0 = gpu_get_gp0_count();
  using ull = unsigned long long;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"display_x\":%d,\"display_y\":%d,\"width\":%d,\"height\":%d,\"screen_offset_y\":%d,"
      "\"depth\":%d,\"depth24\":%d,\"disabled\":%d,\"h_display\":[%u,%u],\"v_display\":[%u,%u],\"hres1\":%u,"
      "\"hres2\":%u,\"gpustat\":\"0x%08X\",\"gp0_writes\":%llu,\"gp0_nop\":%llu,\"gp0_fill\":%llu,\"gp0_draw\":%llu,"
      "\"gp0_env\":%llu,\"gp0_copy\":%llu,\"draw_area\":[%u,%u,%u,%u],\"draw_offset\":[%d,%d],"
      "\"vertical_split\":{\"active\":%d,\"left_age\":%d,\"right_age\":%d},\"ws\":{\"configured\":%d,\"active\":%d,"
      "\"game_mode\":%d,\"present_native_43\":%d,\"x_margin\":%d,\"activation_margin\":%d,\"squash\":[%d,%d],"
      "\"mode\":%d,\"nw_extra\":%d,\"cur_frame\":%llu,\"last_tag_frame\":%u,\"last_3d_frame\":%u,\"gte_verts\":%u,"
      "\"last_world3d_frame\":%u,\"ovh_prims\":%u,\"last_ovh_frame\":%u,\"auto_ui\":{\"configured\":%d,\"dense\":%d,"
      "\"ot_rank\":%u,\"candidates\":%llu,\"transforms\":%llu},\"aspect_cone\":{\"calls\":%llu,\"identity_43\":%llu,"
      "\"vanilla_keep\":%llu,\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,"
      "\"outside_reject\":%llu,\"queue_reject\":%llu,\"queue_highwater\":[%u,%u,%u]},\"terrain_angle\":{\"calls\":%llu,"
      "\"identity_43\":%llu,\"max_vanilla\":%u,\"max_widened\":%u}}}",
      id, d.x, d.y, d.width, d.height, d.screen_offset_y, d.depth24 ? 24 : 15, d.depth24, d.disabled,
      static_cast<unsigned>(x1), static_cast<unsigned>(x2), static_cast<unsigned>(y1), static_cast<unsigned>(y2),
      static_cast<unsigned>(hres1), static_cast<unsigned>(hres2), stat, gp0, static_cast<ull>(nop),
      static_cast<ull>(fill), static_cast<ull>(draw), static_cast<ull>(env), static_cast<ull>(copy),
      static_cast<unsigned>(area.left), static_cast<unsigned>(area.top), static_cast<unsigned>(area.right),
      static_cast<unsigned>(area.bottom), area.offset_x, area.offset_y, (left_age < 9 && right_age < 9) ? 1 : 0,
      left_age, right_age, w.active, w.engaged, w.gameplay, w.native_43, w.x_margin, w.activation_margin, w.xnum,
      w.xden, w.mode, w.nw_extra, static_cast<ull>(w.frame), static_cast<unsigned>(w.last_tag_stamp),
      static_cast<unsigned>(w.last_3d_stamp), static_cast<unsigned>(w.gte_prev_verts),
      static_cast<unsigned>(w.sust_world3d_stamp), static_cast<unsigned>(w.ovh_prev),
      static_cast<unsigned>(w.sust_ovh_stamp), w.auto_ui_squash, w.auto_ui_dense, static_cast<unsigned>(w.ui_rank),
      static_cast<ull>(w.auto_ui_candidates), static_cast<ull>(w.auto_ui_transforms), static_cast<ull>(w.cone_calls),
      static_cast<ull>(w.cone_identity_43), static_cast<ull>(w.cone_vanilla_keep),
      static_cast<ull>(w.cone_visible_keep), static_cast<ull>(w.cone_guard_keep),
      static_cast<ull>(w.cone_hysteresis_keep), static_cast<ull>(w.cone_outside_reject),
      static_cast<ull>(w.cone_queue_reject), static_cast<unsigned>(w.cone_queue_highwater[0]),
      static_cast<unsigned>(w.cone_queue_highwater[1]), static_cast<unsigned>(w.cone_queue_highwater[2]),
      static_cast<ull>(w.angle_calls), static_cast<ull>(w.angle_identity_43),
      static_cast<unsigned>(w.angle_max_vanilla), static_cast<unsigned>(w.angle_max_widened));
}

void cmd_vram_peek(int id, const char* line) {
  int x = json_get_int(line, "x", 0);
  int y = json_get_int(line, "y", 0);
  int w = json_get_int(line, "w", 8);
  int h = json_get_int(line, "h", 1);
  w = w < 1 ? 1 : w > 128 ? 128 : w;
  h = h < 1 ? 1 : h > 128 ? 128 : h;
  size_t cap = static_cast<size_t>(w) * static_cast<size_t>(h) * 4 + 1;
  std::unique_ptr<char[]> hex(new (std::nothrow) char[cap]);
  if (!hex) return debug_reply_error(id, "alloc failed");
  size_t p = 0;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      // 64-bit sums: coordinates near the int limits must not wrap into VRAM.
      long long px = static_cast<long long>(x) + col, py = static_cast<long long>(y) + row;
      uint16_t v = (px < 0 || py < 0 || px >= 1024 || py >= 512) ? 0 : gpu_vram_peek(int(px), int(py));
      p += static_cast<size_t>(snprintf(hex.get() + p, cap - p, "%04x", v));
    }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"hex\":\"%s\"}", id, x, y, w, h,
                        hex.get());
}

void cmd_gpu_opcodes(int id, const char*) {
  std::string out = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"opcodes\":{";
  char item[32];
  bool first = true;
  for (uint32_t op = 0; op < 256; ++op) {
    uint32_t n = gpu_get_opcode_count(op);
    if (!n) continue;
    snprintf(item, sizeof item, "%s\"0x%02X\":%u", first ? "" : ",", op, n);
    out += item;
    first = false;
  }
  out += "}}";
  debug_server_send_line(out.c_str());
}

void cmd_gpu_ring_stats(int id, const char*) {
  uint32_t oldest = 0, newest = 0;
  gpu_gp0_ring_frame_span(&oldest, &newest);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"max_words\":%u,\"oldest_frame\":%u,\"newest_frame\":%u}",
      id, static_cast<unsigned long long>(gpu_gp0_ring_total()), gpu_gp0_ring_capacity(), gpu_gp0_ring_max_words(),
      oldest, newest);
}

void cmd_capture_quads(int id, const char*) {
  gpu_arm_shaded_quad_capture();
  debug_reply_ok(id);
}

void cmd_get_quads(int id, const char*) {
  const ShadedQuadCapture* q = nullptr;
  int n = gpu_get_shaded_quad_capture(&q);
  if (n < 0 || !q) n = 0;
  std::string out = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"count\":" + std::to_string(n) + ",\"quads\":[";
  char item[256];
  for (int i = 0; i < n; ++i) {
    const ShadedQuadCapture& e = q[i];
    snprintf(item, sizeof item,
             "%s{\"v\":[%d,%d,%d,%d,%d,%d,%d,%d],\"c\":[\"0x%06X\",\"0x%06X\",\"0x%06X\",\"0x%06X\"]}", i ? "," : "",
             e.x[0], e.y[0], e.x[1], e.y[1], e.x[2], e.y[2], e.x[3], e.y[3], e.c[0], e.c[1], e.c[2], e.c[3]);
    out += item;
  }
  out += "]}";
  debug_server_send_line(out.c_str());
}

// The first uploads to VRAM with the guest context that issued them. The
// getters may report fewer entries than the count; the list ends there.
void cmd_a0_history(int id, const char*) {
  uint32_t count = gpu_get_a0_count();
  std::string out = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"count\":" + std::to_string(count) + ",\"uploads\":[";
  char item[640];
  for (uint32_t i = 0; i < count && out.size() <= 65035; ++i) {
    uint16_t x = 0, y = 0, w = 0, h = 0;
    uint32_t fw0 = 0, fw1 = 0, words = 0, func = 0, sp = 0, ra = 0, s1 = 0, s2 = 0, a0 = 0, a1 = 0, frame = 0;
    uint32_t stk[10] = {};
    if (!gpu_get_a0_history(int(i), &x, &y, &w, &h, &fw0, &fw1, &words)) break;
    gpu_get_a0_extra(int(i), &func, &sp, &ra, &s1, stk);
    gpu_get_a0_src(int(i), &s2, &a0, &a1, &frame);
    snprintf(item, sizeof item,
             "%s{\"i\":%d,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"words\":%d,"
             "\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"a0\":\"0x%08X\","
             "\"a1\":\"0x%08X\",\"frame\":%u,\"stk\":[\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\","
             "\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\"]}",
             i ? "," : "", int(i), x, y, w, h, fw0, fw1, int(words), func, sp, ra, s1, s2, a0, a1, frame, stk[0], stk[1],
             stk[2], stk[3], stk[4], stk[5], stk[6], stk[7], stk[8], stk[9]);
    out += item;
  }
  out += "]}";
  debug_server_send_line(out.c_str());
}

void cmd_c0_history(int id, const char*) {
  uint32_t count = gpu_get_c0_count();
  std::string out = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"count\":" + std::to_string(count) + ",\"reads\":[";
  char item[320];
  for (uint32_t i = 0; i < count && out.size() <= 7891; ++i) {
    uint16_t x = 0, y = 0, w = 0, h = 0;
    uint32_t func = 0, sp = 0, s1 = 0, fw0 = 0, fw1 = 0, reads = 0;
    if (!gpu_get_c0_history(int(i), &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads)) break;
    snprintf(item, sizeof item,
             "%s{\"i\":%d,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"s1\":\"0x%08X\","
             "\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"reads\":%d}",
             i ? "," : "", int(i), x, y, w, h, func, sp, s1, fw0, fw1, int(reads));
    out += item;
  }
  out += "]}";
  debug_server_send_line(out.c_str());
}

// ---- GP1 write trace --------------------------------------------------------------

constexpr uint32_t kGp1Trace = 524288;

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

// calloc'd at the server's start so untouched pages cost nothing.
std::unique_ptr<Gp1TraceRecord[], FreeDeleter> s_gp1_trace;
uint32_t s_gp1_trace_head = 0;
uint64_t s_gp1_trace_seq = 0;

void cmd_gp1_dump(int id, const char* line) {
  if (!s_gp1_trace) return debug_reply_error(id, "gp1 trace not initialized");
  const int frame_lo = json_get_int(line, "frame_lo", 0);
  const int frame_hi = json_get_int(line, "frame_hi", 2147483647);
  int count = json_get_int(line, "count", 4096);
  count = count < 1 ? 1 : count > static_cast<int>(kGp1Trace) ? static_cast<int>(kGp1Trace) : count;
  const bool newest = json_get_int(line, "newest", 0) != 0;
  const uint64_t total = s_gp1_trace_seq;
  const uint32_t available = total < kGp1Trace ? static_cast<uint32_t>(total) : kGp1Trace;
  const uint32_t oldest = total < kGp1Trace ? 0 : s_gp1_trace_head;
  // Room past the limit for one whole record, so none is ever cut.
  const size_t cap = count < 262144 ? static_cast<size_t>(count) * 512 + 512 : 134217728;
  const size_t limit = count < 262144 ? static_cast<size_t>(count) * 512 : 134217216;
  std::unique_ptr<char[]> out(new (std::nothrow) char[cap]);
  if (!out) return debug_reply_error(id, "oom");
  size_t p = 0;
  debug_appendf(out.get(), cap, &p, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[",
                                          id, static_cast<unsigned long long>(total), available);
  uint32_t emitted = 0;
  for (uint32_t i = 0; i < available && emitted < static_cast<uint32_t>(count) && p < limit; ++i) {
    const uint32_t slot = newest ? (s_gp1_trace_head + kGp1Trace - 1 - i) % kGp1Trace : (oldest + i) % kGp1Trace;
    const Gp1TraceRecord& r = s_gp1_trace[slot];
    const int32_t frame = static_cast<int32_t>(r.frame);
    if (frame < frame_lo || frame > frame_hi) continue;
    debug_appendf(
        out.get(), cap, &p,
        "%s{\"seq\":%llu,\"val\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"ra\":\"0x%08X\","
        "\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"frame\":%u}",
        emitted ? "," : "", static_cast<unsigned long long>(r.seq), r.val, r.func, r.pc, r.cpu_pc, r.ra, r.sp, r.a0,
        r.a1, r.sr, r.epc, r.frame);
    ++emitted;
  }
  debug_appendf(out.get(), cap, &p, "],\"emitted\":%u}", emitted);
  debug_server_send_line(out.get());
}

// ---- GP0 history of one frame ------------------------------------------------------

void cmd_gpu_frame_dump(int id, const char* line) {
  const int frame = json_get_int(line, "frame", -1);
  if (frame < 0) return debug_reply_error(id, "missing frame");
  int count = json_get_int(line, "count", 8192);
  count = count < 1 ? 1 : count > 65536 ? 65536 : count;
  std::unique_ptr<Gp0RingEntry[]> recs(new (std::nothrow) Gp0RingEntry[static_cast<size_t>(count)]);
  if (!recs) return debug_reply_error(id, "alloc failed");
  int n = gpu_gp0_ring_dump_frame(static_cast<uint32_t>(frame), recs.get(), count);
  n = n < 0 ? 0 : n > count ? count : n;
  const size_t body = static_cast<size_t>(n) * 400;
  // Room past the budget for one whole record, so none is ever cut.
  const size_t cap = body + 1024;
  std::unique_ptr<char[]> out(new (std::nothrow) char[cap]);
  if (!out) return debug_reply_error(id, "alloc failed");
  size_t p = 0;
  debug_appendf(out.get(), cap, &p,
                                          "{\"id\":%d,\"ok\":true,\"frame\":%u,\"count\":%d,\"max_words\":%u,\"entries\":[",
                                          id, static_cast<unsigned>(frame), n, gpu_gp0_ring_max_words());
  for (int i = 0; i < n && p < body; ++i) {
    const Gp0RingEntry& e = recs[static_cast<size_t>(i)];
    debug_appendf(out.get(), cap, &p,
                                      "%s{\"seq\":%u,\"op\":\"0x%02X\",\"n\":%u,\"src\":\"0x%08X\",\"ot\":%u,"
                                      "\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"w\":[",
                                      i ? "," : "", e.seq, e.op, e.n, e.src, static_cast<unsigned>(static_cast<uint16_t>(e.ot)),
                                      e.pc, e.func, e.ra);
    const int words = e.n < 12 ? e.n : 12;
    for (int k = 0; k < words; ++k)
      debug_appendf(out.get(), cap, &p, "%s\"0x%08X\"", k ? "," : "", e.w[k]);
    debug_appendf(out.get(), cap, &p, "]");
    if (e.op == 0x80) {
      debug_appendf(out.get(), cap, &p, ",\"csp\":\"0x%08X\",\"bld\":[", e.csp);
      for (int k = 0; k < 6 && e.bld[k]; ++k)
        debug_appendf(out.get(), cap, &p, "%s\"0x%08X\"", k ? "," : "", e.bld[k]);
      debug_appendf(out.get(), cap, &p, "]");
    }
    debug_appendf(out.get(), cap, &p, "}");
  }
  debug_appendf(out.get(), cap, &p, "]}");
  debug_server_send_line(out.get());
}

// ---- VRAM strip as a picture ---------------------------------------------------------

void cmd_dump_buffer(int id, const char* line) {
  char name[512];
  if (!json_get_str(line, "path", name, sizeof name)) snprintf(name, sizeof name, "psx_buffer.png");
  std::filesystem::path path;
  if (!debug_output_path(name, &path)) return debug_reply_error(id, "path refused");
  const int y = json_get_int(line, "y", 0);
  gl_renderer_sync_cpu();
  GpuDisplayInfo d{};
  d.x = 0;
  // Rows wrap inside VRAM, so any start row names a real strip.
  d.y = ((y % 512) + 512) % 512;
  d.width = 512;
  d.height = 240;
  d.depth24 = 0;
  std::vector<uint8_t> rgb;
  try {
    rgb.resize(512 * 240 * 3);
  } catch (const std::bad_alloc&) {
    return debug_reply_error(id, "alloc failed");
  }
  for (int row = 0; row < 240; ++row)
    for (int col = 0; col < 512; ++col) {
      uint8_t* px = &rgb[(static_cast<size_t>(row) * 512 + static_cast<size_t>(col)) * 3];
      gpu_display_pixel_rgb(&d, col, row, &px[0], &px[1], &px[2]);
    }
  if (!platform_png_write_rgb(path, 512, 240, rgb.data(), 512 * 3, nullptr, PngMode::stored))
    return debug_reply_error(id, "png encode failed");
  char esc[kJsonEscapeCapacity];
  json_escape_string(esc, name);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"y\":%d}", id, esc, y);
}

}  // namespace

const DebugCommand g_debug_gpu_commands[] = {
    {"a0_history", cmd_a0_history},
    {"c0_history", cmd_c0_history},
    {"gpu_state", cmd_gpu_state},
    {"vram_peek", cmd_vram_peek},
    {"gpu_opcodes", cmd_gpu_opcodes},
    {"gpu_ring_stats", cmd_gpu_ring_stats},
    {"capture_quads", cmd_capture_quads},
    {"get_quads", cmd_get_quads},
    {"gpu_frame_dump", cmd_gpu_frame_dump},
    {"gp1_dump", cmd_gp1_dump},
    {"dump_buffer", cmd_dump_buffer},
    {nullptr, nullptr},
};

void debug_gp1_trace_init(void) {
  if (!s_gp1_trace) s_gp1_trace.reset(static_cast<Gp1TraceRecord*>(calloc(kGp1Trace, sizeof(Gp1TraceRecord))));
  s_gp1_trace_head = 0;
  s_gp1_trace_seq = 0;
}

void debug_gp1_trace_record(const Gp1TraceRecord& r) {
  if (!s_gp1_trace) return;
  Gp1TraceRecord& slot = s_gp1_trace[s_gp1_trace_head];
  slot = r;
  slot.seq = s_gp1_trace_seq++;
  s_gp1_trace_head = (s_gp1_trace_head + 1) % kGp1Trace;
}
