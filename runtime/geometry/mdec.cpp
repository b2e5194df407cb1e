// MDEC: command intake, run-length decoding, inverse DCT and pixel output,
// the I/O registers, DMA entries, snapshot and the start-up self-test.
#include "runtime/geometry/mdec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define MDEC_HAVE_SSE2 1
#else
#define MDEC_HAVE_SSE2 0
#endif

#include "runtime/core/psx_cycles.h"
#include "runtime/core/record_codec.h"

MdecState mdec;
// File-local, but keeping the g_ names the rest of the system knows them by.
static uint32_t g_mdec_decode_count = 0;
uint64_t mdec_last_color_decode_cycle = static_cast<uint64_t>(-1000);

namespace {

constexpr uint64_t kNeverDecoded = static_cast<uint64_t>(-1000);
constexpr uint32_t kTraceSlots = 4096;
MdecTraceEvent* s_trace = nullptr;  // allocated on first use
uint64_t mdec_trace_seq = 0;
bool s_vector_paths = MDEC_HAVE_SSE2 != 0;

inline uint64_t mdec_clock_now() { return psx_cycle_count; }

}  // namespace

const uint8_t zigzag_to_linear[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

void mdec_test_set_vector_paths(int on) { s_vector_paths = on && MDEC_HAVE_SSE2; }

// ---- buffers ------------------------------------------------------------------

static bool grow_input(uint32_t need) {
  if (mdec.input_capacity >= need) return true;
  uint64_t cap = mdec.input_capacity ? mdec.input_capacity : 256;
  while (cap < need) cap *= 2;
  if (cap > 0xFFFFFFFFu) return false;
  void* p = std::realloc(mdec.input, cap * sizeof(uint16_t));
  if (!p) return false;
  mdec.input = static_cast<uint16_t*>(p);
  mdec.input_capacity = static_cast<uint32_t>(cap);
  return true;
}

static bool grow_output(uint64_t need) {
  if (mdec.output_capacity >= need) return true;
  uint64_t cap = mdec.output_capacity ? mdec.output_capacity : 4096;
  while (cap < need) cap *= 2;
  if (cap > 0xFFFFFFFFu) return false;
  void* p = std::realloc(mdec.output, cap);
  if (!p) return false;
  mdec.output = static_cast<uint8_t*>(p);
  mdec.output_capacity = static_cast<uint32_t>(cap);
  return true;
}

// ---- inverse DCT ----------------------------------------------------------------

static inline int16_t clamp_pixel9(int32_t s) {
  // Bits 15..23 of the sum as a 9-bit two's complement number, then -128..127.
  int32_t v = static_cast<int32_t>(static_cast<uint32_t>(s) << 8) >> 23;
  return static_cast<int16_t>(std::clamp(v, -128, 127));
}

// Kept scalar on purpose: this is the definition the vector path is checked against.
__attribute__((optimize("no-tree-vectorize"))) void mdec_idct_block_scalar(
    int16_t blk[64], const int16_t S[64]) {
  int16_t t[64];
  for (int r = 0; r < 8; ++r) {
    const int16_t* q = blk + 8 * r;
    bool zero = true;
    for (int j = 0; j < 8; ++j) zero &= q[j] == 0;
    if (zero) {
      for (int k = 0; k < 8; ++k) t[8 * k + r] = 0;
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      uint32_t sum = 0;
      for (int j = 0; j < 8; ++j)
        sum += static_cast<uint32_t>(static_cast<int32_t>(q[j]) * S[8 * k + j]);
      t[8 * k + r] = static_cast<int16_t>(static_cast<int32_t>(sum + 0x4000) >> 15);
    }
  }
  for (int k = 0; k < 8; ++k) {
    const int16_t* tr = t + 8 * k;
    bool zero = true;
    for (int r = 0; r < 8; ++r) zero &= tr[r] == 0;
    if (zero) {
      for (int m = 0; m < 8; ++m) blk[8 * k + m] = 0;
      continue;
    }
    for (int m = 0; m < 8; ++m) {
      uint32_t sum = 0x4000;
      for (int r = 0; r < 8; ++r)
        sum += static_cast<uint32_t>(static_cast<int32_t>(tr[r]) * S[8 * m + r]);
      blk[8 * k + m] = clamp_pixel9(static_cast<int32_t>(sum));
    }
  }
}

void idct_block_dc_only(int16_t blk[64], const int16_t S[64]) {
  const int32_t dc = blk[0];
  for (int k = 0; k < 8; ++k) {
    const int32_t w = static_cast<int16_t>((dc * S[8 * k] + 0x4000) >> 15);
    for (int m = 0; m < 8; ++m)
      blk[8 * k + m] =
          clamp_pixel9(static_cast<int32_t>(static_cast<uint32_t>(w * S[8 * m]) + 0x4000u));
  }
}

#if MDEC_HAVE_SSE2
// Four 4-lane vectors to one vector of their lane sums.
static inline __m128i hsum4(__m128i a, __m128i b, __m128i c, __m128i d) {
  __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// out[i] = dot(v, rows[i]) for the 8 rows, as two vectors of 4 sums.
static inline void dot8(__m128i v, const __m128i rows[8], __m128i& lo, __m128i& hi) {
  lo = hsum4(_mm_madd_epi16(v, rows[0]), _mm_madd_epi16(v, rows[1]), _mm_madd_epi16(v, rows[2]),
             _mm_madd_epi16(v, rows[3]));
  hi = hsum4(_mm_madd_epi16(v, rows[4]), _mm_madd_epi16(v, rows[5]), _mm_madd_epi16(v, rows[6]),
             _mm_madd_epi16(v, rows[7]));
}
#endif

void idct_block_sse2(int16_t blk[64], const int16_t S[64]) {
#if MDEC_HAVE_SSE2
  __m128i s[8], q[8];
  for (int i = 0; i < 8; ++i) {
    s[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 8 * i));
    q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + 8 * i));
  }
  const __m128i round = _mm_set1_epi32(0x4000);
  // First pass: row k of t holds dot(q row r, S row k) for r = 0..7.
  __m128i t[8];
  for (int k = 0; k < 8; ++k) {
    __m128i lo, hi;
    __m128i m[8];
    for (int r = 0; r < 8; ++r) m[r] = _mm_madd_epi16(q[r], s[k]);
    lo = hsum4(m[0], m[1], m[2], m[3]);
    hi = hsum4(m[4], m[5], m[6], m[7]);
    lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 15);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 15);
    // Keep the low 16 bits without saturating.
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
    t[k] = _mm_packs_epi32(lo, hi);
  }
  const __m128i pmin = _mm_set1_epi16(-128), pmax = _mm_set1_epi16(127);
  for (int k = 0; k < 8; ++k) {
    __m128i lo, hi;
    dot8(t[k], s, lo, hi);
    lo = _mm_srai_epi32(_mm_slli_epi32(_mm_add_epi32(lo, round), 8), 23);
    hi = _mm_srai_epi32(_mm_slli_epi32(_mm_add_epi32(hi, round), 8), 23);
    __m128i v = _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(lo, hi), pmax), pmin);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blk + 8 * k), v);
  }
