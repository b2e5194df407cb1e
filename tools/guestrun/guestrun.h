#pragma once
// The guest-program runner, shared by the plain `guestrun` tool and its
// compiled variants (`guestrun_<program>`, built by tessarin_guestrun_variant
// in tools/recomp), which run one program's recompiled code natively.
#include <cstdint>
#include <vector>

#include "runtime/core/dispatch.h"

// One program's compiled form: the installer the recompiler generated (tables
// and text reference) and the tables themselves.
struct GuestrunCompiled {
  const char* program;
  void (*install)(void);
  const PsxGameDispatchEntry* rows;
  const uint32_t* row_count;
  const PsxCodeRange* ranges;
  const uint32_t* range_count;
};

// The runner's steps apart, for callers that time the run alone
// (bench/bench_recomp).
// Puts up a fresh machine with no BIOS and `bytes` loaded as code at guest
// address addr (sp 0x801FFF00), with `compiled` installed when given (the
// function holding `until` stays interpreted). false: the bytes are empty or
// do not fit in RAM at addr; nothing is loaded.
bool guestrun_load_raw(CPUState* ctx, uint32_t addr, const std::vector<uint8_t>& bytes,
                       const GuestrunCompiled* compiled, bool has_until, uint32_t until);
struct GuestrunStop {
  int rc;                   // 0 stopped as asked; 2 the guest could not be run on (message written)
  uint32_t pc;              // where it stopped
  uint64_t native_entries;  // top-level dispatches that entered compiled code
};
// Runs from pc until the PC reaches `until` (when has_until) or after
// `frames` vertical blanks (when above 0).
GuestrunStop guestrun_run(CPUState* ctx, uint32_t pc, bool has_until, uint32_t until, long frames,
                          const GuestrunCompiled* compiled);
// A hook the runs above call first at every vertical blank (what a host does
// there, such as mixing the frame's sound); null for none.
void guestrun_set_frame_hook(void (*hook)(void));

// Runs the command line. compiled: nullptr interprets the program; otherwise
// its compiled code runs wherever the code guard finds the loaded bytes equal
// to the bytes it was compiled from.
int guestrun_main(int argc, char** argv, const GuestrunCompiled* compiled);
