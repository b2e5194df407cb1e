// Static translation of R3000 guest code into C++ functions that follow the
// runtime's compiled-function contract (one host function per guest function,
// resume labels, per-instruction cycle steps, block-end interrupt checks,
// guest calls and returns through the dispatcher).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/recomp/image.h"

namespace recomp {

struct Function {
  uint32_t start = 0, end = 0;   // guest code [start, end)
  std::set<uint32_t> leaders;    // block starts (the entry included)
  std::set<uint32_t> resumes;    // leaders with a dispatch row of their own
};

struct Program {
  GuestImage image;
  std::vector<Function> funcs;   // sorted by start
};

struct Options {
  std::string name_space;        // C++ namespace of the output (empty: global, game flavour)
  unsigned files = 1;            // function source files to split the output into
};

// Finds functions, blocks, delay slots, jump tables and resume points.
// extra_entries adds function entries beside the image's symbols and entry.
Program analyse(GuestImage image, const std::vector<uint32_t>& extra_entries);

// Generated sources: name -> contents. Deterministic for the same input.
struct OutputFile {
  std::string name, text;
};
std::vector<OutputFile> emit(const Program& prog, const Options& opt);

// Jump-table targets of a JR at pc inside [lo, hi), found by following the
// register's definitions back (load from a table whose base is a constant).
std::vector<uint32_t> jump_table_targets(const GuestImage& img, uint32_t pc, uint32_t lo, uint32_t hi);

}  // namespace recomp