#else
  mdec_idct_block_scalar(blk, S);
#endif
}

// ---- colour conversion ------------------------------------------------------------

static inline int wrap_clamp(int v) {
  v = ((v & 0x1FF) ^ 0x100) - 0x100;
  return std::clamp(v, -128, 127);
}

static inline void ycc_to_rgb(int y, int cr, int cb, int& r, int& g, int& b) {
  r = wrap_clamp(y + ((cr * 359 + 128) >> 8));
  g = wrap_clamp(y + ((((cb * -88) & ~31) + ((cr * -183) & ~7) + 128) >> 8));
  b = wrap_clamp(y + ((cb * 454 + 128) >> 8));
}

uint8_t* emit_rgb_pixel(uint8_t* out, int y, int cr, int cb) {
  int r, g, b;
  ycc_to_rgb(y, cr, cb, r, g, b);
  if (mdec.output_depth == 2) {
    const int flag = mdec.output_signed ? 0x80 : 0;
    out[0] = static_cast<uint8_t>((r + 128) ^ flag);
    out[1] = static_cast<uint8_t>((g + 128) ^ flag);
    out[2] = static_cast<uint8_t>((b + 128) ^ flag);
    return out + 3;
  }
  auto five = [](int c) {
    int v = (c + 128 + 4) >> 3;
    return static_cast<uint32_t>(v > 31 ? 31 : v);
  };
  uint32_t w = five(r) | (five(g) << 5) | (five(b) << 10);
  if (mdec.output_bit15) w |= 0x8000;
  if (mdec.output_signed) w ^= 0x4210;
  out[0] = static_cast<uint8_t>(w);
  out[1] = static_cast<uint8_t>(w >> 8);
  return out + 2;
}

__attribute__((optimize("no-tree-vectorize"))) uint8_t* mdec_encode_row24_scalar(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                                  int flag, uint8_t* out) {
  for (int i = 0; i < 8; ++i) {
    int r, g, b;
    ycc_to_rgb(y[i], cr[i >> 1], cb[i >> 1], r, g, b);
    *out++ = static_cast<uint8_t>((r + 128) ^ flag);
    *out++ = static_cast<uint8_t>((g + 128) ^ flag);
    *out++ = static_cast<uint8_t>((b + 128) ^ flag);
  }
  return out;
}

