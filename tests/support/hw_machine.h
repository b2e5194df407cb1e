#pragma once
// Machine services the tests of hand-written code need beside the harness,
// without the runtime's own headers in the test file.
#include <cstdint>

namespace test_support {

// The guest goes on at `pc` at once, as after an exception or a state load:
// every host frame above the scheduler is abandoned. Call it only from inside
// a run (a stub, a safe-point hook).
[[noreturn]] void hw_resume_at(uint32_t pc);

}  // namespace test_support
