#pragma once
// Bounded little-endian field codec for device save records. A cursor with a
// null buffer only counts the bytes a record would take; every write and read
// checks the space left, so a short buffer fails instead of overrunning.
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

inline int pst_r_bytes(PstCursor* c, void* dst, uint32_t n) {
  if (!c->cur || !c->end || uint64_t(c->end - c->cur) < n) return 0;
  std::memcpy(dst, c->cur, n);
  c->cur += n;
  return 1;
}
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
