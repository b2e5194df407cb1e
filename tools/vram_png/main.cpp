// vram_png: writes VRAM (or the software renderer's high-resolution shadow) as
// a PNG so a scene can be looked at.
//
//   vram_png [--scale N] [--shadow] [--rect X Y W H] (--raw FILE | --demo) OUT.png
//
// --raw FILE   a VRAM image: 1024 x 512 little-endian 16-bit pixels (1 MiB)
// --demo       draw a built-in test scene with the software renderer
// --scale N    internal resolution scale 1..4 (default 1)
// --shadow     write the shadow at the internal scale instead of 1x VRAM
// --rect ...   the VRAM rectangle to write (default the whole of VRAM)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/png_writer.h"
#include "runtime/gpu/gpu_render.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: vram_png [--scale N] [--shadow] [--rect X Y W H] (--raw FILE | --demo) "
               "OUT.png\n");
  return 2;
}

bool parse_int(const char* s, int lo, int hi, int* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 0);
  if (!s[0] || *end || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

// A small scene that uses every kind of primitive.
void draw_demo() {
  gr_set_draw_area(0, 0, 319, 239);
  gr_fill_rect(0, 0, 320, 240, 0x2884);
  // A 64x64 4-bit texture at (640, 0) with a 16-colour CLUT at (0, 480).
  std::vector<uint16_t> tex(16 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 16; ++x) {
      uint16_t w = 0;
      for (int n = 0; n < 4; ++n) {
        int u = x * 4 + n;
        int idx = ((u / 8 + y / 8) & 1) ? (u + y) / 8 % 15 + 1 : 0;
        w |= uint16_t(idx << (4 * n));
      }
      tex[size_t(y) * 16 + x] = w;
    }
  gr_vram_transfer_in(640, 0, 16, 64, tex.data());
  uint16_t clut[16];
  for (int i = 0; i < 16; ++i) clut[i] = uint16_t((i * 2) | ((31 - i * 2) << 5) | ((i * 37 % 32) << 10));
  clut[0] = 0;  // transparent
  gr_vram_transfer_in(0, 480, 16, 1, clut);
  const uint16_t page4 = 640 / 64;
  gr_set_color_modulation(128, 128, 128, 0);
  for (int i = 0; i < 4; ++i) gr_draw_textured_rect(10 + i * 70, 10, 64, 64, 0, 0, 0, 480, page4);
  gr_draw_textured_rect_scaled(10, 90, 128, 64, 0, 0, 64, 32, 0, 480, page4);
  gr_draw_gouraud_triangle(160, 90, 0x001F, 310, 100, 0x03E0, 200, 230, 0x7C00);
  gr_draw_shaded_textured_triangle(10, 160, 0, 0, 0xFFFFFF, 150, 170, 63, 0, 0x4080FF, 40, 235, 0,
                                   63, 0xFF8040, 0, 480, page4, 0);
  gr_set_semi_transparency(1, 0);
  gr_draw_flat_rect(120, 40, 120, 100, 0x7FFF);
  gr_set_semi_transparency(1, 1);
  gr_draw_flat_triangle(250, 150, 315, 235, 180, 235, 0x0010);
  gr_set_semi_transparency(0, 0);
  for (int i = 0; i < 12; ++i) gr_draw_line(160, 120, 160 + (i - 6) * 25, 239, 0x7FE0);
  gr_draw_shaded_line(0, 239, 0x001F, 319, 0, 0x7C00);
}

}  // namespace

int main(int argc, char** argv) {
  int scale = 1, rx = 0, ry = 0, rw = 1024, rh = 512;
  bool shadow = false, demo = false;
  std::string raw, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--scale" && i + 1 < argc) {
      if (!parse_int(argv[++i], 1, 4, &scale)) return usage();
    } else if (a == "--shadow") {
      shadow = true;
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--raw" && i + 1 < argc) {
      raw = argv[++i];
    } else if (a == "--rect" && i + 4 < argc) {
      if (!parse_int(argv[i + 1], 0, 1023, &rx) || !parse_int(argv[i + 2], 0, 511, &ry) ||
          !parse_int(argv[i + 3], 1, 1024, &rw) || !parse_int(argv[i + 4], 1, 512, &rh))
        return usage();
      i += 4;
    } else if (!a.empty() && a[0] != '-' && out.empty()) {
      out = a;
    } else {
      return usage();
    }
  }
  if (out.empty() || demo == !raw.empty()) return usage();

  std::vector<uint16_t> vram(1024 * 512, 0);
  gr_set_backend(0);
  gr_init(vram.data());
  gr_set_scale(scale);
  if (gr_scale() != scale) {
    std::fprintf(stderr, "vram_png: cannot allocate the scale %d shadow\n", scale);
    return 1;
  }
  if (demo) {
    draw_demo();
  } else {
    std::vector<uint8_t> bytes;
    std::string err;
    if (!platform_read_file(raw, bytes, vram.size() * 2, &err)) {
      std::fprintf(stderr, "vram_png: %s\n", err.c_str());
      return 1;
    }
    if (bytes.size() != vram.size() * 2) {
      std::fprintf(stderr, "vram_png: %s is %zu bytes, a VRAM image is %zu\n", raw.c_str(),
                   bytes.size(), vram.size() * 2);
      return 1;
    }
    std::vector<uint16_t> image(vram.size());
    for (size_t i = 0; i < image.size(); ++i)
      image[i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    gr_vram_transfer_in(0, 0, 1024, 512, image.data());
  }
  const int s = shadow ? scale : 1;
  const int W = rw * s, H = rh * s;
  std::vector<uint32_t> pixels(size_t(W) * H);
  int n = shadow ? gr_render_display_hires(pixels.data(), W * 4, rx, ry, rw, rh)
                 : gr_render_display(pixels.data(), W * 4, rx, ry, rw, rh);
  if (n != W * H) {
    std::fprintf(stderr, "vram_png: read-out gave %d pixels, expected %d\n", n, W * H);
    return 1;
  }
  std::string err;
  if (!platform_png_write_argb32(out, W, H, pixels.data(), size_t(W) * 4, &err)) {
    std::fprintf(stderr, "vram_png: cannot write %s: %s\n", out.c_str(), err.c_str());
    return 1;
  }
  std::printf("vram_png: wrote %s (%d x %d)\n", out.c_str(), W, H);
  return 0;
}
