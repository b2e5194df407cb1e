#include "debug/debug_trace_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "debug/debug_server_internal.h"

bool TextBuf::alloc(size_t capacity) {
  free(p_);
  p_ = static_cast<char*>(malloc(capacity));
  cap_ = p_ ? capacity : 0;
  len_ = 0;
  if (p_) p_[0] = '\0';
  return p_ != nullptr;
}

void TextBuf::add(const char* format, ...) {
  if (!p_ || len_ + 1 >= cap_) return;
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(p_ + len_, cap_ - len_, format, ap);
  va_end(ap);
  if (n < 0) return;
  size_t room = cap_ - len_ - 1;
  len_ += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
}

bool key_num64(const char* line, const char* key, uint64_t* out) {
  char text[32];
  if (!json_get_str(line, key, text, sizeof text)) return false;
  *out = strtoull(text, nullptr, 0);
  return true;
}

bool key_num32(const char* line, const char* key, uint32_t* out) {
  uint64_t v = 0;
  if (!key_num64(line, key, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool debug_parse_number_pair(const char* text, const char* seps, uint32_t* a, uint32_t* b) {
  if (!text || !*text) return false;
  char* end = nullptr;
  if (*text == '-' || *text == '+') return false;
  const unsigned long long first = strtoull(text, &end, 0);
  if (end == text) return false;
  const char* p = end;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p || !strchr(seps, *p)) return false;
  ++p;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-' || *p == '+' || !*p) return false;
  const unsigned long long second = strtoull(p, &end, 0);
  if (end == p) return false;
  *a = static_cast<uint32_t>(first);
  *b = static_cast<uint32_t>(second);
  return true;
}

void FdOut::put(const char* format, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n <= 0) return;
  size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  if (used_ + len > sizeof buf_) flush();
  memcpy(buf_ + used_, line, len);
  used_ += len;
}

void FdOut::flush() {
  size_t done = 0;
  while (done < used_ && fd_ >= 0) {
    ssize_t w = ::write(fd_, buf_ + done, used_ - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  total_ += static_cast<int>(done);
  used_ = 0;
}
