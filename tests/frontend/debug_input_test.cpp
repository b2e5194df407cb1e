// End to end: `tessarin --headless --debug-port N` boots a guest program that
// reads pad 1 through the real controller port once per frame and logs every
// change of its button word; a press sent over TCP reaches that log for as
// many pad samples as it asked for, then the pad reads released again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_clock.h"
#include "runtime/core/memory.h"
#include "tests/support/debug_client.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;
using nlohmann::json;

namespace {

// The program's log: GUEST_OUT[1] entries of (frame, word) from GUEST_OUT[2].
constexpr uint32_t kOut = 0x801F0000u;

void dump_log() {
  std::string text;
  const uint32_t n = psx_read_word(kOut + 4);
  for (uint32_t i = 0; i < n && i < 64; ++i) {
    char line[48];
    std::snprintf(line, sizeof line, "%u %04X\n", psx_read_word(kOut + 8 + 8 * i),
                  psx_read_word(kOut + 12 + 8 * i) & 0xFFFF);
    text += line;
  }
  write_text(fs::absolute("pad_log.txt"), text);
}

uint32_t log_entries(int port, const std::function<bool()>& give_up) {
  const json r = json::parse(
      test_support::debug_port_ask(port, R"({"cmd":"mem_words","id":1,"addr":"0x801F0004","count":1})" "\n", give_up),
      nullptr, false);
  if (!r.is_object() || r.value("words", json::array()).size() != 1) return 0;
  return uint32_t(std::strtoul(r["words"][0].get<std::string>().c_str(), nullptr, 16));
}

TEST(DebugInput, APressOverTcpReachesTheGuestsPadForItsSamples) {
  const fs::path dir = test_support::temp_dir();
  const SyntheticBios bios = make_synthetic_bios(dir);
  fs::create_directories(dir / "cards");
  const int port = test_support::free_loopback_port();
  std::atomic<bool> ended{false};
  std::string press, clear;
  std::thread client([&] {
    const auto give_up = [&] { return ended.load(); };
    // The program has logged the released pad once it runs.
    const uint64_t limit = psx_host_mono_ms() + 30000;
    while (!ended.load() && log_entries(port, give_up) < 1 && psx_host_mono_ms() < limit) psx_host_sleep_ms(20);
    // Cross and start held for 30 samples (one per frame headless).
    press = test_support::debug_port_ask(port, R"({"cmd":"press","id":2,"buttons":49143,"frames":30})" "\n", give_up);
    while (!ended.load() && log_entries(port, give_up) < 3 && psx_host_mono_ms() < limit) psx_host_sleep_ms(20);
    clear = test_support::debug_port_ask(port, R"({"cmd":"clear_input","id":4})" "\n", give_up);
    test_support::debug_port_ask(port, R"({"cmd":"write_ram","id":5,"addr":"0x801F0000","val":"0x1"})" "\n", give_up);
  });
  const fs::path program = test_support::guest_dir() / "pad_log.bin";
  ProcResult r = run_startup_child({"--headless", "--bios", bios.image.string(), "--memcard-dir",
                                    (dir / "cards").string(), "--debug-port", std::to_string(port)},
                                   dir, [bios, program] {
                                     register_exe_boot_backend(bios, program);
                                     std::atexit(dump_log);
                                   });
  ended.store(true);
  client.join();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(json::parse(press, nullptr, false), json::parse(R"({"id":2,"ok":true})")) << press;
  EXPECT_EQ(json::parse(clear, nullptr, false), json::parse(R"({"id":4,"ok":true})")) << clear;
  // Released, then cross and start for the press's 30 samples, then released.
  std::vector<std::pair<unsigned, std::string>> log;
  const std::string text = read_text(dir / "pad_log.txt");
  for (size_t pos = 0; pos < text.size();) {
    const size_t nl = text.find('\n', pos);
    const std::string line = text.substr(pos, nl - pos);
    log.emplace_back(unsigned(std::stoul(line)), line.substr(line.find(' ') + 1));
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  ASSERT_EQ(log.size(), 3u) << text << r.out << r.err;
  EXPECT_EQ(log[0].second, "FFFF");
  EXPECT_EQ(log[1].second, "BFF7");
  EXPECT_EQ(log[2].second, "FFFF");
  EXPECT_EQ(log[2].first - log[1].first, 30u) << text;
}

}  // namespace