#if MDEC_HAVE_SSE2
// R, G and B of 8 pixels as 16-bit values already wrapped to 9 bits and
// clamped to -128..127 (the scalar ycc_to_rgb, eight lanes at a time).
static inline void ycc_to_rgb8(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                               __m128i& r, __m128i& g, __m128i& b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  __m128i cr4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr));
  __m128i cb4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb));
  // Pairs (c, 1) and (c, 0) per chroma sample, multiplied as 16x16 -> 32 bits.
  __m128i cr1 = _mm_unpacklo_epi16(cr4, one), cb1 = _mm_unpacklo_epi16(cb4, one);
  __m128i cr0 = _mm_unpacklo_epi16(cr4, zero), cb0 = _mm_unpacklo_epi16(cb4, zero);
  __m128i rr = _mm_srai_epi32(_mm_madd_epi16(cr1, _mm_set1_epi32((128 << 16) | 359)), 8);
  __m128i bb = _mm_srai_epi32(_mm_madd_epi16(cb1, _mm_set1_epi32((128 << 16) | 454)), 8);
  __m128i g1 = _mm_and_si128(_mm_madd_epi16(cb0, _mm_set1_epi32(0xFFA8)), _mm_set1_epi32(~31));
  __m128i g2 = _mm_and_si128(_mm_madd_epi16(cr0, _mm_set1_epi32(0xFF49)), _mm_set1_epi32(~7));
  __m128i gg = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(g1, g2), _mm_set1_epi32(128)), 8);
  __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  __m128i ylo = _mm_srai_epi32(_mm_unpacklo_epi16(yv, yv), 16);
  __m128i yhi = _mm_srai_epi32(_mm_unpackhi_epi16(yv, yv), 16);
  const __m128i pmin = _mm_set1_epi16(-128), pmax = _mm_set1_epi16(127);
  auto channel = [&](__m128i c) {
    // Each chroma term covers two neighbouring pixels.
    __m128i lo = _mm_add_epi32(ylo, _mm_unpacklo_epi32(c, c));
    __m128i hi = _mm_add_epi32(yhi, _mm_unpackhi_epi32(c, c));
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 23), 23);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 23), 23);
    return _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(lo, hi), pmax), pmin);
  };
  r = channel(rr);
  g = channel(gg);
  b = channel(bb);
}
#endif

uint8_t* mdec_encode_row24_sse2(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                                int flag, uint8_t* out) {
#if MDEC_HAVE_SSE2
  __m128i r, g, b;
  ycc_to_rgb8(y, cb, cr, r, g, b);
  // (c + 128) ^ flag equals c + (128 ^ flag) modulo 256.
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(128 ^ flag));
  alignas(16) uint16_t R[8], G[8], B[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(R), _mm_add_epi16(r, bias));
  _mm_store_si128(reinterpret_cast<__m128i*>(G), _mm_add_epi16(g, bias));
  _mm_store_si128(reinterpret_cast<__m128i*>(B), _mm_add_epi16(b, bias));
  for (int i = 0; i < 8; ++i) {
    out[0] = static_cast<uint8_t>(R[i]);
    out[1] = static_cast<uint8_t>(G[i]);
    out[2] = static_cast<uint8_t>(B[i]);
    out += 3;
  }
  return out;
#else
  return mdec_encode_row24_scalar(y, cb, cr, flag, out);
#endif
}

__attribute__((optimize("no-tree-vectorize"))) uint8_t* mdec_encode_row15_scalar(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                                  int is_signed, int bit15, uint8_t* out) {
  for (int i = 0; i < 8; ++i) {
    int r, g, b;
    ycc_to_rgb(y[i], cr[i >> 1], cb[i >> 1], r, g, b);
    auto five = [](int c) {
      const int v = (c + 128 + 4) >> 3;
      return static_cast<uint32_t>(v > 31 ? 31 : v);
    };
    uint32_t w = five(r) | (five(g) << 5) | (five(b) << 10);
    if (bit15) w |= 0x8000;
    if (is_signed) w ^= 0x4210;
    *out++ = static_cast<uint8_t>(w);
    *out++ = static_cast<uint8_t>(w >> 8);
  }
  return out;
}

