// Mod input and output: installing a 20 MB package archive (target: under
// 0.5 s and at most 1.5 times `unzip -q` on the same file, shown side by
// side); the first commit of a plan with a derived disc, beside xdelta3's own
// decode of the same patch; the cost of a disc sector no mod touches (target:
// under 100 ns) and of the dispatch hook once the plan is settled (target:
// under 2 ns).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "mods/mod_packages.h"
#include "mods/mod_runtime.h"
#include "mods/mod_runtime_state.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace TessarinV4;

namespace {

struct Files {
  fs::path dir, archive, stock, derived, patch, mods;
  uint64_t derived_size = 0;
  std::string derived_sha, patch_sha;
};

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int run(const std::vector<std::string>& argv) {
  int code = -1, err = 0;
  return platform_run_program(argv, &code, &err) ? code : -1;
}

// Built once: a 20 MB archive (10 MB of text packed small, 20 MB of random
// bytes stored as they are), a 20 MB stock
// image with a derived image and its VCDIFF patch.
const Files& files() {
  static const Files f = [] {
    Files f;
    char tmpl[] = "/tmp/bench_mods_io_XXXXXX";
    f.dir = ::mkdtemp(tmpl);
    std::mt19937 rng(7);
    const fs::path src = f.dir / "src";
    write(src / "manifest.toml",
          "format_version = 5\nid = \"bench\"\nversion = \"1.0.0\"\nname = \"B\"\n[[target]]\ngame_id = \"G\"\n"
          "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    for (int i = 0; i < 10; ++i) {
      std::string text, noise(2 << 20, '\0');
      while (text.size() < (1u << 20)) text += "line " + std::to_string(rng() % 1000) + " of the package text\n";
      for (char& c : noise) c = char(rng());
      write(src / "text" / ("t" + std::to_string(i) + ".txt"), text);
      write(src / "data" / ("d" + std::to_string(i) + ".bin"), noise);
    }
    f.archive = f.dir / "package.zip";
    run({"/usr/bin/env", "-C", src.string(), "/usr/bin/zip", "-q", "-r", f.archive.string(), "."});

    std::string stock(20 * 2352 * 425, '\0');
    for (char& c : stock) c = char(rng() & 0x0F);
    std::string derived = stock;
    for (size_t i = 0; i < derived.size(); i += 4096) derived[i] = char(0xA5);
    f.stock = f.dir / "stock.bin";
    f.derived = f.dir / "derived.bin";
    write(f.stock, stock);
    write(f.derived, derived);
    f.mods = f.dir / "mods";
    f.patch = f.mods / "packages" / "disc" / "1.0.0" / "game.vcdiff";
    fs::create_directories(f.patch.parent_path());
    run({"/usr/bin/xdelta3", "-e", "-f", "-s", f.stock.string(), f.derived.string(), f.patch.string()});
    f.derived_size = derived.size();
    f.derived_sha = fingerprint_text(derived);
    f.patch_sha = fingerprint_text(slurp(f.patch));
    write(f.patch.parent_path() / "manifest.toml",
          "format_version = 2\nid = \"disc\"\nversion = \"1.0.0\"\nname = \"D\"\n[[target]]\ngame_id = \"G\"\n"
          "[[derived_disc]]\npatch = \"game.vcdiff\"\npatch_sha256 = \"" + f.patch_sha + "\"\noutput_size = " +
              std::to_string(f.derived_size) + "\noutput_sha256 = \"" + f.derived_sha + "\"\n");
    write(f.mods / "state.toml", "format_version = 2\n[[package]]\nid = \"disc\"\nenabled = true\n");
    fs::create_symlink("/usr/bin/xdelta3", f.dir / "xdelta3");
    return f;
  }();
  // Registered after `f` is built, so it runs before `f` is destroyed.
  static const bool cleanup = std::atexit([] {
    std::error_code ec;
    fs::remove_all(files().dir, ec);
  }) == 0;
  (void)cleanup;
  return f;
}

void BM_InstallArchive20MB(benchmark::State& state) {
  const Files& f = files();
  const fs::path root = f.dir / "install";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    ModPackageManager m(root);
    state.ResumeTiming();
    std::string error;
    if (!m.install_archive(f.archive, nullptr, nullptr, &error)) state.SkipWithError(error.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.archive)));
}
BENCHMARK(BM_InstallArchive20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UnzipQuietSameArchive(benchmark::State& state) {
  const Files& f = files();
  const fs::path dest = f.dir / "unzip";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    state.ResumeTiming();
    if (run({"/usr/bin/unzip", "-q", f.archive.string(), "-d", dest.string()}) != 0) state.SkipWithError("unzip");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.archive)));
}
BENCHMARK(BM_UnzipQuietSameArchive)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DerivedDiscFirstCommit(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(f.mods / "cache");
    std::string error;
    const bool ready = mod_runtime_initialize(f.mods, "G", 0x80010000, fs::path(), error);
    state.ResumeTiming();
    std::fflush(stdout);
    if (!ready || !mod_runtime_commit(f.stock, error)) state.SkipWithError(error.c_str());
    mod_runtime_state().disc_path.clear();  // the next commit fingerprints the disc again, as a first one does
  }
}
BENCHMARK(BM_DerivedDiscFirstCommit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Xdelta3DecodeAlone(benchmark::State& state) {
  const Files& f = files();
  const fs::path out = f.dir / "decoded.bin";
  for (auto _ : state)
    if (run({"/usr/bin/xdelta3", "-f", "-n", "-d", "-s", f.stock.string(), f.patch.string(), out.string()}) != 0)
      state.SkipWithError("xdelta3");
}
BENCHMARK(BM_Xdelta3DecodeAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// A plan with writes and an overlay on other sectors, patching enabled.
void install_disc_plan() {
  RuntimeMods& s = mod_runtime_state();
  s = RuntimeMods();
  s.initialized = true;
  s.disc_patches_enabled = true;
  s.plan.ok = true;
  for (uint32_t lba = 0; lba < 64; ++lba) {
    ModResolution::Write w;
    w.target = ModPatchTarget::disc_user;
    w.address = uint64_t(lba) * 2048 * 97;
    w.expected = {0};
    w.replacement = {1};
    s.plan.writes.push_back(w);
    s.user_write_index[lba * 97].push_back(lba);
    s.raw_write_index[lba * 97 + 1].push_back(lba);
    s.raw_overlay_index[lba * 97 + 2].push_back(0);
    s.user_overlay_index[lba * 97 + 3].push_back(0);
  }
}

void BM_UnpatchedSectorRaw(benchmark::State& state) {
  install_disc_plan();
  std::vector<uint8_t> sector(2352, 0);
  sector[15] = 2;  // Mode 2 Form 1: the user-data pass runs as well
  uint32_t lba = 5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mod_runtime_patch_disc_sector(lba, 1, sector.data(), 2352));
    lba = lba == 5 ? 6 : 5;
  }
  mod_runtime_state() = RuntimeMods();
}
BENCHMARK(BM_UnpatchedSectorRaw);

void BM_SettledDispatch(benchmark::State& state) {
  RuntimeMods& s = mod_runtime_state();
  s = RuntimeMods();
  s.initialized = true;
  s.exe_writes_settled = true;
  s.entry_address = 0x10000;
  uint32_t pc = 0x80010000;
  for (auto _ : state) {
    mod_runtime_on_dispatch(pc);
    pc += 4;
    benchmark::ClobberMemory();
  }
  s = RuntimeMods();
}
BENCHMARK(BM_SettledDispatch);

}  // namespace
