#pragma once
// Bounded text building for replies made in one fixed buffer.
#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Appends at buf[*pos] and advances *pos; text that does not fit is cut and
// *pos stops at the last byte, so later appends stay inside the buffer.
__attribute__((format(printf, 4, 5))) inline void debug_appendf(char* buf, size_t cap, size_t* pos,
                                                               const char* format, ...) {
  if (!buf || cap == 0 || *pos >= cap - 1) return;
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(buf + *pos, cap - *pos, format, ap);
  va_end(ap);
  if (n < 0) return;
  *pos = *pos + static_cast<size_t>(n) < cap - 1 ? *pos + static_cast<size_t>(n) : cap - 1;
}
