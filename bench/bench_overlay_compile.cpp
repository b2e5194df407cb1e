// Overlay compilation and the code it makes: a capture of one routine of about
// 2,000 guest instructions compiled by `recomp overlay` with tcc (target: at
// most 2 s) and with gcc (printed beside it), then the routine run natively
// from each library and by the interpreter. items_per_second is guest
// instructions per second; targets: native at least 3x the interpreter with
// gcc and 1.5x with tcc.
//   build/bench/bench_overlay_compile [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "machine/machine.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_hooks.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "platform/process.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_helpers.h"
#include "tests/guest/overlay_routines.h"

namespace fs = std::filesystem;
using namespace overlay_internal;

namespace {

constexpr uint32_t kEntry = 0x80100000u;
constexpr uint32_t kData = 0x80180000u;
constexpr uint32_t kIterations = 20;
constexpr const char* kGame = "BENCH_0002";

const PsxDispatchEntry kNoBiosRows[1] = {{0xFFFFFFFFu, 0, nullptr}};
void no_bios_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, kNoBiosRows, 0); }
void no_bios_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) {
  psx_dispatch_impl_table(ctx, pc, ret, kNoBiosRows, 0);
}
const PsxBiosImage kNoBiosImage{};
const PsxBiosBackend kNoBios{&kNoBiosImage, no_bios_dispatch, no_bios_dispatch_call, nullptr, 0};

// A loop of kIterations over a body of ALU work with a load every 16 words
// and a store every 64, then a return.
std::vector<uint32_t> routine(uint32_t* per_call) {
  std::vector<uint32_t> w = {OV_LUI(16, kData >> 16), OV_ADDIU(8, 0, kIterations)};
  const uint32_t loop = static_cast<uint32_t>(w.size());
  for (uint32_t i = 0; i < 1980; ++i) {
    const uint32_t r = 9 + i % 7;  // t1..t7
    if (i % 64 == 63) w.push_back(OV_SW(r, (i % 32) * 4, 16));
    else if (i % 16 == 15) w.push_back(OV_LW(r, (i % 32) * 4, 16));
    else if (i % 3 == 0) w.push_back(OV_ADDU(r, r, 9 + (i + 1) % 7));
    else if (i % 3 == 1) w.push_back(OV_XOR(r, r, 8));
    else w.push_back(OV_ADDIU(r, r, static_cast<int>(i & 0xFF)));
  }
  w.push_back(OV_ADDIU(8, 8, -1));
  const int back = static_cast<int>(loop) - static_cast<int>(w.size()) - 1;
  w.push_back(OV_I(0x05, 8, 0, back));  // bne t0, zero, loop
  w.push_back(OV_NOP);
  w.push_back(OV_JR(31));
  w.push_back(OV_NOP);
  *per_call = 2 + kIterations * (static_cast<uint32_t>(w.size()) - 4 - loop) + 2;
  return w;
}

struct Bench {
  fs::path root, work;
  CPUState ctx{};
  std::vector<uint32_t> words;
  uint32_t per_call = 0;
  uint32_t hash = 0;
  fs::path captures, game_toml;

