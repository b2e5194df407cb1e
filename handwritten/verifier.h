#pragma once
// The optional verifier of hand-written code (PSX_HANDWRITTEN_VERIFY = N):
// the first N runs of each accepted function (a run: from its entry or a
// resume point to the exit where it leaves for the dispatcher) are recorded,
// replayed on the user's own bytes in the interpreter from the same registers
// and memory, and compared by effect (the lockstep recorder's effects mode):
// the final value of every RAM address either run wrote, the I/O accesses in
// order, the exit PC and the registers the next code relies on (s0-s7, gp,
// sp, fp and ra always; v0 at a return unless the function has no result;
// the callee's arguments at a call, a0-a3 at any other exit; never at, v1,
// t0-t9, k0, k1, HI or LO). A difference is reported on standard
// error, listed, and added to the persisted refusal list, so it takes effect
// at the next start-up; the run goes on with the native result.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "handwritten/declarations.h"

struct HwDivergence {
  std::string function;
  std::string what;    // "memory", "register", "I/O", "path", "refused word"
  uint32_t start = 0;  // guest PC the run started at
  uint32_t addr = 0;   // address, register number or PC, by what
  uint32_t native = 0, guest = 0;
};

// Arms the verifier: `runs` per function (0 disarms), the refusal list to add
// differing functions to (empty: none).
void hw_verify_configure(uint32_t runs, const std::filesystem::path& refused_list);
const std::vector<HwDivergence>& hw_verify_divergences();
// Runs compared so far (differing or not), and runs that could not be compared.
uint64_t hw_verify_compared();
uint64_t hw_verify_skipped();
// Tests: disarm and forget.
void hw_verify_reset();
