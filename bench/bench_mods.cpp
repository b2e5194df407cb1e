// Time to read and check a large mod manifest: 50 features with two options
// each and 500 patches in every form (target: at most 50 ms); time to resolve
// a catalogue into 2,000 guarded writes and 200 overlays (target: at most
// 100 ms), and the peak memory of resolutions with large overlay payloads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mods/mod_packages.h"

namespace fs = std::filesystem;

namespace {

std::string large_manifest() {
  std::string t =
      "format_version = 5\nid = \"bench.large\"\nversion = \"1.0.0\"\nname = \"Large\"\n"
      "author = \"Bench\"\nsource_url = \"https://example.org\"\n"
      "\n[[target]]\ngame_id = \"QRTV-51806\"\n"
      "disc_sha256 = \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"\n";
  for (int f = 0; f < 50; ++f) {
    const std::string id = "feature-" + std::to_string(f);
    t += "\n[[feature]]\nid = \"" + id + "\"\nname = \"Feature " + std::to_string(f) + "\"\ndefault_enabled = true\n";
  }
  for (int f = 0; f < 50; ++f) {
    const std::string id = "feature-" + std::to_string(f);
    t += "\n[[option]]\nfeature = \"" + id + "\"\nid = \"count\"\nlabel = \"Count\"\ntype = \"integer\"\n"
         "min = 0\nmax = 200\nstep = 2\ndefault = 10\n";
    t += "\n[[option]]\nfeature = \"" + id + "\"\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\ndefault = \"true\"\n";
  }
  for (int i = 0; i < 500; ++i) {
    const std::string feature = "feature-" + std::to_string(i % 50);
    char address[32];
    std::snprintf(address, sizeof address, "0x%08X", 0x80010000u + uint32_t(i) * 16);
    t += "\n[[patch]]\nfeature = \"" + feature + "\"\ntarget = \"main_exe\"\naddress = " + address + "\n";
    switch (i % 4) {
      case 0:
        t += "expected = \"3c08800a 25080010\"\nreplace = \"3c088011 25080020\"\nwhen = { on = \"true\" }\n";
        break;
      case 1:
        t += "expected = \"0000 0000\"\nreplace_from = { option = \"count\", encoding = \"u16le\", offset = 2 }\n"
             "when_integer = { option = \"count\", op = \"ge\", value = 4 }\n";
        break;
      case 2:
        t += "expected = \"0180043c45238434\"\nreplace_from = { option = \"count\", encoding = \"mips_lui_ori_u32\" }\n";
        break;
      default:
        t += "expected = \"0180043c45238434 00000000\"\nfields = [{ option = \"count\", encoding = \"mips_lui_ori_u32\" }, "
             "{ offset = 8, option = \"count\", encoding = \"u8\", addend = 1 }, { offset = 10, replace = \"ffff\" }]\n"
             "when_option = \"on\"\nwhen_value = \"true\"\n";
        break;
    }
  }
  return t;
}

void BM_ReadLargeManifest(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("tessarin_bench_mods_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string text = large_manifest();
  std::ofstream(dir / "manifest.toml", std::ios::binary) << text;
  for (auto _ : state) {
    TessarinV4::ModPackage p;
    std::string error;
    if (!TessarinV4::ModPackageManager::read_manifest(dir / "manifest.toml", p, &error) || p.patch.size() != 500) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(p.patch.data());
  }
  state.counters["bytes"] = double(text.size());
  fs::remove_all(dir);
}
BENCHMARK(BM_ReadLargeManifest)->Unit(benchmark::kMillisecond);

// 20 packages of 100 literal writes (8-byte guards, disc and executable
// targets mixed) and 10 overlays of `payload_bytes` each, all enabled.
struct ResolveCatalogue {
  fs::path dir;
  TessarinV4::ModPackageManager manager;
  ResolveCatalogue(int packages, int overlays_per_package, size_t payload_bytes) {
    using namespace TessarinV4;
    dir = fs::temp_directory_path() / ("tessarin_bench_resolve_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    manager.root = dir;
    for (int k = 0; k < packages; ++k) {
      ModPackage p;
      p.id = "bench-" + std::to_string(k);
      p.version = "1.0.0";
      p.target = {{"QRTV-51806", "", ""}};
      ModFeature f;
      f.id = "f";
      f.default_enabled = true;
      p.feature = {f};
      for (int i = 0; i < 100; ++i) {
        ModPatch patch;
        patch.feature = "f";
        patch.target = i % 2 ? ModPatchTarget::main_exe : ModPatchTarget::disc_raw;
        patch.address = (i % 2 ? 0x80010000u : 0x100000u) + uint64_t(k * 100 + i) * 16;
        patch.expected.assign(8, uint8_t(i));
        patch.replace.assign(8, uint8_t(i + 1));
        p.patch.push_back(patch);
      }
      for (int o = 0; o < overlays_per_package; ++o) {
        std::string bytes(payload_bytes, char('a' + o));
        const fs::path file = dir / (p.id + "-" + std::to_string(o) + ".bin");
        std::ofstream(file, std::ios::binary) << bytes;
        ModOverlay overlay;
        overlay.feature = "f";
        overlay.target = ModPatchTarget::disc_raw;
        overlay.offset = 0x10000000u + uint64_t(k * overlays_per_package + o) * (payload_bytes + 4096);
        overlay.file = file;
        overlay.size = bytes.size();
        overlay.sha256 = fingerprint_text(bytes);
        p.overlay.push_back(overlay);
      }
      manager.catalog[p.id][p.version] = p;
    }
  }
  ~ResolveCatalogue() { fs::remove_all(dir); }
};

double max_rss_mib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_ResolveLargePlan(benchmark::State& state) {
  ResolveCatalogue catalogue(20, 10, size_t(state.range(0)));
  for (auto _ : state) {
    const TessarinV4::ModResolution plan = catalogue.manager.resolve("QRTV-51806", "", "");
    if (!plan.ok || plan.writes.size() != 2000 || plan.overlays.size() != 200) {
      state.SkipWithError(plan.errors.empty() ? "unexpected plan" : plan.errors[0].c_str());
      break;
    }
    benchmark::DoNotOptimize(plan.plan_id.data());
  }
  state.counters["peak_rss_MiB"] = max_rss_mib();
}
BENCHMARK(BM_ResolveLargePlan)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

// A few very large payloads: the plan holds every payload once; the peak
// counts the catalogue's files in the page cache no more than any reader.
void BM_ResolveLargePayloads(benchmark::State& state) {
  ResolveCatalogue catalogue(1, 4, size_t(state.range(0)));
  const double before = max_rss_mib();
  for (auto _ : state) {
    const TessarinV4::ModResolution plan = catalogue.manager.resolve("QRTV-51806", "", "");
    if (!plan.ok) {
      state.SkipWithError(plan.errors.empty() ? "unexpected plan" : plan.errors[0].c_str());
      break;
    }
    benchmark::DoNotOptimize(plan.plan_id.data());
  }
  state.counters["payload_MiB"] = 4.0 * double(state.range(0)) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = max_rss_mib();
  state.counters["peak_growth_MiB"] = max_rss_mib() - before;
}
BENCHMARK(BM_ResolveLargePayloads)->Arg(64 << 20)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
