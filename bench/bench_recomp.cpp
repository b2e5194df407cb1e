// Guest instructions per second of the CRC-32/sieve guest program run
// compiled (translated at build time by tools/recomp) and interpreted from the
// same bytes, both through the guest-program runner as `guestrun` and its
// compiled variant run it. Only the run is timed: putting the machine up and
// loading the program happen outside the timed region.
//
// The instruction count is the interpreter's own (it counts every word it
// runs). Compiled code runs the same instruction stream: every iteration
// checks that it ends at the same PC with the same guest clock, and the
// runner and differential tests check the whole machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/psx_cycles.h"
#include "tools/guestrun/guestrun.h"

namespace recomp_recomp_crc {
void psx_game_install(void);
extern const PsxGameDispatchEntry k_psx_game_dispatch[];
extern const uint32_t k_psx_game_dispatch_count;
extern const PsxCodeRange k_psx_game_code_ranges[];
extern const uint32_t k_psx_game_code_range_count;
}  // namespace recomp_recomp_crc

namespace {

constexpr uint32_t kBase = 0x80010000u;

const GuestrunCompiled kCrc{"recomp_crc",
                            recomp_recomp_crc::psx_game_install,
                            recomp_recomp_crc::k_psx_game_dispatch,
                            &recomp_recomp_crc::k_psx_game_dispatch_count,
                            recomp_recomp_crc::k_psx_game_code_ranges,
                            &recomp_recomp_crc::k_psx_game_code_range_count};

struct Program {
  std::vector<uint8_t> bin;
  uint32_t exit_pc = 0;
  uint64_t insns = 0, cycles = 0;  // of one interpreted run
  bool ok = false;
};

// The program, and one interpreted run of it as the reference.
const Program& program() {
  static Program p = [] {
    Program r;
    std::string err;
    if (!platform_read_file(std::string(TESSARIN_GUEST_DIR) + "/recomp_crc.bin", r.bin, 1u << 21, &err)) return r;
    for (size_t i = 0; i + 4 <= r.bin.size() && !r.exit_pc; i += 4) {
      uint32_t w;
      std::memcpy(&w, r.bin.data() + i, 4);
      if (w == 0x1000FFFFu) r.exit_pc = kBase + static_cast<uint32_t>(i);  // crt0's exit spin
    }
    CPUState ctx;
    if (!r.exit_pc || !guestrun_load_raw(&ctx, kBase, r.bin, nullptr, true, r.exit_pc)) return r;
    const uint64_t insns0 = g_dirty_ram_insns_run;
    const GuestrunStop s = guestrun_run(&ctx, kBase, true, r.exit_pc, 0, nullptr);
    r.insns = g_dirty_ram_insns_run - insns0;
    r.cycles = psx_get_cycle_count();
    r.ok = s.rc == 0 && s.pc == r.exit_pc;
    return r;
  }();
  return p;
}

void run(benchmark::State& state, const GuestrunCompiled* compiled) {
  const Program& p = program();
  if (!p.ok) {
    state.SkipWithError("the guest program did not run to its end interpreted");
    return;
  }
  CPUState ctx;
  uint64_t interpreted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    guestrun_load_raw(&ctx, kBase, p.bin, compiled, true, p.exit_pc);
    const uint64_t insns0 = g_dirty_ram_insns_run;
    state.ResumeTiming();
    const GuestrunStop s = guestrun_run(&ctx, kBase, true, p.exit_pc, 0, compiled);
    state.PauseTiming();
    interpreted += g_dirty_ram_insns_run - insns0;
    const bool same = s.rc == 0 && s.pc == p.exit_pc && psx_get_cycle_count() == p.cycles;
    state.ResumeTiming();
    if (!same) {
      state.SkipWithError("the run did not end where the interpreted reference run ended");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["guest_insns_per_s"] = benchmark::Counter(n * double(p.insns), benchmark::Counter::kIsRate);
  state.counters["guest_cycles_per_s"] = benchmark::Counter(n * double(p.cycles), benchmark::Counter::kIsRate);
  // Share of the instructions the interpreter ran (compiled: the exit function only).
  state.counters["interpreted_share"] = double(interpreted) / (n * double(p.insns));
}

void BM_CrcSieveCompiled(benchmark::State& state) { run(state, &kCrc); }
void BM_CrcSieveInterpreted(benchmark::State& state) { run(state, nullptr); }

BENCHMARK(BM_CrcSieveCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrcSieveInterpreted)->Unit(benchmark::kMillisecond);

}  // namespace
