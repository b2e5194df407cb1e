#pragma once
// Runs debug commands in process, as debug_server_poll does, and parses the
// whole reply (every piece a line of its own) as one JSON object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "debug/debug_server_internal.h"

namespace debug_test {

inline nlohmann::json run(const std::string& line) {
  const std::string reply = debug_server_execute(line.c_str());
  EXPECT_FALSE(reply.empty()) << line;
  nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << line << "\n" << reply.substr(0, 2000);
  return j;
}

// "0x" and `digits` upper-case hex digits, as the replies write guest values.
inline std::string hex(uint64_t v, int digits) {
  char buf[24];
  snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace debug_test
