#pragma once
// The calling thread's stack, for the front end's stack-use sampling.
#include <cstdint>

// Highest address of the calling thread's stack (stacks grow down from it);
// 0 when the system cannot say.
uintptr_t platform_thread_stack_base(void);
