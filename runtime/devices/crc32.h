#pragma once
// CRC-32 (reflected polynomial 0xEDB88320, the zlib / ISO-HDLC CRC).
#include <cstdint>

// Running update: the caller seeds 0xFFFFFFFF and inverts the final value.
uint32_t crc32_update(uint32_t crc, const void* data, uint64_t n);
// One-shot standard CRC-32 of a buffer (0 for no bytes).
uint32_t crc32_compute(const void* data, uint64_t n);
