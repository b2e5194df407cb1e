// Whole frames: how much faster than the console the runtime runs a guest
// program, each program interpreted and compiled (translated at build time by
// tools/recomp) in the same run. The figure `x_real_time` is the frames run
// per second of host time divided by the console's frame rate (60 vertical
// blanks per second). The programs are in tests/guest:
//   A frame_compute  GTE transforms, no drawing, no waiting
//   B frame_poll     400 GTE-projected Gouraud triangles a frame through an
//                    ordering table and linked-list DMA, double-buffered,
//                    waiting for the vertical blank by polling I_STAT
//   C frame_vsync    B, waiting for a RAM count that its vertical-blank
//                    interrupt handler raises
//   D frame_stream   CD-ROM reading at double speed into RAM by DMA while
//                    eight SPU voices play (the frame's sound mixed at each
//                    vertical blank, as a host does)
// Host time is the running thread's CPU time; putting the machine up and
// loading the program are not timed. The disc image of D is written on first
// run under <tmp>/tessarin_bench_frame.
//   taskset -c 7 build/bench/bench_frame
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/spu.h"
#include "tools/guestrun/guestrun.h"

#define FRAME_PROGRAM(ns)                                                                    \
  namespace recomp_##ns {                                                                    \
  void psx_game_install(void);                                                               \
  extern const PsxGameDispatchEntry k_psx_game_dispatch[];                                   \
  extern const uint32_t k_psx_game_dispatch_count;                                           \
  extern const PsxCodeRange k_psx_game_code_ranges[];                                        \
  extern const uint32_t k_psx_game_code_range_count;                                         \
  }                                                                                          \
  const GuestrunCompiled k_##ns{#ns, recomp_##ns::psx_game_install,                          \
                                recomp_##ns::k_psx_game_dispatch,                            \
                                &recomp_##ns::k_psx_game_dispatch_count,                     \
                                recomp_##ns::k_psx_game_code_ranges,                         \
                                &recomp_##ns::k_psx_game_code_range_count};

FRAME_PROGRAM(frame_compute)
FRAME_PROGRAM(frame_poll)
FRAME_PROGRAM(frame_vsync)
FRAME_PROGRAM(frame_stream)

namespace {

constexpr uint32_t kBase = 0x80010000u;
constexpr long kFrames = 120;
constexpr uint32_t kDiscSectors = 3000;  // 20 s of reading at double speed

struct Program {
  const char* name;
  const GuestrunCompiled* compiled;
  bool disc;
};

const std::vector<uint8_t>& image(const char* name) {
  static std::vector<uint8_t> images[4];
  static const char* names[4] = {"frame_compute", "frame_poll", "frame_vsync", "frame_stream"};
  for (int i = 0; i < 4; ++i) {
    if (std::string(name) != names[i]) continue;
    if (images[i].empty()) {
      std::string err;
      platform_read_file(std::string(TESSARIN_GUEST_DIR) + "/" + name + ".bin", images[i], 1u << 21, &err);
    }
    return images[i];
  }
  static const std::vector<uint8_t> none;
  return none;
}

// A data disc of 2048-byte sectors of noise.
std::string disc_path() {
  const auto dir = std::filesystem::temp_directory_path() / "tessarin_bench_frame";
  const auto path = dir / "stream.iso";
  if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != uint64_t(kDiscSectors) * 2048) {
    std::filesystem::create_directories(dir);
    std::mt19937 rng(11);
    std::vector<char> sector(2048);
    std::ofstream out(path, std::ios::binary);
    for (uint32_t i = 0; i < kDiscSectors; i++) {
      for (auto& b : sector) b = static_cast<char>(rng());
      out.write(sector.data(), 2048);
    }
  }
  return path.string();
}

// Host time of the run: the thread's CPU time, so that other work on a
// shared core does not count.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The host's sound at each vertical blank: one frame of the SPU's output.
void mix_frame() {
  static int16_t out[2 * 735];
  spu_render(out, 735);
  benchmark::DoNotOptimize(out[0]);
}

void run(benchmark::State& state, const Program& p, bool compiled) {
  const std::vector<uint8_t>& bin = image(p.name);
  if (bin.empty()) {
    state.SkipWithError("the guest program is missing");
    return;
  }
  const GuestrunCompiled* code = compiled ? p.compiled : nullptr;
  if (p.disc) cdrom_init(disc_path().c_str());  // the drive keeps it across machine resets
  guestrun_set_frame_hook(p.disc ? mix_frame : nullptr);
  CPUState ctx;
  uint64_t cycles = 0;
  double seconds = 0;
  for (auto _ : state) {
    guestrun_load_raw(&ctx, kBase, bin, code, false, 0);
    const double t0 = thread_seconds();
    const GuestrunStop s = guestrun_run(&ctx, kBase, false, 0, kFrames, code);
    const double took = thread_seconds() - t0;
    state.SetIterationTime(took);
    seconds += took;
    cycles += psx_get_cycle_count();
    // Each program counts its progress (passes, frames or sectors) in GUEST_OUT[1].
    uint32_t progress;
    std::memcpy(&progress, memory_get_ram_ptr() + 0x1F0004, 4);
    if (s.rc != 0 || (compiled && s.native_entries == 0) || progress == 0) {
      state.SkipWithError(compiled ? "the compiled program did not run" : "the program did not run");
      break;
    }
  }
  guestrun_set_frame_hook(nullptr);
  const double frame_rate = double(PSX_CYCLES_PER_SECOND) / double(vblank_cycles);
  const double frames = double(kFrames) * double(state.iterations());
  state.counters["x_real_time"] = seconds > 0 ? frames / frame_rate / seconds : 0.0;
  state.counters["guest_cycles_per_frame"] = double(cycles) / frames;
}

const Program kCompute{"frame_compute", &k_frame_compute, false};
const Program kPoll{"frame_poll", &k_frame_poll, false};
const Program kVsync{"frame_vsync", &k_frame_vsync, false};
const Program kStream{"frame_stream", &k_frame_stream, true};

void BM_A_ComputeInterpreted(benchmark::State& s) { run(s, kCompute, false); }
void BM_A_ComputeCompiled(benchmark::State& s) { run(s, kCompute, true); }
void BM_B_PolygonsPollInterpreted(benchmark::State& s) { run(s, kPoll, false); }
void BM_B_PolygonsPollCompiled(benchmark::State& s) { run(s, kPoll, true); }
void BM_C_PolygonsVsyncInterpreted(benchmark::State& s) { run(s, kVsync, false); }
void BM_C_PolygonsVsyncCompiled(benchmark::State& s) { run(s, kVsync, true); }
void BM_D_StreamInterpreted(benchmark::State& s) { run(s, kStream, false); }
void BM_D_StreamCompiled(benchmark::State& s) { run(s, kStream, true); }

BENCHMARK(BM_A_ComputeInterpreted)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_A_ComputeCompiled)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_B_PolygonsPollInterpreted)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_B_PolygonsPollCompiled)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_C_PolygonsVsyncInterpreted)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_C_PolygonsVsyncCompiled)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_D_StreamInterpreted)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_D_StreamCompiled)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
