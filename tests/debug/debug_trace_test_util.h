#pragma once
// Runs tracing commands on this thread as debug_server_poll would and parses
// the one reply object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <nlohmann/json.hpp>
#include <string>

#include "debug/debug_server_internal.h"
#include "debug/debug_trace_rings.h"

namespace trace_test {

// The reply text as sent (lines joined by the newline of each reply line).
inline std::string raw(const std::string& line) { return debug_server_execute(line.c_str()); }

// The reply parsed as one JSON object; a reply that is not JSON fails the test.
inline nlohmann::json cmd(const std::string& line) {
  std::string r = raw(line);
  nlohmann::json j = nlohmann::json::parse(r, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << line << " -> " << r;
  return j;
}

// The text a freeze exporter writes to a descriptor.
inline std::string export_text(int (*exporter)(int, uint32_t), uint32_t n) {
  char path[] = "/tmp/tessarin_freezeXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  int written = exporter(fd, n);
  lseek(fd, 0, SEEK_SET);
  std::string text(static_cast<size_t>(written > 0 ? written : 0), '\0');
  EXPECT_EQ(read(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  unlink(path);
  return text;
}

}  // namespace trace_test
