// Cost of the text translation's dispatch hook, which runs on every guest
// dispatch: switched off (target: under 3 ns), armed with registers that hold
// no text, and translating one message; and the load of a table of 10,000
// messages.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mods/text_xlate.h"
#include "mods/text_xlate_internal.h"
#include "runtime/core/memory.h"

namespace fs = std::filesystem;

namespace {

struct TableDir {
  fs::path base = fs::temp_directory_path() / ("tessarin_bench_xlate_" + std::to_string(::getpid()));
  explicit TableDir(int entries) {
    fs::create_directories(base / "translations");
    std::ofstream out(base / "translations" / "t.toml");
    char hex[32];
    for (int i = 0; i < entries; ++i) {
      std::snprintf(hex, sizeof hex, "82a0%08x", unsigned(i));
      out << "[[entry]]\nsrc_hex = \"" << hex << "\"\nen = \"Message number " << i << "\"\n";
    }
    out << "[[entry]]\nsrc_hex = \"82a082a282a4\"\nen = \"Hi!\"\n";
  }
  ~TableDir() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  void load() {
    // Without the summary line of every load in the figures.
    std::fflush(stderr);
    const int saved = ::dup(2), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    text_xlate_init(base.string().c_str(), "en");
    ::dup2(saved, 2);
    ::close(null);
    ::close(saved);
  }
};

void BM_DispatchSwitchedOff(benchmark::State& state) {
  xlate::reset_for_tests();
  CPUState ctx{};
  for (auto _ : state) {
    text_xlate_on_dispatch(&ctx, 0x80010000u);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DispatchSwitchedOff);

void BM_DispatchArmedNoText(benchmark::State& state) {
  xlate::reset_for_tests();
  TableDir dir(10);
  dir.load();
  CPUState ctx{};
  ctx.gpr[4] = 0x80100000u;  // zero bytes: not text
  ctx.gpr[5] = 0x1F801810u;  // I/O: outside RAM
  ctx.gpr[29] = 0x801FF000u;
  for (auto _ : state) {
    text_xlate_on_dispatch(&ctx, 0x80010000u);
    benchmark::ClobberMemory();
  }
  xlate::reset_for_tests();
}
BENCHMARK(BM_DispatchArmedNoText);

void BM_DispatchTranslatesOneMessage(benchmark::State& state) {
  xlate::reset_for_tests();
  TableDir dir(10);
  dir.load();
  uint8_t* ram = memory_get_ram_ptr();
  const uint8_t msg[] = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x00};
  std::copy(msg, msg + sizeof msg, ram + 0x100000);
  CPUState ctx{};
  ctx.gpr[29] = 0x801FF000u;
  for (auto _ : state) {
    ctx.gpr[4] = 0x80100000u;
    text_xlate_on_dispatch(&ctx, 0x80010000u);
    benchmark::DoNotOptimize(ctx.gpr[4]);
  }
  xlate::reset_for_tests();
}
BENCHMARK(BM_DispatchTranslatesOneMessage);

void BM_LoadTenThousandEntries(benchmark::State& state) {
  xlate::reset_for_tests();
  TableDir dir(10000);
  for (auto _ : state) dir.load();
  xlate::reset_for_tests();
}
BENCHMARK(BM_LoadTenThousandEntries)->Unit(benchmark::kMillisecond);

}  // namespace
