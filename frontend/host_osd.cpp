#include "frontend/host_osd.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/host_present.h"
#include "state/psx_rewind.h"

namespace {

int s_volume = 100;
SDL_Renderer* s_sdl_ren = nullptr;
SDL_Texture* s_sdl_rw_tex = nullptr;
int s_sdl_rw_tw = 0, s_sdl_rw_th = 0;
SDL_Texture* s_sdl_ssm_tex = nullptr;
int s_sdl_ssm_tw = 0, s_sdl_ssm_th = 0;

const uint32_t* s_test_osd = nullptr;
int s_test_osd_w = 0, s_test_osd_h = 0;

void screen_size(SDL_Renderer* r, int* w, int* h) {
  SDL_RenderGetLogicalSize(r, w, h);
  if (*w <= 0 || *h <= 0) {
    if (SDL_GetRendererOutputSize(r, w, h) != 0) *w = *h = 0;
    if (*w <= 0) *w = 640;
    if (*h <= 0) *h = 480;
  }
}

void blit(SDL_Renderer* r, SDL_Texture** tex, int* tw, int* th, const uint32_t* px, int w, int h, int dst_y, int dst_w,
          int dst_h) {
  if (!*tex || *tw != w || *th != h) {
    if (*tex) SDL_DestroyTexture(*tex);
    *tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    *tw = *tex ? w : 0;
    *th = *tex ? h : 0;
    if (!*tex) return;
    SDL_SetTextureBlendMode(*tex, SDL_BLENDMODE_BLEND);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(*tex, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch), px + size_t(y) * size_t(w), size_t(w) * 4);
    SDL_UnlockTexture(*tex);
  }
  const SDL_Rect dst{0, dst_y, dst_w > 0 ? dst_w : w, dst_h > 0 ? dst_h : h};
  SDL_RenderCopy(r, *tex, nullptr, &dst);
}

}  // namespace

// The texts are not drawn in this build; the last few are kept for the
// diagnostics and tests.
namespace {
constexpr int kRecentMessages = 8;
std::string s_recent[kRecentMessages];
uint32_t s_recent_count = 0;
}  // namespace

void host_osd_push(const char* text, int) {
  s_recent[s_recent_count % kRecentMessages] = text ? text : "";
  ++s_recent_count;
}

const char* host_osd_recent_message(int age) {
  if (age < 0 || age >= kRecentMessages || uint32_t(age) >= s_recent_count) return nullptr;
  return s_recent[(s_recent_count - 1 - uint32_t(age)) % kRecentMessages].c_str();
}
void host_osd_set_status(const char*) {}
void host_osd_show_volume(void) {}

int host_volume_get(void) { return s_volume; }
void host_volume_set(int v) { s_volume = std::clamp(v, 0, 100); }
void host_volume_adjust(int delta) { s_volume = std::clamp(s_volume + delta, 0, 100); }

int host_osd_image(const uint32_t** px, int* w, int* h) {
  if (px) *px = s_test_osd;
  if (w) *w = s_test_osd ? s_test_osd_w : 0;
  if (h) *h = s_test_osd ? s_test_osd_h : 0;
  return s_test_osd ? 1 : 0;
}
int host_osd_volume_image(const uint32_t** px, int* w, int* h) {
  if (px) *px = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}
void host_osd_present_done() {}

void host_osd_draw_sdl(SDL_Renderer* r) {
  if (!r) return;
  s_sdl_ren = r;
  int sw = 0, sh = 0;
  screen_size(r, &sw, &sh);
  const uint32_t* px = nullptr;
  int w = 0, h = 0;
  if (psx_rewind_overlay_image(&px, &w, &h) && px) {
    const unsigned hs = unsigned(h) * unsigned(sh) < 3840u ? unsigned(h) : unsigned(h) * unsigned(sh) / 480u;
    const double slide = psx_rewind_slide();
    blit(r, &s_sdl_rw_tex, &s_sdl_rw_tw, &s_sdl_rw_th, px, w, h, sh - int(double(hs) * slide + 0.5), sw, int(hs));
  }
  px = nullptr;
  if (psx_savestate_menu_overlay_image(&px, &w, &h) && px) {
    screen_size(r, &sw, &sh);
    blit(r, &s_sdl_ssm_tex, &s_sdl_ssm_tw, &s_sdl_ssm_th, px, w, h, 0, sw, sh);
  }
}

const void* host_osd_menu_texture_for_test(void) { return s_sdl_ssm_tex; }

void host_osd_set_test_image(const uint32_t* px, int w, int h) {
  s_test_osd = px;
  s_test_osd_w = w;
  s_test_osd_h = h;
}
