#include "tests/support/hw_threads.h"

#include <cstdlib>

#include "platform/switches.h"
#include "runtime/core/bios_threads.h"
#include "runtime/core/scheduler.h"

namespace test_support {

HwSchedulerChoice::HwSchedulerChoice(bool fibers) {
  setenv("PSX_HLE_SCHEDULER", fibers ? "0" : "1", 1);
  psx_switches_reload();
  psx_threads_reset_for_tests();
}

HwSchedulerChoice::~HwSchedulerChoice() {
  psx_threads_reset_for_tests();
  unsetenv("PSX_HLE_SCHEDULER");
  psx_switches_reload();
}

void hw_forget_thread_return() { g_sched_return_tcb = 0; }

}  // namespace test_support
