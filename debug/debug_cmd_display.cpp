// Display, present and screenshot commands, the display ring the frame
// recorder fills, and the one rule for every command that writes a file:
// relative names only, below the debug output folder.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "debug/debug_frontend_view.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_text.h"
#include "mods/mod_packages.h"
#include "platform/fs.h"
#include "platform/png_writer.h"
#include "platform/switches.h"
#include "runtime/core/display_info.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"

namespace fs = std::filesystem;

namespace {

fs::path s_output_dir = ".";

// The path text as the client gave it, escaped, for the reply.
std::string escaped(const char* text) {
  char out[kJsonEscapeCapacity];
  json_escape_string(out, text);
  return out;
}

// Stored blocks: the same bytes for the same pixels, and no compression time
// inside a poll.
bool write_png(const fs::path& path, int w, int h, const std::vector<uint8_t>& rgb) {
  return platform_png_write_rgb(path, w, h, rgb.data(), static_cast<size_t>(w) * 3, nullptr, PngMode::stored);
}

// Renderer pixels 0x00RRGGBB to RGB bytes; false when the buffer cannot be had.
bool rgb_from_xrgb(const uint32_t* px, size_t count, std::vector<uint8_t>& rgb) {
  try {
    rgb.resize(count * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(px[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(px[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(px[i]);
  }
  return true;
}

// Raw 15-bit VRAM pixels to RGB bytes, without the screen colour model.
bool rgb_from_555(const uint16_t* px, size_t count, std::vector<uint8_t>& rgb) {
  try {
    rgb.resize(count * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    rgb[i * 3] = static_cast<uint8_t>((px[i] & 31) * 8);
    rgb[i * 3 + 1] = static_cast<uint8_t>(((px[i] >> 5) & 31) * 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(((px[i] >> 10) & 31) * 8);
  }
  return true;
}

// The request's "path" checked against the output rule, or the default name.
// False after a refusal has been sent.
bool request_path(int id, const char* line, const char* fallback, char (&name)[512], fs::path* path) {
  if (!json_get_str(line, "path", name, sizeof name)) {
    if (!fallback) {
      debug_reply_error(id, "missing path");
      return false;
    }
    snprintf(name, sizeof name, "%s", fallback);
  }
  if (!debug_output_path(name, path)) {
    debug_reply_error(id, "path refused");
    return false;
  }
  return true;
}

int render_scale() {
  const int s = gr_scale();
  return s > 0 ? s : 1;
}

void cmd_screenshot_file(int id, const char* line) {
  char name[512];
  fs::path path;
  if (!request_path(id, line, "psx_screenshot.png", name, &path)) return;
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  if (d.disabled || d.width <= 0 || d.height <= 0) return debug_reply_error(id, "display disabled");
  if (!d.depth24) gl_renderer_sync_cpu();
  const int w = d.width < 640 ? d.width : 640;
  const int h = d.height < 512 ? d.height : 512;
  std::vector<uint8_t> rgb;
  try {
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  } catch (const std::bad_alloc&) {
    return debug_reply_error(id, "alloc failed");
  }
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      uint8_t* p = &rgb[(static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 3];
      gpu_display_pixel_rgb(&d, col, row, &p[0], &p[1], &p[2]);
    }
  if (!write_png(path, w, h, rgb)) return debug_reply_error(id, "png encode failed");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u}", id, escaped(name).c_str(),
                        static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void cmd_screenshot_hires(int id, const char* line) {
  char name[512];
  fs::path path;
  if (!request_path(id, line, "psx_screenshot_hires.png", name, &path)) return;
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  if (d.disabled || d.width <= 0 || d.height <= 0) return debug_reply_error(id, "display disabled");
  if (d.depth24) return debug_reply_error(id, "24bpp scanout (unsupported)");
  int scale = render_scale();
  const int w = d.width < 640 ? d.width : 640;
  const int h = d.height < 512 ? d.height : 512;
  std::vector<uint32_t> px;
  try {
    px.assign(static_cast<size_t>(scale) * static_cast<size_t>(w) * static_cast<size_t>(scale) * static_cast<size_t>(h),
              0);
  } catch (const std::bad_alloc&) {
    return debug_reply_error(id, "alloc failed");
  }
  int got = gr_render_display_hires(px.data(), scale * w * 4, d.x, d.y, w, h);
  if (got < scale * w * scale * h) {
    // The renderer has no internal-scale read-out: the plain display.
    scale = 1;
    got = gr_render_display(px.data(), w * 4, d.x, d.y, w, h);
    if (got < w * h) return debug_reply_error(id, "no display surface");
  }
  const int ow = scale * w, oh = scale * h;
  std::vector<uint8_t> rgb;
  if (!rgb_from_xrgb(px.data(), static_cast<size_t>(ow) * static_cast<size_t>(oh), rgb))
    return debug_reply_error(id, "alloc failed");
  if (!write_png(path, ow, oh, rgb)) return debug_reply_error(id, "png encode failed");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u,\"scale\":%d}", id,
                        escaped(name).c_str(), static_cast<unsigned>(ow), static_cast<unsigned>(oh), scale);
}

void cmd_wide_shot(int id, const char* line) {
  char name[512];
  fs::path path;
  if (!request_path(id, line, "psx_wide.png", name, &path)) return;
  gl_renderer_sync_cpu();
  if (!gr_wide_supported()) return debug_reply_error(id, "active backend has no wide compositor");
  const int extra = ws_nw_extra();
  if (extra <= 0) return debug_reply_error(id, "native-wide not engaged (extra=0; need a wide game frame)");
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  if (d.disabled || d.width <= 0 || d.height <= 0) return debug_reply_error(id, "display disabled");
  const int scale = render_scale();
  const long long lw = static_cast<long long>(scale) * (static_cast<long long>(d.width) + extra);
  const long long lh = static_cast<long long>(scale) * d.height;
  // A surface beyond any renderer's is a broken figure, not a picture.
  if (lw <= 0 || lh <= 0 || lw * lh > (1ll << 26)) return debug_reply_error(id, "alloc failed");
  const int w = static_cast<int>(lw), h = static_cast<int>(lh);
  std::vector<uint32_t> px;
  try {
    px.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return debug_reply_error(id, "alloc failed");
  }
  if (gr_render_wide_display(px.data(), w * 4, d.x, d.y, d.height) <= 0)
    return debug_reply_error(id, "no wide surface for displayed buffer");
  std::vector<uint8_t> rgb;
  if (!rgb_from_xrgb(px.data(), px.size(), rgb)) return debug_reply_error(id, "alloc failed");
  if (!write_png(path, w, h, rgb)) return debug_reply_error(id, "png encode failed");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id,
                        escaped(name).c_str(), w, h);
}

void cmd_screenshot(int id, const char* line) {
  if (gr_wide_supported() && ws_nw_extra() > 0) return cmd_wide_shot(id, line);
  cmd_screenshot_file(id, line);
}

void cmd_wide_full(int id, const char* line) {
  char name[512];
  fs::path path;
  if (!request_path(id, line, "psx_wide_full.png", name, &path)) return;
  const int base_x = json_get_int(line, "base_x", 0);
  gl_renderer_sync_cpu();
  constexpr int kCapacity = 4194304;
  std::vector<uint32_t> px;
  try {
    px.assign(kCapacity, 0);
  } catch (const std::bad_alloc&) {
    return debug_reply_error(id, "alloc failed");
  }
  int w = 0, h = 0;
  if (gr_wide_dump_full(px.data(), kCapacity, &w, &h, base_x) <= 0 || w <= 0 || h <= 0 ||
      static_cast<long long>(w) * h > kCapacity)
    return debug_reply_error(id, "no wide surface (SW backend? native-wide engaged?)");
  std::vector<uint8_t> rgb;
  if (!rgb_from_xrgb(px.data(), static_cast<size_t>(w) * static_cast<size_t>(h), rgb))
    return debug_reply_error(id, "alloc failed");
  if (!write_png(path, w, h, rgb)) return debug_reply_error(id, "png encode failed");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id,
                        escaped(name).c_str(), w, h);
}

// ---- Display ring -------------------------------------------------------------

constexpr int kRingSlots = 64;
constexpr int kCropW = 640, kCropH = 256;
constexpr size_t kCropPixels = size_t(kCropW) * kCropH;
constexpr size_t kVramPixels = size_t(1024) * 512;
constexpr size_t kSlotPixels = kCropPixels + kVramPixels;

struct DisplayRingSlot {
  uint32_t frame;
  uint16_t width, height;
  uint8_t depth24, valid;
};

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

DisplayRingSlot s_disp_ring[kRingSlots];
// One block for every slot's pixels, allocated on first use: 84 MiB that only
// a recording run ever touches.
std::unique_ptr<uint16_t[], FreeDeleter> s_disp_ring_px;
int s_disp_ring_enabled = -1;  // read from the environment on the first recording

uint16_t* slot_crop(int slot) { return s_disp_ring_px.get() + static_cast<size_t>(slot) * kSlotPixels; }
uint16_t* slot_vram(int slot) { return slot_crop(slot) + kCropPixels; }

// The valid slot that holds exactly this frame, or -1.
int ring_slot_of(int frame) {
  const int slot = frame % kRingSlots;
  const DisplayRingSlot& s = s_disp_ring[slot];
  return s.valid && s.frame == static_cast<uint32_t>(frame) ? slot : -1;
}

void cmd_display_ring_stats(int id, const char*) {
  int valid = 0;
  uint32_t lo = 0, hi = 0;
  if (s_disp_ring_px) {
    for (const DisplayRingSlot& s : s_disp_ring) {
      if (!s.valid) continue;
      if (valid == 0 || s.frame < lo) lo = s.frame;
      if (valid == 0 || s.frame > hi) hi = s.frame;
      ++valid;
    }
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capacity\":%d,\"valid\":%d,\"oldest_frame\":%u,\"newest_frame\":%u}",
                        id, kRingSlots, valid, lo, hi);
}

// The checks both ring commands share; the slot, or -1 after a refusal.
int ring_request(int id, const char* line, int* frame, char (&name)[512], fs::path* path) {
  *frame = json_get_int(line, "frame", -1);
  if (*frame < 0) {
    debug_reply_error(id, "missing frame");
    return -1;
  }
  if (!request_path(id, line, nullptr, name, path)) return -1;
  if (!s_disp_ring_px) {
    debug_reply_error(id, "display ring not started");
    return -1;
  }
  const int slot = ring_slot_of(*frame);
  if (slot < 0) debug_reply_error(id, "frame not in display ring");
  return slot;
}

void cmd_display_ring_get(int id, const char* line) {
  int frame;
  char name[512];
  fs::path path;
  const int slot = ring_request(id, line, &frame, name, &path);
  if (slot < 0) return;
  const DisplayRingSlot& s = s_disp_ring[slot];
  if (s.depth24) return debug_reply_error(id, "frame is 24bpp scanout (unsupported)");
  std::vector<uint8_t> rgb;
  if (!rgb_from_555(slot_crop(slot), static_cast<size_t>(s.width) * s.height, rgb))
    return debug_reply_error(id, "alloc failed");
  if (!write_png(path, s.width, s.height, rgb)) return debug_reply_error(id, "png encode failed");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"width\":%u,\"height\":%u}", id, frame,
                        escaped(name).c_str(), unsigned(s.width), unsigned(s.height));
}

void cmd_display_ring_aux(int id, const char* line) {
  int frame;
  char name[512];
  fs::path path;
  const int slot = ring_request(id, line, &frame, name, &path);
  if (slot < 0) return;
  // Little-endian words, as the host keeps them.
  if (!platform_atomic_replace(path, slot_vram(slot), kVramPixels * 2, false))
    return debug_reply_error(id, "cannot open file");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"vram_words\":%u}", id, frame,
                        escaped(name).c_str(), static_cast<unsigned>(kVramPixels));
}

// ---- Present ring, present-time pictures, timing and scanlines ------------------

void cmd_present_ring(int id, const char* line) {
  int n = json_get_int(line, "n", 300);
  n = n < 1 ? 1 : n > 4096 ? 4096 : n;
  const uint64_t total = g_debug_frontend_view.present_ring_total();
  const size_t cap = static_cast<size_t>(n) * 112 + 96;
  std::unique_ptr<char[]> out(new (std::nothrow) char[cap]);
  if (!out) return debug_reply_error(id, "alloc failed");
  size_t p = 0;
  debug_appendf(out.get(), cap, &p, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id,
                static_cast<unsigned long long>(total));
  static const char* const kKinds[] = {"blank", "native43", "wide", "canonical"};
  bool first = true;
  for (uint64_t i = total > uint64_t(n) ? total - uint64_t(n) : 0; i < total && p < cap - 144; ++i) {
    PresentRingRecord r{};
    if (!g_debug_frontend_view.present_ring_get(i, &r)) continue;
    debug_appendf(out.get(), cap, &p, "%s[%llu,%u,\"%s\",%u,%u,%u,%u,%u,%u,%ld,%u,%u,%u]",
                                      first ? "" : ",", static_cast<unsigned long long>(i), r.frame,
                                      r.mode <= 3 ? kKinds[r.mode] : "?", unsigned(r.output_width),
                                      unsigned(r.display_width), unsigned(r.output_height), unsigned(r.ws_gameplay),
                                      unsigned(r.ws_native_43), unsigned(r.fallback),
                                      static_cast<long>(static_cast<int32_t>(r.frames_since_tag)),
                                      unsigned(r.native_wide_extra), unsigned(r.gte_vertices),
                                      unsigned(r.overhang));
    first = false;
  }
  debug_appendf(out.get(), cap, &p, "]}");
  debug_server_send_line(out.get());
}

void cmd_present_shot(int id, const char* line) {
  char name[512];
  fs::path path;
  if (!request_path(id, line, "psx_present_shot.png", name, &path)) return;
  const std::string full = path.string();
  if (full.size() > 511 || !g_debug_frontend_view.present_shot_request(full.c_str()))
    return debug_reply_error(id, "present_shot unavailable (headless, or the Vulkan backend which has no present "
                                 "readback)");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"staged\":true,\"seq\":%d}", id,
                        escaped(name).c_str(), static_cast<int>(g_debug_frontend_view.present_shot_seq()));
}

void cmd_present_shot_seq(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"seq\":%d,\"wrote\":%d}", id,
                        static_cast<int>(g_debug_frontend_view.present_shot_seq()), g_debug_frontend_view.present_shot_ok());
}

// The OpenGL renderer keeps no per-frame timing aggregate in this build: its
// aggregate always reports no frames, so the answer is always the refusal.
void cmd_frame_perf(int id, const char*) {
  debug_reply_error(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
}

void cmd_scanline(int id, const char* line) {
  float strength = 0.0f;
  int on = g_debug_frontend_view.video_get_scanlines(&strength);
  const int req_on = json_get_int(line, "on", -1);
  const int pct = json_get_int(line, "pct", -1);
  if (req_on >= 0) on = req_on != 0;
  if (pct >= 0 && pct <= 100) strength = static_cast<float>(pct) / 100.0f;
  g_debug_frontend_view.video_set_scanlines(on, strength);
  on = g_debug_frontend_view.video_get_scanlines(&strength);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"scanlines\":%d,\"strength_pct\":%d}", id, on,
                        static_cast<int>(strength * 100.0f + 0.5f));
}

}  // namespace

