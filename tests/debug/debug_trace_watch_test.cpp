// Watchpoints, the RAM read watch through the real memory map, the
// call-depth probe and the cycle watch.
#include <string>
#include <thread>

#include "debug/debug_hooks.h"
#include "debug/debug_server.h"
#include "debug/debug_watch.h"
#include "platform/host_clock.h"
#include "platform/loopback_socket.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"

using nlohmann::json;
using trace_test::cmd;
using trace_test::raw;

namespace {

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    debug_install_hooks();
    debug_trace_start();
  }
  void TearDown() override {
    debug_read_watch_set(0, 0);
    cmd(R"({"cmd":"record_frame","frame":-1})");
    debug_fmv_quiet_reset_for_tests();
  }
};

}  // namespace

TEST_F(Watch, SlotsFillInOrderAndFreeTheFirstMatch) {
  for (int i = 0; i < 2; ++i) EXPECT_EQ(cmd(R"({"cmd":"watch","addr":"0x80010000"})")["slot"], i);
  EXPECT_EQ(cmd(R"({"cmd":"watch","addr":2147549184})")["addr"], "0x80010000") << "a bare number is the address";
  EXPECT_EQ(cmd(R"({"cmd":"watch","addr":"80010000"})")["addr"], "0x80010000");
  EXPECT_TRUE(cmd(R"({"cmd":"unwatch","addr":"0x80010000"})")["ok"]);
  EXPECT_EQ(cmd(R"({"cmd":"watch","addr":"0x80010004"})")["slot"], 0) << "the freed slot is taken again";
  for (int i = 4; i < 8; ++i) EXPECT_EQ(cmd(R"({"cmd":"watch","addr":"0x80010008"})")["slot"], i);
  EXPECT_EQ(cmd(R"({"cmd":"watch","addr":"0x8001000C"})")["error"], "all watchpoint slots full (max 8)");
  EXPECT_EQ(cmd(R"({"cmd":"watch"})")["error"], "missing addr");
  EXPECT_EQ(cmd(R"({"cmd":"unwatch","addr":"0x80777777"})")["error"], "watchpoint not found");
}

TEST_F(Watch, AWrittenByteIsReportedOnceWhileAClientIsConnected) {
  int port = 0;
  {
    int s = platform_tcp_listen_loopback(0, 1, nullptr);
    port = platform_socket_local_port(s);
    platform_socket_close(s);
  }
  debug_server_set_wait_for_tests(40, 250, 5000);
  debug_server_init(port);
  cmd(R"({"cmd":"watch","addr":"0x80020000"})");
  EXPECT_EQ(debug_server_check_watchpoints(), 0) << "no client: nothing to report to";
  psx_write_byte(0x80020000u, 0x5A);
  int c = platform_tcp_connect_loopback(port);
  ASSERT_GE(c, 0);
  for (int i = 0; i < 200 && !debug_server_is_connected(); ++i) psx_host_sleep_ms(5);
  ASSERT_TRUE(debug_server_is_connected());
  debug_fmv_quiet_reset_for_tests();
  ASSERT_EQ(debug_server_set_fmv_quiet(1), 1);
  EXPECT_EQ(debug_server_check_watchpoints(), 0) << "a movie plays: no check";
  ASSERT_EQ(debug_server_set_fmv_quiet(0), 0);
  EXPECT_EQ(debug_server_check_watchpoints(), 1) << "the change seen during the movie is reported after it";
  EXPECT_EQ(debug_server_check_watchpoints(), 0) << "the new byte is the one seen last";
  platform_socket_close(c);
  debug_server_shutdown();
  debug_server_set_wait_for_tests(0, 0, 0);
}

TEST_F(Watch, RamReadWatchRecordsGuestWordReadsOfTheArmedFrame) {
  psx_write_word(0x80001004u, 0xCAFEF00Du);
  psx_write_word(0x80001020u, 0x12345678u);
  debug_read_watch_set(0x1000, 0x1010);
  EXPECT_EQ(g_ram_read_watch_active, 1);
  const std::string frame = std::to_string(s_frame_count);
  const std::string next = std::to_string(s_frame_count + 1);
  // Not armed for this frame: nothing.
  cmd(R"({"cmd":"record_frame","frame":)" + next + "}");
  (void)psx_read_word(0x80001004u);
  EXPECT_EQ(cmd(R"({"cmd":"record_frame_dump"})")["total"], 0);
  cmd(R"({"cmd":"record_frame","frame":)" + frame + "}");
  EXPECT_EQ(psx_read_word(0xA0001004u), 0xCAFEF00Du);
  (void)psx_read_word(0x80001020u);  // outside the window
  (void)psx_read_word(0x00001008u);
  json d = cmd(R"({"cmd":"record_frame_dump"})");
  EXPECT_EQ(d["total"], 2);
  EXPECT_EQ(d["overflow"], 0);
  ASSERT_EQ(d["entries"].size(), 2u);
  EXPECT_EQ(d["entries"][0]["kind"], "ramr");
  EXPECT_EQ(d["entries"][0]["addr"], "0x00001004");
  EXPECT_EQ(d["entries"][0]["val"], "0xCAFEF00D");
  EXPECT_EQ(d["entries"][0]["pc"], "0x00000000");
  EXPECT_EQ(d["entries"][1]["addr"], "0x00001008");
  // Off: the flag goes down and nothing more is recorded.
  debug_read_watch_set(0, 0);
  EXPECT_EQ(g_ram_read_watch_active, 0);
  (void)psx_read_word(0x80001004u);
  EXPECT_EQ(cmd(R"({"cmd":"record_frame_dump"})")["total"], 2);
}

