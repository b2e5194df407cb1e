#include "frontend/screenshot.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "frontend/host_present.h"
#include "frontend/host_setup.h"
#include "frontend/startup.h"
#include "platform/fs.h"
#include "platform/png_writer.h"

namespace {

std::mutex s_present_shot_mtx;
char s_present_shot_path[512];
bool s_present_shot_pending = false;
std::atomic<uint32_t> s_present_shot_seq{0};
std::atomic<int> s_present_shot_ok{-1};

}  // namespace

int present_shot_request(const char* path) {
  if (!path || !*path || g_headless || g_vk_active) return 0;
  // A longer path would be cut and another file written.
  if (std::strlen(path) >= sizeof s_present_shot_path) return 0;
  std::lock_guard<std::mutex> lock(s_present_shot_mtx);
  std::strcpy(s_present_shot_path, path);
  s_present_shot_pending = true;
  return 1;
}

int present_shot_take(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  std::lock_guard<std::mutex> lock(s_present_shot_mtx);
  if (!s_present_shot_pending) return 0;
  s_present_shot_pending = false;
  const size_t n = std::strlen(s_present_shot_path);
  if (n < size_t(size)) std::memcpy(buf, s_present_shot_path, n + 1);
  else buf[0] = '\0';
  return 1;
}

int present_shot_pending() {
  std::lock_guard<std::mutex> lock(s_present_shot_mtx);
  return s_present_shot_pending ? 1 : 0;
}

void present_shot_done(int ok) {
  s_present_shot_ok.store(ok ? 1 : 0);
  s_present_shot_seq.fetch_add(1);
}

uint32_t present_shot_seq() { return s_present_shot_seq.load(); }
int present_shot_ok() { return s_present_shot_ok.load() == 1 ? 1 : 0; }
uint32_t present_shot_sequence() { return present_shot_seq(); }
int present_shot_last_result() { return s_present_shot_ok.load(); }

bool present_shot_write_png(const char* path, int width, int height, const uint8_t* rgb) {
  if (!path || !*path) return false;
  std::string error;
  std::vector<uint8_t> png;
  // Whole or not at all, but not flushed to the disk: a screenshot is not
  // worth a frame's stall.
  if (platform_png_encode_rgb(width, height, rgb, size_t(width) * 3, png, &error, PngMode::stored) &&
      platform_atomic_replace(path, png.data(), png.size(), false, &error))
    return true;
  std::fprintf(stderr, "tessarin: screenshot %s not written: %s\n", path, error.c_str());
  return false;
}

void present_shot_capture_sdl(SDL_Renderer* renderer) {
  char path[512];
  if (!present_shot_take(path, sizeof path)) return;
  int ok = 0;
  int w = 0, h = 0;
  if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0) {
    // The viewport of the logical canvas, in output pixels.
    SDL_Rect vp{};
    float sx = 1.0f, sy = 1.0f;
    SDL_RenderGetViewport(renderer, &vp);
    SDL_RenderGetScale(renderer, &sx, &sy);
    int cw = int(float(vp.w) * sx), ch = int(float(vp.h) * sy);
    if (cw < 1 || cw > w) cw = w;
    if (ch < 1 || ch > h) ch = h;
    std::vector<uint8_t> rgb;
    try {
      rgb.resize(size_t(w) * size_t(h) * 3);
    } catch (const std::bad_alloc&) {
      rgb.clear();
    }
    if (!rgb.empty() && SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), cw * 3) == 0)
      ok = present_shot_write_png(path, cw, ch, rgb.data()) ? 1 : 0;
  }
  present_shot_done(ok);
}
