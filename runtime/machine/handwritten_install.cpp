// The hand-written BIOS and game code for this run: the resolver checks every
// registered function against the running machine's images and the machine
// installs what it accepts; the refusals go to a report, the summary to
// standard output.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "handwritten/install.h"
#include "handwritten/registry.h"
#include "handwritten/verifier.h"
#include "platform/fs.h"
#include "platform/switches.h"
#include "runtime/machine/machine.h"

void machine_install_handwritten(const std::filesystem::path& refused_list, const std::filesystem::path& report) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  const HwTables& t = hw_install(hw_functions_of(parts, count), hw_machine_images(), hw_options_from_switches(refused_list));
  hw_verify_configure(static_cast<uint32_t>(psx_switches().handwritten_verify), refused_list);
  const std::string text = hw_refusal_report(t);
  if (!report.empty() && !text.empty() && !platform_atomic_replace(report, text, false, nullptr))
    std::fprintf(stderr, "tessarin: could not write %s\n", report.string().c_str());
  // A report of an earlier run would name refusals this run does not have.
  std::error_code ignored;
  if (!report.empty() && text.empty()) std::filesystem::remove(report, ignored);
  std::printf("%s%s%s\n", hw_summary_line(t).c_str(), text.empty() || report.empty() ? "" : "; see ",
              text.empty() || report.empty() ? "" : report.string().c_str());
}
