// Load-acceleration switches through the real front end's registration: a
// value other than 0 or 1 leaves a switch alone, and every reply reports the
// state after the change.
#include "debug/debug_server.h"
#include "frontend/config_handover.h"
#include "frontend/frontend_hooks.h"
#include "frontend/runtime_diag.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/data_shards.h"
#include "tests/debug/debug_devices_support.h"
#include "tests/support/core_machine.h"

using debug_test::run;

namespace {

class DebugLoadAccel : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    frontend_install_hooks();
  }
  void TearDown() override { test_support::reset_core(); }
};

TEST_F(DebugLoadAccel, SwitchesChangeOnlyForZeroOrOne) {
  g_turbo_loads_enabled = 1;
  struct Case {
    const char* request;
    int enabled;
  } cases[] = {
      {R"({"cmd":"turbo_loads","n":2})", 1},
      {R"({"cmd":"turbo_loads"})", 1},
      {R"({"cmd":"turbo_loads","n":0})", 0},
      {R"({"cmd":"turbo_loads","n":-1})", 0},
      {R"({"cmd":"turbo_loads","n":1})", 1},
  };
  for (const Case& c : cases) {
    auto j = run(c.request);
    EXPECT_EQ(j["enabled"], c.enabled) << c.request;
    EXPECT_EQ(g_turbo_loads_enabled, c.enabled) << c.request;
    EXPECT_EQ(j["load_active"], cdrom_load_in_progress());
    EXPECT_TRUE(j.contains("turbo_frames"));
  }
  g_turbo_loads_enabled = 0;

  auto j = run(R"({"cmd":"vsync_query_hle","enable":1,"horizon":1,"extra":1})");
  EXPECT_EQ(j["enabled"], 1);
  EXPECT_EQ(j["horizon_enabled"], 1);
  EXPECT_EQ(j["extra_horizon_enabled"], 1);
  j = run(R"({"cmd":"vsync_query_hle","horizon":0})");
  EXPECT_EQ(j["enabled"], 1);
  EXPECT_EQ(j["horizon_enabled"], 0);
  EXPECT_EQ(j["extra_horizon_enabled"], 1);
  j = run(R"({"cmd":"vsync_query_hle","enable":0,"extra":7})");
  EXPECT_EQ(j["enabled"], 0);
  EXPECT_EQ(j["extra_horizon_enabled"], 1);
  run(R"({"cmd":"vsync_query_hle","extra":0})");

  EXPECT_EQ(run(R"({"cmd":"data_shards","enable":1})")["enabled"], 1);
  EXPECT_EQ(run(R"({"cmd":"data_shards","enable":5})")["enabled"], 1);
  EXPECT_EQ(run(R"({"cmd":"data_shards","enable":0})")["enabled"], 0);
  EXPECT_EQ(run(R"({"cmd":"data_shards"})")["last_key"].get<std::string>().size(), 10u);

  EXPECT_EQ(run(R"({"cmd":"warm_cd_route","enable":1})")["enabled"], 1);
  EXPECT_EQ(run(R"({"cmd":"warm_cd_route","enable":3})")["enabled"], 1);
  EXPECT_EQ(run(R"({"cmd":"warm_cd_route","enable":0})")["enabled"], 0);
}

TEST_F(DebugLoadAccel, LoadTransitionsListTheFrontEndsRecordsOldestFirst) {
  const uint64_t before = load_transition_total();
  for (int k = 0; k < 5; ++k) load_transition_commit(static_cast<uint32_t>(k), k & 1, 1, 0);
  auto j = run(R"({"cmd":"load_transitions","count":3})");
  EXPECT_EQ(j["total"], before + 5);
  ASSERT_EQ(j["edges"].size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(j["edges"][k]["seq"], before + 2 + k);
    EXPECT_EQ(j["edges"][k]["load_run"], 2 + k);
    EXPECT_EQ(j["edges"][k]["read"], (2 + k) & 1);
    EXPECT_EQ(j["edges"][k]["load"], 1);
  }
  // A count of 0 is 1: the newest record only.
  j = run(R"({"cmd":"load_transitions","count":0})");
  ASSERT_EQ(j["edges"].size(), 1u);
  EXPECT_EQ(j["edges"][0]["load_run"], 4);
}

}  // namespace
