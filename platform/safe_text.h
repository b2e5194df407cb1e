#pragma once
// Text assembled in a caller's fixed buffer without the C library's formatter
// or the heap, so that a crash handler can build its report in signal
// context. Appends that do not fit are dropped whole and remembered in
// `overflow`; the text stays NUL-terminated.
#include <cstddef>
#include <cstdint>

struct SafeText {
  char* buf;
  size_t cap;  // bytes of buf, the terminator included
  size_t len;
  bool overflow;
};

inline SafeText safe_text(char* buf, size_t cap) {
  if (cap) buf[0] = '\0';
  return SafeText{buf, cap, 0, false};
}

inline size_t safe_strlen(const char* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// Appends n bytes; false (and nothing appended) when they do not fit.
inline bool safe_put_n(SafeText& t, const char* s, size_t n) {
  if (t.cap == 0 || t.len + n + 1 > t.cap) {
    t.overflow = true;
    return false;
  }
  for (size_t i = 0; i < n; ++i) t.buf[t.len + i] = s[i];
  t.len += n;
  t.buf[t.len] = '\0';
  return true;
}
inline bool safe_put(SafeText& t, const char* s) { return safe_put_n(t, s, safe_strlen(s)); }
inline bool safe_put_char(SafeText& t, char c) { return safe_put_n(t, &c, 1); }

inline bool safe_put_u64(SafeText& t, uint64_t v) {
  char d[24];
  size_t n = 0;
  do {
    d[sizeof d - 1 - n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  return safe_put_n(t, d + sizeof d - n, n);
}

inline bool safe_put_i64(SafeText& t, int64_t v) {
  if (v >= 0) return safe_put_u64(t, uint64_t(v));
  char d[24];
  uint64_t m = uint64_t(0) - uint64_t(v);
  size_t n = 0;
  do {
    d[sizeof d - 1 - n++] = char('0' + m % 10);
    m /= 10;
  } while (m);
  d[sizeof d - 1 - n++] = '-';
  return safe_put_n(t, d + sizeof d - n, n);
}

// Hexadecimal with at least `digits` digits (no prefix).
inline bool safe_put_hex(SafeText& t, uint64_t v, int digits, bool upper = true) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char d[20];
  size_t n = 0;
  do {
    d[sizeof d - 1 - n++] = set[v & 15];
    v >>= 4;
  } while (v || n < size_t(digits));
  return safe_put_n(t, d + sizeof d - n, n);
}

// "0x" and eight upper-case digits, in double quotes: the diagnostic files'
// form of a 32-bit value.
inline bool safe_put_hex32_quoted(SafeText& t, uint32_t v) {
  char d[13] = {'"', '0', 'x'};
  const char* set = "0123456789ABCDEF";
  for (int i = 0; i < 8; ++i) d[3 + i] = set[(v >> (28 - 4 * i)) & 15];
  d[11] = '"';
  return safe_put_n(t, d, 12);
}

// How outside text becomes a JSON string body: quote and backslash get a
// backslash; control characters are dropped or become blanks; the escaped
// text never exceeds max_bytes.
enum SafeControl { kSafeDropControl, kSafeBlankControl };
inline bool safe_put_escaped(SafeText& t, const char* s, size_t max_bytes, SafeControl control) {
  size_t used = 0;
  bool ok = true;
  for (; s && *s; ++s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    char out[2];
    size_t n = 0;
    if (c < 0x20) {
      if (control == kSafeDropControl) continue;
      out[n++] = ' ';
    } else {
      if (c == '"' || c == '\\') out[n++] = '\\';
      out[n++] = char(c);
    }
    if (used + n > max_bytes) break;
    ok = safe_put_n(t, out, n) && ok;
    used += n;
  }
  return ok;
}
