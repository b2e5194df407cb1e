// Dirty-RAM and interpreter-log commands: counters and bitmaps, the logs and
// their dump files (below the output folder only), the one-shot break.
#include <filesystem>
#include <fstream>
#include <string>

#include "debug/debug_dirty.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_util.h"
#include "runtime/core/interp_probes.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

using nlohmann::json;
using trace_test::cmd;
using trace_test::export_text;
using trace_test::raw;
namespace fs = std::filesystem;

namespace {
class Dirty : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    interp_probes_reset_for_tests();
    g_dirty_ram_insn_log[0] = {};
    g_dirty_ram_insn_log_seq = 0;
    debug_dirty_logs_reset();
    dir_ = fs::temp_directory_path() / ("tessarin_dirty_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    debug_server_set_output_dir(dir_);
  }
  void TearDown() override {
    debug_server_set_output_dir(fs::path());
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST_F(Dirty, StatsListSixteenWordsPerBitmap) {
  std::string r = raw(R"({"cmd":"dirty_ram_stats"})");
  EXPECT_EQ(r.substr(r.size() - 2), "\n\n");
  json s = json::parse(r);
  EXPECT_EQ(s["dirty_bitmap_words"].size(), 16u);
  EXPECT_EQ(s["text_modified_bitmap_words"].size(), 16u);
  EXPECT_EQ(s["text_diverged_bitmap_words"].size(), 16u);
  EXPECT_TRUE(s["per_pc"].is_array());
  json u = cmd(R"({"cmd":"dirty_ram_unsupported"})");
  EXPECT_TRUE(u["reason"].is_string());
}

TEST_F(Dirty, LogsAreEmptyThenListTheirOneRecord) {
  for (const char* c : {R"({"cmd":"dirty_block_log"})", R"({"cmd":"dirty_flow_log"})", R"({"cmd":"dirty_insn_log"})"}) {
    json j = cmd(c);
    EXPECT_EQ(j["total"], 0) << c;
    EXPECT_EQ(j["available"], 0) << c;
    EXPECT_EQ(j["emitted"], 0) << c;
  }
  EXPECT_EQ(export_text(debug_freeze_dump_dirty_block, 262144), "[]");
  DirtyBlockLog b{};
  b.target = 0x80012000;
  b.t2 = 0x22;
  debug_dirty_block_log_put(b);
  EXPECT_EQ(cmd(R"({"cmd":"dirty_block_log"})")["entries"][0]["t2"], "0x00000022");
  EXPECT_EQ(cmd(R"({"cmd":"dirty_block_log","target_hi":"0x80012000"})")["emitted"], 0);
  json x = json::parse(export_text(debug_freeze_dump_dirty_block, 1));
  ASSERT_EQ(x.size(), 1u);
  EXPECT_FALSE(x[0].contains("t2"));
  EXPECT_EQ(export_text(debug_freeze_dump_dirty_block, 0), "[]");
  dirty_ram_log_marker(0x80010000u, 0x1234u, 60);
  json i = cmd(R"({"cmd":"dirty_insn_log"})");
  ASSERT_EQ(i["entries"].size(), 1u);
  EXPECT_EQ(i["entries"][0]["pc"], "0x80010000");
  EXPECT_EQ(i["entries"][0]["target"], "0x00001234");
  EXPECT_EQ(i["entries"][0]["transferred"], 4);
  EXPECT_EQ(cmd(R"({"cmd":"dirty_insn_log","changed_only":1})")["emitted"], 0) << "s0 unchanged";
}

TEST_F(Dirty, DumpFilesStayBelowTheOutputFolderAndEscapeTheName) {
  json d = cmd(R"({"cmd":"dirty_insn_dump_file"})");
  EXPECT_EQ(d["file"], "dirty_insn_log.json");
  EXPECT_EQ(d["entries"], 0);
  EXPECT_EQ(slurp(dir_ / "dirty_insn_log.json"), "[]\n");
  DirtyBlockLog b{};
  b.target = 0x80012000;
  debug_dirty_block_log_put(b);
  EXPECT_EQ(cmd(R"({"cmd":"dirty_block_dump_file","path":"sub_block.json"})")["entries"], 1);
  EXPECT_EQ(json::parse(slurp(dir_ / "sub_block.json"))[0]["target"], "0x80012000");
  for (const char* hostile : {R"({"cmd":"dirty_insn_dump_file","path":"/tmp/x.json"})",
                              R"({"cmd":"dirty_block_dump_file","path":"../x.json"})",
                              R"({"cmd":"dirty_block_dump_file","path":"a\\b"})"}) {
    json j = cmd(hostile);
    EXPECT_EQ(j["ok"], false) << hostile;
    EXPECT_EQ(j["error"], "path refused") << hostile;
  }
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.json"));
}

TEST_F(Dirty, BreakFiresOncePerArming) {
  EXPECT_EQ(cmd(R"({"cmd":"dirty_break_range","lo":"0x80010000","hi":"0x80010000"})")["error"], "invalid range");
  EXPECT_EQ(cmd(R"({"cmd":"dirty_break_range","hi":"1"})")["error"], "missing lo");
  EXPECT_EQ(cmd(R"({"cmd":"dirty_break_range","lo":"0x80010000","hi":"0x80020000"})")["active"], true);
  CPUState ctx{};
  ctx.gpr[31] = 0x80011111;
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x00010000u, &ctx), 0) << "compared as passed";
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010000u, &ctx), 1);
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010004u, &ctx), 0);
  json s = cmd(R"({"cmd":"dirty_break_state"})");
  EXPECT_EQ(s["active"], false);
  EXPECT_EQ(s["target"], "0x80010000");
  EXPECT_EQ(s["ra"], "0x80011111");
  EXPECT_EQ(s["paused"], false);
  uint64_t hits = s["hits"];
  EXPECT_GE(hits, 1u);
  cmd(R"({"cmd":"dirty_break_range","lo":"0x80010000","hi":"0x80020000"})");
  EXPECT_EQ(cmd(R"({"cmd":"dirty_break_state"})")["target"], "0x00000000") << "re-arming clears the capture";
  EXPECT_EQ(cmd(R"({"cmd":"dirty_break_state"})")["hits"].get<uint64_t>(), hits);
  cmd(R"({"cmd":"dirty_break_clear"})");
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010000u, nullptr), 0);
  json g = cmd(R"({"cmd":"dirty_insn_gate","lo":"0x100","hi":"0x200"})");
  EXPECT_EQ(g["gate_lo"], "0x00000100");
  EXPECT_EQ(cmd(R"({"cmd":"dirty_insn_gate","hi":"0x300"})")["gate_lo"], "0x00000100");
}
