#pragma once
// A reply built in one heap buffer sized from the request: appends never pass
// the buffer, and a piece that does not fit whole is left out, so the text
// stays one valid JSON object as long as the caller keeps room for its tail.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

class ReplyText {
 public:
  explicit ReplyText(size_t capacity)
      : buf_(static_cast<char*>(malloc(capacity))), cap_(buf_ ? capacity : 0) {
    if (buf_) buf_[0] = '\0';
  }
  ~ReplyText() { free(buf_); }
  ReplyText(const ReplyText&) = delete;
  ReplyText& operator=(const ReplyText&) = delete;

  bool ok() const { return buf_ != nullptr; }
  size_t size() const { return len_; }
  size_t capacity() const { return cap_; }
  const char* c_str() const { return buf_ ? buf_ : ""; }

  // Appends the formatted piece when it fits with `reserve` bytes to spare;
  // false (nothing appended) otherwise.
  bool add_reserving(size_t reserve, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    if (!buf_ || len_ + reserve >= cap_) return false;
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(buf_ + len_, cap_ - len_ - reserve, format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= cap_ - len_ - reserve) {
      buf_[len_] = '\0';
      return false;
    }
    len_ += static_cast<size_t>(n);
    return true;
  }
  // The closing text: may use the reserved room.
  bool add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!buf_ || len_ >= cap_) return false;
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(buf_ + len_, cap_ - len_, format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= cap_ - len_) {
      buf_[len_] = '\0';
      return false;
    }
    len_ += static_cast<size_t>(n);
    return true;
  }
  // Lower-case hex pairs of `n` bytes, stopping while three bytes or fewer
  // would remain (room for the closing quote and brace).
  size_t add_hex(const unsigned char* bytes, size_t n, size_t reserve = 3) {
    static const char kDigits[] = "0123456789abcdef";
    size_t i = 0;
    for (; i < n && buf_ && len_ + 2 + reserve < cap_; ++i) {
      buf_[len_++] = kDigits[bytes[i] >> 4];
      buf_[len_++] = kDigits[bytes[i] & 15];
    }
    if (buf_ && len_ < cap_) buf_[len_] = '\0';
    return i;
  }

 private:
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
};
