#pragma once
// User-mode fibers: cooperative contexts on the calling thread, each with its
// own stack. The thread itself becomes the main fiber on conversion. Only one
// fiber runs at a time; switching saves the running one and resumes another.
#include <cstddef>

struct PlatformFiber;

// Makes the calling thread a fiber (once); later calls return the same main
// fiber. Null when the thread's context cannot be captured.
PlatformFiber* platform_fiber_convert_thread();
// The main fiber of the thread, or null before conversion.
PlatformFiber* platform_fiber_main();
// The fiber now running, or null before conversion.
PlatformFiber* platform_fiber_current();
// A new fiber with a stack of stack_bytes (rounded up to whole pages, plus an
// unmapped guard page below it) that will run start(param) when first switched
// to. start must never return: a fiber that does stops the program. Null on
// failure (no memory, thread not converted).
PlatformFiber* platform_fiber_create(size_t stack_bytes, void (*start)(void*), void* param);
// Suspends the running fiber and resumes f. Returns when some fiber switches
// back to the caller. Switching to the running fiber does nothing.
void platform_fiber_switch(PlatformFiber* f);
// Frees a fiber made by platform_fiber_create. Nothing for null, for the main
// fiber or for the running fiber (which cannot free its own stack).
// Returns whether it was freed.
bool platform_fiber_destroy(PlatformFiber* f);
// Stack bounds of a created fiber ([lo, lo + size)); 0 for the main fiber.
void* platform_fiber_stack_lo(const PlatformFiber* f);
size_t platform_fiber_stack_size(const PlatformFiber* f);
// Fibers created and not yet destroyed (diagnostics and tests).
size_t platform_fiber_live_count();