void debug_server_set_output_dir(const fs::path& dir) { s_output_dir = dir.empty() ? fs::path(".") : dir; }

bool debug_output_path(const char* name, fs::path* out) {
  if (!name || !out) return false;
  const std::string n(name);
  if (n.find('\\') != std::string::npos || !TessarinV4::safe_archive_name(n)) return false;
  // Stricter than the archive rule, which normalises first: every element as
  // given must be a plain name.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = n.find('/', start);
    const std::string part = n.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // No element below the output folder may be a symbolic link: one there
  // (a folder or the file itself) would carry the write anywhere, and the
  // writers follow links on purpose for the user's own files. Below the
  // first element that does not exist yet nothing can be a link.
  fs::path walk = s_output_dir;
  for (const std::string& part : parts) {
    walk /= part;
    struct stat st;
    if (::lstat(walk.c_str(), &st) != 0) {
      if (errno == ENOENT) break;
      return false;
    }
    if (S_ISLNK(st.st_mode)) return false;
  }
  *out = TessarinV4::package_asset_path(s_output_dir, n);
  return true;
}

void debug_display_ring_record(uint32_t frame) {
  if (s_disp_ring_enabled < 0) s_disp_ring_enabled = psx_switches().display_ring ? 1 : 0;
  if (!s_disp_ring_enabled) return;
  if (!s_disp_ring_px) {
    // Tried again next frame when memory is short.
    s_disp_ring_px.reset(static_cast<uint16_t*>(calloc(kRingSlots * kSlotPixels, sizeof(uint16_t))));
    if (!s_disp_ring_px) return;
  }
  const int slot = static_cast<int>(frame % kRingSlots);
  DisplayRingSlot& s = s_disp_ring[slot];
  s.frame = frame;
  s.valid = 0;
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  if (d.disabled || d.width <= 0 || d.height <= 0) return;
  const int w = d.width < kCropW ? d.width : kCropW;
  const int h = d.height < kCropH ? d.height : kCropH;
  s.width = static_cast<uint16_t>(w);
  s.height = static_cast<uint16_t>(h);
  s.depth24 = d.depth24 ? 1 : 0;
  uint16_t* crop = slot_crop(slot);
  const bool inside = d.x >= 0 && d.y >= 0 && d.x + w <= 1024 && d.y + h <= 512;
  if (!inside || !gl_renderer_fbo_peek(d.x, d.y, w, h, crop)) {
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) crop[row * w + col] = gpu_vram_peek(d.x + col, d.y + row);
  }
  uint16_t* vram = slot_vram(slot);
  if (!gl_renderer_fbo_peek(0, 0, 1024, 512, vram)) {
    const uint16_t* live = gpu_get_vram();
    if (live)
      memcpy(vram, live, kVramPixels * sizeof(uint16_t));
    else
      memset(vram, 0, kVramPixels * sizeof(uint16_t));
  }
  s.valid = 1;
}

void debug_display_ring_reset_for_tests(void) {
  s_disp_ring_px.reset();
  memset(s_disp_ring, 0, sizeof s_disp_ring);
  s_disp_ring_enabled = -1;
}

const DebugCommand g_debug_display_commands[] = {
    {"screenshot", cmd_screenshot},
    {"screenshot_file", cmd_screenshot_file},
    {"screenshot_hires", cmd_screenshot_hires},
    {"wide_shot", cmd_wide_shot},
    {"wide_full", cmd_wide_full},
    {"display_ring_stats", cmd_display_ring_stats},
    {"display_ring_get", cmd_display_ring_get},
    {"display_ring_aux", cmd_display_ring_aux},
    {"present_ring", cmd_present_ring},
    {"present_shot", cmd_present_shot},
    {"present_shot_seq", cmd_present_shot_seq},
    {"frame_perf", cmd_frame_perf},
    {"scanline", cmd_scanline},
    {nullptr, nullptr},
};
