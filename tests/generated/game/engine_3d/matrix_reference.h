#pragma once
// A reference for the engine's transform tests: 3x3 products as the GTE's
// column products leave them (each element shifted by 12 and saturated to
// 16 bits), point transforms as MAC1-MAC3 leave them, matrix records in guest
// memory, and the GTE control registers a rotation load leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/support/hw_harness.h"

namespace matrix_reference {

using M3 = int32_t[9];

inline int32_t sat16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

inline void product(const M3& a, const M3& b, M3& out) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      int64_t s = 0;
      for (int k = 0; k < 3; k++) s += static_cast<int64_t>(a[3 * r + k]) * b[3 * k + c];
      out[3 * r + c] = sat16(s >> 12);
    }
}

// Row i of (m x v + t x 4096) >> 12, the word MACi leaves.
inline uint32_t transformed(const M3& m, const int32_t (&t)[3], const int32_t (&v)[3], int i) {
  int64_t s = static_cast<int64_t>(t[i]) * 4096;
  for (int k = 0; k < 3; k++) s += static_cast<int64_t>(m[3 * i + k]) * v[k];
  return static_cast<uint32_t>(s >> 12);
}

inline void write_matrix(test_support::HwHarness& h, uint32_t at, const M3& m, const int32_t (&t)[3]) {
  for (uint32_t e = 0; e < 9; e++) h.write16(at + 2 * e, static_cast<uint16_t>(m[e]));
  h.write16(at + 18, 0x7777);
  for (uint32_t i = 0; i < 3; i++) h.write32(at + 20 + 4 * i, static_cast<uint32_t>(t[i]));
}

inline void read_rotation(test_support::HwHarness& h, uint32_t at, M3& m) {
  for (uint32_t e = 0; e < 9; e++) m[e] = static_cast<int16_t>(h.read16(at + 2 * e));
}

// The five rotation words of m as control registers first..first+4 hold them.
inline void expect_regs(const CPUState& cpu, uint32_t first, const M3& m, const char* what) {
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t w = (static_cast<uint32_t>(m[2 * i]) & 0xFFFFu) | (static_cast<uint32_t>(m[2 * i + 1]) << 16);
    EXPECT_EQ(cpu.cop2_ctrl[first + i], w) << what << " word " << i;
  }
  EXPECT_EQ(cpu.cop2_ctrl[first + 4], static_cast<uint32_t>(m[8]) & 0xFFFFu) << what << " word 4";
}

}  // namespace matrix_reference
