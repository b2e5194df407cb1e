#pragma once
// What the GPU library's tests share: a driver table in RAM whose slots name
// stub addresses, the print hook at a stub, the port block pointed either at
// the console's registers (their writes show in run.io_writes) or at RAM
// stand-ins a test can set (busy and ready bits), and the state block's
// fields.
#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/gpu_library/gpu_driver.h"
#include "generated/game/gpu_library/gpu_ports.h"
#include "generated/game/gpu_library/gpu_queue.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace gpu_fixture {

inline constexpr uint32_t kDriverTable = 0x80120000u;
inline constexpr uint32_t kHook = 0x80121000u;  // the print hook's routine
// The routine a slot names in the test's table (a stub unless a test installs
// the library's own).
constexpr uint32_t slot_stub(uint32_t slot) { return 0x80122000u + 0x10u * slot; }

// The console's registers, by their physical addresses.
inline constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u, kDma2Address = 0x1F8010A0u,
                          kDma2Block = 0x1F8010A4u, kDma2Control = 0x1F8010A8u, kDma6Address = 0x1F8010E0u,
                          kDma6Block = 0x1F8010E4u, kDma6Control = 0x1F8010E8u, kDmaEnable = 0x1F8010F0u;
// RAM stand-ins for the same registers (the word a test reads or sets).
inline constexpr uint32_t kFake = 0x80124000u;
inline constexpr uint32_t kFakeGp0 = kFake + 0x00, kFakeGp1 = kFake + 0x04, kFakeDma2Address = kFake + 0x08,
                          kFakeDma2Block = kFake + 0x0C, kFakeDma2Control = kFake + 0x10,
                          kFakeDma6Address = kFake + 0x14, kFakeDma6Block = kFake + 0x18,
                          kFakeDma6Control = kFake + 0x1C, kFakeDmaEnable = kFake + 0x20;
inline constexpr uint32_t kReadyStatus = 0x1C000000u;  // GPUSTAT: ready for commands, VRAM data, DMA

// The driver table at kDriverTable with every slot a stub address, the print
// hook at kHook, the debug level 0.
inline void wire_driver(test_support::HwHarness& h) {
  h.write32(gpu_state::kDriver, kDriverTable);
  for (uint32_t slot = 0; slot < 64; slot += 4) h.write32(kDriverTable + slot, slot_stub(slot));
  h.write32(gpu_state::kPrintHook, kHook);
  h.write8(gpu_state::kDebugLevel, 0);
}
// A slot filled with a routine of the library.
inline void install(test_support::HwHarness& h, uint32_t slot, uint32_t routine) {
  h.write32(kDriverTable + slot, routine);
}

// The port words at the console's registers.
inline void wire_real_ports(test_support::HwHarness& h) {
  const uint32_t regs[9] = {kGp0, kGp1, kDma2Address, kDma2Block, kDma2Control,
                            kDma6Address, kDma6Block, kDma6Control, kDmaEnable};
  for (uint32_t i = 0; i < 9; i++) h.write32(gpu_ports::kBase + 4 * i, regs[i]);
}
// The port words at RAM stand-ins: the GPU ready, both channels idle.
inline void wire_fake_ports(test_support::HwHarness& h) {
  for (uint32_t i = 0; i < 9; i++) {
    h.write32(gpu_ports::kBase + 4 * i, kFake + 4 * i);
    h.write32(kFake + 4 * i, 0);
  }
  h.write32(kFakeGp1, kReadyStatus);
}

// The writes of a run to one register, in order.
inline std::vector<uint32_t> writes_to(const test_support::HwRun& run, uint32_t reg) {
  std::vector<uint32_t> out;
  for (const test_support::HwIoWrite& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == reg) out.push_back(w.value);
  return out;
}

// The calls of a run to one target.
inline std::vector<test_support::HwStubCall> calls_to(const test_support::HwRun& run, uint32_t target) {
  std::vector<test_support::HwStubCall> out;
  for (const test_support::HwStubCall& c : run.calls)
    if (((c.target ^ target) & 0x1FFFFFFFu) == 0) out.push_back(c);
  return out;
}

// The functions of several topic files of the library ("state_and_reset" ...).
inline std::vector<const HwFunction*> parts(std::initializer_list<const char*> topics) {
  std::vector<const HwFunction*> out;
  for (const char* t : topics)
    for (const HwFunction* f : test_support::hw_part(std::string("game/gpu_library/") + t)) out.push_back(f);
  return out;
}

}  // namespace gpu_fixture
