// trace_ranges_fuzz: libFuzzer target over the debug server's range-list and
// probe-list parsers. Each input is one text; the results must stay within
// the array given and every stored range must be physical with lo below hi.
// Built with AddressSanitizer and UndefinedBehaviorSanitizer: any report,
// crash or broken invariant ends the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/debug_probe.h"

namespace {
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "trace_ranges_fuzz: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int capacity : {0, 1, 3, 8}) {
    TraceRange out[8];
    const int n = psx_debug_parse_trace_ranges(text.c_str(), out, capacity);
    if (n < -2 || n > capacity) broken("range count outside the array");
    for (int i = 0; i < n; ++i)
      if (out[i].lo >= out[i].hi || out[i].hi > 0x1FFFFFFFu) broken("stored range not physical with lo below hi");
  }
  uint32_t values[kProbeListMax];
  const int m = debug_parse_probe_list(text.c_str(), values, kProbeListMax);
  if (m < 0 || m > kProbeListMax) broken("probe list count outside the array");
  return 0;
}
