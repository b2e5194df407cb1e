// DMA register stores of every width on every channel, channel starts in each
// mode, linked lists with loops and links outside RAM, and the devices behind
// the channels, over guest time.
#include "tools/fuzz/device_ops.h"

const fuzz::Target fuzz::kTarget = {fuzz::dma_seeds, nullptr};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  fuzz::guarded([&] {
    fuzz::power_on();
    while (!in.empty() && fuzz::budget_operation()) fuzz::dma_step(in);
  });
  return 0;
}
