#pragma once
// Runs tracing commands on this thread as debug_server_poll would and parses
// the one reply object.
#include <gtest/gtest.h>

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

}  // namespace trace_test
