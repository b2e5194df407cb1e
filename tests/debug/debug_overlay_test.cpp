// Overlay commands: the RAM-region dump writes only below the output folder
// and creates folders only there; the fingerprint dump obeys the same rule;
// the switches answer as the loader now stands.
#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>

#include "debug/debug_server.h"
#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_provider.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/crc32.h"
#include "tests/debug/debug_devices_support.h"
#include "tests/support/core_machine.h"

namespace fs = std::filesystem;
using debug_test::hex;
using debug_test::run;
using nlohmann::json;

namespace {

class DebugOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    out_ = test_support::temp_dir() / "out";
    fs::create_directories(out_);
    debug_server_set_output_dir(out_);
  }
  void TearDown() override {
    const uint32_t zero[16] = {};
    dirty_ram_set_bitmap_words(zero, 16);
    debug_server_set_output_dir(".");
    test_support::reset_core();
  }
  fs::path out_;
};

TEST_F(DebugOverlay, DumpWritesEachInterpretedRegionBelowTheOutputFolder) {
  const uint32_t zero[16] = {};
  dirty_ram_set_bitmap_words(zero, 16);
  json j = run(R"({"cmd":"overlay_dump","dir":"empty"})");
  EXPECT_TRUE(j["regions"].empty());
  EXPECT_TRUE(fs::is_empty(out_ / "empty"));

  // Pages 0x98 and 0x99 (one region) and 0xA0 interpreted; 0x10 is below the start.
  uint32_t words[16] = {};
  words[0x98 / 32] |= 3u << (0x98 % 32);
  words[0xA0 / 32] |= 1u << (0xA0 % 32);
  words[0x10 / 32] |= 1u << (0x10 % 32);
  dirty_ram_set_bitmap_words(words, 16);
  uint8_t* ram = memory_get_ram_ptr();
  for (uint32_t i = 0; i < 0x3000; ++i) ram[0x98000 + i] = static_cast<uint8_t>(i * 7);
  j = run(R"({"cmd":"overlay_dump","dir":"dumps/deep"})");
  ASSERT_EQ(j["regions"].size(), 2u);
  EXPECT_EQ(j["regions"][0]["addr"], "0x00098000");
  EXPECT_EQ(j["regions"][0]["size"], 8192);
  EXPECT_EQ(j["regions"][1]["addr"], "0x000A0000");
  const uint32_t crc = crc32_compute(ram + 0x98000, 8192);
  EXPECT_EQ(j["regions"][0]["crc32"], hex(crc, 8));
  const fs::path file = out_ / "dumps" / "deep" / j["regions"][0]["file"].get<std::string>();
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 8192u);
  std::ifstream f(file, std::ios::binary);
  std::vector<uint8_t> bytes(8192);
  f.read(reinterpret_cast<char*>(bytes.data()), 8192);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), ram + 0x98000));
  EXPECT_EQ(run(R"({"cmd":"overlay_dump","lo":"0x10000","dir":"all"})")["regions"].size(), 3u);

  // Folders outside the output folder are neither created nor written.
  const fs::path outside = out_.parent_path() / "escaped";
  for (const std::string& bad : {R"({"cmd":"overlay_dump","dir":")" + outside.string() + R"("})",
                                 std::string(R"({"cmd":"overlay_dump","dir":"../escaped"})"),
                                 std::string(R"({"cmd":"overlay_dump","dir":"a/../../escaped"})")}) {
    EXPECT_EQ(run(bad)["error"], "path refused") << bad;
  }
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(DebugOverlay, FingerprintDumpFollowsTheOutputFolderRule) {
  json j = run(R"({"cmd":"overlay_fp_dump","path":"fp.json"})");
  EXPECT_EQ(j["file"], "fp.json");
  EXPECT_GE(j["entries"].get<int>(), 0);
  std::ifstream f(out_ / "fp.json");
  json dumped = json::parse(f, nullptr, false);
  EXPECT_TRUE(dumped.is_array());
  EXPECT_EQ(run(R"({"cmd":"overlay_fp_dump","path":"no/such/folder/fp.json"})")["entries"], -1);
  EXPECT_EQ(run(R"({"cmd":"overlay_fp_dump","path":"../fp.json"})")["error"], "path refused");
  EXPECT_FALSE(fs::exists(out_.parent_path() / "fp.json"));
  // The echoed name is escaped.
  j = run(R"({"cmd":"overlay_fp_dump","path":"a\u0001b.json"})");
  EXPECT_TRUE(j.is_object());
}

