// Overlay loader speed: a dispatch answered by the miss cache (target: at
// most 30 ns), the validated fast path of a candidate with 16 ranges (the
// generation sum only; at most 100 ns), re-validation by CRC-32 and the
// delay-slot check (at least 1 GB/s), and load_one_dll of a small library on
// the emulation thread (at most 2 ms). The library is built with cc on first
// run under a temporary folder.
//   build/bench/bench_overlay [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/machine.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_hooks.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/devices/crc32.h"

namespace fs = std::filesystem;
using namespace overlay_internal;

namespace {

constexpr uint32_t kConfigHash = 0x0BE4C400u;
constexpr const char* kGame = "BENCH_0001";

// One function whose code is `ranges` ranges of `bytes` each, 2 * bytes apart,
// at 0x80100000; the code is zero words (no branches).
std::string library_source() {
  return "#include \"overlays/overlay_library_abi.h\"\n"
         "static const OverlayHostCallbacks* cb;\n"
         "int overlay_abi(void) { return 21; }\n"
         "void overlay_init(const OverlayHostCallbacks* c) { cb = c; }\n"
         "void overlay_flush_cycles(void) {}\n"
         "void func_80100000(CPUState* ctx) { ctx->pc = ctx->gpr[31]; }\n";
}

std::string manifest(int ranges, uint32_t bytes) {
  std::vector<uint8_t> zeros(static_cast<size_t>(ranges) * bytes, 0);
  char b[64];
  std::snprintf(b, sizeof b, "F 80100000 %08X\n", crc32_compute(zeros.data(), zeros.size()));
  std::string t = b;
  for (int i = 0; i < ranges; ++i) {
    std::snprintf(b, sizeof b, "R %08X %X\n", 0x80100000u + 2 * bytes * static_cast<uint32_t>(i), bytes);
    t += b;
  }
  return t;
}

struct Bench {
  fs::path root;
  fs::path folder;
  fs::path library;  // built once
  CPUState ctx{};

  Bench() {
    root = fs::temp_directory_path() / ("tessarin_bench_overlay_" + std::to_string(::getpid()));
    char tag[96];
    std::snprintf(tag, sizeof tag, "cg%u_%08x_gc%08x_f%u", kOverlayCodegenVersion, kOverlayCodegenHash, kConfigHash,
                  kOverlayFlavor);
    folder = root / kGame / "gcc" / kOverlayArch / tag;
    fs::create_directories(folder);
    for (fs::path p = folder; p != root.parent_path(); p = p.parent_path()) ::chmod(p.c_str(), 0755);
    const fs::path src = root / "lib.c";
    std::ofstream(src) << library_source();
    library = root / "lib.so";
    const std::string cmd = "cc -O1 -shared -fPIC -I'" + std::string(TESSARIN_SOURCE_DIR) + "' -o '" +
                            library.string() + "' '" + src.string() + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "bench_overlay: cannot build %s\n", library.c_str());
    MachineConfig config;
    machine_build(config, &ctx);
    overlays_install_hooks();
  }
  ~Bench() {
    overlay_loader_reset_for_tests();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A fresh loader with the library placed under `name` with its manifest.
  fs::path fresh(const std::string& name, int ranges, uint32_t bytes) {
    overlay_loader_reset_for_tests();
    const fs::path lib = folder / name;
    fs::copy_file(library, lib, fs::copy_options::overwrite_existing);
    ::chmod(lib.c_str(), 0755);
    std::ofstream(fs::path(lib).replace_extension(".ranges")) << manifest(ranges, bytes);
    std::memset(memory_get_ram_ptr() + 0x100000, 0, 2 * bytes * static_cast<uint32_t>(ranges));
    overlay_loader_init(root.c_str(), kGame, kConfigHash);
    return lib;
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

// An address with no library: after the first search, the miss cache answers.
void BM_MissCacheHit(benchmark::State& state) {
  Bench& b = bench();
  b.fresh("00100000_00000001.so", 1, 64);
  overlay_loader_dispatch(&b.ctx, 0x80180000u);
  for (auto _ : state) benchmark::DoNotOptimize(overlay_loader_dispatch(&b.ctx, 0x80180000u));
}
BENCHMARK(BM_MissCacheHit);

void BM_ValidatedFastPath16Ranges(benchmark::State& state) {
  Bench& b = bench();
  const fs::path lib = b.fresh("00100000_00000002.so", 16, 64);
  if (load_one_dll(lib.c_str(), nullptr) != 1 || s_cand[0].state != kValid) {
    state.SkipWithError("the library did not load valid");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(candidate_validate(0, true));
}
BENCHMARK(BM_ValidatedFastPath16Ranges);

// Every check finds a changed generation and re-hashes 16 ranges of 4 KiB.
void BM_CrcRevalidation(benchmark::State& state) {
  Bench& b = bench();
  const fs::path lib = b.fresh("00100000_00000003.so", 16, 4096);
  if (load_one_dll(lib.c_str(), nullptr) != 1 || s_cand[0].state != kValid) {
    state.SkipWithError("the library did not load valid");
    return;
  }
  for (auto _ : state) {
    s_cand[0].gen_sum ^= 1u;
    benchmark::DoNotOptimize(candidate_validate(0, true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16 * 4096);
}
BENCHMARK(BM_CrcRevalidation);

// Checking and registering a one-function library, mapping included.
void BM_LoadOneLibrary(benchmark::State& state) {
  Bench& b = bench();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    char name[32];
    std::snprintf(name, sizeof name, "00100000_%08X.so", 0x100 + n++);
    const fs::path lib = b.fresh(name, 1, 64);
    state.ResumeTiming();
    if (load_one_dll(lib.c_str(), nullptr) != 1) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_LoadOneLibrary)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
