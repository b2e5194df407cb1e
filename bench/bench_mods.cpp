// Time to read and check a large mod manifest: 50 features with two options
// each and 500 patches in every form (target: at most 50 ms).
#include <benchmark/benchmark.h>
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

}  // namespace
