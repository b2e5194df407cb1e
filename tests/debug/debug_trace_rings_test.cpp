// Parity, device-trace and event-ring commands over the diagnostics rings.
#include <filesystem>
#include <string>

#include "debug/debug_server.h"
#include "state/device_trace.h"
#include "state/event_ring.h"
#include "state/parity_trace.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"

using nlohmann::json;
using trace_test::cmd;
namespace fs = std::filesystem;

namespace {
uint32_t read_zero(void*, uint32_t) { return 0; }
}  // namespace

TEST(ParityRing, ControlAndTransitions) {
  json c = cmd(R"({"cmd":"parity_ctl","reset":1,"arm":1})");
  EXPECT_EQ(c["total"], 0);
  EXPECT_EQ(c["armed"], 1);
  EXPECT_EQ(cmd(R"({"cmd":"parity_ctl","arm":2})")["armed"], 1) << "other values change nothing";
  for (int i = 0; i < 5; ++i) parity_trace_record(0, 0x80010000, 0, 0, 0, read_zero, nullptr);
  parity_trace_record(2, 0x80010000, 0, 0, 0, read_zero, nullptr);
  parity_trace_record(3, 0x80010000, 0, 0, 0, read_zero, nullptr);
  parity_trace_record(3, 0x80010000, 0, 0, 0, read_zero, nullptr);
  json plain = cmd(R"({"cmd":"parity_dump"})");
  EXPECT_EQ(plain["emitted"], 8);
  json t = cmd(R"({"cmd":"parity_dump","transitions":1})");
  ASSERT_EQ(t["entries"].size(), 4u);
  EXPECT_EQ(t["entries"][0]["reps"], 5);
  EXPECT_EQ(t["entries"][0]["seq"], 4) << "the run's last record";
  EXPECT_EQ(t["entries"][1]["kind"], "rfe");
  EXPECT_EQ(t["entries"][2]["kind"], "yield");
  EXPECT_EQ(t["entries"][3]["reps"], 1) << "identical yields stay apart";
  EXPECT_EQ(t["entries"][0]["w"].size(), 6u);
  cmd(R"({"cmd":"parity_ctl","reset":1,"arm":0})");
}

TEST(DeviceRing, WindowBySourceAndCycle) {
  test_support::reset_core();
  cmd(R"({"cmd":"devtrace_ctl","reset":1,"arm":1})");
  device_trace_note(2, 7);
  device_trace_note(0, 1);
  device_trace_note(2, 8);
  DeviceTraceRecord recs[3];
  ASSERT_EQ(device_trace_get(recs, 3), 3);
  json s = cmd(R"({"cmd":"devtrace_dump","src":2})");
  ASSERT_EQ(s["events"].size(), 2u);
  EXPECT_EQ(s["events"][0]["src"], "cdrom");
  char line[128];
  snprintf(line, sizeof line, R"({"cmd":"devtrace_dump","cyc_lo":"%llu","cyc_hi":"%llu"})",
           static_cast<unsigned long long>(recs[0].cycle), static_cast<unsigned long long>(recs[0].cycle));
  EXPECT_EQ(cmd(line)["emitted"], 0) << "the upper bound excludes";
  EXPECT_EQ(cmd(R"({"cmd":"devtrace_dump","count":0})")["count"], 1);
  cmd(R"({"cmd":"devtrace_ctl","reset":1,"arm":0})");
}

TEST(EventRing, DumpGoesBelowTheOutputFolderOnly) {
  const fs::path dir = fs::temp_directory_path() / ("tessarin_events_" + std::to_string(getpid()));
  fs::create_directories(dir);
  debug_server_set_output_dir(dir);
  cmd(R"({"cmd":"event_ring_clear"})");
  event_ring_record(1, 2);
  json d = cmd(R"({"cmd":"event_ring_dump"})");
  EXPECT_EQ(d["file"], "event_ring.json");
  EXPECT_EQ(d["entries"], 1);
  EXPECT_TRUE(fs::exists(dir / "event_ring.json"));
  for (const char* hostile : {R"({"cmd":"event_ring_dump","path":"/etc/passwd"})",
                              R"({"cmd":"event_ring_dump","path":"../escape.json"})"}) {
    json j = cmd(hostile);
    EXPECT_EQ(j["error"], "path refused") << hostile;
  }
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.json"));
  EXPECT_EQ(cmd(R"({"cmd":"event_ring_tail","n":0})")["ring"]["events"].size(), 1u);
  EXPECT_EQ(cmd(R"({"cmd":"event_ring_clear"})")["cleared"], true);
  EXPECT_EQ(cmd(R"({"cmd":"chain_trace","count":5})")["entries"].size(), 0u);
  debug_server_set_output_dir(fs::path());
  fs::remove_all(dir);
}
