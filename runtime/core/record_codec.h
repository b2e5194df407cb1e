#pragma once
// Bounded little-endian field codec for device save records. A cursor with a
// null buffer only counts the bytes a record would take; every write and read
// checks the space left, so a short buffer fails instead of overrunning.
// Records are byte-deterministic: fields go one by one, never as host structs.
#include <cstdint>
#include <cstring>

struct PstCursor {
  uint8_t* cur;
  const uint8_t* end;
  uint64_t size;  // bytes written (or counted) so far
};

inline int pst_w_bytes(PstCursor* c, const void* src, uint32_t n) {
  if (c->cur) {
    if (!c->end || uint64_t(c->end - c->cur) < n) return 0;
    std::memcpy(c->cur, src, n);
    c->cur += n;
  }
  c->size += n;
  return 1;
}
inline int pst_w_u8(PstCursor* c, uint8_t v) { return pst_w_bytes(c, &v, 1); }
inline int pst_w_u16(PstCursor* c, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return pst_w_bytes(c, b, 2);
}
inline int pst_w_u32(PstCursor* c, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return pst_w_bytes(c, b, 4);
}
// Low word first, as two u32 fields.
inline int pst_w_u64(PstCursor* c, uint64_t v) {
  return pst_w_u32(c, uint32_t(v)) && pst_w_u32(c, uint32_t(v >> 32));
}
// n zero bytes (reserved space).
inline int pst_w_zero(PstCursor* c, uint32_t n) {
  if (c->cur) {
    if (!c->end || uint64_t(c->end - c->cur) < n) return 0;
    std::memset(c->cur, 0, n);
    c->cur += n;
  }
  c->size += n;
  return 1;
}

inline int pst_r_bytes(PstCursor* c, void* dst, uint32_t n) {
  if (!c->cur || !c->end || uint64_t(c->end - c->cur) < n) return 0;
  std::memcpy(dst, c->cur, n);
  c->cur += n;
  return 1;
}
// Passes over n bytes (reserved space) without looking at them.
inline int pst_r_skip(PstCursor* c, uint32_t n) {
  if (!c->cur || !c->end || uint64_t(c->end - c->cur) < n) return 0;
  c->cur += n;
  return 1;
}
inline int pst_r_u8(PstCursor* c, uint8_t* out) { return pst_r_bytes(c, out, 1); }
inline int pst_r_u16(PstCursor* c, uint16_t* out) {
  uint8_t b[2];
  if (!pst_r_bytes(c, b, 2)) return 0;
  *out = uint16_t(b[0] | b[1] << 8);
  return 1;
}
inline int pst_r_u32(PstCursor* c, uint32_t* out) {
  uint8_t b[4];
  if (!pst_r_bytes(c, b, 4)) return 0;
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return 1;
}
inline int pst_r_u64(PstCursor* c, uint64_t* out) {
  uint32_t lo, hi;
  if (!pst_r_u32(c, &lo) || !pst_r_u32(c, &hi)) return 0;
  *out = lo | uint64_t(hi) << 32;
  return 1;
}

// Field visitors. A device states its record once, as a template over the
// visitor (`io.u32(x.field)` ...), and the same list writes and reads it, so
// the two directions never disagree. The first failure sticks in `ok`; after
// it nothing more is written or read. Signed fields travel as their
// two's-complement bits.
struct PstWriter {
  PstCursor& c;
  int ok = 1;
  void u8(const uint8_t& v) { ok = ok && pst_w_u8(&c, v); }
  void u16(const uint16_t& v) { ok = ok && pst_w_u16(&c, v); }
  void i16(const int16_t& v) { ok = ok && pst_w_u16(&c, uint16_t(v)); }
  void u32(const uint32_t& v) { ok = ok && pst_w_u32(&c, v); }
  void i32(const int32_t& v) { ok = ok && pst_w_u32(&c, uint32_t(v)); }
  void u64(const uint64_t& v) { ok = ok && pst_w_u64(&c, v); }
  void bytes(const void* p, uint32_t n) { ok = ok && pst_w_bytes(&c, p, n); }
  void zero(uint32_t n) { ok = ok && pst_w_zero(&c, n); }
};

struct PstReader {
  PstCursor& c;
  int ok = 1;
  void u8(uint8_t& v) { ok = ok && pst_r_u8(&c, &v); }
  void u16(uint16_t& v) { ok = ok && pst_r_u16(&c, &v); }
  void i16(int16_t& v) {
    uint16_t u;
    if ((ok = ok && pst_r_u16(&c, &u))) v = int16_t(u);
  }
  void u32(uint32_t& v) { ok = ok && pst_r_u32(&c, &v); }
  void i32(int32_t& v) {
    uint32_t u;
    if ((ok = ok && pst_r_u32(&c, &u))) v = int32_t(u);
  }
  void u64(uint64_t& v) { ok = ok && pst_r_u64(&c, &v); }
  void bytes(void* p, uint32_t n) { ok = ok && pst_r_bytes(&c, p, n); }
  void zero(uint32_t n) { ok = ok && pst_r_skip(&c, n); }
  // Everything read and nothing left over.
  bool done() const { return ok && c.cur == c.end; }
};

// A reading cursor over a received record.
inline PstCursor pst_reading(const uint8_t* buf, uint64_t size) {
  return PstCursor{const_cast<uint8_t*>(buf), buf ? buf + size : nullptr, 0};
}
