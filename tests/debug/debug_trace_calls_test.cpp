// Call-focus ring (empty, then injected records) and the call/return watch.
#include <string>

#include "debug/debug_call_focus.h"
#include "debug/debug_trace_util.h"
#include "runtime/core/interp_probes.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"

using nlohmann::json;
using trace_test::cmd;

TEST(CallFocus, EmptyThenFilteredByFunctionAndFrame) {
  debug_trace_start();
  cmd(R"({"cmd":"call_focus_reset"})");
  json s = cmd(R"({"cmd":"call_focus_stats"})");
  EXPECT_EQ(s["oldest_seq"], 0);
  EXPECT_EQ(s["newest_seq"], 0);
  EXPECT_EQ(s["capacity"], 1048576);
  EXPECT_EQ(cmd(R"({"cmd":"call_focus_dump"})")["entries"].size(), 0u);
  for (uint32_t i = 0; i < 4; ++i) {
    CallFocusRecord r{};
    r.v[0] = 0x80010000u + (i % 2) * 0x100;  // func
    r.v[3] = 100 + i;                         // frame
    r.v[27] = 7;                              // obj30_0
    debug_call_focus_append(r);
  }
  json one = cmd(R"({"cmd":"call_focus_dump","func":"0x80010100"})");
  ASSERT_EQ(one["entries"].size(), 2u);
  EXPECT_EQ(one["entries"][0]["seq"], 1);
  EXPECT_EQ(one["entries"][0].size(), 51u);
  EXPECT_EQ(one["entries"][0]["obj30_0"], 7);
  EXPECT_EQ(one["entries"][0]["frame"], 101);
  EXPECT_EQ(cmd(R"({"cmd":"call_focus_dump","func":"0xFFFFFFFF"})")["entries"].size(), 0u) << "wraps to empty";
  EXPECT_EQ(cmd(R"({"cmd":"call_focus_dump","frame_lo":"101","frame_hi":"103"})")["emitted"], 2);
  EXPECT_EQ(cmd(R"({"cmd":"call_focus_dump","count":0})")["emitted"], 1);
  EXPECT_EQ(cmd(R"({"cmd":"call_focus_dump","newest":1,"count":1})")["entries"][0]["seq"], 3);
  cmd(R"({"cmd":"call_focus_reset"})");
  EXPECT_EQ(cmd(R"({"cmd":"call_focus_stats"})")["total"], 0);
}

TEST(CallRetWatch, ArmDisarmAndTheNewest64) {
  CPUState ctx{};
  test_support::reset_core(&ctx);
  interp_probes_reset_for_tests();
  json e = cmd(R"({"cmd":"callret_watch","lo":"0x80010000","hi":"0x80010000"})");
  EXPECT_EQ(e["armed"], false);
  EXPECT_TRUE(e.contains("note"));
  json a = cmd(R"({"cmd":"callret_watch","lo":"0x80010000","hi":"0x80020000"})");
  EXPECT_EQ(a["armed"], true);
  EXPECT_FALSE(a.contains("note"));
  for (uint32_t i = 0; i < 70; ++i) {
    ctx.gpr[29] = 0x801FF000u - i;
    CallRetEntry* r = callret_open(&ctx, 0x80010100u + i * 4, 0x80030000u);
    ctx.gpr[2] = i;
    callret_end(&ctx, r, 1);
  }
  json d = cmd(R"({"cmd":"callret_watch","hi":"0x1"})");
  EXPECT_EQ(d["total"], 70);
  ASSERT_EQ(d["entries"].size(), 64u);
  EXPECT_EQ(d["entries"][0]["pc"], "0x80010118") << "the oldest kept is call 6";
  EXPECT_EQ(d["entries"][63]["tgt"], "0x80030000");
  EXPECT_EQ(d["hi"], "0x80020000") << "hi alone leaves the window";
  json bad = cmd(R"({"cmd":"callret_watch","lo":"0x80010000"})");
  EXPECT_EQ(bad["error"], "lo without hi");
  EXPECT_EQ(bad["armed"], true);
  json legacy = cmd(R"({"cmd":"callret_watch","lo":"0"})");
  EXPECT_EQ(legacy["armed"], false);
  EXPECT_TRUE(legacy.contains("note"));
  cmd(R"({"cmd":"callret_watch","lo":"0x80010000","hi":"0x80020000"})");
  EXPECT_EQ(cmd(R"({"cmd":"callret_watch","disarm":true})")["armed"], false);
  EXPECT_EQ(g_callret_hi, 0u);
  EXPECT_EQ(cmd(R"({"cmd":"callret_watch"})")["total"], 0);
}
