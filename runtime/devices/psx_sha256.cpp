#include "runtime/devices/psx_sha256.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define PSX_SHA256_X86 1
#endif

namespace {

const uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#define PSX_SHA_ROUND(a, b, c, d, e, f, g, h, k, w)                                         \
  do {                                                                                      \
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + \
                        (k) + (w);                                                          \
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));  \
    d += t1;                                                                                \
    h = t1 + t2;                                                                            \
  } while (0)

void blocks_portable(uint32_t st[8], const uint8_t* p, uint64_t nblocks) {
  uint32_t w[16];
  while (nblocks--) {
    uint32_t a = st[0], b = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];
    for (int i = 0; i < 16; i++)
      w[i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) | (uint32_t(p[4 * i + 2]) << 8) |
             uint32_t(p[4 * i + 3]);
    for (int i = 0; i < 64; i += 8) {
      if (i >= 16) {
        for (int j = 0; j < 8; j++) {
          const int t = (i + j) & 15;
          const uint32_t x = w[(t + 1) & 15], y = w[(t + 14) & 15];
          const uint32_t s0 = rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3);
          const uint32_t s1 = rotr(y, 17) ^ rotr(y, 19) ^ (y >> 10);
          w[t] += s0 + w[(t + 9) & 15] + s1;
        }
      }
      const int o = i & 15;
      PSX_SHA_ROUND(a, b, c, d, e, f, g, h, kK[i + 0], w[o + 0]);
      PSX_SHA_ROUND(h, a, b, c, d, e, f, g, kK[i + 1], w[o + 1]);
      PSX_SHA_ROUND(g, h, a, b, c, d, e, f, kK[i + 2], w[o + 2]);
      PSX_SHA_ROUND(f, g, h, a, b, c, d, e, kK[i + 3], w[o + 3]);
      PSX_SHA_ROUND(e, f, g, h, a, b, c, d, kK[i + 4], w[o + 4]);
      PSX_SHA_ROUND(d, e, f, g, h, a, b, c, kK[i + 5], w[o + 5]);
      PSX_SHA_ROUND(c, d, e, f, g, h, a, b, kK[i + 6], w[o + 6]);
      PSX_SHA_ROUND(b, c, d, e, f, g, h, a, kK[i + 7], w[o + 7]);
    }
    st[0] += a; st[1] += b; st[2] += c; st[3] += d;
    st[4] += e; st[5] += f; st[6] += g; st[7] += h;
    p += 64;
  }
}
#undef PSX_SHA_ROUND

#ifdef PSX_SHA256_X86
__attribute__((target("sha,sse4.1,ssse3"))) void blocks_shani(uint32_t st[8], const uint8_t* p,
                                                              uint64_t nblocks) {
  const __m128i kSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&st[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&st[4]));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);
  state1 = _mm_shuffle_epi32(state1, 0x1B);
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
  while (nblocks--) {
    const __m128i save0 = state0, save1 = state1;
    __m128i w[4];
    for (int g = 0; g < 16; g++) {
      __m128i cur;
      if (g < 4) {
        cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), kSwap);
      } else {
        __m128i t = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
        t = _mm_add_epi32(t, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
        cur = _mm_sha256msg2_epu32(t, w[(g + 3) & 3]);
      }
      w[g & 3] = cur;
      __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kK[4 * g])));
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    }
    state0 = _mm_add_epi32(state0, save0);
    state1 = _mm_add_epi32(state1, save1);
    p += 64;
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);
  state1 = _mm_shuffle_epi32(state1, 0xB1);
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);
  state1 = _mm_alignr_epi8(state1, tmp, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&st[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&st[4]), state1);
}

bool cpu_has_sha() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
}
#endif

std::atomic<bool> s_allow_hw{true};

bool use_hw() {
#ifdef PSX_SHA256_X86
  static const bool s_has = cpu_has_sha();
  return s_has && s_allow_hw.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void blocks(uint32_t st[8], const uint8_t* p, uint64_t nblocks) {
#ifdef PSX_SHA256_X86
  if (use_hw()) {
    blocks_shani(st, p, nblocks);
    return;
  }
#endif
  blocks_portable(st, p, nblocks);
}

}  // namespace

bool psx_sha256_hw_active() { return use_hw(); }
void psx_sha256_allow_hw(bool allow) { s_allow_hw.store(allow); }

void psx_sha256_init(PsxSha256Ctx* ctx) {
  static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(ctx->h, kInit, sizeof kInit);
  ctx->total = 0;
  ctx->buffered = 0;
  std::memset(ctx->block, 0, sizeof ctx->block);
}

void psx_sha256_update(PsxSha256Ctx* ctx, const void* data, uint64_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p || n == 0) return;
  ctx->total += n;
  if (ctx->buffered) {
    uint64_t take = 64 - ctx->buffered;
    if (take > n) take = n;
    std::memcpy(ctx->block + ctx->buffered, p, take);
    ctx->buffered += take;
    p += take;
    n -= take;
    if (ctx->buffered < 64) return;
    blocks(ctx->h, ctx->block, 1);
    ctx->buffered = 0;
  }
  if (n >= 64) {
    blocks(ctx->h, p, n / 64);
    p += n & ~uint64_t(63);
    n &= 63;
  }
  if (n) {
    std::memcpy(ctx->block, p, n);
    ctx->buffered = n;
  }
}

void psx_sha256_final(PsxSha256Ctx* ctx, uint8_t out[32]) {
  const uint64_t bits = ctx->total * 8;
  uint8_t pad[72] = {0x80};
  const uint64_t padlen = (ctx->buffered < 56) ? (56 - ctx->buffered) : (120 - ctx->buffered);
  uint8_t len[8];
  for (int i = 0; i < 8; i++) len[i] = uint8_t(bits >> (56 - 8 * i));
  const uint64_t total = ctx->total;
  psx_sha256_update(ctx, pad, padlen);
  psx_sha256_update(ctx, len, 8);
  ctx->total = total;
  for (int i = 0; i < 8; i++) {
    out[4 * i] = uint8_t(ctx->h[i] >> 24);
    out[4 * i + 1] = uint8_t(ctx->h[i] >> 16);
    out[4 * i + 2] = uint8_t(ctx->h[i] >> 8);
    out[4 * i + 3] = uint8_t(ctx->h[i]);
  }
}

void psx_sha256_compute(const void* data, uint64_t n, uint8_t out[32]) {
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  psx_sha256_update(&ctx, data, n);
  psx_sha256_final(&ctx, out);
}
