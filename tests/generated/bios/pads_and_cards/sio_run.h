#pragma once
// What a run of a pad or card routine did on SIO0, for their tests: the
// bytes it sent, whether it acknowledged a byte as the card steps do, the
// calls into a set of targets, and the two names of a kernel resume point.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/hw_harness.h"

namespace sio_run {

inline constexpr uint32_t kData = 0x1F801040u, kCtrl = 0x1F80104Au, kIStat = 0x1F801070u;

// A kernel address as a resume PC may name it: its RAM address or its place
// in the kernel image's ROM copy.
inline bool is_kernel_pc(uint32_t pc, uint32_t ram) { return pc == ram || pc == ram - 0x500u + 0xBFC1E4D4u; }

// The bytes written to the data register, in order.
inline std::vector<uint32_t> sent(const test_support::HwRun& run) {
  std::vector<uint32_t> out;
  for (const test_support::HwIoWrite& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == kData) out.push_back(w.value & 0xFFu);
  return out;
}

// The control register written back with the acknowledge bit, then the SIO0
// line alone cleared in I_STAT.
inline bool acknowledged(const test_support::HwRun& run) {
  bool ctrl = false;
  for (const test_support::HwIoWrite& w : run.io_writes) {
    if ((w.addr & 0x1FFFFFFFu) == kCtrl && (w.value & 0x10u)) ctrl = true;
    if ((w.addr & 0x1FFFFFFFu) == kIStat && ctrl && w.value == 0xFFFFFF7Fu) return true;
  }
  return false;
}

// The calls into the given targets, without the other entries the run
// records (jumps between a routine's own pieces).
inline std::vector<test_support::HwStubCall> calls_to(const test_support::HwRun& run,
                                                      std::initializer_list<uint32_t> targets) {
  std::vector<test_support::HwStubCall> out;
  for (const test_support::HwStubCall& c : run.calls)
    for (uint32_t t : targets)
      if (c.target == t) out.push_back(c);
  return out;
}

}  // namespace sio_run
