// Ordering-table notes for another title's intro sequence.
#include "runtime/widescreen/tq_intro_ot.h"

namespace {

constexpr uint32_t kFirst = 0x800F0000u, kEnd = 0x800F8000u;

uint32_t s_last = 0, s_code = 0, s_glow = 0, s_box = 0, s_sibling = 0;

constexpr uint32_t tag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

bool qualifies(uint32_t a) { return (a & 3u) == 0 && a >= kFirst && a < kEnd; }

}  // namespace

uint32_t psx_tq_note_wood_batch_ot(uint32_t a) {
  if (qualifies(a)) s_last = a;
  return a - kFirst;
}

uint32_t psx_tq_note_wood_batch_ot_tagged(uint32_t a, uint32_t t) {
  if (qualifies(a)) {
    s_last = a;
    if (t == tag('C', 'O', 'D', 'E')) s_code = a;
    else if (t == tag('G', 'L', 'O', 'W')) s_glow = a;
    else if (t == tag('B', 'O', 'X', '_')) s_box = a;
  }
  return a - kFirst;
}

uint32_t psx_tq_wood_batch_ot() {
  if (s_code) return s_code;
  if (s_glow) return s_glow;
  if (s_box) return s_box;
  return s_last;
}

uint32_t psx_tq_note_sibling_ot_hint(uint32_t a) {
  if (qualifies(a)) s_sibling = a;
  return a - kFirst;
}

uint32_t psx_tq_sibling_ot_hint() { return s_sibling; }

void psx_tq_reset() { s_last = s_code = s_glow = s_box = s_sibling = 0; }