uint8_t* mdec_encode_row15_sse2(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                                int is_signed, int bit15, uint8_t* out) {
#if MDEC_HAVE_SSE2
  __m128i r, g, b;
  ycc_to_rgb8(y, cb, cr, r, g, b);
  const __m128i round = _mm_set1_epi16(128 + 4), cap = _mm_set1_epi16(31);
  auto five = [&](__m128i c) { return _mm_min_epi16(_mm_srai_epi16(_mm_add_epi16(c, round), 3), cap); };
  __m128i w = _mm_or_si128(five(r), _mm_or_si128(_mm_slli_epi16(five(g), 5), _mm_slli_epi16(five(b), 10)));
  const int extra = (bit15 ? 0x8000 : 0) ^ (is_signed ? 0x4210 : 0);
  w = _mm_xor_si128(w, _mm_set1_epi16(static_cast<int16_t>(extra)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
  return out + 16;
#else
  return mdec_encode_row15_scalar(y, cb, cr, is_signed, bit15, out);
#endif
}

// ---- decoding ------------------------------------------------------------------

static inline int32_t sext10(uint32_t h) { return static_cast<int32_t>((h & 0x3FF) ^ 0x200) - 0x200; }

static inline int16_t clamp_coef(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, -16384, 16383));
}

static void decode_rle_block(int16_t blk[64], const uint8_t qt[64], uint32_t& p, uint32_t n) {
  const uint16_t* in = mdec.input;
  ++mdec.decode_blocks;
  uint32_t h = in[p++];
  while (h == 0xFE00 && p < n) h = in[p++];
  const int32_t qs = static_cast<int32_t>(h >> 10);
  int32_t v = sext10(h);
  int32_t val;
  if (qt[0] == 0) {
    val = v * 32;
  } else {
    val = v * qt[0] * 16;
    if (v > 0) val -= 8;
    else if (v < 0) val += 8;
  }
  blk[0] = clamp_coef(val);
  bool ac = false;
  uint32_t k = 0;
  while (p < n && k != 63) {
    h = in[p++];
    if (h == 0xFE00) break;
    k += (h >> 10) + 1;
    if (k > 63) break;
    v = sext10(h);
    const int32_t m = qt[k] * qs;
    if (m == 0) {
      val = v * 32;
    } else {
      val = ((v * m) >> 3) * 16;
      if (v > 0) val -= 8;
      else if (v < 0) val += 8;
    }
    // Positions only move forward, so no entry is written twice.
    const int16_t c = clamp_coef(val);
    blk[zigzag_to_linear[k]] = c;
    ac |= c != 0;
  }
  if (!ac) idct_block_dc_only(blk, mdec.scale_table);
  else if (s_vector_paths) idct_block_sse2(blk, mdec.scale_table);
  else mdec_idct_block_scalar(blk, mdec.scale_table);
}

static void convert_macroblock(int16_t (*b)[64], uint8_t* out) {
  const int16_t* cr = b[0];
  const int16_t* cb = b[1];
  const bool depth24 = mdec.output_depth == 2;
  const int flag = mdec.output_signed ? 128 : 0;
  for (int y = 0; y < 16; ++y) {
    for (int half = 0; half < 2; ++half) {
      const int16_t* yrow = b[2 + (y >> 3) * 2 + half] + (y & 7) * 8;
      const int ci = (y >> 1) * 8 + half * 4;
      if (depth24) {
        out = s_vector_paths ? mdec_encode_row24_sse2(yrow, cb + ci, cr + ci, flag, out)
                             : mdec_encode_row24_scalar(yrow, cb + ci, cr + ci, flag, out);
      } else if (s_vector_paths) {
        out = mdec_encode_row15_sse2(yrow, cb + ci, cr + ci, mdec.output_signed, mdec.output_bit15, out);
      } else {
        out = mdec_encode_row15_scalar(yrow, cb + ci, cr + ci, mdec.output_signed, mdec.output_bit15, out);
      }
    }
  }
}

static void execute_decode() {
  ++g_mdec_decode_count;
  mdec.decode_macroblocks = mdec.decode_blocks = 0;
  mdec.decode_stop_reason = mdec.decode_input_pos = 0;
  mdec.output_size = mdec.output_pos = 0;
  mdec.decode_input_end = mdec.input_count;
  mdec.dma_out_words = mdec.dma_read_underflows = 0;
  const uint32_t n = mdec.input_count;
  uint32_t p = 0;
  if (mdec.output_depth < 2) {
    while (p < n) {
      int16_t blk[64] = {};
      decode_rle_block(blk, mdec.luma_quant, p, n);
      if (grow_output(static_cast<uint64_t>(mdec.output_size) + 64)) {
        uint8_t* o = mdec.output + mdec.output_size;
        const int bias = mdec.output_signed ? 0 : 128;
        for (int i = 0; i < 64; ++i) o[i] = static_cast<uint8_t>(blk[i] + bias);
        mdec.output_size += 64;
      }
      ++mdec.decode_macroblocks;
    }
    mdec.decode_stop_reason = MDEC_STOP_INPUT_END;
    mdec.decode_input_pos = p;
    return;
  }
  const uint32_t mb_bytes = mdec.output_depth == 2 ? 768 : 512;
  mdec.decode_stop_reason = MDEC_STOP_INPUT_END;
  while (p < n) {
    int16_t b[6][64] = {};
    bool cut = false;
    for (int i = 0; i < 6; ++i) {
      if (i > 0 && p >= n) {
        mdec.decode_stop_reason = MDEC_STOP_AFTER_CR + static_cast<uint32_t>(i - 1);
        cut = true;
        break;
      }
      decode_rle_block(b[i], i < 2 ? mdec.chroma_quant : mdec.luma_quant, p, n);
    }
    if (cut) break;
    if (grow_output(static_cast<uint64_t>(mdec.output_size) + mb_bytes)) {
      convert_macroblock(b, mdec.output + mdec.output_size);
      mdec.output_size += mb_bytes;
    }
    ++mdec.decode_macroblocks;
  }
  mdec.decode_input_pos = p;
  mdec_last_color_decode_cycle = mdec_clock_now();
}