TEST_F(Watch, XprobeArmsAndReports) {
  json a = cmd(R"({"cmd":"xprobe_arm","frame_trip":3,"stk_kb":64,"warmup":2})");
  EXPECT_EQ(a["frame_trip"], 3);
  EXPECT_EQ(a["stk_kb"], 64);
  EXPECT_EQ(a["warmup"], 2);
  json x = cmd(R"({"cmd":"xprobe"})");
  ASSERT_TRUE(x["xprobe"].is_object());
  EXPECT_EQ(x["xprobe"]["frame_trip"], 3);
  json w = cmd(R"({"cmd":"xprobe_watch","targets":"0x80010000,0x80020000"})");
  EXPECT_EQ(w["count"], 2);
  EXPECT_EQ(w["watching"], json::array({"0x00010000", "0x00020000"}));
  EXPECT_FALSE(w.contains("note"));
  json e = cmd(R"({"cmd":"xprobe_watch","targets":""})");
  EXPECT_EQ(e["count"], 0);
  EXPECT_TRUE(e.contains("note"));
}

TEST_F(Watch, CycleWatchArmsClampsAndRecordsNothingWithoutItsHook) {
  struct Case {
    const char* request;
    int max_hits, region;
  } cases[] = {
      {R"({"cmd":"cyc_watch","pc":"0x80010000","n":0})", 1, 0},
      {R"({"cmd":"cyc_watch","pc":"0x80010000","n":5000})", 1024, 0},
      {R"({"cmd":"cyc_watch","pc":"0x80010000","end":"0x80010100"})", 16, 1},
  };
  for (const Case& c : cases) {
    json r = cmd(c.request);
    EXPECT_EQ(r["max_hits"], c.max_hits) << c.request;
    EXPECT_EQ(r["region"], c.region) << c.request;
    EXPECT_EQ(r["anchor_phys"], "0x00010000");
  }
  json d = cmd(R"({"cmd":"cyc_watch_dump"})");
  EXPECT_EQ(d["armed"], 1);
  EXPECT_EQ(d["hits"], 0);
  EXPECT_EQ(d["entries"].size(), 0u);
  EXPECT_EQ(cmd(R"({"cmd":"cyc_watch"})")["error"], "cyc_watch requires pc");
  // Single-PC mode through the step: one hit per distinct observation.
  cmd(R"({"cmd":"cyc_watch","pc":"0x80010000","n":2})");
  debug_cyc_watch_step(0x80010000u);
  debug_cyc_watch_step(0x00010000u);  // same PC, same cycle: counted once
  d = cmd(R"({"cmd":"cyc_watch_dump"})");
  EXPECT_EQ(d["hits"], 1);
  EXPECT_EQ(d["entries"][0]["pc"], "0x00010000");
  EXPECT_TRUE(cmd(R"({"cmd":"cyc_watch_clear"})")["ok"]);
  d = cmd(R"({"cmd":"cyc_watch_dump"})");
  EXPECT_EQ(d["armed"], 0);
  EXPECT_EQ(d["max_hits"], 2) << "the limit is kept";
}

TEST_F(Watch, SnapshotWatchesStoreAndReport) {
  json r = cmd(R"({"cmd":"ra_load_watch","value":"0x80012340"})");
  EXPECT_EQ(r["watch"], "0x80012340");
  EXPECT_EQ(r["valid"], 0);
  EXPECT_EQ(r["regs"].size(), 32u);
  EXPECT_EQ(r["regs"]["ra"], "0x00000000");
  EXPECT_EQ(cmd(R"({"cmd":"ra_load_watch"})")["watch"], "0x80012340");
  json s = cmd(R"({"cmd":"s3_smear_watch","lo":"0x1000"})");
  EXPECT_EQ(s["armed"], false) << "hi is 0";
  s = cmd(R"({"cmd":"s3_smear_watch","lo":"0x1000","hi":"0x2000","excl":"0x1800"})");
  EXPECT_EQ(s["armed"], true);
  EXPECT_EQ(s["excl"], "0x00001800");
  EXPECT_EQ(cmd(R"({"cmd":"s3_smear_watch"})")["hi"], "0x00002000");
}
