// Settings the tracing families take from the environment at server start.
#include <string>

#include "debug/debug_probe.h"
#include "debug/debug_watch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"

using nlohmann::json;
using trace_test::cmd;
using test_support::ScopedEnv;

TEST(TraceStart, FunctionFilterAndArmList) {
  struct Case {
    const char* filter;
    int active;
    const char* lo;
  } cases[] = {
      {"0x80010000 - 0x80020000", 1, "0x80010000"},
      {"4096:8192", 1, "0x00001000"},
      {"0x2000;0x1000", 0, "0x00000000"},
      {"0x1000", 0, "0x00000000"},
      {"-5,10", 0, "0x00000000"},
      {"", 0, "0x00000000"},
  };
  for (const Case& c : cases) {
    ScopedEnv env("PSX_FN_FILTER", c.filter);
    debug_trace_start();
    json s = cmd(R"({"cmd":"fn_stats"})");
    EXPECT_EQ(s["active"], c.active) << c.filter;
    EXPECT_EQ(s["filter_lo"], c.lo) << c.filter;
  }
  {
    ScopedEnv env("PSX_FNTRACE_ARM", "0x80010000,0x80010010");
    fntrace_reset_for_tests();
    debug_trace_start();
    EXPECT_EQ(fntrace_arm_count(), 2u);
  }
  fntrace_reset_for_tests();
}

TEST(TraceStart, ReadWatchWindow) {
  struct Case {
    const char* value;
    int active;
  } cases[] = {{"0x1000,0x1010", 1}, {"0x1010,0x1000", 0}, {"4096", 0}, {"", 0}};
  for (const Case& c : cases) {
    debug_read_watch_set(0, 0);
    ScopedEnv env("PSX_READ_WATCH", c.value);
    debug_trace_start();
    EXPECT_EQ(g_ram_read_watch_active, c.active) << c.value;
  }
  debug_read_watch_set(0, 0);
}

TEST(TraceStart, PcProbesFromPresetAndList) {
  struct Case {
    const char* preset;
    const char* list;
    int slots;
    int armed;
  } cases[] = {
      {"2", "0x80010000", 9, 1},
      {"0", "", 0, 0},
      {"", "0x80010000 0x80010000", 1, 1},
      {"9", "", 9, 1},
  };
  for (const Case& c : cases) {
    cmd(R"({"cmd":"pc_probe_clear"})");
    ScopedEnv a("PSX_TQ_INTRO_PROBE", c.preset);
    ScopedEnv b("PSX_PC_PROBE", c.list);
    debug_trace_start();
    json d = cmd(R"({"cmd":"pc_probe_dump"})");
    EXPECT_EQ(d["n_pcs"], c.slots) << c.preset << " / " << c.list;
    EXPECT_EQ(d["armed"], c.armed) << c.preset << " / " << c.list;
    if (c.slots) {
      EXPECT_EQ(d["sample_max"], 48);
    }
  }
  cmd(R"({"cmd":"pc_probe_clear"})");
}
