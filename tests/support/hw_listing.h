#pragma once
// Listings: where a description lists a routine instruction by instruction,
// the listing assembled with the mipsel toolchain is the strongest reference a
// hand-written function can be held to. A listing is an assembly file beside
// the tests (tests/generated/<area>/<topic>/<name>.S or tests/handwritten/<name>.S;
// the build assembles every such file, no other step), named by its path under
// tests/ without the extension. The test says which area and run address the
// file's byte 0 stands for and which range of it to place into the harness's
// image; the comparison then runs every case twice, each time on a fresh
// harness: natively (the functions accepted against the listing's words) and
// interpreted (the functions whose code lies in the range refused, so the
// interpreter runs the listing), and reports one line per difference.
//
//   const HwListing kKernel{"generated/bios/kernel/kernel_core", HW_AREA_KERNEL, 0x500u};
//   HwListingCompare c{kKernel, kMemoryFill, kMemoryFillEnd, hw_part("bios/kernel/memory_fill")};
//   c.exact_cycles = true;
//   const HwListingReport rep = hw_compare_listing(c, {{"300 bytes", {kArea, 0x66, 300}}});
//   for (const std::string& d : rep.differences) ADD_FAILURE() << d;
//
// What is compared, per case:
// - the functions in the range are accepted against the listing (native run);
// - both runs returned to the harness's sentinel and neither met a missing stub;
// - every general register, HI, LO and the status register at the end,
//   except those the comparison
//   names in `skip` with its reason (registers a described routine leaves
//   undefined, which the hand-written code need not reproduce);
// - guest RAM (all of it, or the ranges named) and the scratchpad, one line
//   per run of differing bytes;
// - the calls in order (into stubs and into functions under test outside the
//   range): target, every register at the call except the skipped ones, sp,
//   ra and the stack words at sp+16 (as many as `stack_words` says). Calls
//   between functions inside the range are not compared: the interpreter's
//   calls there are not seen;
// - the registers the function should have kept and did not, when the two
//   runs differ in them;
// - the guest cycles each run took: a note per case, and a difference when
//   `exact_cycles` is set (where the hand-written timing is listing-exact).
//   Both runs go without the instruction-cache model unless
//   `instruction_cache` is set: hand-written code charges no cache fills or
//   uncached fetches, so those would be all the interpreted run's extra time.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hw_harness.h"

namespace test_support {

// An assembled listing: tests/<name>.S, byte 0 standing for run address `base`
// of `area` (kernel RAM 0x500 for the kernel image's start, ROM 0xBFC00000,
// the shell's RAM 0x80030000, a game text address).
struct HwListing {
  std::string name;  // "generated/bios/kernel/kernel_core"
  HwArea area = HW_AREA_GAME;
  uint32_t base = 0;

  // The listing's bytes (the test fails when the build made none).
  const std::vector<uint8_t>& bytes() const;
  // Its words for run addresses [lo, hi), keyed as HwHarnessOptions takes
  // them: BIOS code by its KSEG1 storage address in the ROM image, game code by
  // its KSEG0 address. A word past the listing's end is 0.
  std::map<uint32_t, uint32_t> words(uint32_t lo, uint32_t hi) const;
  // Places [lo, hi) into the options' ROM or text words.
  void place(HwHarnessOptions& options, uint32_t lo, uint32_t hi) const;
};

// While it lives, the RAM pages of [lo, hi) (run addresses of `area`) count
// as code the interpreter runs, as pages the guest's own stores filled do, so a
// refused function there runs from the words placed. Kernel and shell RAM
// need this; ROM and the game's registered text run interpreted without a row
// already, and are left alone. Make it after the harness (whose machine reset
// clears the pages' marks).
class HwInterpretedCode {
 public:
  HwInterpretedCode(HwArea area, uint32_t lo, uint32_t hi);
  ~HwInterpretedCode();
  HwInterpretedCode(const HwInterpretedCode&) = delete;
  HwInterpretedCode& operator=(const HwInterpretedCode&) = delete;

 private:
  uint32_t saved_[16] = {};
};

// One case: a0-a3, the words at sp+16 on, and what the case sets up (memory,
// registers through h.cpu(), stubs) after the comparison's own set-up.
struct HwListingCase {
  HwListingCase(std::string what_, std::vector<uint32_t> args_ = {}, std::vector<uint32_t> stack_ = {},
                std::function<void(HwHarness&)> setup_ = {})
      : what(std::move(what_)), args(std::move(args_)), stack(std::move(stack_)), setup(std::move(setup_)) {}
  std::string what;
  std::vector<uint32_t> args;
  std::vector<uint32_t> stack;
  std::function<void(HwHarness&)> setup;
  uint32_t entry = 0;  // 0: the comparison's entry
  // Called after the native run, on its harness: the case's own assertions
  // about what the function did (the listing then vouches for the rest).
  std::function<void(HwHarness&, const HwRun&)> check;
};

// Skip keys beyond the general registers (hw::regs names them 0-31).
enum : unsigned { kHwListingHi = 32, kHwListingLo = 33, kHwListingSr = 34 };

struct HwListingCompare {
  HwListingCompare(HwListing listing_, uint32_t lo_, uint32_t hi_, std::vector<const HwFunction*> functions_,
                   uint32_t entry_ = 0)
      : listing(std::move(listing_)), lo(lo_), hi(hi_), functions(std::move(functions_)), entry(entry_) {}
  HwListing listing;
  uint32_t lo = 0, hi = 0;  // run addresses of the listing placed into the image
  std::vector<const HwFunction*> functions;  // under test (those with code in [lo, hi) are compared)
  uint32_t entry = 0;                       // run address each case calls; 0: lo
  HwHarnessOptions options;                 // what else the image and the harness get
  std::function<void(HwHarness&)> setup;    // before every case, both runs
  // Registers not compared, each with why: hw::regs names, kHwListingHi,
  // kHwListingLo, kHwListingSr (the status register).
  std::map<unsigned, std::string> skip;
  // Guest RAM compared, as [lo, hi) physical ranges; empty: all of it.
  std::vector<std::pair<uint32_t, uint32_t>> ram;
  uint32_t stack_words = HwStubCall::kStackWords;  // compared at each call
  bool exact_cycles = false;
  bool instruction_cache = false;
};

struct HwListingReport {
  std::vector<std::string> differences;  // one line each; empty when the two agree
  std::vector<std::string> notes;        // what was not compared and why, each case's cycles
  uint32_t cases = 0;
};

HwListingReport hw_compare_listing(const HwListingCompare& compare, const std::vector<HwListingCase>& cases);

// The comparison as a test's expectation: each difference fails the test, the
// notes are printed.
HwListingReport hw_expect_listing(const HwListingCompare& compare, const std::vector<HwListingCase>& cases);

}  // namespace test_support
