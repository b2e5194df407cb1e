#pragma once
// Recording fakes for the devices behind the memory map's I/O routes.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/memory.h"

namespace io_fakes {

struct Call {
  std::string fn;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  bool operator==(const Call& o) const { return fn == o.fn && a == o.a && b == o.b && c == o.c; }
};

// Values the fake registers read.
constexpr uint32_t kSio = 0x87654321u;
constexpr uint32_t kCdrom = 0x000000A5u;
constexpr uint32_t kSpu = 0x0000BEEFu;
constexpr uint32_t kMdec = 0xCAFEBABEu;
constexpr uint32_t kDma = 0x8899AABBu;
constexpr uint32_t kTimers = 0x0000F0F0u;
constexpr uint32_t kGpuRead = 0x12345678u;
constexpr uint32_t kGpuStat = 0x1C000000u;

std::vector<Call>& calls();
// Whether the fake card layer asks to hold I_MASK bit 7.
extern int hold_bit7;
// Installs the fakes (and clears the call log); uninstall() restores the real devices.
void install();
void uninstall();

}  // namespace io_fakes

std::ostream& operator<<(std::ostream& os, const io_fakes::Call& c);
