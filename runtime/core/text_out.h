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
    const int n = std::snprintf(room > 0 ? buf + len : nullptr, room > 0 ? static_cast<size_t>(room) : 0, fmt, a...);
    if (n > 0) len += n < room ? n : (room > 0 ? room - 1 : 0);
  }
  int left() const { return size - len; }
};