  Bench() {
    root = fs::temp_directory_path() / ("tessarin_bench_ovc_" + std::to_string(::getpid()));
    work = root.string() + "_work";
    fs::create_directories(root);
    fs::create_directories(work);
    ::chmod(root.c_str(), 0755);
    MachineConfig config;
    machine_build(config, &ctx);
    overlays_install_hooks();
    psx_bios_activate(&kNoBios);
    psx_game_tables_install(nullptr, 0, nullptr, 0);
    g_psx_cps_mode = 1;
    words = routine(&per_call);
    place();
    // The capture: every word executed, the entry entered.
    std::vector<uint32_t> exec(16384), disp(16384), pages(16);
    for (size_t i = 0; i < words.size(); ++i) {
      const uint32_t a = ((kEntry & 0x1FFFFFu) >> 2) + static_cast<uint32_t>(i);
      exec[a >> 5] |= 1u << (a & 31);
      const uint32_t page = (a << 2) >> 12;
      pages[page >> 5] |= 1u << (page & 31);
    }
    const uint32_t e = (kEntry & 0x1FFFFFu) >> 2;
    disp[e >> 5] |= 1u << (e & 31);
    captures = work / "overlay_captures.json";
    std::ofstream(captures) << overlay_capture_snapshot_text(memory_get_ram_ptr(), disp.data(), exec.data(),
                                                             pages.data(), 16, 0x10000);
    game_toml = work / "game.toml";
    std::ofstream(game_toml) << "[game]\nname = \"B\"\nid = \"" << kGame
                             << "\"\nexe = \"x.exe\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                                "[recompiler]\nseeds = \"s\"\n";
    hash = TessarinV4::overlay_codegen_config_hash(TessarinV4::load_game_config(game_toml));
  }
  ~Bench() {
    overlay_loader_reset_for_tests();
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(work, ec);
  }
  void place() {
    for (size_t i = 0; i < words.size(); ++i) ctx.write_word(kEntry + 4 * static_cast<uint32_t>(i), words[i]);
  }
  // Compiles the capture into a fresh cache; false when the command failed.
  bool compile(const std::string& tier) {
    std::error_code ec;
    fs::remove_all(root / kGame, ec);
    std::vector<std::string> argv = {std::string(TESSARIN_BINARY_DIR) + "/tools/recomp/recomp", "overlay",
                                     "--captures", captures.string(), "--game-toml", game_toml.string(),
                                     "--runtime-include", std::string(TESSARIN_SOURCE_DIR) + "/overlays",
                                     "--out-dir", root.string(), "--compiler", tier};
    if (tier == "tcc") {
      argv.push_back("--tcc");
      argv.push_back(platform_find_executable("tcc"));
    }
    PlatformChild child;
    std::string error;
    if (!platform_spawn_piped(argv, platform_environment_with({}), "", 0, &child, &error)) return false;
    char buf[4096];
    while (::read(child.output_fd, buf, sizeof buf) > 0) {
    }
    ::close(child.output_fd);
    return platform_wait_child(child.pid) == 0;
  }
  void call() {
    ctx.gpr[29] = 0x801FFF00u;
    ctx.gpr[31] = 0x80010000u;
    ctx.pc = 0;
    psx_dispatch_call(&ctx, kEntry, 0x80010000u);
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void compile_bench(benchmark::State& state, const char* tier) {
  Bench& b = bench();
  for (auto _ : state) {
    if (!b.compile(tier)) {
      state.SkipWithError("recomp overlay failed");
      return;
    }
  }
  state.counters["guest_insns"] = static_cast<double>(b.words.size());
}
void BM_CompileTcc(benchmark::State& state) { compile_bench(state, "tcc"); }
void BM_CompileGcc(benchmark::State& state) { compile_bench(state, "gcc"); }
BENCHMARK(BM_CompileTcc)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileGcc)->Iterations(3)->Unit(benchmark::kMillisecond);

void run_bench(benchmark::State& state, const char* tier) {
  Bench& b = bench();
  overlay_loader_reset_for_tests();
  overlays_install_hooks();
  if (tier) {
    if (!b.compile(tier)) {
      state.SkipWithError("recomp overlay failed");
      return;
    }
    overlay_loader_init(b.root.c_str(), kGame, b.hash);
  }
  b.place();
  b.call();
  if (tier && s_disp_native == 0) {
    state.SkipWithError("the routine did not run natively");
    return;
  }
  for (auto _ : state) b.call();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * b.per_call);
}
void BM_RunInterpreted(benchmark::State& state) { run_bench(state, nullptr); }
void BM_RunNativeGcc(benchmark::State& state) { run_bench(state, "gcc"); }
void BM_RunNativeTcc(benchmark::State& state) { run_bench(state, "tcc"); }
BENCHMARK(BM_RunInterpreted);
BENCHMARK(BM_RunNativeGcc);
BENCHMARK(BM_RunNativeTcc);

}  // namespace
