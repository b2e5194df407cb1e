// Native overlays with real processes: a mipsel guest program boots through
// the program's start-up, reads routines from a genisoimage disc by CD-ROM DMA
// and calls them many times. The first run captures what it ran (the capture
// is the program's own, written at shutdown); `recomp overlay` compiles the
// capture into the cache the program reads at start-up; the next run calls
// the routines natively with the interpreted run's results, and also passes
// shadow verification. In one run the program's own background compile, on
// either tier, lands while the routines are still being called.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "config/config_loader.h"
#include "frontend/overlay_startup.h"
#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_loader.h"
#include "platform/fs.h"
#include "platform/host_clock.h"
#include "platform/process.h"
#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "tests/guest/overlay_routines.h"
#include "tests/support/debug_client.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace frontend_test;

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

// The routines' page as the disc holds it: each routine at its offset from
// OV_SUM_ENTRY (sum, call, rec and the helper call calls); the last word is
// the number of vertical blanks the program keeps calling them for at most (0:
// one pass of 400 rounds).
std::vector<uint8_t> code_sector(uint32_t frames) {
  std::vector<uint8_t> bytes(2048);
  auto put = [&](uint32_t entry, std::vector<uint32_t> words) {
    std::memcpy(bytes.data() + (entry - OV_SUM_ENTRY), words.data(), 4 * words.size());
  };
  put(OV_SUM_ENTRY, OV_SUM_WORDS);
  put(OV_CALL_ENTRY, OV_CALL_WORDS);
  put(OV_REC_ENTRY, OV_REC_WORDS);
  put(OV_HELPER_ENTRY, OV_HELPER_WORDS);
  std::memcpy(bytes.data() + 2044, &frames, 4);
  return bytes;
}

// What a run leaves: the program's results and the loader's counts, written
// by the child's last exit handler.
struct Outcome {
  int status = -1;
  std::string out, err;
  // 8 result words, return value, native calls, registered, checks,
  // divergences, compile runs, last exit, libraries built, failed, then the
  // shadow dump.
  std::vector<std::string> words;
};
constexpr size_t kDumpWord = 17;
// The calls into the routines in one pass of 400 rounds: sum, call (and from
// it the helper) once and rec at each of its (i & 15) + 1 levels, 3 x 400 +
// 25 x 136.
constexpr uint64_t kPassCalls = 4600;
// While its own compile runs the program keeps calling until the test stops
// it; the vertical blanks and the host time only bound a run whose compile
// never lands.
constexpr uint32_t kLiveFrames = 6000;
constexpr uint64_t kLiveHostLimitMs = 120000;
// After the stop request, how long the program may take to end before the
// test ends it.
constexpr uint64_t kStopGraceMs = 60000;
// The result word the program keeps its count of passes in.
constexpr uint32_t kPassesWord = 0x801F0000u + 4 * 6;

