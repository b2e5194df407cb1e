// Stand-in until the CRC-32 module exists (bitwise, same results).
#include "runtime/devices/crc32.h"

uint32_t crc32_update(uint32_t crc, const void* data, uint64_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

uint32_t crc32_compute(const void* data, uint64_t n) { return ~crc32_update(0xFFFFFFFFu, data, n); }
