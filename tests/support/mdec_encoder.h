#pragma once
// Test-only MDEC stream encoder: forward DCT, quantisation and run-length
// coding of 8x8 blocks, producing the command words a game would send.
// Header-only so that the benchmarks can use it too.
#include <cmath>
#include <cstdint>
#include <vector>

namespace mdec_test {

inline constexpr uint32_t kDataPort = 0x1F801820;
inline constexpr uint32_t kControlPort = 0x1F801824;

// The game-side IDCT table: one row per frequency, 1/2 c(u) cos((2x+1)u pi/16) in 1.16.
inline std::vector<uint16_t> scale_table() {
  std::vector<uint16_t> p(64);
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x) {
      const double c = u == 0 ? std::sqrt(0.5) : 1.0;
      const double v = 0.5 * c * std::cos((2 * x + 1) * u * M_PI / 16.0) * 65536.0;
      p[8 * u + x] = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
    }
  return p;
}

// Quantisation used by the encoder: DC step 2, AC step 2 (table 16, scale 1).
inline constexpr uint8_t kDcQuant = 2;
inline constexpr uint8_t kAcQuant = 16;
inline constexpr uint32_t kQuantScale = 1;

inline std::vector<uint32_t> pack_halfwords(const std::vector<uint16_t>& h) {
  std::vector<uint32_t> w((h.size() + 1) / 2, 0);
  for (size_t i = 0; i < h.size(); ++i) w[i / 2] |= static_cast<uint32_t>(h[i]) << (16 * (i & 1));
  return w;
}

// Command 3 and command 2 (both tables) words.
inline std::vector<uint32_t> table_commands() {
  std::vector<uint32_t> out;
  out.push_back(3u << 29);
  for (uint32_t w : pack_halfwords(scale_table())) out.push_back(w);
  std::vector<uint16_t> q(64);
  for (int i = 0; i < 64; ++i) {
    const uint8_t lo = (2 * i) % 64 == 0 ? kDcQuant : kAcQuant;
    const uint8_t hi = (2 * i + 1) % 64 == 0 ? kDcQuant : kAcQuant;
    q[i] = static_cast<uint16_t>(lo | (hi << 8));
  }
  out.push_back((2u << 29) | 1u);
  for (uint32_t w : pack_halfwords(q)) out.push_back(w);
  return out;
}

// Usual zig-zag order with rows and columns exchanged, as the decoder stores it.
inline const uint8_t* zigzag() {
  static const uint8_t z[64] = {
      0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
      13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
      51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};
  return z;
}

inline int clamp10(long v) { return v < -512 ? -512 : (v > 511 ? 511 : static_cast<int>(v)); }

// Encodes one 8x8 block of signed samples (row-major, -128..127).
inline void encode_block(const double* f, std::vector<uint16_t>& out) {
  double F[8][8];  // F[u][v]: horizontal frequency u, vertical frequency v
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          s += f[8 * y + x] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
      F[u][v] = 0.25 * (u ? 1 : std::sqrt(0.5)) * (v ? 1 : std::sqrt(0.5)) * s;
    }
  // Decoded value is (v*q*16 -/+ 8) / 16 for DC and v*q*scale/8 -/+ 0.5 for AC.
  auto coef = [&](int index) { return F[index / 8][index % 8]; };
  const int dc = clamp10(std::lround(coef(0) / kDcQuant));
  out.push_back(static_cast<uint16_t>((kQuantScale << 10) | (dc & 0x3FF)));
  const double ac_step = kAcQuant * kQuantScale / 8.0;
  int last = 0;
  for (int k = 1; k < 64; ++k) {
    const int v = clamp10(std::lround(coef(zigzag()[k]) / ac_step));
    if (v == 0) continue;
    out.push_back(static_cast<uint16_t>(((k - last - 1) << 10) | (v & 0x3FF)));
    last = k;
  }
  if (last != 63) out.push_back(0xFE00);
}

