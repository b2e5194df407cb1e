#pragma once
// Puts the execution core back into its start-up state between tests.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/cpu_state.h"

namespace test_support {

// The machine at power-on (machine_build: an all-zero BIOS image unless one
// is given, no disc, the software renderer), with the cached PSX_ switches read
// afresh and every upward hook quiet; leaves `ctx` (when given) in its
// start-up state with SR and CAUSE registered.
void reset_core(CPUState* ctx = nullptr, const std::vector<uint8_t>* bios = nullptr);

// Forgets the context reset_core registered (its status and cause words):
// for a context about to go (a test frame's), through which the memory map
// and the interrupt controller would otherwise go on reading and writing.
void release_core();

// Sets (or, with nullptr, unsets) an environment switch for the lifetime of
// the object and makes the core read it afresh.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_old_;
  std::string old_;
};

// Reads the PSX_ switches afresh (after changing the environment) and resets
// the instruction cache.
void reset_core_switches();

}  // namespace test_support
