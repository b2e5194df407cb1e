#pragma once
// The stack of another thread of this process, as the freeze watchdog takes
// it from the emulation thread: a real-time signal makes the sampled thread
// copy its registers and return addresses into a static buffer and post a
// semaphore; the asking thread waits a bounded time and symbolises the result
// (dladdr and the C++ demangler: names of the program's own functions need it
// linked with -rdynamic).
#include <cstddef>
#include <cstdint>
#include <string>

struct PlatformStackSample {
  uintptr_t rip, rsp, rbp;
  int count;  // return addresses in frames, the interrupted function first
  uintptr_t frames[128];
};

// Makes the calling thread the one that platform_sampler_take samples and
// installs the signal's handler. Nonzero on success.
int platform_sampler_register_current_thread(void);
// Nonzero when the calling thread is the registered one.
int platform_sampler_is_registered_thread(void);
// Signals the registered thread and waits at most timeout_ms for its stack.
// Nonzero when a sample arrived. Not from the registered thread itself.
int platform_sampler_take(PlatformStackSample* out, int timeout_ms);

// Name of the function holding addr (demangled when it is a C++ name; empty
// when unknown), the distance from its start, the module's file name and load
// base. False when the address lies in no loaded module.
bool platform_symbolize(uintptr_t addr, std::string* symbol, uint64_t* displacement, std::string* module,
                        uintptr_t* base);
