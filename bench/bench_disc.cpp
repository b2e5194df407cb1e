// Disc reading speed: sequential raw-sector reads of CHD images per codec,
// measured beside `chdman extractcd` of the same files, plus SHA-256 and
// CRC-32 throughput. The images are generated on first run under
// <build>/bench_fixtures/disc (an ISO made by genisoimage, turned into raw
// Mode 2 sectors, plus an audio track, compressed by chdman).
//   build/bench/bench_disc [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <algorithm>
#include <iterator>
#include <vector>

#include "runtime/devices/cd_sector.h"
#include "runtime/devices/crc32.h"
#include "runtime/devices/iso_reader.h"
#include "runtime/devices/psx_sha256.h"

namespace fs = std::filesystem;

namespace {

int run(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void write(const fs::path& p, const std::vector<uint8_t>& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Game-like content: structured tables, some noise, zero padding.
std::vector<uint8_t> content(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; i++) {
    const size_t block = i / 4096;
    if (block % 7 == 3) v[i] = uint8_t(rng());                        // compressed assets
    else if (block % 5 == 1) v[i] = 0;                                // padding
    else v[i] = uint8_t((i * 31) ^ (i >> 7) ^ (block * 13) ^ ((i % 64 < 4) ? rng() : 0));  // tables
  }
  return v;
}

const fs::path& fixture_dir() {
  static const fs::path dir = [] {
    const fs::path d = fs::path(TESSARIN_BINARY_DIR) / "bench_fixtures" / "disc";
    if (fs::exists(d / ".done")) return d;
    fs::remove_all(d);
    for (int i = 0; i < 6; i++) write(d / "tree" / ("FILE" + std::to_string(i) + ".DAT"), content(3 << 20, uint32_t(i)));
    std::ofstream(d / "tree" / "SYSTEM.CNF") << "BOOT = cdrom:\\QRTV_518.06;1\r\n";
    if (run({"genisoimage", "-quiet", "-V", "BENCH", "-o", (d / "b.iso").string(), (d / "tree").string()}) != 0)
      return fs::path();
    std::ifstream in(d / "b.iso", std::ios::binary);
    const std::vector<uint8_t> iso((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> raw(iso.size() / 2048 * 2352);
    const uint8_t sub[4] = {0, 0, 8, 0};
    for (size_t i = 0; i < iso.size() / 2048; i++) PS1::cd_build_mode2_form1(uint32_t(i), sub, &iso[i * 2048], &raw[i * 2352]);
    write(d / "b1.bin", raw);
    std::vector<uint8_t> audio(size_t(2200) * 2352);
    for (size_t i = 0; i < audio.size() / 4; i++) {
      const int s = int(10000 * std::sin(double(i) * 0.0627) + 4000 * std::sin(double(i) * 0.011));
      audio[i * 4] = audio[i * 4 + 2] = uint8_t(s);
      audio[i * 4 + 1] = audio[i * 4 + 3] = uint8_t(uint16_t(s) >> 8);
    }
    write(d / "b2.bin", audio);
    std::ofstream(d / "b.cue") << "FILE \"b1.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
                                  "FILE \"b2.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n";
    for (const char* c : {"cdlz", "cdzl", "cdfl", "cdlz,cdzl,cdfl", "none"}) {
      std::string name = std::string(c) + ".chd";
      for (char& ch : name)
        if (ch == ',') ch = '+';
      if (run({"chdman", "createcd", "-f", "-i", (d / "b.cue").string(), "-o", (d / name).string(), "-c", c}) != 0)
        return fs::path();
    }
    fs::remove_all(d / "tree");
    std::ofstream(d / ".done") << "ok\n";
    return d;
  }();
  return dir;
}

fs::path chd_for(const std::string& codecs) {
  std::string name = codecs + ".chd";
  for (char& ch : name)
    if (ch == ',') ch = '+';
  return fixture_dir() / name;
}

// Seconds chdman extractcd takes for the file, the median of three runs.
double chdman_seconds(const fs::path& chd) {
  static std::map<std::string, double> cache;
  auto it = cache.find(chd.string());
  if (it != cache.end()) return it->second;
  std::vector<double> t;
  const fs::path out = fs::temp_directory_path() / ("bench_disc_" + std::to_string(::getpid()));
  fs::create_directories(out);
  for (int i = 0; i < 3; i++) {
    const auto a = std::chrono::steady_clock::now();
    run({"chdman", "extractcd", "-f", "-i", chd.string(), "-o", (out / "x.cue").string(), "-ob",
         (out / "x.bin").string()});
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  fs::remove_all(out);
  std::sort(t.begin(), t.end());
  return cache[chd.string()] = t[1];
}

void BM_ChdSequentialRead(benchmark::State& state, const std::string& codecs) {
  const fs::path chd = chd_for(codecs);
  if (fixture_dir().empty() || !fs::exists(chd)) {
    state.SkipWithError("fixtures could not be generated (genisoimage/chdman missing?)");
    return;
  }
  uint64_t bytes = 0;
  std::vector<uint8_t> buf(2352);
  for (auto _ : state) {
    PS1::ISOReader r;
    if (!r.Open(chd.string())) {
      state.SkipWithError("open failed");
      return;
    }
    const uint32_t n = r.GetSectorCount();
    for (uint32_t lba = 0; lba < n; lba++) {
      if (!r.ReadRawSector(lba, buf.data())) {
        state.SkipWithError("read failed");
        return;
      }
      benchmark::DoNotOptimize(buf.data());
    }
    bytes += uint64_t(n) * 2352;
  }
  state.SetBytesProcessed(int64_t(bytes));
  // chdman extractcd of the same file, timed around the process (it also writes the BIN).
  PS1::ISOReader r;
  r.Open(chd.string());
  const double mb = double(r.GetSectorCount()) * 2352 / 1e6;
  state.counters["chdman_MBps"] = mb / chdman_seconds(chd);
  state.counters["ours_MBps"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Sha256(benchmark::State& state) {
  psx_sha256_allow_hw(state.range(0) != 0);
  if (state.range(0) && !psx_sha256_hw_active()) {
    state.SkipWithError("no SHA instructions on this CPU");
    psx_sha256_allow_hw(true);
    return;
  }
  std::vector<uint8_t> buf(1 << 20, 0x5A);
  uint8_t d[32];
  for (auto _ : state) {
    psx_sha256_compute(buf.data(), buf.size(), d);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
  state.SetLabel(state.range(0) ? "sha-instructions" : "portable");
  psx_sha256_allow_hw(true);
}

void BM_Crc32(benchmark::State& state) {
  std::vector<uint8_t> buf(1 << 20, 0xA5);
  for (auto _ : state) benchmark::DoNotOptimize(crc32_compute(buf.data(), buf.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_ChdSequentialRead, cdlz, std::string("cdlz"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChdSequentialRead, cdzl, std::string("cdzl"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChdSequentialRead, cdfl, std::string("cdfl"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChdSequentialRead, mixed, std::string("cdlz,cdzl,cdfl"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChdSequentialRead, none, std::string("none"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256)->Arg(1)->Arg(0);
BENCHMARK(BM_Crc32);
