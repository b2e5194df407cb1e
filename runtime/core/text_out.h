#pragma once
// Formatted text into a caller's fixed buffer, for the diagnostic reports.
#include <cstddef>
#include <cstdio>

// Appends formatted text when it fits; keeps the total length either way.
struct PsxTextOut {
  char* buf;
  int size;
  int len = 0;
  template <typename... A>
  void put(const char* fmt, A... a) {
    const int room = size - len;
    // A full buffer still measures the text.
    const int n = room > 0 ? std::snprintf(buf + len, static_cast<size_t>(room), fmt, a...)
                           : std::snprintf(nullptr, 0, fmt, a...);
    if (n > 0) len += n < room ? n : (room > 0 ? room - 1 : 0);
  }
  int left() const { return size - len; }
};
