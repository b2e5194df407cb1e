#pragma once
// The guest-program runner, shared by the plain `guestrun` tool and its
// compiled variants (`guestrun_<program>`, built by tessarin_guestrun_variant
// in tools/recomp), which run one program's recompiled code natively.
#include <cstdint>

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

// Runs the command line. compiled: nullptr interprets the program; otherwise
// its compiled code runs wherever the code guard finds the loaded bytes equal
// to the bytes it was compiled from.
int guestrun_main(int argc, char** argv, const GuestrunCompiled* compiled);