static void end_command() {
  mdec.expected_halfwords = 0;
  mdec.input_count = 0;
  mdec.busy = 0;
}

static void execute_command() {
  switch (mdec.command >> 29) {
    case 1:
      execute_decode();
      break;
    case 2: {
      auto byte_at = [](uint32_t i) {
        return static_cast<uint8_t>(mdec.input[i >> 1] >> ((i & 1) * 8));
      };
      for (uint32_t i = 0; i < 64; ++i) mdec.luma_quant[i] = byte_at(i);
      if (mdec.command & 1) {
        for (uint32_t i = 0; i < 64; ++i) mdec.chroma_quant[i] = byte_at(64 + i);
      } else {
        std::memcpy(mdec.chroma_quant, mdec.luma_quant, 64);
      }
      break;
    }
    case 3:
      for (int i = 0; i < 64; ++i)
        mdec.scale_table[8 * (i % 8) + i / 8] = static_cast<int16_t>(mdec.input[i]) >> 3;
      break;
    default:
      break;
  }
  end_command();
}

void mdec_write_data(uint32_t word) {
  if (mdec.busy && mdec.input_count < mdec.expected_halfwords) {
    mdec.input[mdec.input_count++] = static_cast<uint16_t>(word);
    if (mdec.input_count < mdec.expected_halfwords)
      mdec.input[mdec.input_count++] = static_cast<uint16_t>(word >> 16);
    if (mdec.input_count >= mdec.expected_halfwords) execute_command();
    return;
  }
  mdec.command = word;
  mdec.current_block = 4;
  mdec.busy = 1;
  mdec.input_count = 0;
  mdec.output_bit15 = (word >> 25) & 1;
  mdec.output_signed = (word >> 26) & 1;
  mdec.output_depth = (word >> 27) & 3;
  switch (word >> 29) {
    case 1:
      mdec.expected_halfwords = 2 * (word & 0xFFFF);
      break;
    case 2:
      mdec.expected_halfwords = (word & 1) ? 64 : 32;
      break;
    case 3:
      mdec.expected_halfwords = 64;
      break;
    default:
      mdec.expected_halfwords = 0;
      break;
  }
  if (mdec.expected_halfwords == 0 || !grow_input(mdec.expected_halfwords)) end_command();
}

// ---- registers ------------------------------------------------------------------

static inline bool output_pending() { return mdec.output_pos < mdec.output_size; }

static uint32_t status_word() {
  const bool out = output_pending();
  const bool busy = mdec.busy != 0;
  const bool full = busy && mdec.input_count >= mdec.expected_halfwords;
  uint32_t s = 0;
  if (!out) s |= 1u << 31;
  if (out || full) s |= 1u << 30;
  if (busy) s |= 1u << 29;
  if (!out && !full && mdec.enable_dma_in) s |= 1u << 28;
  if (out && mdec.enable_dma_out) s |= 1u << 27;
  s |= static_cast<uint32_t>(mdec.output_depth & 3) << 25;
  s |= static_cast<uint32_t>(mdec.output_signed & 1) << 24;
  s |= static_cast<uint32_t>(mdec.output_bit15 & 1) << 23;
  s |= static_cast<uint32_t>(mdec.current_block & 7) << 16;
  if (busy && !full)
    s |= (((mdec.expected_halfwords - mdec.input_count + 1) >> 1) - 1) & 0xFFFF;
  else
    s |= 0xFFFF;
  return s;
}

