// Guest instructions per second of the CRC-32/sieve guest program run
// compiled (translated at build time by tools/recomp) and interpreted from the
// same bytes. The guest cycle count stands in for the instruction count: both
// runs charge the same cycles (the differential tests check it), so the two
// rates compare directly.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/core/dispatch.h"
#include "tests/support/guest_run.h"

namespace recomp_recomp_crc {
void psx_game_install(void);
extern const PsxGameDispatchEntry k_psx_game_dispatch[];
extern const uint32_t k_psx_game_dispatch_count;
extern const PsxCodeRange k_psx_game_code_ranges[];
extern const uint32_t k_psx_game_code_range_count;
}  // namespace recomp_recomp_crc

namespace {

const test_support::CompiledProgram kCrc{recomp_recomp_crc::psx_game_install, recomp_recomp_crc::k_psx_game_dispatch,
                                         &recomp_recomp_crc::k_psx_game_dispatch_count,
                                         recomp_recomp_crc::k_psx_game_code_ranges,
                                         &recomp_recomp_crc::k_psx_game_code_range_count};

void run(benchmark::State& state, const test_support::CompiledProgram* compiled) {
  const std::string elf = std::string(TESSARIN_GUEST_DIR) + "/recomp_crc.elf";
  uint64_t cycles = 0;
  for (auto _ : state) {
    test_support::GuestMachine m = test_support::run_guest_program(elf, compiled);
    if (!m.finished) {
      state.SkipWithError("the guest program did not reach its end");
      return;
    }
    cycles += m.cycles;
  }
  state.counters["guest_cycles_per_s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}

void BM_CrcSieveCompiled(benchmark::State& state) { run(state, &kCrc); }
void BM_CrcSieveInterpreted(benchmark::State& state) { run(state, nullptr); }

BENCHMARK(BM_CrcSieveCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrcSieveInterpreted)->Unit(benchmark::kMillisecond);

}  // namespace
