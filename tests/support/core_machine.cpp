#include "tests/support/core_machine.h"

#include <cstdlib>

#include "machine/machine.h"
#include "platform/switches.h"
#include "runtime/core/dma.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/timers.h"

namespace test_support {

void reset_core_switches() {
  psx_cycles_reload_switches();
  psx_icache_reset();
}

void reset_core(CPUState* ctx, const std::vector<uint8_t>* bios) {
  reset_core_switches();
  psx_hooks_reset();
  MachineConfig config;
  if (bios) {
    config.bios_image = bios->data();
    config.bios_size = bios->size();
  }
  machine_build(config, ctx);
}

void release_core() {
  memory_set_sr_ptr(nullptr);
  psx_irq_set_cause_ptr(nullptr);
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