// One game id per tier and test: they may run at the same time and share the
// cache beside the program.
class OverlayDiscLoopTiers : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Each test its own ids too: CTest runs them as parallel processes, and
    // each clears its game's cache folder.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const bool own = name.find("OwnBackground") != std::string::npos;
    const bool quit = name.find("Quit") != std::string::npos;
    game_id_ = std::string(quit ? "SLUS-2704" : own ? "SLUS-2703" : "SLUS-2702") +
               (std::string(GetParam()) == "tcc" ? "8" : "7");
    if (platform_find_executable("genisoimage").empty()) GTEST_SKIP() << "genisoimage is not installed";
    dir_ = test_support::temp_dir();
    bios_ = make_synthetic_bios(dir_);
    fs::create_directories(dir_ / "cards");
    make_disc(0);
    program_ = test_support::guest_dir() / "overlay_disc.bin";
    const uintmax_t size = fs::file_size(program_);
    char text_size[32];
    std::snprintf(text_size, sizeof text_size, "0x%X", static_cast<unsigned>((size + 0xFFF) & ~0xFFFu));
    // The program's own code is the game's text; the routines lie above it.
    write_text(dir_ / "game.toml", std::string("[game]\nname = \"Overlay loop\"\nid = \"") + game_id_ +
                                       "\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\ntext_size = \"" +
                                       text_size +
                                       "\"\nentry_pc = \"0x80010000\"\nstack_base = \"0x801FFFF0\"\n"
                                       "discs = [\"disc.iso\"]\n[runtime]\noverlay_cache = true\n"
                                       "[recompiler]\nseeds = \"s\"\n");
    // The cache the program reads lies beside it (this test binary, in the child).
    cache_root_ = platform_exe_dir() / "cache";
    std::error_code ec;
    fs::remove_all(cache_root_ / game_id_, ec);
  }
  void make_disc(uint32_t frames) {
    fs::create_directories(dir_ / "iso");
    const std::vector<uint8_t> code = code_sector(frames);
    std::ofstream(dir_ / "iso" / "CODE.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
    write_text(dir_ / "iso" / "README.TXT", "routines for the overlay loop\n");
    ASSERT_EQ(test_support::run_command({"genisoimage", "-quiet", "-o", (dir_ / "disc.iso").string(),
                                         (dir_ / "iso").string()}),
              0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!cache_root_.empty()) fs::remove_all(cache_root_ / game_id_, ec);
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  Outcome run(const std::vector<std::string>& env, bool own_compile = false,
              const std::vector<std::string>& extra_args = {}) {
    std::vector<std::string> args = {"--headless", "--bios", bios_.image.string(), "--memcard-dir",
                                     (dir_ / "cards").string(), "--game", "game.toml"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    const SyntheticBios b = bios_;
    const fs::path program = program_;
    const fs::path captures = dir_ / "captures" / "overlay_captures.json";
    std::error_code ec;
    fs::remove(dir_ / "outcome.txt", ec);
    ProcResult r = run_startup_child(args, dir_, [b, program, captures, env, own_compile] {
      // For a test that must end a program that no longer answers.
      write_text(fs::absolute("child.pid"), std::to_string(::getpid()));
      // The child alone: its environment, then the switches read afresh.
      ::setenv("PSX_OVERLAY_CAPTURES", captures.c_str(), 1);
      if (!own_compile) ::setenv("PSX_OVERLAY_AUTOCOMPILE_OFF", "1", 1);
      for (const std::string& e : env) ::putenv(::strdup(e.c_str()));
      psx_switches_reload();
      register_exe_boot_backend(b, program);
      std::atexit([] {
        std::string words;
        for (uint32_t i = 0; i < 8; ++i) words += std::to_string(psx_read_word(0x801F0000u + 4 * i)) + "\n";
        words += std::to_string(psx_read_word(0x80000100u)) + "\n";
        OverlayLoaderReport rep{};
        overlay_loader_report(&rep);
        uint64_t checks = 0, divs = 0;
        overlay_loader_get_shadow_summary(&checks, &divs, nullptr);
        words += std::to_string(rep.disp_native) + "\n" + std::to_string(rep.registered) + "\n" +
                 std::to_string(checks) + "\n" + std::to_string(divs) + "\n";
        AutocompileCounters ac{};
        autocompile_get_counters(&ac);
        words += std::to_string(ac.runs) + "\n" + std::to_string(ac.last_exit) + "\n" +
                 std::to_string(ac.shard_ok) + "\n" + std::to_string(ac.shard_fail) + "\n";
        char dump[4096];
        overlay_loader_dump_shadow(dump, sizeof dump);
        words += std::string(dump) + "\n";
        write_text(fs::absolute("outcome.txt"), words);
      });
    });
    Outcome o;
    o.status = r.status;
    o.out = r.out;
    o.err = r.err;
    o.words = words_of(read_text(dir_ / "outcome.txt"));
    return o;
  }

  // `recomp overlay` on the capture, into the program's cache.
  int compile(const std::string& tier, std::string* output) {
    std::vector<std::string> argv = {std::string(TESSARIN_BINARY_DIR) + "/tools/recomp/recomp", "overlay",
                                     "--captures", (dir_ / "captures" / "overlay_captures.json").string(),
                                     "--game-toml", (dir_ / "game.toml").string(),
                                     "--runtime-include", std::string(TESSARIN_SOURCE_DIR) + "/overlays",
                                     "--out-dir", cache_root_.string(), "--compiler", tier};
    if (tier == "tcc") {
      argv.push_back("--tcc");
      argv.push_back(platform_find_executable("tcc"));
    }
    return test_support::run_command(argv, output);
  }

  std::string game_id_;
  fs::path dir_, program_, cache_root_;
  SyntheticBios bios_;
};

TEST_P(OverlayDiscLoopTiers, CapturedDiscRoutinesRunNativelyInTheNextRun) {
  const std::string tier = GetParam();
  if (tier == "tcc" && platform_find_executable("tcc").empty()) GTEST_SKIP() << "tcc is not installed";

  // First run: interpreted; the capture is written at shutdown.
  const Outcome first = run({});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ASSERT_GE(first.words.size(), kDumpWord + 1) << first.out << first.err;
  ASSERT_EQ(first.words[8], "0") << "the program's own steps all succeeded\n" << first.out << first.err;
  EXPECT_EQ(first.words[1], "1200") << "every call was made";
  EXPECT_EQ(first.words[3], std::to_string(3 * (399 + 1) + 1)) << "call(399) through the helper";
  EXPECT_EQ(first.words[4], "15") << "rec(15)";
  EXPECT_EQ(first.words[9], "0") << "nothing native without a library";
  const fs::path captures = dir_ / "captures" / "overlay_captures.json";
  ASSERT_TRUE(fs::exists(captures)) << first.out << first.err;
  const std::string text = read_text(captures);
  EXPECT_NE(text.find("tessarin overlay capture v2"), std::string::npos) << text.substr(0, 400);

  // The compile command builds a library for the captured routines, each of
  // them a function: sum and call are reached only through JALR, rec also by
  // its own JAL, the helper by call's JAL.
  std::string log;
  ASSERT_EQ(compile(tier, &log), 0) << log;
  EXPECT_NE(log.find("PSX_SHARD_PUBLISHED " + cache_root_.string()), std::string::npos) << log;
  EXPECT_NE(log.find(" failed=0 "), std::string::npos) << log;
  std::string manifests;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(cache_root_ / game_id_, ec))
    if (e.path().extension() == ".ranges") manifests += read_text(e.path());
  for (uint32_t entry : {OV_SUM_ENTRY, OV_CALL_ENTRY, OV_REC_ENTRY, OV_HELPER_ENTRY}) {
    char line[16];
    std::snprintf(line, sizeof line, "F %08X ", entry);
    EXPECT_NE(manifests.find(line), std::string::npos) << line << "in\n" << manifests << text.substr(0, 4000);
  }

  // Next run: the library is found at start-up and the routines run natively
  // with the same results.
  const Outcome second = run({});
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  ASSERT_GE(second.words.size(), kDumpWord + 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(second.words[i], first.words[i]) << "result word " << i;
  // Every call into the routines runs natively: the library found at
  // start-up is loaded at the first call after the disc brought the code.
  // Those of one pass, besides those into the program's own library.
  EXPECT_GE(std::stoull(second.words[9]), kPassCalls) << "native calls\n" << second.out << second.err;
  EXPECT_GE(std::stoi(second.words[10]), 4) << "the routines' four functions registered";

  // And under shadow verification the calls checked against the interpreter
  // show no difference, and the results stay the same.
  const Outcome third = run({"PSX_OVERLAY_DIFF=1"});
  ASSERT_EQ(third.status, 0) << third.out << third.err;
  ASSERT_GE(third.words.size(), kDumpWord + 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(third.words[i], first.words[i]) << "result word " << i;
  EXPECT_GE(std::stoull(third.words[11]), 1u) << "verified calls\n" << third.words[kDumpWord];
  EXPECT_EQ(third.words[12], "0") << third.words[kDumpWord];
}

// The program's own loop in one run: automatic capture takes what the running
// program calls, the default command through the toolchain folder compiles it
// in the background on the tier chosen, publication
// registers the library at a vertical blank, and the calls after it run
// natively with the results of the interpreted ones before it.
// How long the compile takes (a fraction of a second with tcc, seconds with
// gcc, more on a loaded machine) does not decide the outcome: the test watches
// the loader through the debug server and stops the program's repetition once
// the compile run has ended and a pass's worth of calls has run natively.
class OverlayDiscLiveCompile : public OverlayDiscLoopTiers {};

TEST_P(OverlayDiscLiveCompile, OwnBackgroundCompileIsPublishedAndCalledNativelyInTheSameRun) {
  const std::string tier = GetParam();
  if (tier == "tcc" && platform_find_executable("tcc").empty()) GTEST_SKIP() << "tcc is not installed";
  const fs::path toolchain = fs::path(TESSARIN_BINARY_DIR) / "overlay_toolchain";
  ASSERT_TRUE(fs::exists(toolchain / "python" / "python3")) << "the build makes the toolchain folder";
  // The default command's own words for the build's toolchain folder. The
  // folder cannot lie beside this test binary (other tests there start
  // without one), so the words go in as the configured command; only the
  // out-dir is the cache the program reads.
  OverlayCompileInputs in;
  in.program_dir = TESSARIN_BINARY_DIR;
  in.captures = dir_ / "captures" / "overlay_captures.json";
  in.game_toml = dir_ / "game.toml";
  std::vector<std::string> argv = build_overlay_compile_command(in, tier.c_str());
  std::string command;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string word = i > 0 && argv[i - 1] == "--out-dir" ? cache_root_.string() : argv[i];
    ASSERT_EQ(word.find('\''), std::string::npos) << word;
    command += (command.empty() ? "'" : " '") + word + "'";
  }

  make_disc(kLiveFrames);
  // The debug server runs its commands on the emulation thread, between the
  // guest's instructions: the loader's, the compile's and the program's states
  // are read and the stop word is written there. A compile can land before
  // the routines ran (a capture of the disc-reading code alone), so the
  // program stops only once its routines' functions are registered, a whole
  // pass with a pass's worth of native calls has run after that, and no
  // compile run is under way (its exit and results are then known).
  const int port = test_support::free_loopback_port();
  std::atomic<bool> ended{false};
  bool registered = false, native_pass = false, killed = false;
  std::string last_status, last_compile, stop_reply, second_run;
  unsigned runs_wanted = 1;
  std::vector<std::string> routines;
  std::thread steer([&] {
    const auto give_up = [&] { return ended.load(); };
    const auto ask = [&](const std::string& line) {
      return nlohmann::json::parse(test_support::debug_port_ask(port, line + "\n", give_up), nullptr, false);
    };
    const auto routines_registered = [&] {
      routines.clear();
      bool all = true;
      for (uint32_t entry : {OV_SUM_ENTRY, OV_CALL_ENTRY, OV_REC_ENTRY, OV_HELPER_ENTRY}) {
        char line[96];
        std::snprintf(line, sizeof line, R"({"cmd":"overlay_candidates","id":3,"pc":"0x%08X"})", entry);
        routines.push_back(ask(line).dump());
        all = all && routines.back().find(R"("match":1)") != std::string::npos;
      }
      return all;
    };
    uint64_t native_then = 0;
    uint32_t passes_then = 0;
    const uint64_t limit = psx_host_mono_ms() + kLiveHostLimitMs;
    while (!ended.load() && psx_host_mono_ms() < limit) {
      // Registration first: the counts read after it are at least those it saw.
      const bool now_registered = registered || routines_registered();
      char words_line[96];
      std::snprintf(words_line, sizeof words_line, R"({"cmd":"mem_words","id":4,"addr":"0x%08X","count":1})",
                    kPassesWord);
      const nlohmann::json passes = ask(words_line);
      const nlohmann::json loader = ask(R"({"cmd":"overlay_loader_status","id":1})");
      const nlohmann::json compile = ask(R"({"cmd":"autocompile_status","id":2})");
      const nlohmann::json words = passes.is_object() ? passes.value("words", nlohmann::json::array())
                                                      : nlohmann::json::array();
      if (!words.empty() && words[0].is_string() && loader.is_object() && compile.is_object()) {
        last_status = loader.dump();
        last_compile = compile.dump();
        const uint32_t pass = static_cast<uint32_t>(std::strtoul(words[0].get<std::string>().c_str(), nullptr, 16));
        const uint64_t native = loader.value("dispatch_native", uint64_t{0});
        const nlohmann::json c = compile.value("compile", nlohmann::json::object());
        if (now_registered && !registered) {
          registered = true;
          native_then = native;
          passes_then = pass;
        }
        // The pass under way when registration was seen may have begun before
        // it: the next one is the first wholly after it.
        if (registered && pass >= passes_then + 2 && native >= native_then + kPassCalls &&
            c.value("runs", 0u) >= runs_wanted && c.value("state", "") == "idle") {
          if (runs_wanted == 1) {
            // A second run over a fresh capture, as a later automatic one
            // does: it publishes new libraries for regions whose first ones
            // are running, and the program must go on answering after that.
            ask(R"({"cmd":"overlay_capture_dump","id":6})");
            second_run = ask(R"({"cmd":"autocompile_run","id":7})").dump();
            // Refused while the first run's back-off or clean-up lasts (a
            // loaded machine): asked again at the next poll.
            if (second_run.find(R"("started":1)") == std::string::npos) {
              psx_host_sleep_ms(100);
              continue;
            }
            runs_wanted = 2;
            passes_then = pass;
            native_then = native;
            continue;
          }
          native_pass = true;
          break;
        }
      }
      psx_host_sleep_ms(100);
    }
    // Past the time limit too, so that the run ends.
    char stop[96];
    std::snprintf(stop, sizeof stop, R"({"cmd":"write_ram","id":5,"addr":"0x%08X","val":"0x1"})", OV_DISC_STOP);
    stop_reply = ask(stop).dump();
    // A program whose emulated time stands still never sees the request (nor
    // its cap on vertical blanks): it is ended so that the test fails instead
    // of hanging.
    const uint64_t grace = psx_host_mono_ms() + kStopGraceMs;
    while (!ended.load() && psx_host_mono_ms() < grace) psx_host_sleep_ms(100);
    if (!ended.load()) {
      const int pid = std::atoi(read_text(dir_ / "child.pid").c_str());
      if (pid > 0) killed = ::kill(pid, SIGKILL) == 0;
    }
  });
  const Outcome live = run({"PSX_OVERLAY_BACKEND=" + tier, "PSX_OVERLAY_AUTOCOMPILE_CMD=" + command}, true,
                           {"--debug-port", std::to_string(port)});
  ended.store(true);
  steer.join();
  EXPECT_FALSE(killed) << "the program ended by the test: it did not end within " << kStopGraceMs / 1000
                        << " s of the stop request\nthe compile\n"
                        << last_compile << "\n"
                        << live.out << live.err;
  EXPECT_TRUE(registered) << "the routines' four functions registered within " << kLiveHostLimitMs / 1000
                          << " s\n"
                          << testing::PrintToString(routines) << "\nthe compile\n"
                          << last_compile << "\n"
                          << live.out << live.err;
  EXPECT_TRUE(native_pass) << "after that, a whole pass with a pass's worth of native calls, and the compile run "
                              "ended; the loader last said\n"
                           << last_status << "\nthe compile\n"
                           << last_compile;
  EXPECT_NE(second_run.find(R"("started":1)"), std::string::npos) << "the second compile run started: " << second_run;
  EXPECT_EQ(stop_reply, R"({"id":5,"ok":true})") << "the stop word written";
  ASSERT_EQ(live.status, 0) << live.out << live.err;
  ASSERT_GE(live.words.size(), kDumpWord + 1) << live.out << live.err;
  ASSERT_EQ(live.words[8], "0") << "the program's own steps all succeeded\n" << live.out << live.err;
  EXPECT_NE(live.out.find("overlay autocompile enabled (" + tier + ")"), std::string::npos) << live.out;
  EXPECT_EQ(live.words[1], "1200") << "every call of the last pass was made";
  EXPECT_EQ(live.words[3], std::to_string(3 * (399 + 1) + 1)) << "call(399) through the helper";
  EXPECT_EQ(live.words[4], "15") << "rec(15)";
  EXPECT_GE(std::stoul(live.words[6]), 2u) << "passes";
  // The first pass ran before any library existed: every later pass, native
  // or not, gave its checksum.
  EXPECT_EQ(live.words[7], "0") << "passes whose results differ from the interpreted first pass";
  EXPECT_GE(std::stoul(live.words[13]), 2u) << "compile runs\n" << live.out;
  EXPECT_EQ(live.words[14], "0") << "the compile command's exit\n" << live.out;
  EXPECT_GE(std::stoul(live.words[15]), 1u) << "libraries built\n" << live.out;
  EXPECT_EQ(live.words[16], "0") << "libraries failed\n" << live.out;
  // Nothing was in the cache at start-up, so the library was registered by
  // publication while the program ran, and calls after it went native.
  EXPECT_GE(std::stoi(live.words[10]), 1) << "a library registered\n" << live.out << live.err;
  EXPECT_GE(std::stoull(live.words[9]), kPassCalls) << "native calls\n" << live.out << live.err;
  std::error_code ec;
  bool built = false;
  for (const auto& e : fs::recursive_directory_iterator(cache_root_ / game_id_, ec))
    if (e.path().extension() == ".so") built = true;
  EXPECT_TRUE(built) << "a library in the program's cache";
}

// The debug server's quit while capture runs ends the program as closing the
// window does: status 0, the capture store written at shutdown, no abort from
// a capture thread still running as the process ends.
class OverlayDiscQuit : public OverlayDiscLoopTiers {};

TEST_P(OverlayDiscQuit, QuitFromTheDebugServerWritesTheCaptureAndEndsWithStatusZero) {
  make_disc(kLiveFrames);
  const int port = test_support::free_loopback_port();
  std::atomic<bool> ended{false};
  std::string quit_reply;
  std::thread steer([&] {
    const auto give_up = [&] { return ended.load(); };
    char words_line[96];
    std::snprintf(words_line, sizeof words_line, R"({"cmd":"mem_words","id":1,"addr":"0x%08X","count":1})",
                  kPassesWord);
    // Once a pass of the routines has run, there is captured code to write.
    const uint64_t limit = psx_host_mono_ms() + kLiveHostLimitMs;
    while (!ended.load() && psx_host_mono_ms() < limit) {
      const nlohmann::json r =
          nlohmann::json::parse(test_support::debug_port_ask(port, std::string(words_line) + "\n", give_up), nullptr,
                                false);
      if (r.is_object() && r.value("words", nlohmann::json::array()).size() == 1 &&
          std::strtoul(r["words"][0].get<std::string>().c_str(), nullptr, 16) >= 1)
        break;
      psx_host_sleep_ms(100);
    }
    quit_reply = test_support::debug_port_ask(port, "{\"cmd\":\"quit\",\"id\":9}\n", give_up);
  });
  const Outcome o = run({}, false, {"--debug-port", std::to_string(port)});
  ended.store(true);
  steer.join();
  EXPECT_EQ(nlohmann::json::parse(quit_reply, nullptr, false), nlohmann::json::parse(R"({"id":9,"ok":true})"))
      << quit_reply;
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.err.find("terminate called"), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("execution completed"), std::string::npos) << "ended by quit, not by the program";
  const fs::path captures = dir_ / "captures" / "overlay_captures.json";
  ASSERT_TRUE(fs::exists(captures)) << o.out << o.err;
  EXPECT_NE(read_text(captures).find("tessarin overlay capture v2"), std::string::npos);
  EXPECT_NE(read_text(dir_ / "psx_last_run_report.json").find("tcp_quit"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Tiers, OverlayDiscLoopTiers, ::testing::Values("gcc", "tcc"));
INSTANTIATE_TEST_SUITE_P(Tiers, OverlayDiscLiveCompile, ::testing::Values("gcc", "tcc"));
INSTANTIATE_TEST_SUITE_P(Tiers, OverlayDiscQuit, ::testing::Values("gcc"));

}  // namespace