TEST_F(DebugOverlay, SwitchesAndListsAnswerAsTheLoaderNowStands) {
  overlay_loader_native_block_clear();
  json j = run(R"({"cmd":"overlay_native_block","addr":"0x80012340"})");
  EXPECT_EQ(j["count"], 1);
  EXPECT_EQ(j["blocked"][0], "0x00012340");
  EXPECT_EQ(run(R"({"cmd":"overlay_native_block","addr":"80012340"})")["count"], 1);  // already listed
  for (uint32_t k = 0; k < 70; ++k)
    run("{\"cmd\":\"overlay_native_block\",\"addr\":\"0x" + std::to_string(0x20000 + 4 * k) + "\"}");
  EXPECT_EQ(run(R"({"cmd":"overlay_native_block"})")["count"], 64);  // a 65th is not added
  EXPECT_EQ(run(R"({"cmd":"overlay_native_block","clear":1})")["count"], 0);

  EXPECT_EQ(run(R"({"cmd":"overlay_irq_ratelimit","n":0})")["ratelimit"], 1);
  EXPECT_EQ(run(R"({"cmd":"overlay_irq_suppress_off"})")["irq_suppress"], 0);
  struct Granularity {
    const char* request;
    const char* answer;
    int value;
  } modes[] = {
      {R"({"cmd":"overlay_native_event_granularity","mode":"conservative"})", "conservative", 1},
      {R"({"cmd":"overlay_native_event_granularity","mode":"Conservative"})", "normal", 0},
  };
  for (const Granularity& g : modes) {
    EXPECT_EQ(run(g.request)["event_granularity"], g.answer) << g.request;
    EXPECT_EQ(g_event_step_conservative, g.value) << g.request;
  }
  EXPECT_EQ(run(R"({"cmd":"overlay_native_event_granularity"})")["error"], "missing mode (conservative|normal)");
  j = run(R"({"cmd":"autocompile_status"})");
  EXPECT_EQ(j["autocapture"]["wedged"], 0);
  EXPECT_EQ(j["compile"]["state"], "idle");
  EXPECT_EQ(run(R"({"cmd":"autocompile_run"})")["started"], 0);
  for (const char* c : {R"({"cmd":"overlay_loader_status"})", R"({"cmd":"overlay_candidates"})",
                        R"({"cmd":"overlay_candidates","pc":"0x80010000"})",
                        R"({"cmd":"overlay_candidates","pc":"0x80010000","lazy":1})", R"({"cmd":"overlay_native_ring"})",
                        R"({"cmd":"overlay_shadow_dump"})", R"({"cmd":"overlay_shadow_detail"})",
                        R"({"cmd":"overlay_cps_probe","addr":"0x80010000"})", R"({"cmd":"overlay_capture_dump"})"})
    EXPECT_EQ(run(c)["ok"], true) << c;
  EXPECT_EQ(run(R"({"cmd":"overlay_cps_probe","addr":"0x80010000"})")["probe_pc"], "0x00010000");
}

// With a command configured, "autocompile_run" really starts it and the
// status follows the run to its end; a second request while one runs starts
// nothing.
TEST_F(DebugOverlay, AutocompileRunStartsTheConfiguredCommandAndTheStatusFollowsIt) {
  autocompile_reset_for_tests();
  code_provider_init("gcc", 1);
  autocompile_configure_argv({"/bin/sh", "-c", "sleep 0.3; echo 'PSX_SHARD_RESULT ok=2 failed=0 skipped=1'"},
                             out_.c_str());
  json j = run(R"({"cmd":"autocompile_run"})");
  EXPECT_EQ(j["started"], 1);
  EXPECT_EQ(j["backend"], "gcc");
  EXPECT_EQ(run(R"({"cmd":"autocompile_run"})")["started"], 0);
  EXPECT_EQ(run(R"({"cmd":"autocompile_status"})")["compile"]["state"], "running");
  json status;
  for (int i = 0; i < 500; ++i) {
    status = run(R"({"cmd":"autocompile_status"})");
    if (status["compile"]["state"] != "running") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status["compile"]["runs"], 1);
  EXPECT_EQ(status["compile"]["shard_ok"], 2);
  EXPECT_EQ(status["compile"]["shard_skipped"], 1);
  EXPECT_EQ(status["compile"]["configured"], 1);
  autocompile_reset_for_tests();
}

}  // namespace