// Word streams hold an even number of halfwords: a leading 0xFE00 is skipped
// by the first block's DC search, a trailing one would start a new block.
inline void make_even(std::vector<uint16_t>& s) {
  if (s.size() % 2) s.insert(s.begin(), 0xFE00);
}

struct Image {
  int w, h;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel
};

// A smooth colour test picture with some texture (fits the decoder's gamut).
inline Image test_image(int w, int h, int seed) {
  Image im{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double t = 0.15 * seed;
      // Fine texture in luminance only: chroma is sampled once per 2x2 pixels.
      const double tex = 20 * std::sin(0.9 * y + 0.4 * x) + 10 * std::cos(1.1 * x - 0.3 * y);
      double r = 128 + 70 * std::sin(0.07 * x + t) + tex;
      double g = 120 + 60 * std::cos(0.05 * y - t) + tex;
      double b = 110 + 50 * std::sin(0.04 * (x + y) + 2 * t) + tex;
      uint8_t* p = &im.rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(std::lround(r));
      p[1] = static_cast<uint8_t>(std::lround(g));
      p[2] = static_cast<uint8_t>(std::lround(b));
    }
  return im;
}

// Colour macroblocks (Cr, Cb, Y1..Y4 per 16x16 tile, tiles in column order
// as movie frames are stored) as halfwords.
inline std::vector<uint16_t> encode_colour(const Image& im) {
  std::vector<uint16_t> out;
  for (int mx = 0; mx < im.w; mx += 16)
    for (int my = 0; my < im.h; my += 16) {
      double Y[16][16], Cb[8][8] = {}, Cr[8][8] = {};
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const uint8_t* p = &im.rgb[(static_cast<size_t>(my + y) * im.w + mx + x) * 3];
          const double r = p[0], g = p[1], b = p[2];
          const double l = 0.299 * r + 0.587 * g + 0.114 * b;
          Y[y][x] = l - 128;
          Cb[y / 2][x / 2] += (b - l) / 1.772 / 4;
          Cr[y / 2][x / 2] += (r - l) / 1.402 / 4;
        }
      double blk[64];
      for (int i = 0; i < 64; ++i) blk[i] = Cr[i / 8][i % 8];
      encode_block(blk, out);
      for (int i = 0; i < 64; ++i) blk[i] = Cb[i / 8][i % 8];
      encode_block(blk, out);
      for (int q = 0; q < 4; ++q) {
        const int oy = (q / 2) * 8, ox = (q % 2) * 8;
        for (int i = 0; i < 64; ++i) blk[i] = Y[oy + i / 8][ox + i % 8];
        encode_block(blk, out);
      }
    }
  make_even(out);
  return out;
}

// Monochrome blocks (8x8 tiles in row order) of the picture's luminance.
inline std::vector<uint16_t> encode_mono(const Image& im, std::vector<uint8_t>* luma) {
  std::vector<uint16_t> out;
  if (luma) luma->clear();
  for (int by = 0; by < im.h; by += 8)
    for (int bx = 0; bx < im.w; bx += 8) {
      double blk[64];
      for (int i = 0; i < 64; ++i) {
        const uint8_t* p = &im.rgb[(static_cast<size_t>(by + i / 8) * im.w + bx + i % 8) * 3];
        const double l = std::round(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
        blk[i] = l - 128;
        if (luma) luma->push_back(static_cast<uint8_t>(l));
      }
      encode_block(blk, out);
    }
  make_even(out);
  return out;
}

// Decode command word for a stream of `halfwords`.
inline uint32_t decode_command(size_t halfwords, int depth, bool is_signed, bool bit15) {
  return (1u << 29) | (static_cast<uint32_t>(depth) << 27) | (is_signed ? 1u << 26 : 0) |
         (bit15 ? 1u << 25 : 0) | static_cast<uint32_t>((halfwords + 1) / 2);
}

}  // namespace mdec_test
