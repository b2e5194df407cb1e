#pragma once
// Test-only XA-ADPCM encoder: turns 16-bit PCM into the 18 sound groups of one
// audio sector (4-bit samples, mono or stereo) and keeps the reconstruction a
// decoder must produce from them. History carries over between sectors of one
// encoder, as it does in a decoder between sectors of one stream.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace test_support {

class XaEncoder {
 public:
  explicit XaEncoder(bool stereo) : stereo_(stereo) {}

  // Frames per sector: 2016 stereo frames or 4032 mono samples.
  int frames_per_sector() const { return stereo_ ? 2016 : 4032; }

  // pcm: interleaved L,R (stereo) or mono samples, frames_per_sector() frames.
  // Returns the 2304 bytes of the sector's sound groups; `recon` receives the
  // decoded frames as interleaved stereo (mono samples doubled).
  std::vector<uint8_t> encode(const std::vector<int16_t>& pcm, std::vector<int16_t>* recon) {
    std::vector<uint8_t> out(18 * 128, 0);
    recon->clear();
    for (int g = 0; g < 18; g++) {
      uint8_t* group = out.data() + g * 128;
      uint8_t params[8] = {};
      std::vector<int16_t> unit_out[8];
      for (int u = 0; u < 8; u++) {
        int16_t src[28];
        for (int i = 0; i < 28; i++) {
          if (stereo_) src[i] = pcm[2 * (g * 112 + (u >> 1) * 28 + i) + (u & 1)];
          else src[i] = pcm[g * 224 + u * 28 + i];
        }
        int32_t* h = (stereo_ && (u & 1)) ? hr_ : hl_;
        params[u] = encode_unit(src, h, group, u, &unit_out[u]);
      }
      for (int i = 0; i < 4; i++) group[i] = params[i];
      for (int i = 0; i < 8; i++) group[4 + i] = params[i];
      for (int i = 0; i < 4; i++) group[12 + i] = params[4 + i];
      if (stereo_) {
        for (int k = 0; k < 4; k++)
          for (int i = 0; i < 28; i++) {
            recon->push_back(unit_out[2 * k][i]);
            recon->push_back(unit_out[2 * k + 1][i]);
          }
      } else {
        for (int u = 0; u < 8; u++)
          for (int i = 0; i < 28; i++) {
            recon->push_back(unit_out[u][i]);
            recon->push_back(unit_out[u][i]);
          }
      }
    }
    return out;
  }

 private:
  static constexpr int32_t K0[4] = {0, 60, 115, 98};
  static constexpr int32_t K1[4] = {0, 0, -52, -55};

  static int16_t sat(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

  // Tries every filter and range and keeps the one with the least error.
  static uint8_t encode_unit(const int16_t* src, int32_t h[2], uint8_t* group, int u, std::vector<int16_t>* rec) {
    int64_t best_err = -1;
    int best_f = 0, best_r = 0;
    for (int f = 0; f < 4; f++)
      for (int r = 0; r <= 12; r++) {
        int32_t h1 = h[0], h2 = h[1];
        int64_t err = 0;
        for (int i = 0; i < 28; i++) {
          int32_t s;
          quantize(src[i], f, r, h1, h2, &s);
          err += (int64_t(src[i]) - s) * (int64_t(src[i]) - s);
          h2 = h1;
          h1 = s;
        }
        if (best_err < 0 || err < best_err) {
          best_err = err;
          best_f = f;
          best_r = r;
        }
      }
    rec->clear();
    int32_t h1 = h[0], h2 = h[1];
    for (int i = 0; i < 28; i++) {
      int32_t s;
      const int n = quantize(src[i], best_f, best_r, h1, h2, &s);
      uint8_t& b = group[16 + i * 4 + (u >> 1)];
      if (u & 1) b = static_cast<uint8_t>((b & 0x0F) | (n & 15) << 4);
      else b = static_cast<uint8_t>((b & 0xF0) | (n & 15));
      rec->push_back(static_cast<int16_t>(s));
      h2 = h1;
      h1 = s;
    }
    h[0] = h1;
    h[1] = h2;
    return static_cast<uint8_t>(best_f << 4 | best_r);
  }

  static int quantize(int16_t x, int f, int r, int32_t h1, int32_t h2, int32_t* s) {
    const int shift = 12 - r;
    const int32_t pred = (h1 * K0[f] + h2 * K1[f] + 32) >> 6;
    const int32_t diff = x - pred;
    const int32_t step = 1 << shift;
    int n = diff >= 0 ? (diff + step / 2) / step : -((-diff + step / 2) / step);
    n = std::clamp(n, -8, 7);
    *s = sat(int64_t(n) * step + pred);
    return n;
  }

  bool stereo_;
  int32_t hl_[2] = {0, 0};
  int32_t hr_[2] = {0, 0};
};

}  // namespace test_support
