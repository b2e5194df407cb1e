#pragma once
// The resolver: at start-up, checks every hand-written function against the
// user's own files (the game executable the text-image guard registered, the
// BIOS image) and publishes dispatch rows for the ones that match.
//
// For each function it decodes the guest code of its range with the shared
// instruction table, matches the code's calls to the declared ones (JAL
// targets as a multiset, repeated targets, JALR, BAL and SYSCALL sites in
// declared order), checks every address the description names (a return is its call
// site + 8, a label a block boundary, an entry inside the code), and fills the
// function's resolution record. Functions linked by shared code (falling into
// the next, an entry from another routine, a return that lands in the next
// function, an alias body with its thunks) are accepted or refused as a unit.
// Refused functions get no rows; their guest code runs interpreted.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "handwritten/declarations.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/psx_bios_backend.h"

// The user's files as the resolver reads them. Null pointers: not available.
struct HwImages {
  const uint8_t* text = nullptr;  // the executable's bytes after its header
  uint32_t text_lo = 0;           // physical RAM address of text[0]
  uint32_t text_size = 0;
  const uint8_t* rom = nullptr;   // the BIOS image
  uint32_t rom_size = 0;
};

struct HwResolveOptions {
  bool enabled = true;            // false: every function refused (hand-written code off)
  std::set<std::string> refuse;   // named functions to refuse (the switch)
  std::set<std::string> refused_before;  // the persisted list of the verifier
};

enum HwStatus : uint8_t {
  HW_ACCEPTED = 0,
  HW_REFUSED = 1,       // checked and refused (or refused by a switch or the list)
  HW_UNAVAILABLE = 2,   // its image is not there (no executable, no BIOS)
  HW_INTERPRETED = 3,   // declared to run interpreted
};

struct HwVerdict {
  const HwFunction* fn = nullptr;
  HwStatus status = HW_REFUSED;
  std::string reason;  // empty when accepted
};

// What the resolver publishes.
struct HwTables {
  std::vector<PsxGameDispatchEntry> game_rows;  // sorted by pc, unique
  std::vector<PsxCodeRange> game_ranges;
  std::vector<PsxDispatchEntry> bios_rows;      // sorted by key, unique
  std::vector<PsxBiosKernelBody> kernel_bodies; // one per RAM key, same order
  std::vector<HwVerdict> verdicts;              // one per function, in the given order
  uint32_t accepted_game = 0, accepted_bios = 0, refused = 0, unavailable = 0, interpreted = 0;
};

// Resolves `functions` (each function's resolution record is rewritten).
HwTables hw_resolve(const std::vector<const HwFunction*>& functions, const HwImages& images,
                    const HwResolveOptions& options);

// The guest word at a run address of an area's code, when the image holds it.
bool hw_image_word(const HwImages& images, HwArea area, uint32_t run_addr, uint32_t* word);

// The refusal report: one line per refused function ("name: reason").
std::string hw_refusal_report(const HwTables& tables);
// The summary line for standard output.
std::string hw_summary_line(const HwTables& tables);
