// Write tracing: the range table, the rings answering empty as the store hook
// records nothing, and record formats checked with injected records.
#include <string>

#include "debug/debug_trace_util.h"
#include "debug/debug_server.h"
#include "debug/debug_write_trace.h"
#include "tests/debug/debug_trace_test_util.h"

using nlohmann::json;
using trace_test::cmd;
using trace_test::export_text;

namespace {
class WriteTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    debug_trace_start();
    for (const char* c : {"wtrace_clear", "wtrace_boot_reset", "wtrace_all_reset", "wtrace_trans_reset"})
      cmd(std::string("{\"cmd\":\"") + c + "\"}");
  }
};
}  // namespace

TEST_F(WriteTrace, RangesArmListAndDisarm) {
  json r = cmd(R"({"cmd":"wtrace_ranges"})");
  ASSERT_EQ(r["count"], 22);
  EXPECT_EQ(r["ranges"][0]["lo"], "0x00079EB0");
  EXPECT_EQ(r["ranges"][21]["hi"], "0x00007270");
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_del","slot":0})")["ok"], true);
  r = cmd(R"({"cmd":"wtrace_ranges"})");
  EXPECT_EQ(r["count"], 21);
  EXPECT_EQ(r["ranges"][0]["lo"], "0x00079DF0") << "later slots move down";
  for (const char* bad : {R"({"cmd":"wtrace_del"})", R"({"cmd":"wtrace_del","slot":-1})",
                          R"({"cmd":"wtrace_disarm","slot":21})"})
    EXPECT_EQ(cmd(bad)["error"], "invalid slot") << bad;
  json a = cmd(R"({"cmd":"wtrace_add","lo":"0x80100000","hi":"0xA0100010"})");
  EXPECT_EQ(a["slot"], 21);
  EXPECT_EQ(a["lo"], "0x00100000") << "bounds are physical";
  EXPECT_EQ(a["hi"], "0x00100010");
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_arm","hi":"0x10"})")["error"], "missing lo");
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_arm","lo":"0x10"})")["error"], "missing hi");
  for (int i = 22; i < 64; ++i) EXPECT_EQ(cmd(R"({"cmd":"wtrace_add","lo":"0x10","hi":"0x20"})")["slot"], i);
  json full = cmd(R"({"cmd":"wtrace_add","lo":"0x10","hi":"0x20"})");
  EXPECT_EQ(full["ok"], false);
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_ranges"})")["ranges"].size(), 64u);
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_range","lo":"0x100","hi":"0x100"})")["lo"], "0x00000100");
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_ranges"})")["count"], 0) << "lo equal to hi leaves none";
  cmd(R"({"cmd":"wtrace_range","lo":"0x100","hi":"0x200"})");
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_stats"})")["ranges"], 1);
  cmd(R"({"cmd":"wtrace_disarm_all"})");
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_add","lo":"0x10","hi":"0x20"})")["slot"], 0);
  debug_trace_start();
}

TEST_F(WriteTrace, EmptyRingsAnswerAsSpecified) {
  debug_server_trace_write_check(0x100, 1, 2, 4);
  json s = cmd(R"({"cmd":"wtrace_stats"})");
  EXPECT_EQ(s["total"], 0) << "the store hook records nothing";
  EXPECT_EQ(s["capacity"], 262144);
  EXPECT_EQ(s["newest_seq"], 0);
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_dump"})")["entries"].size(), 0u);
  json b = cmd(R"({"cmd":"wtrace_boot_stats"})");
  EXPECT_EQ(b["ranges"], 1);
  EXPECT_EQ(b["full"], false);
  EXPECT_EQ(b["capacity"], 262144);
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_boot_summary"})")["distinct"], 0);
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_all_stats"})")["capacity"], 4194304);
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_trans_stats"})")["ranges"], 1);
  for (const char* d : {R"({"cmd":"wtrace_boot_dump"})", R"({"cmd":"wtrace_all_dump"})",
                        R"({"cmd":"wtrace_trans_dump"})"})
    EXPECT_EQ(cmd(d)["emitted"], 0) << d;
  EXPECT_EQ(export_text(debug_freeze_dump_wtrace, 65536), "[]");
  EXPECT_EQ(export_text(debug_freeze_dump_wtrace_all, 262144), "[]");
}

