#include "platform/log.h"

#include <cstdio>
#include <string>

namespace {
void emit(FILE* f, const char* prefix, const char* fmt, va_list ap) {
  char buf[2048];
  vsnprintf(buf, sizeof buf, fmt, ap);
  std::string line = std::string(prefix) + buf;
  if (line.empty() || line.back() != '\n') line += '\n';
  fputs(line.c_str(), f);
}
}  // namespace

#define TESSARIN_LOG_FN(name, stream, prefix) \
  void name(const char* fmt, ...) {           \
    va_list ap;                               \
    va_start(ap, fmt);                        \
    emit(stream, prefix, fmt, ap);            \
    va_end(ap);                               \
  }
TESSARIN_LOG_FN(psx_log_info, stdout, "tessarin: ")
TESSARIN_LOG_FN(psx_log_warn, stderr, "tessarin: ")
TESSARIN_LOG_FN(psx_log_runtime, stdout, "tessarin runtime: ")
TESSARIN_LOG_FN(psx_log_runtime_warn, stderr, "tessarin runtime: ")
#undef TESSARIN_LOG_FN

void platform_log_line_buffered() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setvbuf(stderr, nullptr, _IOLBF, 0);
}
