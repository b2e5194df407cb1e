// `recomp overlay`: compiles captured run-time guest code (the capture store's
// "tessarin overlay capture v2" windows) into native overlay libraries in the
// overlay cache, as the background compile command.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace recomp {

struct CaptureWindow {
  uint32_t load_addr = 0;  // KSEG0
  std::vector<uint8_t> bytes;
  std::set<uint32_t> executed, dispatch;  // KSEG0
};

// Reads a capture file's text; throws std::runtime_error naming what is wrong.
std::vector<CaptureWindow> parse_capture_text(const std::string& text);

struct OverlayFunction {
  uint32_t start = 0, end = 0;  // [start, end), KSEG0
};
// The targets of every executed call (JAL) of the capture.
std::set<uint32_t> executed_call_targets(const std::vector<CaptureWindow>& windows);
// Function entries (dispatch entries and executed call targets, both where
// code ran) and the extent of each, up to its last executed instruction.
std::vector<OverlayFunction> find_overlay_functions(const CaptureWindow& w, const std::set<uint32_t>& call_targets);

// The library's C99 source (library ABI only) and its range manifest.
std::string overlay_library_source(const CaptureWindow& w, const std::vector<OverlayFunction>& funcs);
std::string overlay_manifest_text(const CaptureWindow& w, const std::vector<OverlayFunction>& funcs);

// The command: arguments after "overlay". Exit status 0 when every library
// was built.
int overlay_main(int argc, char** argv);

}  // namespace recomp
