#include "tests/support/core_machine.h"

#include <cstdlib>

#include "platform/switches.h"
#include "runtime/core/dma.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/timers.h"

namespace test_support {

void reset_core_switches() {
  psx_switches_reload();
  psx_icache_reset();
}

void reset_core(CPUState* ctx, const std::vector<uint8_t>* bios) {
  reset_core_switches();
  psx_cycles_set_devices(nullptr);
  memory_set_io_routes(nullptr);
  memory_set_sr_ptr(nullptr);
  psx_irq_set_cause_ptr(nullptr);
  static const std::vector<uint8_t> zero_bios(PSX_BIOS_SIZE, 0);
  memory_init_from_image((bios ? bios : &zero_bios)->data(), (bios ? bios : &zero_bios)->size());
  memory_reset_mod_windows();
  cache_ctrl = 0;
  psx_cycles_reset_for_boot();
  interrupts_init();
  timers_init();
  dma_init();
  psx_icache_reset();
  g_debug_last_store_pc = 0;
  g_psx_cyc_local_acc = nullptr;
  g_ls_mode = 0;
  g_ls_replay_active = 0;
  g_ls_suppress_record = 0;
  g_ds_recording = 0;
  fntrace_set_game_range(0, 0);
  if (ctx) {
    psx_cpu_state_init(ctx);
    memory_set_sr_ptr(&ctx->cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&ctx->cop0[PSX_COP0_CAUSE]);
  }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_old_ = old != nullptr;
  if (old) old_ = old;
  if (value) setenv(name, value, 1);
  else unsetenv(name);
  reset_core_switches();
}

ScopedEnv::~ScopedEnv() {
  if (had_old_) setenv(name_.c_str(), old_.c_str(), 1);
  else unsetenv(name_.c_str());
  reset_core_switches();
}

}  // namespace test_support
