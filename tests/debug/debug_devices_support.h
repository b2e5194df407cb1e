#pragma once
// Runs debug commands in process, as debug_server_poll does, and parses the
// whole reply (every piece a line of its own) as one JSON object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "debug/debug_server_internal.h"
#include "runtime/core/memory.h"
#include "tests/support/test_paths.h"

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

// Loads a guest program's image at 0x80010000 and finds main (crt0's first
// call) and crt0's spin at _exit; false when either is missing.
inline bool load_guest(const char* name, uint32_t* main_pc, uint32_t* exit_pc) {
  const std::vector<uint8_t> bin = test_support::guest_binary(name);
  if (bin.size() < 64) return false;
  uint8_t* ram = memory_get_ram_ptr();
  std::memcpy(ram + 0x10000, bin.data(), bin.size());
  *exit_pc = test_support::guest_exit_pc(bin);
  *main_pc = 0;
  for (uint32_t a = 0x10000; a < (*exit_pc & 0x1FFFFFu) && !*main_pc; a += 4) {
    uint32_t w;
    std::memcpy(&w, ram + a, 4);
    if (w >> 26 == 3) *main_pc = 0x80000000u | (w & 0x03FFFFFFu) << 2;
  }
  return *exit_pc != 0 && *main_pc != 0;
}

}  // namespace debug_test
