#pragma once
// Helpers shared by the SPU tests: register access by role, ADPCM block
// building, and decoding of the snapshot record (whose layout is fixed) to
// look at internal state.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/devices/spu.h"

namespace spu_test {

constexpr uint32_t kBase = 0x1F801C00;
constexpr uint32_t kMainL = 0x1F801D80, kMainR = 0x1F801D82;
constexpr uint32_t kRevOutL = 0x1F801D84, kRevOutR = 0x1F801D86;
constexpr uint32_t kKonLo = 0x1F801D88, kKonHi = 0x1F801D8A;
constexpr uint32_t kKoffLo = 0x1F801D8C, kKoffHi = 0x1F801D8E;
constexpr uint32_t kNonLo = 0x1F801D94, kEonLo = 0x1F801D98;
constexpr uint32_t kEndxLo = 0x1F801D9C, kEndxHi = 0x1F801D9E;
constexpr uint32_t kRevBase = 0x1F801DA2, kIrqAddr = 0x1F801DA4;
constexpr uint32_t kXferAddr = 0x1F801DA6, kXferData = 0x1F801DA8;
constexpr uint32_t kCtrl = 0x1F801DAA, kStatus = 0x1F801DAE;
constexpr uint32_t kCdL = 0x1F801DB0, kCdR = 0x1F801DB2;
constexpr uint32_t kCurMainL = 0x1F801DB8;

inline uint32_t voice_reg(int v, int off) { return kBase + 16 * v + off; }
inline void w(uint32_t addr, uint16_t value) { spu_write(addr, value); }

// Voice set-up: start address and repeat address in bytes, pitch, envelope.
inline void setup_voice(int v, uint32_t start, uint16_t pitch, uint16_t adsr_lo = 0x00FF,
                        uint16_t adsr_hi = 0x1FC0, uint16_t vol = 0x3FFF) {
  w(voice_reg(v, 0x0), vol);
  w(voice_reg(v, 0x2), vol);
  w(voice_reg(v, 0x4), pitch);
  w(voice_reg(v, 0x6), uint16_t(start / 8));
  w(voice_reg(v, 0x8), adsr_lo);
  w(voice_reg(v, 0xA), adsr_hi);
  w(voice_reg(v, 0xE), uint16_t(start / 8));
}

inline void key_on(uint32_t mask) {
  if (mask & 0xFFFF) w(kKonLo, uint16_t(mask));
  if (mask >> 16) w(kKonHi, uint16_t(mask >> 16));
}

// One 16-byte ADPCM block: header byte, flags byte, 28 nibbles (low first).
inline void put_block(uint32_t addr, uint8_t header, uint8_t flags, const int (&nibbles)[28]) {
  uint8_t* ram = spu_get_ram_ptr();
  ram[addr] = header;
  ram[addr + 1] = flags;
  for (int i = 0; i < 14; i++)
    ram[addr + 2 + i] = uint8_t((nibbles[2 * i] & 0xF) | (nibbles[2 * i + 1] & 0xF) << 4);
}
inline void put_block_fill(uint32_t addr, uint8_t header, uint8_t flags, int nibble) {
  int n[28];
  for (int& x : n) x = nibble;
  put_block(addr, header, flags, n);
}

inline std::vector<int16_t> render(int frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  spu_render(out.data(), frames);
  return out;
}

// Snapshot decoding (little-endian fields at fixed offsets).
struct Snap {
  std::vector<uint8_t> b;
  Snap() : b(kSpuSnapshotBytes) { spu_snapshot_write(b.data()); }
  uint32_t u32(size_t o) const { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24; }
  uint16_t u16(size_t o) const { return uint16_t(b[o] | b[o + 1] << 8); }
  size_t voff(int v) const { return 512 + 106 * size_t(v); }
  int32_t active(int v) const { return int32_t(u32(voff(v))); }
  uint32_t cur_addr(int v) const { return u32(voff(v) + 4); }
  uint32_t repeat_addr(int v) const { return u32(voff(v) + 8); }
  int16_t sample(int v, int i) const { return int16_t(u16(voff(v) + 12 + 2 * i)); }
  int16_t prev(int v, int i) const { return int16_t(u16(voff(v) + 68 + 2 * i)); }
  int32_t sample_idx(int v) const { return int32_t(u32(voff(v) + 74)); }
  uint32_t phase(int v) const { return u32(voff(v) + 78); }
  int16_t hist1(int v) const { return int16_t(u16(voff(v) + 82)); }
  uint8_t flags(int v) const { return b[voff(v) + 86]; }
  uint16_t env(int v) const { return u16(voff(v) + 87); }
  uint8_t env_phase(int v) const { return b[voff(v) + 93]; }
  uint32_t transfer_addr() const { return u32(3056); }
  uint8_t irq_flag() const { return b[3076]; }
  uint16_t noise_lfsr() const { return u16(3077); }
  uint32_t rev_cur() const { return u32(3083); }
  uint8_t rev_phase() const { return b[3087]; }
  int32_t rev_out_l() const { return int32_t(u32(3096)); }
  int32_t rev_out_r() const { return int32_t(u32(3100)); }
  uint32_t capture_pos() const { return u32(3104); }
};

inline int16_t ram16(uint32_t a) {
  const uint8_t* r = spu_get_ram_ptr();
  return int16_t(uint16_t(r[a] | r[a + 1] << 8));
}
inline void set_ram16(uint32_t a, int16_t v) {
  uint8_t* r = spu_get_ram_ptr();
  r[a] = uint8_t(uint16_t(v));
  r[a + 1] = uint8_t(uint16_t(v) >> 8);
}

// Test-only ADPCM encoder: per 28-sample block it tries every filter and
// shift, tracking the decoder's history, and keeps the closest. The last block
// gets `last_flags` (loop end etc.).
std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& pcm, uint8_t last_flags);

}  // namespace spu_test
