#include "tools/fuzz/gpu_stream.h"

#include "tools/fuzz/device_ops.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/core/display_info.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"

namespace fuzz {
namespace {

constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;

// Pixel data for transfers: many words from a few input bytes.
uint32_t next_pixels(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A command with its parameter words; polylines get vertices (and colours)
// and, most of the time, their end marker.
void command(Input& in) {
  const uint32_t opcode = in.u8();
  bus_write(kGp0, opcode << 24 | (in.u32() & 0xFFFFFFu), 4);
  const int n = gp0_command_word_count(opcode);
  if (n > 1) {
    for (int i = 1; i < n; ++i) bus_write(kGp0, in.u32(), 4);
  } else if (n < 0) {
    const bool shaded = opcode & 0x10;
    const uint32_t vertices = in.below(12);
    for (uint32_t i = 0; i < vertices; ++i) {
      if (shaded && i > 0) bus_write(kGp0, in.u32() & 0xFFFFFFu, 4);
      bus_write(kGp0, in.u32(), 4);
    }
    if (in.below(8)) bus_write(kGp0, 0x55555555u, 4);
  }
}

uint32_t rectangle_word(Input& in) { return in.u32(); }

// GP0(A0h) and its pixel stream, mostly small rectangles; sometimes cut
// short, so that later words land in the open transfer. The bulk of the
// stream goes to the port's function as DMA sends it (the memory map's own
// path is the command's).
void upload(Input& in) {
  const uint32_t at = rectangle_word(in), size = in.below(4) ? rectangle_word(in) & 0x003F003Fu : rectangle_word(in);
  bus_write(kGp0, 0xA0000000u, 4);
  bus_write(kGp0, at, 4);
  bus_write(kGp0, size, 4);
  const uint32_t w = (size & 0x3FF) ? (size & 0x3FF) : 1024, h = ((size >> 16) & 0x1FF) ? ((size >> 16) & 0x1FF) : 512;
  uint32_t words = (w * h + 1) / 2;
  if (in.below(4) == 0) words = in.below(words + 1);
  words = budget_words(words);
  uint32_t state = in.u32() | 1;
  for (uint32_t i = 0; i < words; ++i) {
    if (i < 2)
      bus_write(kGp0, next_pixels(state), 4);
    else
      gpu_write_gp0(next_pixels(state));
  }
}

// GP0(C0h) and some GPUREAD words (the read may stay open).
void download(Input& in) {
  bus_write(kGp0, 0xC0000000u, 4);
  bus_write(kGp0, rectangle_word(in), 4);
  bus_write(kGp0, rectangle_word(in), 4);
  const uint32_t reads = budget_words(in.below(4) == 0 ? in.below(1 << 18) : in.below(64));
  for (uint32_t i = 0; i < reads; ++i) {
    if (i < 2)
      bus_read(kGp0, 4);
    else
      gpu_read_gpuread();
  }
}

// What the presenter reads of the displayed area.
void read_out(Input& in) {
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const int w = info.width > 0 ? info.width : 1, h = info.height > 0 ? info.height : 1;
  std::vector<uint32_t> frame(size_t(w) * size_t(h));
  gr_render_display(frame.data(), w * 4, info.x, info.y, w, h);
  const int row = int(in.below(uint32_t(h)));
  gpu_depth24_present_row(&info, row, frame.data(), w);
  for (int col = 0; col < w; col += 1 + int(in.below(64))) frame[size_t(col)] = gpu_display_pixel_argb(&info, col, row);
  gpu_depth24_rgb_limit(info.x, w);
}

}  // namespace

void gpu_stream_step(Input& in) {
  switch (in.below(10)) {
    case 0: bus_write(kGp0, in.u32(), 4); break;
    case 1:
    case 2: command(in); break;
    case 3: {
      const uint32_t command = in.below(0x40);
      bus_write(kGp1, command << 24 | (in.u32() & 0xFFFFFFu), 4);
      break;
    }
    case 4: upload(in); break;
    case 5: download(in); break;
    case 6: bus_read(in.below(2) ? kGp1 : kGp0, 4); break;
    case 7: advance(in.below(4) == 0 ? in.below(1200000) : in.below(4096)); break;
    case 8: read_out(in); break;
    case 9: {
      // The GPU's own record, taken at any point, is accepted back.
      std::vector<uint8_t> rec(gpu_snapshot_bytes());
      gpu_snapshot_write(rec.data());
      if (!gpu_snapshot_read(rec.data(), uint32_t(rec.size()))) {
        char registers[4096];
        gpu_cosim_dump(registers, sizeof registers);
        std::fprintf(stderr, "fuzz: the GPU refused its own record:%s\n", registers);
        std::abort();
      }
      break;
    }
  }
}

void gpu_stream_run(Input& in, int renderer) {
  MachineConfig config;
  config.renderer = renderer;
  guarded([&] {
    power_on(config);
    if (renderer == 1) {
      // The OpenGL renderer keeps its own copy of VRAM across power-ons: each
      // input starts it from the cleared VRAM too.
      static const std::vector<uint16_t> cleared(1024 * 512, 0);
      gr_vram_transfer_in(0, 0, 1024, 512, cleared.data());
    }
    // Scale 2 and 3 (with the software renderer's high-resolution shadow)
    // for a quarter of the inputs: they cost many times more.
    const uint8_t setup = in.u8();
    gr_set_scale((setup & 7) == 6 ? 2 : (setup & 7) == 7 ? 3 : 1);
    // Widescreen off, projection stretch or native wide, at 16:9.
    const int mode = (setup >> 3) % 3;
    gpu_ws_configure(mode ? 16 : 4, mode ? 9 : 3, 0, 0, mode);
    while (!in.empty() && budget_operation()) gpu_stream_step(in);
  });
}

namespace {

// Seed writers, in the form gpu_stream_step reads.
struct GpuSeed : InputWriterOf<GpuSeed> {
  explicit GpuSeed(uint8_t setup) { u8(setup); }
  GpuSeed& gp1(uint32_t word) {
    below(3, 10).below(word >> 24, 0x40).u32(word);
    return *this;
  }
  // A command: its opcode, the low 24 bits of its first word, then params.
  GpuSeed& cmd(uint32_t first, std::vector<uint32_t> params = {}) {
    below(1, 10).u8(first >> 24).u32(first);
    for (uint32_t p : params) u32(p);
    return *this;
  }
  GpuSeed& polyline(uint32_t first, std::vector<uint32_t> words, bool end) {
    const bool shaded = (first >> 24) & 0x10;
    below(1, 10).u8(first >> 24).u32(first).below(uint32_t(shaded ? (words.size() + 1) / 2 : words.size()), 12);
    for (uint32_t w : words) u32(w);
    return below(end ? 1 : 0, 8);
  }
  GpuSeed& upload(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t pixels) {
    below(4, 10).u16(x).u16(y).below(0, 4).u16(w).u16(h).below(1, 4).u32(pixels);
    return *this;
  }
  GpuSeed& download(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t reads) {
    below(5, 10).u16(x).u16(y).u16(w).u16(h).below(1, 4).below(reads, 64);
    return *this;
  }
  GpuSeed& time(uint32_t cycles) {
    below(7, 10).below(0, 4).below(cycles, 1200000);
    return *this;
  }
  GpuSeed& read_out() {
    below(8, 10).below(0, 480).below(3, 64);
    return *this;
  }
  GpuSeed& record() {
    below(9, 10);
    return *this;
  }
  // Drawing area over all of VRAM, no offset, a texture page with its CLUT.
  GpuSeed& environment(uint32_t texpage) {
    return cmd(0xE3000000u).cmd(0xE4000000u | 511u << 10 | 1023u).cmd(0xE5000000u).cmd(0xE1000000u | texpage)
        .upload(512, 0, 64, 64, 0x1234567u).upload(0, 480, 256, 1, 0x89ABCDEu);
  }
};

uint32_t xy(uint32_t x, uint32_t y) { return x | y << 16; }

}  // namespace

std::vector<std::vector<uint8_t>> gpu_stream_seeds() {
  std::vector<std::vector<uint8_t>> out;
  auto add = [&](const GpuSeed& s) { out.push_back(s.bytes); };

  // 640 x 480 24-bit display, a picture uploaded, shown and read out.
  add(GpuSeed(0).gp1(0x00000000u).gp1(0x08000037u).gp1(0x05000000u).gp1(0x06C60260u).gp1(0x07040010u)
          .gp1(0x03000000u).upload(0, 0, 960, 8, 0x3141592u).read_out().time(600000).read_out());
  // 320 x 240 15-bit display, each other mode bit too.
  for (uint32_t mode : {0x01u, 0x08u, 0x40u, 0x24u, 0x02u})
    add(GpuSeed(0).gp1(0x08000000u | mode).gp1(0x03000000u).upload(0, 0, 320, 4, 0x777u).read_out().record());

  // One command of every kind, with textures where it needs them (texture
  // page at x 512: 4-bit, 8-bit and 15-bit).
  const uint32_t tex = 0x78u << 16;  // CLUT at (0, 480), in the first texture word's upper half
  for (uint32_t depth = 0; depth < 3; ++depth) {
    const uint32_t texpage = 8u | depth << 7;
    const uint32_t tp = texpage << 16;  // the page, in the second texture word's upper half
    add(GpuSeed(0).environment(texpage)
            .cmd(0x24808080u, {xy(10, 10), tex | 0x0000u, xy(100, 20), tp | 0x0030u, xy(40, 90), 0x3000u})
            .cmd(0x2C808080u, {xy(110, 10), tex, xy(170, 10), tp | 0x003Fu, xy(110, 70), 0x3F00u, xy(170, 70), 0x3F3Fu})
            .cmd(0x34FF0000u, {xy(10, 110), tex, 0x0000FF00u, xy(90, 120), tp | 0x20u, 0x000000FFu, xy(30, 190), 0x2000u})
            .cmd(0x3C808080u, {xy(110, 110), tex, 0x404040u, xy(170, 110), tp | 0x3Fu, 0x808080u, xy(110, 170),
                               0x3F00u, 0xC0C0C0u, xy(170, 170), 0x3F3Fu})
            .cmd(0x64808080u, {xy(200, 10), tex | 0x0804u, xy(48, 32)})
            .cmd(0x6C808080u, {xy(260, 10), tex}).cmd(0x74808080u, {xy(270, 10), tex})
            .cmd(0x7C808080u, {xy(290, 10), tex}).read_out());
  }
  add(GpuSeed(0).environment(8)
          .cmd(0x020000FFu, {xy(16, 16), xy(64, 32)})
          .cmd(0x20FF00FFu, {xy(5, 5), xy(60, 8), xy(20, 50)})
          .cmd(0x2200FF00u, {xy(65, 5), xy(120, 8), xy(80, 50)})
          .cmd(0x28123456u, {xy(130, 5), xy(180, 5), xy(130, 40), xy(180, 40)})
          .cmd(0x2A654321u, {xy(190, 5), xy(240, 5), xy(190, 40), xy(240, 40)})
          .cmd(0x30FF0000u, {xy(5, 60), 0x00FF00u, xy(60, 64), 0x0000FFu, xy(20, 110)})
          .cmd(0x38FF0000u, {xy(70, 60), 0x00FF00u, xy(120, 60), 0x0000FFu, xy(70, 110), 0xFFFFFFu, xy(120, 110)})
          .cmd(0x40FFFFFFu, {xy(0, 0), xy(300, 200)})
          .cmd(0x4200FFFFu, {xy(300, 0), xy(0, 200)})
          .cmd(0x50FF0000u, {xy(10, 200), 0x0000FFu, xy(200, 10)})
          .cmd(0x60808080u, {xy(200, 120), xy(40, 30)})
          .cmd(0x68FF00FFu, {xy(250, 130)}).cmd(0x70FF00FFu, {xy(260, 130)}).cmd(0x78FF00FFu, {xy(280, 130)})
          .cmd(0x80000000u, {xy(0, 0), xy(400, 300), xy(64, 64)})
          .cmd(0xE2000000u | 0x1F0F8u).cmd(0xE6000003u).cmd(0xE5000000u | (0x7FFu << 11) | 0x400u)
          .cmd(0x24808080u, {xy(10, 10), tex, xy(100, 20), (8u << 16) | 0x30u, xy(40, 90), 0x3000u})
          .download(0, 0, 16, 4, 40).read_out());
  // Polylines, ended and left open, with segments too long to draw.
  add(GpuSeed(0).environment(8)
          .polyline(0x48FFFFFFu, {xy(0, 0), xy(100, 50), xy(30, 200), 0x03FF0400u}, true)
          .polyline(0x58FF0000u, {xy(10, 10), 0x00FF00u, xy(200, 100), 0x0000FFu, xy(5, 150)}, true)
          .polyline(0x4A00FF00u, {xy(50, 50), xy(60, 70)}, false)
          .cmd(0x20FF00FFu, {xy(5, 5), xy(60, 8), xy(20, 50)}));
  // Transfers: the whole of VRAM, wrapping at both edges, cut short, read back.
  add(GpuSeed(0).upload(0, 0, 0, 0, 0x1u).download(1020, 508, 9, 9, 41).upload(1000, 500, 50, 20, 0x2u)
          .download(1000, 500, 50, 20, 63).upload(7, 9, 3, 1, 0x3u).record());
  // Each renderer scale and widescreen mode, a frame drawn and read out.
  for (uint8_t setup : {6, 7, 8, 14, 15, 16, 22, 23})
    add(GpuSeed(setup).gp1(0x08000001u).gp1(0x03000000u).environment(8)
            .cmd(0x38FF0000u, {xy(70, 60), 0x00FF00u, xy(420, 60), 0x0000FFu, xy(70, 110), 0xFFFFFFu, xy(420, 110)})
            .cmd(0x2C808080u, {xy(110, 10), tex, xy(170, 10), (8u << 16) | 0x3Fu, xy(110, 70), 0x3F00u, xy(170, 70), 0x3F3Fu})
            .cmd(0x80000000u, {xy(0, 0), xy(10, 300), xy(100, 64)}).read_out().time(600000));
  return out;
}

}  // namespace fuzz
