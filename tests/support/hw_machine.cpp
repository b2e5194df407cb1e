#include "tests/support/hw_machine.h"

#include "runtime/core/scheduler.h"

namespace test_support {

void hw_resume_at(uint32_t pc) { psx_scheduler_resume_at(pc); }

}  // namespace test_support
