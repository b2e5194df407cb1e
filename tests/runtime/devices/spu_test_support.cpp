#include "spu_test_support.h"

#include <algorithm>
#include <limits>

namespace spu_test {

namespace {
constexpr int kC1[5] = {0, 60, 115, 98, 122};
constexpr int kC2[5] = {0, 0, -52, -55, -60};

int clamp16(int v) { return std::clamp(v, -32768, 32767); }
}  // namespace

std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& pcm, uint8_t last_flags) {
  const size_t blocks = (pcm.size() + 27) / 28;
  std::vector<uint8_t> out(blocks * 16, 0);
  int h1 = 0, h2 = 0;
  for (size_t b = 0; b < blocks; b++) {
    int best_err_h1 = 0, best_err_h2 = 0;
    int64_t best_err = std::numeric_limits<int64_t>::max();
    uint8_t best[16] = {};
    for (int filter = 0; filter < 5; filter++) {
      for (int shift = 0; shift <= 12; shift++) {
        uint8_t blk[16] = {};
        blk[0] = uint8_t(filter << 4 | shift);
        int a = h1, c = h2;
        int64_t err = 0;
        for (int i = 0; i < 28; i++) {
          const size_t k = b * 28 + i;
          const int target = k < pcm.size() ? pcm[k] : 0;
          const int pred = (a * kC1[filter] + c * kC2[filter] + 32) >> 6;
          // Nibble n decodes to ((n << 12) >> shift) + pred.
          const double want = double(target - pred) * double(1 << shift) / 4096.0;
          int n = int(want >= 0 ? want + 0.5 : want - 0.5);
          n = std::clamp(n, -8, 7);
          const int s = clamp16(((int16_t(uint16_t(n << 12))) >> shift) + pred);
          err += int64_t(s - target) * (s - target);
          c = a;
          a = s;
          blk[2 + i / 2] |= uint8_t((n & 0xF) << (4 * (i & 1)));
        }
        if (err < best_err) {
          best_err = err;
          std::copy(blk, blk + 16, best);
          best_err_h1 = a;
          best_err_h2 = c;
        }
      }
    }
    best[1] = b + 1 == blocks ? last_flags : 0;
    std::copy(best, best + 16, out.begin() + long(b * 16));
    h1 = best_err_h1;
    h2 = best_err_h2;
  }
  return out;
}

}  // namespace spu_test