void mdec_write(uint32_t addr, uint32_t value) {
  if ((addr & 7) == 0) {
    mdec_write_data(value);
    return;
  }
  if (value & 0x80000000u) {
    MdecState keep = mdec;
    std::memset(&mdec, 0, sizeof mdec);
    mdec.input = keep.input;
    mdec.input_capacity = keep.input_capacity;
    mdec.output = keep.output;
    mdec.output_capacity = keep.output_capacity;
    std::memcpy(mdec.luma_quant, keep.luma_quant, 64);
    std::memcpy(mdec.chroma_quant, keep.chroma_quant, 64);
    std::memcpy(mdec.scale_table, keep.scale_table, sizeof mdec.scale_table);
    mdec.output_depth = 3;
    mdec.current_block = 4;
  }
  mdec.enable_dma_in = (value >> 30) & 1;
  mdec.enable_dma_out = (value >> 29) & 1;
}

uint32_t mdec_read(uint32_t addr) {
  if ((addr & 7) == 0) return mdec_dma_read_word();
  mdec.last_status = status_word();
  return mdec.last_status;
}

// ---- DMA ---------------------------------------------------------------------------

int mdec_dma_write_ready() {
  if (output_pending()) return 0;
  if (!mdec.busy) return 1;
  return mdec.input_count < mdec.expected_halfwords ? 1 : 0;
}

void mdec_dma_write_word(uint32_t word) { mdec_write_data(word); }

uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t count) {
  uint32_t taken = 0;
  while (taken < count) {
    if (output_pending()) break;
    if (!mdec.busy) {
      mdec_write_data(words[taken++]);
      continue;
    }
    if (mdec.input_count >= mdec.expected_halfwords) break;
    uint32_t k = std::min(count - taken, (mdec.expected_halfwords - mdec.input_count + 1) >> 1);
    for (uint32_t i = 0; i < k; ++i) {
      const uint32_t w = words[taken++];
      mdec.input[mdec.input_count++] = static_cast<uint16_t>(w);
      if (mdec.input_count < mdec.expected_halfwords)
        mdec.input[mdec.input_count++] = static_cast<uint16_t>(w >> 16);
    }
    if (mdec.input_count >= mdec.expected_halfwords) execute_command();
  }
  return taken;
}

int mdec_dma_read_ready() { return output_pending() ? 1 : 0; }

uint32_t mdec_dma_read_word() {
  ++mdec.dma_out_words;
  if (!output_pending()) {
    ++mdec.dma_read_underflows;
    mdec.output_size = mdec.output_pos = 0;
    return 0;
  }
  const uint32_t left = mdec.output_size - mdec.output_pos;
  const uint8_t* o = mdec.output + mdec.output_pos;
  uint32_t w = 0;
  const uint32_t n = left < 4 ? left : 4;
  for (uint32_t i = 0; i < n; ++i) w |= static_cast<uint32_t>(o[i]) << (8 * i);
  mdec.output_pos += n;
  if (mdec.output_pos >= mdec.output_size) mdec.output_size = mdec.output_pos = 0;
  return w;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "output words are copied as host words");

uint32_t mdec_dma_read_words(uint32_t* dst, uint32_t count) {
  // Whole words straight from the buffer (little-endian host), the tail word by word.
  uint32_t n = std::min(count, (mdec.output_size - mdec.output_pos) / 4);
  if (!output_pending()) n = 0;
  if (n) {
    std::memcpy(dst, mdec.output + mdec.output_pos, 4ull * n);
    mdec.output_pos += 4 * n;
    mdec.dma_out_words += n;
    if (mdec.output_pos >= mdec.output_size) mdec.output_size = mdec.output_pos = 0;
  }
  while (n < count && output_pending()) {
    const uint32_t underflows = mdec.dma_read_underflows;
    dst[n++] = mdec_dma_read_word();
    mdec.dma_read_underflows = underflows;
  }
  return n;
}

void mdec_debug_dma_in_start(uint32_t) {}
void mdec_debug_dma_out_start(uint32_t) {}
void mdec_debug_dma_in_end(uint32_t, uint32_t words) { mdec.dma_in_words += words; }
void mdec_debug_dma_out_end(uint32_t, uint32_t) {}

// ---- movie activity -----------------------------------------------------------------

uint32_t mdec_get_decode_count() { return g_mdec_decode_count; }

int mdec_recently_active(uint32_t frames) {
  const uint64_t now = mdec_clock_now();
  const uint64_t last = mdec_last_color_decode_cycle;
  return now >= last && now - last <= static_cast<uint64_t>(frames) * 338688u + 169344u;
}

int64_t mdec_color_age_cycles() {
  const uint64_t now = mdec_clock_now();
  const uint64_t last = mdec_last_color_decode_cycle;
  if (last == kNeverDecoded || now < last) return -1;
  return static_cast<int64_t>(now - last);
}

