#pragma once
// Runs a guest test program (ELF from tests/guest) on the execution core,
// interpreted or through its compiled form, and captures the final machine.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "handwritten/declarations.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/dispatch.h"

namespace test_support {

// One interrupt check as the safe point saw it.
struct IrqCheck {
  uint32_t pc = 0;      // resume PC the check latched
  uint64_t cycle = 0;   // guest clock, batched cycles included
  int entry = 0;        // PSX_IRQ_CHECK_PLAIN, _AT or _DISPATCH_ENTRY
  int pump = 0;         // kind of the interpreter pump that ran it (1-7), else 0
  bool in_handler = false;
  int loops = 0;        // dispatcher loops running (0: only the runner's own)
  bool operator==(const IrqCheck& o) const { return pc == o.pc && cycle == o.cycle; }
};

// One interrupt delivered to the guest's exception handler.
struct IrqDelivery {
  uint32_t epc = 0;
  uint64_t cycle = 0;
  uint32_t exit_pc = 0;  // where the handler run ended
};

struct GuestMachine {
  CPUState cpu{};
  std::vector<uint8_t> ram, scratch;
  uint64_t cycles = 0;
  uint64_t dispatches = 0;   // top-level dispatches
  uint64_t native_runs = 0;  // of which ran a compiled function
  bool finished = false;  // reached _exit
  std::vector<IrqCheck> checks;         // every interrupt check, when asked for
  std::vector<IrqDelivery> deliveries;  // every interrupt delivered
};

// A compiled guest program: its installer and generated tables.
struct CompiledProgram {
  void (*install)();
  const PsxGameDispatchEntry* rows;
  const uint32_t* row_count;
  const PsxCodeRange* ranges;
  const uint32_t* range_count;
};

// Declares the generated tables of the program the recompiler emitted into
// namespace ns and names them ns::compiled.
#define TESSARIN_COMPILED_PROGRAM(ns)                                        \
  namespace ns {                                                             \
  void psx_game_install(void);                                               \
  extern const PsxGameDispatchEntry k_psx_game_dispatch[];                   \
  extern const uint32_t k_psx_game_dispatch_count;                           \
  extern const PsxCodeRange k_psx_game_code_ranges[];                        \
  extern const uint32_t k_psx_game_code_range_count;                         \
  inline const test_support::CompiledProgram compiled{                       \
      psx_game_install, k_psx_game_dispatch, &k_psx_game_dispatch_count,     \
      k_psx_game_code_ranges, &k_psx_game_code_range_count};                 \
  }

// compiled: the program's compiled form, or nullptr to interpret. The
// program's RAM image is loaded from its ELF; runs until the PC reaches the
// program's _exit (kept out of native code so the final spin returns to the
// dispatcher) or the dispatch budget runs out. Interpreted, the image is code
// loaded into RAM at run time, so the interpreter follows calls and returns in
// one run the way compiled code returns each of them to one dispatcher loop.
// record_checks fills GuestMachine::checks; on_start, when given, sees the
// machine set up just before the first dispatch (hooks of the test's own).
GuestMachine run_guest_program(const std::string& elf_path, const CompiledProgram* compiled,
                               uint64_t budget = 50'000'000, bool record_checks = false,
                               const std::function<void(CPUState&)>& on_start = {});

// The compiled program with hand-written functions in place of the compiled
// code they cover: the resolver matches them against the program's bytes
// (the test fails when one is refused) and their rows replace the compiled
// rows of their ranges; everything else runs as compiled.
GuestMachine run_guest_program_handwritten(const std::string& elf_path, const CompiledProgram* compiled,
                                           const std::vector<const HwFunction*>& functions,
                                           uint64_t budget = 50'000'000);

// A change made to the machine right after it is put up for each run (null:
// none), such as a device table of a test's own.
void set_machine_tweak(void (*tweak)());

// The same, starting at entry (one of several programs in an image) rather
// than the ELF's start address.
GuestMachine run_guest_program_at(const std::string& elf_path, uint32_t entry, const CompiledProgram* compiled,
                                  uint64_t budget = 50'000'000, bool record_checks = false);

}  // namespace test_support