TEST_F(WriteTrace, InjectedRecordsAreFilteredAndFormatted) {
  for (uint32_t i = 0; i < 5; ++i) {
    WtraceRecord r{};
    r.addr = 0x1000 + i * 4;
    r.new_value = i;
    r.frame = 10 + i;
    r.w = 4;
    r.dma_ch = -1;
    debug_wtrace_append(r);
  }
  struct Case {
    const char* request;
    size_t entries;
    uint64_t first_seq;
  } cases[] = {
      {R"({"cmd":"wtrace_dump"})", 5, 0},
      {R"({"cmd":"wtrace_dump","newest":1})", 5, 4},
      {R"({"cmd":"wtrace_dump","addr_lo":"0x80001004","addr_hi":"0xA000100C"})", 2, 1},
      {R"({"cmd":"wtrace_dump","frame_lo":12,"frame_hi":12})", 1, 2},
      {R"({"cmd":"wtrace_dump","count":0})", 1, 0},
  };
  for (const Case& c : cases) {
    json d = cmd(c.request);
    ASSERT_EQ(d["entries"].size(), c.entries) << c.request;
    EXPECT_EQ(d["entries"][0]["seq"].get<uint64_t>(), c.first_seq) << c.request;
  }
  json e = cmd(R"({"cmd":"wtrace_dump","count":1})")["entries"][0];
  EXPECT_EQ(e["dma_ch"], -1);
  EXPECT_EQ(e["w"], 4);
  json x = json::parse(export_text(debug_freeze_dump_wtrace, 2));
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x[0]["seq"], 3);
  EXPECT_FALSE(x[0].contains("s0"));
  WtraceAllRecord a{};
  a.addr = 0x2000;
  a.w = 1;
  debug_wtrace_all_append(a);
  EXPECT_EQ(json::parse(export_text(debug_freeze_dump_wtrace_all, 10)).size(), 1u);
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_all_dump"})")["entries"][0]["addr"], "0x00002000");
  for (int i = 0; i < 3; ++i) {
    WtraceTransRecord t{};
    t.addr = 0x3000;
    debug_wtrace_trans_append(t);
  }
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_trans_dump","seq_lo":"1"})")["entries"].size(), 2u);
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_trans_dump","seq_lo":"1","newest":1})")["entries"][0]["seq"], 2)
      << "newest first ignores seq_lo";
  cmd(R"({"cmd":"wtrace_clear"})");
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_stats"})")["total"], 0);
}

TEST_F(WriteTrace, BootSummaryFollowsValuesPerAddress) {
  const uint32_t values[] = {0x00, 0xFF, 0xFF, 0x00};
  for (uint32_t v : values) {
    WtraceRecord r{};
    r.addr = 0x7514;
    r.new_value = v;
    debug_wtrace_boot_append(r);
  }
  for (uint32_t v = 1; v <= 10; ++v) {
    WtraceRecord r{};
    r.addr = 0x7520;
    r.new_value = v;
    debug_wtrace_boot_append(r);
  }
  json s = cmd(R"({"cmd":"wtrace_boot_summary"})");
  ASSERT_EQ(s["distinct"], 2);
  const json& a = s["entries"][0];
  EXPECT_EQ(a["transitions"], json::array({"0x00000000", "0x000000FF", "0x00000000"}));
  EXPECT_EQ(a["transition_count"], 3);
  EXPECT_EQ(a["nonzero_writes"], 2);
  EXPECT_EQ(a["max_new"], "0x000000FF");
  EXPECT_EQ(a["has_ff"], true);
  EXPECT_EQ(a["has_ffff"], false);
  EXPECT_EQ(a["first_nonzero_seq"], 1);
  const json& b = s["entries"][1];
  EXPECT_EQ(b["transitions"].size(), 8u);
  EXPECT_EQ(b["transition_count"], 10);
  json one = cmd(R"({"cmd":"wtrace_boot_summary","max_addrs":1})");
  EXPECT_EQ(one["distinct"], 1);
  EXPECT_EQ(one["overflow"], true);
  EXPECT_EQ(one["entries"][0]["writes"], 4);
  cmd(R"({"cmd":"wtrace_boot_reset"})");
  EXPECT_EQ(cmd(R"({"cmd":"wtrace_boot_stats"})")["ranges"], 1) << "the range count stays";
}