// ---- snapshot ------------------------------------------------------------------------

namespace {
constexpr uint32_t kSnapshotVersion = 1;
constexpr size_t kSnapshotFixed = 340;
constexpr uint32_t kMaxInputHalfwords = 0x400000;
constexpr uint32_t kMaxOutputBytes = 0x800000;

// The fixed part of the record in order; one list serves writing and reading.
// The input halfwords and the output bytes follow it.
template <class IO>
void head_fields(IO& io, uint32_t& version, MdecState& m, uint64_t& colour_age) {
  io.u32(version);
  for (uint32_t* w : {&m.command, &m.expected_halfwords, &m.last_status, &m.decode_macroblocks,
                      &m.decode_blocks, &m.decode_stop_reason, &m.decode_input_pos, &m.decode_input_end,
                      &m.dma_in_words, &m.dma_out_words, &m.dma_read_underflows, &m.output_pos})
    io.u32(*w);
  io.zero(8);  // reserved
  for (uint8_t* b : {&m.output_bit15, &m.output_signed, &m.output_depth, &m.current_block, &m.busy,
                     &m.input_full, &m.enable_dma_in, &m.enable_dma_out})
    io.u8(*b);
  io.bytes(m.luma_quant, 64);
  io.bytes(m.chroma_quant, 64);
  for (int16_t& v : m.scale_table) io.i16(v);
  io.u32(m.input_count);
  io.u32(m.output_size);
  io.u64(colour_age);
}
}  // namespace

size_t mdec_snapshot_bytes() {
  const uint64_t n = kSnapshotFixed + 2ull * mdec.input_count + mdec.output_size;
  return n > 0xFFFFFFFFull ? 0 : static_cast<size_t>(n);
}

void mdec_snapshot_write(uint8_t* d) {
  const size_t bytes = mdec_snapshot_bytes();
  if (!d || bytes == 0) return;
  PstCursor cur{d, d + bytes, 0};
  PstWriter w{cur};
  uint32_t version = kSnapshotVersion;
  const uint64_t now = mdec_clock_now();
  const uint64_t last = mdec_last_color_decode_cycle;
  uint64_t age = now >= last ? now - last : 1000;
  head_fields(w, version, mdec, age);
  for (uint32_t i = 0; i < mdec.input_count; ++i) w.u16(mdec.input[i]);
  if (mdec.output_size) w.bytes(mdec.output, mdec.output_size);
}

// Validates the whole record before any of it is applied.
int mdec_snapshot_read(const uint8_t* s, size_t len) {
  if (!s) return 0;
  PstCursor cur = pst_reading(s, len);
  PstReader r{cur};
  uint32_t version = 0;
  MdecState m = mdec;
  uint64_t age = 0;
  head_fields(r, version, m, age);
  if (!r.ok || version != kSnapshotVersion) return 0;
  const uint32_t n = m.input_count, l = m.output_size;
  if (n > kMaxInputHalfwords || l > kMaxOutputBytes || l < m.output_pos) return 0;
  // Intake appends up to the expected count, so it sizes the input buffer too.
  if (m.expected_halfwords > kMaxInputHalfwords || m.output_depth > 3) return 0;
  if (len != kSnapshotFixed + 2ull * n + l) return 0;
  if (!grow_input(std::max({n, m.expected_halfwords, 1u})) || !grow_output(std::max(l, 1u))) return 0;

  // The buffers are the live ones (just grown); everything else comes from the record.
  m.input = mdec.input;
  m.input_capacity = mdec.input_capacity;
  m.output = mdec.output;
  m.output_capacity = mdec.output_capacity;
  mdec = m;
  for (uint32_t i = 0; i < n; ++i) r.u16(mdec.input[i]);
  if (l) r.bytes(mdec.output, l);
  const uint64_t a = std::min<uint64_t>(age, uint64_t{1} << 40);
  const uint64_t now = mdec_clock_now();
  mdec_last_color_decode_cycle = now > a ? now - a : 0;
  return 1;
}

// ---- diagnostics -------------------------------------------------------------------

void mdec_debug_get_state(MdecDebugState* o) {
  if (!o) return;
  *o = MdecDebugState{mdec.command,          mdec.expected_halfwords, mdec.input_count,
                      mdec.output_size,      mdec.output_pos,         mdec.output_depth,
                      mdec.output_signed,    mdec.output_bit15,       mdec.busy,
                      mdec.input_full,       mdec.enable_dma_in,      mdec.enable_dma_out,
                      mdec.last_status,      mdec.decode_macroblocks, mdec.decode_blocks,
                      mdec.decode_stop_reason, mdec.decode_input_pos, mdec.decode_input_end,
                      mdec.dma_in_words,     mdec.dma_out_words,      mdec.dma_read_underflows};
}

