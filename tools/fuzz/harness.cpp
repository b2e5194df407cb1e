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

const std::string& scratch_dir() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string* dir = [] {
    char tmpl[] = "/tmp/tessarin_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::perror("fuzz: scratch folder");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return new std::string(tmpl);
  }();
  return *dir;
}

CPUState* power_on(const MachineConfig& config) {
  static CPUState ctx;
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

void advance(uint32_t cycles) { psx_advance_cycles_slow(cycles); }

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
