#pragma once
// One SDL window with a 3.3 core context for the OpenGL renderer's tests. A
// missing display fails the test: these tests run under Xvfb.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "frontend/frontend_hooks.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"

namespace gl_test {

inline SDL_Window*& window_slot() {
  static SDL_Window* w = nullptr;
  return w;
}

// The test window (created once, 3.3 core, double-buffered, 8-bit stencil).
inline SDL_Window* window(int w = 640, int h = 480) {
  SDL_Window*& win = window_slot();
  if (!win) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      ADD_FAILURE() << "no display for the OpenGL tests: " << SDL_GetError();
      return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    win = SDL_CreateWindow("tessarin gl test", 0, 0, w, h, SDL_WINDOW_OPENGL);
    if (!win) ADD_FAILURE() << "window creation failed: " << SDL_GetError();
  } else {
    int cw, ch;
    SDL_GetWindowSize(win, &cw, &ch);
    if (cw != w || ch != h) {
      SDL_SetWindowSize(win, w, h);
      for (int i = 0; i < 50; ++i) {
        SDL_PumpEvents();
        int dw, dh;
        SDL_GL_GetDrawableSize(win, &dw, &dh);
        if (dw == w && dh == h) break;
        SDL_Delay(10);
      }
    }
  }
  return win;
}

inline std::vector<uint16_t>& vram() {
  static std::vector<uint16_t> v(1024 * 512, 0);
  return v;
}

// Starts the OpenGL renderer at `scale` on a cleared VRAM (a new context).
inline bool start(int scale, int w = 640, int h = 480) {
  // The presenter's schedule, on-screen images and screenshot mailbox are the
  // front end's, reached through the hooks.
  frontend_install_hooks();
  gl_renderer_shutdown();
  SDL_Window* win = window(w, h);
  if (!win) return false;
  std::fill(vram().begin(), vram().end(), 0);
  gr_set_backend_table_for_test(&GL_BACKEND, 1);
  gr_init(vram().data());
  gr_set_scale(scale);
  gr_set_draw_area(0, 0, 1023, 511);
  gr_set_draw_offset(0, 0);
  gr_set_mask_bits(0, 0);
  gr_set_semi_transparency(0, 0);
  gr_set_texture_window(0);
  gr_set_color_modulation(128, 128, 128, 0);
  gr_set_texture_filter(0);
  gl_renderer_set_swap_interval(0);
  gl_renderer_set_display_aspect(4, 3);
  gl_renderer_set_bezel(nullptr, 0, 0);
  gl_renderer_set_interpolation(0, 60, 60, 60, 0);
  if (!gl_renderer_init_context(win)) {
    ADD_FAILURE() << "the OpenGL context could not be made";
    return false;
  }
  gl_renderer_invalidate_present();
  return true;
}

inline std::vector<uint16_t> read_all() {
  std::vector<uint16_t> out(1024 * 512);
  gr_vram_transfer_out(0, 0, 1024, 512, out.data());
  return out;
}

}  // namespace gl_test
