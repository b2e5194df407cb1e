#include "tools/fuzz/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/fatal.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/memcard.h"
#include "runtime/gpu/gpu.h"

namespace {

struct FatalStop {
  std::string message;
};

// Fatal stops the program makes on purpose for guest input it refuses; any
// other one reached from a register stream or a record is a finding.
const char* const kDeliberateStops[] = {
    "insane transfer length",  // DMA block transfer above 2 MiB
};

bool deliberate(const std::string& message) {
  for (const char* s : kDeliberateStops)
    if (message.find(s) != std::string::npos) return true;
  return false;
}

}  // namespace

// The fuzz targets' fatal stop: it leaves the device code by an exception so
// that guarded() can tell a deliberate stop from a finding and the run goes on.
void platform_set_fatal_report(void (*)(const char*)) {}
void psx_fatal_halt(const char* message) { throw FatalStop{message ? message : ""}; }

namespace fuzz {
namespace {

constexpr uint32_t kOperations = 256;
constexpr uint64_t kCycles = 8u << 20;  // about 15 frames
constexpr uint64_t kWords = 1u << 20;   // two uploads of all of VRAM
// GPU commands: a VRAM copy of 1024 x 512 costs a software renderer at scale 3
// about half a second under the sanitizers, and a list that loops can send
// one every 17 cycles.
constexpr uint64_t kGpuCopies = 32, kGpuDraws = 512;
// Guest time passes in steps this long, so the GPU's share is checked between
// them.
constexpr uint32_t kTimeStep = 1024;

uint32_t s_operations;
uint64_t s_cycles, s_words;
uint64_t s_gpu_draws_at_start, s_gpu_copies_at_start;

void gpu_counts(uint64_t* draws, uint64_t* copies) {
  uint64_t nop, fill, draw, env, copy;
  gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
  *draws = fill + draw;
  *copies = copy;
}

bool gpu_share_used() {
  uint64_t draws, copies;
  gpu_counts(&draws, &copies);
  return draws - s_gpu_draws_at_start > kGpuDraws || copies - s_gpu_copies_at_start > kGpuCopies;
}

}  // namespace

bool budget_operation() {
  if (s_operations >= kOperations || gpu_share_used()) return false;
  ++s_operations;
  return true;
}

uint32_t budget_words(uint32_t n) {
  const uint64_t give = n < kWords - s_words ? n : kWords - s_words;
  s_words += give;
  return uint32_t(give);
}

const std::string& scratch_dir() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string* dir = [] {
    std::error_code ec;
    const std::string where = (std::filesystem::temp_directory_path(ec) / "tessarin_fuzz_XXXXXX").string();
    std::vector<char> tmpl(where.begin(), where.end());
    tmpl.push_back('\0');
    if (ec || !mkdtemp(tmpl.data())) {
      std::perror("fuzz: scratch folder");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return new std::string(tmpl.data());
  }();
  return *dir;
}

void budget_renew() {
  s_operations = 0;
  s_cycles = s_words = 0;
  gpu_counts(&s_gpu_draws_at_start, &s_gpu_copies_at_start);
}

CPUState* power_on(const MachineConfig& config) {
  static CPUState ctx;
  budget_renew();
  machine_build(config, &ctx);
  g_exec_phase = 0;
  memcard_init(scratch_dir().c_str());
  return &ctx;
}

bool guarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const FatalStop& stop) {
    if (deliberate(stop.message)) return false;
    std::fprintf(stderr, "fuzz: fatal stop on guest input: %s\n", stop.message.c_str());
    std::abort();
  }
}

void bus_write(uint32_t address, uint32_t value, int bytes) {
  if (bytes == 1)
    psx_write_byte(address, value);
  else if (bytes == 2)
    psx_write_half(address & ~1u, value);
  else
    psx_write_word(address & ~3u, value);
}

uint32_t bus_read(uint32_t address, int bytes) {
  if (bytes == 1) return psx_read_byte(address);
  if (bytes == 2) return psx_read_half(address & ~1u);
  return psx_read_word(address & ~3u);
}

void advance(uint32_t cycles) {
  uint64_t give = cycles < kCycles - s_cycles ? cycles : kCycles - s_cycles;
  while (give > 0 && !gpu_share_used()) {
    const uint32_t step = give < kTimeStep ? uint32_t(give) : kTimeStep;
    psx_advance_cycles_slow(step);
    s_cycles += step;
    give -= step;
  }
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    if (arg.rfind("--seeds=", 0) != 0 || !fuzz::kTarget.seeds) continue;
    const std::filesystem::path dir = arg.substr(8);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int n = 0;
    for (const std::vector<uint8_t>& seed : fuzz::kTarget.seeds()) {
      char name[32];
      std::snprintf(name, sizeof name, "seed_%04d", n++);
      FILE* f = std::fopen((dir / name).c_str(), "wb");
      if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size()) {
        std::fprintf(stderr, "fuzz: cannot write the seeds into %s\n", dir.c_str());
        std::exit(2);
      }
      std::fclose(f);
    }
  }
  if (fuzz::kTarget.set_up) fuzz::kTarget.set_up(*argc, *argv);
  return 0;
}