uint64_t mdec_debug_get_event_total() { return mdec_trace_seq; }

uint32_t mdec_debug_copy_events(uint64_t first, uint64_t end, MdecTraceEvent* dst, uint32_t count) {
  if (!dst || !s_trace) return 0;
  const uint64_t total = mdec_trace_seq;
  const uint64_t oldest = total > kTraceSlots ? total - kTraceSlots : 0;
  uint64_t from = std::max(first, oldest);
  const uint64_t to = std::min(end, total);
  uint32_t n = 0;
  for (; from < to && n < count; ++from) dst[n++] = s_trace[from % kTraceSlots];
  return n;
}

void mdec_debug_clear() {
  if (s_trace) std::memset(s_trace, 0, sizeof(MdecTraceEvent) * kTraceSlots);
  mdec_trace_seq = 0;
}

// ---- start-up ------------------------------------------------------------------------

static uint32_t lcg_step(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s;
}

static void self_test() {
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 8; ++j) mdec.scale_table[8 * k + j] = static_cast<int16_t>(256 * ((((j - k) % 9) + 9) % 9 - 4));
  uint32_t s = 0xC0FFEE;
  for (int trial = 0; trial < 512; ++trial) {
    int16_t a[64] = {}, b[64];
    if (trial < 8) {
      for (int i = 0; i < 64; ++i) lcg_step(s);
      a[0] = static_cast<int16_t>(100 * trial);
      std::memcpy(b, a, sizeof a);
      int16_t c[64];
      std::memcpy(c, a, sizeof a);
      mdec_idct_block_scalar(c, mdec.scale_table);
      idct_block_dc_only(a, mdec.scale_table);
      idct_block_dc_only(b, mdec.scale_table);
      if (std::memcmp(a, b, sizeof a) != 0 || std::memcmp(a, c, sizeof a) != 0) std::abort();
      continue;
    }
    for (int i = 0; i < 64; ++i) a[i] = static_cast<int16_t>(static_cast<int32_t>(lcg_step(s) >> 16) - 32768);
    std::memcpy(b, a, sizeof a);
    mdec_idct_block_scalar(a, mdec.scale_table);
    idct_block_sse2(b, mdec.scale_table);
    if (std::memcmp(a, b, sizeof a) != 0) std::abort();
  }
  mdec.output_signed = 0;
  mdec.output_depth = 2;
  std::memset(mdec.scale_table, 0, sizeof mdec.scale_table);
  s = 0xBADC0DEE;
  for (int trial = 0; trial < 256 + 64; ++trial) {
    if (trial == 256) mdec.output_signed = 1;
    int16_t y[8], cb[4], cr[4];
    for (auto& v : y) v = static_cast<int16_t>(static_cast<int32_t>(lcg_step(s) % 255) - 128);
    for (auto& v : cb) v = static_cast<int16_t>(static_cast<int32_t>(lcg_step(s) % 255) - 128);
    for (auto& v : cr) v = static_cast<int16_t>(static_cast<int32_t>(lcg_step(s) % 255) - 128);
    uint8_t fast[24], ref[24];
    mdec_encode_row24_sse2(y, cb, cr, mdec.output_signed ? 128 : 0, fast);
    uint8_t* o = ref;
    for (int i = 0; i < 8; ++i) o = emit_rgb_pixel(o, y[i], cr[i >> 1], cb[i >> 1]);
    if (std::memcmp(fast, ref, sizeof fast) != 0) std::abort();
  }
  mdec.output_signed = 0;
  mdec.output_depth = 3;
}

void mdec_init() {
  uint16_t* input = mdec.input;
  uint8_t* output = mdec.output;
  const uint32_t in_cap = mdec.input_capacity, out_cap = mdec.output_capacity;
  std::memset(&mdec, 0, sizeof mdec);
  // Buffers only grow; a second start-up keeps them.
  mdec.input = input;
  mdec.input_capacity = in_cap;
  mdec.output = output;
  mdec.output_capacity = out_cap;
  mdec_debug_clear();
  mdec.output_depth = 3;
  mdec.current_block = 4;
  std::memset(mdec.luma_quant, 1, 64);
  std::memset(mdec.chroma_quant, 1, 64);
  mdec_last_color_decode_cycle = kNeverDecoded;
  // The fast paths behave the same for the whole process: one check at the
  // first start-up is enough, however often the machine is built again.
  static bool s_fast_paths_checked = false;
  if (!s_fast_paths_checked) {
    self_test();
    s_fast_paths_checked = true;
  }
  mdec.output_signed = 0;
  mdec.output_depth = 3;
}
