// GP0 and GP1 word streams, transfers, reads, vertical blanks and the display
// read-out on the software renderer (at scale 1 to 3, widescreen off or on).
#include "tools/fuzz/gpu_stream.h"

const fuzz::Target fuzz::kTarget = {fuzz::gpu_stream_seeds, nullptr};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  fuzz::gpu_stream_run(in, 0);
  return 0;
}
