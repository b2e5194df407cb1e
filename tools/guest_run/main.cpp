// guest_run: runs a bare guest program (a raw binary loaded and entered at
// 0x80010000, as the test programs are built) in the interpreter on the
// software renderer, for N vertical blanks or until it reaches its _exit spin,
// and can write the displayed area as PNG.
//   guest_run PROGRAM.bin [--frames N] [--png OUT.png]
// Prints main's result and the frames run; exit status 0, or 2 on bad usage,
// 1 when the program cannot be loaded or the PNG cannot be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/png_writer.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/dirty_ram_interp.h"
#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/timers.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"

namespace {

uint64_t s_frames = 0;

int usage() {
  std::fprintf(stderr, "usage: guest_run PROGRAM.bin [--frames N] [--png OUT.png]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string program = argv[1], png;
  long frames = 0;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      char* end = nullptr;
      frames = std::strtol(argv[++i], &end, 10);
      if (!end || *end || frames < 0 || frames > 100000) return usage();
    } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
      png = argv[++i];
    } else {
      return usage();
    }
  }
  std::vector<uint8_t> bin;
  if (!platform_read_file(program, bin) || bin.size() < 8 || bin.size() > 0x1E0000) {
    std::fprintf(stderr, "guest_run: cannot load %s\n", program.c_str());
    return 1;
  }

  static std::vector<uint8_t> bios(PSX_BIOS_SIZE, 0);
  memory_init_from_image(bios.data(), bios.size());
  psx_cycles_reset_for_boot();
  interrupts_init();
  timers_init();
  dma_init();
  psx_icache_reset();
  gr_set_backend(0);
  gpu_init();
  gpu_set_vblank_callback([] { ++s_frames; });
  static CPUState ctx;
  psx_cpu_state_init(&ctx);
  memory_set_sr_ptr(&ctx.cop0[PSX_COP0_SR]);
  psx_irq_set_cause_ptr(&ctx.cop0[PSX_COP0_CAUSE]);

  uint32_t exit_pc = 0;
  for (size_t i = 0; i + 4 <= bin.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, bin.data() + i, 4);
    psx_write_word(0x80010000u + uint32_t(i), w);
    if (w == 0x1000FFFFu && !exit_pc) exit_pc = 0x80010000u + uint32_t(i);
  }
  // No compiled code: every RAM page runs in the interpreter.
  std::vector<uint32_t> all(dirty_ram_get_bitmap_word_count(), 0xFFFFFFFFu);
  dirty_ram_set_bitmap_words(all.data(), uint32_t(all.size()));

  uint32_t pc = 0x80010000u;
  bool exited = false;
  for (long guard = 0; guard < 1000000; ++guard) {
    if (pc == exit_pc) {
      exited = true;
      if (s_frames >= uint64_t(frames)) break;
      // Spin in place until the frames have passed.
      psx_advance_cycles(interrupts_cycles_to_vblank() + 1);
      continue;
    }
    if (frames && s_frames >= uint64_t(frames)) break;
    if (!dirty_ram_dispatch(&ctx, pc, exit_pc) || ctx.pc == 0) {
      std::fprintf(stderr, "guest_run: the program stopped at 0x%08X\n", pc);
      return 1;
    }
    pc = ctx.pc;
  }
  uint32_t result = 0;
  std::memcpy(&result, memory_get_ram_ptr() + 0x100, 4);
  std::printf("guest_run: %s, result %u, frames %llu\n", exited ? "exited" : "running", result,
              static_cast<unsigned long long>(s_frames));

  if (!png.empty()) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int w = info.width > 0 ? info.width : 320, h = info.height > 0 ? info.height : 240;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = gpu_display_pixel_argb(&info, x, y);
    std::string err;
    if (!platform_png_write_argb32(png, w, h, pixels.data(), size_t(w) * 4, &err)) {
      std::fprintf(stderr, "guest_run: %s\n", err.c_str());
      return 1;
    }
  }
  return 0;
}
