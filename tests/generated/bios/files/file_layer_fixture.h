#pragma once
// What the file layer's tests share: the kernel calls the layer makes, served
// as the kernel's library would (A0 0x17 compares names, A0 0x2A copies, the
// rest only answer), a device table and file control blocks written straight
// into kernel RAM, and handler stubs that record what the layer gave them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace files_fixture {

using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

inline std::string guest_string(CPUState& c, uint32_t addr) {
  std::string s;
  for (uint32_t i = 0; i < 256; i++) {
    const uint32_t b = c.read_byte(addr + i) & 0xFFu;
    if (b == 0) break;
    s.push_back(static_cast<char>(b));
  }
  return s;
}

// The A0 table as the layer uses it: 0x17 a string comparison (0 on a
// match), 0x2A a block copy, any other number answers `other`.
inline void serve_a0(HwHarness& h, uint32_t other = 0) {
  h.stub(bios_symbols::kA0CallVector, [other](CPUState& c) {
    const uint32_t n = c.gpr[hw::regs::t1];
    if (n == 0x17u) {
      c.gpr[hw::regs::v0] = guest_string(c, c.gpr[hw::regs::a0]) == guest_string(c, c.gpr[hw::regs::a1]) ? 0u : 1u;
    } else if (n == 0x2Au) {
      for (uint32_t i = 0; i < c.gpr[hw::regs::a2]; i++)
        c.write_byte(c.gpr[hw::regs::a0] + i, c.read_byte(c.gpr[hw::regs::a1] + i));
      c.gpr[hw::regs::v0] = c.gpr[hw::regs::a0];
    } else {
      c.gpr[hw::regs::v0] = other;
    }
  });
}

// The calls of a run to one target, in order.
inline std::vector<HwStubCall> calls_to(const HwRun& run, uint32_t target) {
  std::vector<HwStubCall> out;
  for (const HwStubCall& c : run.calls)
    if (((c.target ^ target) & 0x1FFFFFFFu) == 0) out.push_back(c);
  return out;
}
// The kernel call numbers (t1) of a run's calls into one vector.
inline std::vector<uint32_t> numbers(const HwRun& run, uint32_t vector) {
  std::vector<uint32_t> out;
  for (const HwStubCall& c : calls_to(run, vector)) out.push_back(c.gpr[hw::regs::t1]);
  return out;
}

// The values a run wrote to the boot progress register, in order.
inline std::vector<uint32_t> progress(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == (bios_symbols::kBootProgress & 0x1FFFFFFFu)) out.push_back(w.value & 0xFFu);
  return out;
}

inline uint32_t slot_addr(uint32_t i) { return bios_symbols::kDeviceTable + device_record::kSize * i; }
inline uint32_t block_addr(uint32_t d) { return bios_symbols::kFileControlBlocks + file_block::kSize * d; }

// A device of the tests: its name text, its record's words and the handler
// stubs at `handlers` + the slot's offset (each stub answers `answer[slot]`
// when set, else 0).
struct Device {
  std::string name;
  uint32_t flags = 0, block_size = 0;
  uint32_t handlers = 0;  // base of the handler addresses: handler of slot k at handlers + k
  uint32_t description = 0;
};

inline constexpr uint32_t kNames = 0x80160000u;  // device name texts, 32 bytes each

// Installs `d` straight into table slot `i` (its name text at kNames + 32 x i).
inline void install(HwHarness& h, uint32_t i, const Device& d) {
  const uint32_t slot = slot_addr(i);
  const uint32_t name = kNames + 32u * i;
  h.write_string(name, d.name);
  for (uint32_t k = 0; k < device_record::kSize; k += 4) h.write32(slot + k, d.handlers ? d.handlers + k : 0);
  h.write32(slot + device_record::kName, name);
  h.write32(slot + device_record::kFlags, d.flags);
  h.write32(slot + device_record::kBlockSize, d.block_size);
  h.write32(slot + device_record::kDescription, d.description);
}

// Block d as an open file of the device in slot i.
inline void open_block(HwHarness& h, uint32_t d, uint32_t i, uint32_t mode, uint32_t flags) {
  const uint32_t b = block_addr(d);
  for (uint32_t k = 0; k < file_block::kSize; k += 4) h.write32(b + k, 0);
  h.write32(b + file_block::kDescriptor, d);
  h.write32(b + file_block::kMode, mode);
  h.write32(b + file_block::kDevice, slot_addr(i));
  h.write32(b + file_block::kDeviceFlags, flags);
}

// Every block free, each with its descriptor, as the set-up leaves them.
inline void fresh_blocks(HwHarness& h) {
  for (uint32_t d = 0; d < file_block::kBlocks; d++) {
    for (uint32_t k = 0; k < file_block::kSize; k += 4) h.write32(block_addr(d) + k, 0);
    h.write32(block_addr(d) + file_block::kDescriptor, d);
  }
}

}  // namespace files_fixture
