// The hand-written BIOS and game code for this run: the resolver checks every
// registered function against the running machine's images and the machine
// installs what it accepts; the refusals go to a report, the summary to
// standard output.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "handwritten/install.h"
#include "handwritten/registry.h"
#include "handwritten/verifier.h"
#include "machine/machine.h"
#include "platform/fs.h"
#include "platform/switches.h"
#include "runtime/core/psx_bios_backend.h"

namespace {
// Matching runs that verify a function over an image of unknown digests,
// unless PSX_HANDWRITTEN_VERIFY asks for another number.
constexpr uint32_t kImageCheckRuns = 3;
}  // namespace

void machine_install_handwritten(const std::filesystem::path& refused_list, const std::filesystem::path& report) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  const std::vector<const HwFunction*> functions = hw_functions_of(parts, count);
  const HwImages images = hw_machine_images();
  // The build knows no digests of the game's executable, and the BIOS
  // image's only when it was configured with them: over an image it cannot
  // prove, a function runs natively only once seen to do what the image's
  // own code does.
  HwImageCheck check;
  check.bios_unknown = !psx_bios_image_digests_known(&psx_bios_image);
  check.game_unknown = true;
  check.state_dir = refused_list.empty() ? std::filesystem::path(".") : refused_list.parent_path();
  const uint32_t verify_runs = static_cast<uint32_t>(psx_switches().handwritten_verify);
  check.runs = verify_runs ? verify_runs : kImageCheckRuns;
  const std::map<std::string, std::string> image_refusals = hw_image_check_open(check, images, functions);
  const HwTables& t = hw_install(functions, images, hw_options_from_switches(refused_list), image_refusals);
  hw_verify_configure(verify_runs, refused_list);
  hw_image_check_arm(functions);
  for (const bool bios : {true, false}) {
    const std::string sha = hw_image_check_sha256(bios);
    if (!sha.empty())
      std::printf("tessarin: hand-written %s code runs natively only once verified against your %s (SHA-256 %s; "
                  "verdicts in %s)\n",
                  bios ? "BIOS" : "game", bios ? "BIOS image" : "game executable", sha.c_str(),
                  hw_image_check_file(bios).string().c_str());
  }
  const std::string text = hw_refusal_report(t);
  if (!report.empty() && !text.empty() && !platform_atomic_replace(report, text, false, nullptr))
    std::fprintf(stderr, "tessarin: could not write %s\n", report.string().c_str());
  // A report of an earlier run would name refusals this run does not have.
  std::error_code ignored;
  if (!report.empty() && text.empty()) std::filesystem::remove(report, ignored);
  std::printf("%s%s%s\n", hw_summary_line(t).c_str(), text.empty() || report.empty() ? "" : "; see ",
              text.empty() || report.empty() ? "" : report.string().c_str());
}
