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
#include <map>
#include <string>
#include <vector>

#include "handwritten/declarations.h"
#include "handwritten/resolver.h"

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
// Tests: disarm and forget (the image checks too).
void hw_verify_reset();

// ---- images whose digests the build does not know ----------------------------
//
// There the player's bytes are the reference: a function the resolver accepted
// over such an image runs from the image's own code in the interpreter (whose
// result stands) until `runs` of its runs were seen to do the same natively.
// Each such native run is made in a sandbox against what the interpreted run
// did (lockstep.h, ls_effects_sandbox); the first difference refuses the
// function. The verdicts persist per image (image_verdicts.h), so a later start
// runs a verified function natively from its first call and the resolver
// refuses a refused one. Code no verifier can watch (alias bodies and their
// entries) is refused over such an image.
struct HwImageCheck {
  bool bios_unknown = false;  // the BIOS image's digests are unknown
  bool game_unknown = false;  // the executable's digests are unknown
  std::filesystem::path state_dir;  // where the verdicts are kept
  uint32_t runs = 3;          // matching runs that verify a function
};
// Before hw_install: opens the verdicts of the unknown images and returns the
// functions to refuse with the reason for each (an earlier refusal, or code
// that cannot be verified).
std::map<std::string, std::string> hw_image_check_open(const HwImageCheck& check, const HwImages& images,
                                                       const std::vector<const HwFunction*>& functions);
// After hw_install and hw_verify_configure: arms the checks of the installed
// functions of the unknown images (a verified one is trusted at once).
void hw_image_check_arm(const std::vector<const HwFunction*>& functions);
// Whether the function's image is one whose digests are unknown.
bool hw_image_check_applies(const HwFunction& fn);
// The SHA-256 and the verdict file of the BIOS image (bios) or the executable;
// empty when that image is not checked.
std::string hw_image_check_sha256(bool bios);
std::filesystem::path hw_image_check_file(bool bios);
// Runs interpreted as the reference so far, and runs that could not be compared.
uint64_t hw_image_check_reference_runs();
// Writes the counts of matching runs (also done at exit).
void hw_image_check_save();
