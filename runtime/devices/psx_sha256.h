#pragma once
// SHA-256 (FIPS 180-4).
#include <cstdint>

struct PsxSha256Ctx {
  uint32_t h[8];
  uint64_t total;     // bytes absorbed
  uint8_t block[64];  // partial block
  uint64_t buffered;  // bytes in block
};

void psx_sha256_init(PsxSha256Ctx* ctx);
void psx_sha256_update(PsxSha256Ctx* ctx, const void* data, uint64_t n);
void psx_sha256_final(PsxSha256Ctx* ctx, uint8_t out[32]);
void psx_sha256_compute(const void* data, uint64_t n, uint8_t out[32]);

// Tests and benchmarks: whether the SHA instruction path is in use, and a way
// to force the portable path (false) or restore automatic selection (true).
bool psx_sha256_hw_active();
void psx_sha256_allow_hw(bool allow);
