#pragma once
// The scene the lit-triangle emitter tests share: an identity camera (H =
// 256, the screen centre at (160, 120)), lighting that gives a chosen colour
// (no light directions and no light colours, so NCCS and NCCT give the
// background colour times the surface colour: a background of 32 c with a
// surface byte of 128 lights to c), a vertex array, records, an
// ordering-table descriptor and its table, and the packet area.
#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace lit_triangle_fixture {

inline constexpr uint32_t kRecords = 0x80120000u, kVertices = 0x80121000u, kNormals = 0x80122000u;
inline constexpr uint32_t kDescriptor = 0x80123000u, kTable = 0x80124000u, kPackets = 0x80138000u;
inline constexpr uint32_t kTableEntries = 4096;
inline constexpr uint32_t kSurface = 0x5A808080u;  // code byte 0x5A, 128 each
inline constexpr uint32_t kSz = 256;            // every vertex at depth 256

struct Colour {
  uint32_t r, g, b;
};

inline uint32_t entry_initial(uint32_t k) { return 0xAB000000u | (0x00F00000u + 4 * k); }

// Camera, lighting to `lit`, table and descriptor, the surface words, and
// the vertices: 0 (0,0), 1 (10,0), 2 (0,10), 3 (1,0), 4 (1,1), 5 (20,0),
// 6 (0,0) behind the eye, all at z = 256 but for 6.
inline void scene(test_support::HwHarness& h, Colour lit) {
  CPUState& c = h.cpu();
  for (uint32_t k = 0; k < 32; k++) c.cop2_ctrl[k] = 0;
  c.cop2_ctrl[0] = 0x1000;
  c.cop2_ctrl[2] = 0x1000;
  c.cop2_ctrl[4] = 0x1000;
  c.cop2_ctrl[13] = 32 * lit.r;
  c.cop2_ctrl[14] = 32 * lit.g;
  c.cop2_ctrl[15] = 32 * lit.b;
  c.cop2_ctrl[24] = 160u << 16;
  c.cop2_ctrl[25] = 120u << 16;
  c.cop2_ctrl[26] = 256;
  h.write32(game_symbols::kRampSurfaceColour, kSurface);
  h.write32(game_symbols::kBandSurfaceColour, kSurface);
  h.write32(kDescriptor, 0xDDDDDDDDu);
  h.write32(kDescriptor + 4, kTable);
  for (uint32_t k = 0; k < kTableEntries; k++) h.write32(kTable + 4 * k, entry_initial(k));
  const int16_t v[7][3] = {{0, 0, 256}, {10, 0, 256}, {0, 10, 256}, {1, 0, 256}, {1, 1, 256}, {20, 0, 256}, {0, 0, -50}};
  for (uint32_t i = 0; i < 7; i++) {
    for (uint32_t k = 0; k < 3; k++) h.write16(kVertices + 8 * i + 2 * k, static_cast<uint16_t>(v[i][k]));
    h.write16(kVertices + 8 * i + 6, 0xBEEF);
  }
  // Normals: whatever they are, the lighting ignores them (no light directions).
  for (uint32_t i = 0; i < 4; i++) h.write32(kNormals + 8 * i, 0x1000u * i);
}

// The screen word of a vertex at depth 256.
inline uint32_t screen(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(120 + y) << 16) | static_cast<uint32_t>(160 + x);
}

inline void ramp(test_support::HwHarness& h, uint32_t hi, uint32_t lo, uint32_t out) {
  const uint32_t w[5] = {hi, lo, out, (out * (hi - lo)) & 0xFFFFu, (hi - lo) & 0xFFFFu};
  for (uint32_t k = 0; k < 5; k++) h.write16(game_symbols::kRampRemap + 2 * k, w[k]);
}
inline void band(test_support::HwHarness& h, uint32_t centre, uint32_t width, uint32_t peak) {
  const uint32_t w[4] = {centre, width, peak, (width * peak) & 0xFFFFu};
  for (uint32_t k = 0; k < 4; k++) h.write16(game_symbols::kBandRemap + 2 * k, w[k]);
}

}  // namespace lit_triangle_fixture
