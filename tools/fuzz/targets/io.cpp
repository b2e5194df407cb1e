// Register stores and loads of every width, in random order, on the CD-ROM
// drive (with a disc), the SPU, the controller and memory-card port (pads and
// cards), the MDEC, the GTE, the root counters and the interrupt, memory and
// cache control registers, over guest time.
#include "tools/fuzz/device_ops.h"

namespace {
void set_up(int, char**) { fuzz::disc_cue_path(); }
}  // namespace

const fuzz::Target fuzz::kTarget = {fuzz::io_seeds, set_up};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  fuzz::guarded([&] {
    MachineConfig config;
    config.disc_path = fuzz::disc_cue_path();
    CPUState* ctx = fuzz::power_on(config);
    while (!in.empty() && fuzz::budget_operation()) fuzz::io_step(in, ctx);
  });
  return 0;
}
