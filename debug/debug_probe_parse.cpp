// The text parsers of probe and range lists. User text: bounded, never
// trusted; no other dependency, so the fuzz target builds them alone.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_probe.h"

namespace {

// One unsigned number of automatic base at *p; false for a sign, no digits or
// an overflow.
bool parse_number(const char*& p, uint32_t* out) {
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(p, &end, 0);
  if (end == p || errno == ERANGE || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  p = end;
  return true;
}

void skip_blank(const char*& p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
}

}  // namespace

int debug_parse_probe_list(const char* text, uint32_t* out, int capacity) {
  if (!text || !out || capacity <= 0) return 0;
  char copy[512];
  snprintf(copy, sizeof copy, "%s", text);
  int n = 0;
  char* save = nullptr;
  for (char* tok = strtok_r(copy, ", \t\n", &save); tok && n < capacity; tok = strtok_r(nullptr, ", \t\n", &save))
    out[n++] = static_cast<uint32_t>(strtoull(tok, nullptr, 0));
  return n;
}

int psx_debug_parse_trace_ranges(const char* text, TraceRange* out, int capacity) {
  if (!text || !out || capacity < 0) return -1;
  const char* p = text;
  skip_blank(p);
  if (*p == '\0') return 0;
  int stored = 0;
  for (;;) {
    uint32_t lo = 0, hi = 0;
    skip_blank(p);
    if (!parse_number(p, &lo)) return -1;
    skip_blank(p);
    if (*p++ != ',') return -1;
    skip_blank(p);
    if (!parse_number(p, &hi)) return -1;
    skip_blank(p);
    lo &= 0x1FFFFFFFu;
    hi &= 0x1FFFFFFFu;
    if (lo >= hi) return -1;
    if (stored >= capacity) return -2;
    out[stored++] = {lo, hi};
    if (*p == '\0') return stored;
    if (*p++ != ';') return -1;
    skip_blank(p);
    if (*p == '\0') return -1;  // a trailing separator
  }
}
