// `tessarin --headless --debug-port N`: the server answers while a guest
// program runs, and quit ends the program with status 0.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/switches.h"
#include "tests/support/debug_client.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;
using nlohmann::json;

namespace {

using test_support::debug_port_ask;

TEST(DebugPort, TheServerAnswersWhileTheGuestRunsAndQuitEndsTheProgram) {
  const fs::path dir = test_support::temp_dir();
  const SyntheticBios bios = make_synthetic_bios(dir);
  fs::create_directories(dir / "cards");
  const int port = test_support::free_loopback_port();

  std::string pong, frame, words, quit;
  std::thread client([&] {
    pong = debug_port_ask(port, "{\"cmd\":\"ping\",\"id\":1}\n");
    frame = debug_port_ask(port, "{\"cmd\":\"frame\",\"id\":2}\n");
    words = debug_port_ask(port, "{\"cmd\":\"mem_words\",\"id\":3,\"addr\":\"0x801F0000\",\"count\":1}\n");
    quit = debug_port_ask(port, "{\"cmd\":\"quit\",\"id\":4}\n");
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

namespace {

// A fatal stop while the server listens ends as every fatal stop does: the
// run report names it and the status is 1 (the server's thread is stopped on
// the way out, not left running as the process ends).
TEST(DebugPort, AFatalStopWhileTheServerListensEndsWithStatusOneAndItsReport) {
  const fs::path dir = test_support::temp_dir();
  const SyntheticBios bios = make_synthetic_bios(dir);
  fs::create_directories(dir / "cards");
  const int port = test_support::free_loopback_port();
  ProcResult r = run_startup_child({"--headless", "--bios", bios.image.string(), "--memcard-dir",
                                    (dir / "cards").string(), "--debug-port", std::to_string(port)},
                                   dir, [bios] {
                                     ::setenv("PSX_EXIT_HALT", "1", 1);
                                     psx_switches_reload();
                                     register_synthetic_backend(bios);
                                   });
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("tessarin: debug server LISTENING on 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("tessarin runtime: fatal: top-level dispatch returned PC=0"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
  const std::string report = read_text(dir / "psx_last_run_report.json");
  EXPECT_NE(report.find("top-level dispatch returned PC=0"), std::string::npos) << report.substr(0, 2000);
}

}  // namespace
