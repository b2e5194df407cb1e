// `tessarin --headless --debug-port N`: the server answers while a guest
// program runs, and quit ends the program with status 0.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/host_clock.h"
#include "platform/loopback_socket.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;
using nlohmann::json;

namespace {

// One request; retries the connection while the program starts up.
std::string ask(int port, const std::string& line) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    int s = platform_tcp_connect_loopback(port);
    if (s < 0) {
      psx_host_sleep_ms(20);
      continue;
    }
    platform_socket_set_timeouts(s, 20000, 5000);
    platform_socket_send(s, line.data(), line.size());
    std::string reply;
    char buf[4096];
    for (long n; (n = platform_socket_recv(s, buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
    platform_socket_close(s);
    return reply;
  }
  return "";
}

TEST(DebugPort, TheServerAnswersWhileTheGuestRunsAndQuitEndsTheProgram) {
  const fs::path dir = test_support::temp_dir();
  const SyntheticBios bios = make_synthetic_bios(dir);
  fs::create_directories(dir / "cards");
  int holder = platform_tcp_listen_loopback(0, 1, nullptr);
  const int port = platform_socket_local_port(holder);
  platform_socket_close(holder);

  std::string pong, frame, words, quit;
  std::thread client([&] {
    pong = ask(port, "{\"cmd\":\"ping\",\"id\":1}\n");
    frame = ask(port, "{\"cmd\":\"frame\",\"id\":2}\n");
    words = ask(port, "{\"cmd\":\"mem_words\",\"id\":3,\"addr\":\"0x801F0000\",\"count\":1}\n");
    quit = ask(port, "{\"cmd\":\"quit\",\"id\":4}\n");
  });
  const fs::path program = test_support::guest_dir() / "debug_spin.bin";
  ProcResult r = run_startup_child({"--headless", "--bios", bios.image.string(), "--memcard-dir",
                                    (dir / "cards").string(), "--debug-port", std::to_string(port)},
                                   dir, [bios, program] { register_exe_boot_backend(bios, program); });
  client.join();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("tessarin: debug server LISTENING on 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << r.out;
  EXPECT_EQ(json::parse(pong, nullptr, false), json::parse(R"({"id":0,"ok":true,"pong":true,"io_thread":true})"))
      << pong;
  json f = json::parse(frame, nullptr, false);
  ASSERT_FALSE(f.is_discarded()) << frame;
  EXPECT_EQ(f["id"], 2);
  EXPECT_TRUE(f["frame"].is_number());
  json w = json::parse(words, nullptr, false);
  ASSERT_FALSE(w.is_discarded()) << words;
  EXPECT_EQ(w["words"].size(), 1u);
  EXPECT_EQ(json::parse(quit, nullptr, false), json::parse(R"({"id":4,"ok":true})")) << quit;
  // The guest was stopped by quit, not by reaching its end.
  EXPECT_EQ(r.out.find("execution completed"), std::string::npos) << r.out;
}

}  // namespace
