// Run-state, pacing and profiling commands, and the phase sampler's thread.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "platform/host_clock.h"
#include "platform/loopback_socket.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/psx_cycles.h"
#include "state/savestate.h"
#include "tests/support/test_paths.h"

using nlohmann::json;

namespace {

json run(const std::string& line) {
  std::string r = debug_server_execute(line.c_str());
  json j = json::parse(r, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << line << " -> " << r;
  return j;
}

// A sample one second ago, so the current-second rule cannot hide it.
void sample_last_second(int phase, int count) {
  const int saved = g_exec_phase;
  g_exec_phase = phase;
  const uint64_t t = (psx_host_mono_ms() / 1000 - 1) * 1000 + 500;
  for (int i = 0; i < count; ++i) debug_phase_sample(t);
  g_exec_phase = saved;
}

TEST(DebugRunState, PhaseProfileSumsCompleteSecondsByPhase) {
  json before = run(R"({"cmd":"phase_profile","window":2})");
  sample_last_second(1, 30);
  sample_last_second(3, 10);
  sample_last_second(7, 10);
  json p = run(R"({"cmd":"phase_profile","window":2})");
  EXPECT_EQ(p["window_s"], 2);
  const int added = p["samples"].get<int>() - before["samples"].get<int>();
  // The second may have turned since the samples: then they are in the bucket
  // of two seconds ago, still inside the window.
  EXPECT_EQ(added, 50);
  EXPECT_EQ(p["interp_samples"].get<int>() - before["interp_samples"].get<int>(), 30);
  EXPECT_EQ(p["static_samples"].get<int>() - before["static_samples"].get<int>(), 10);
  EXPECT_EQ(p["other_samples"].get<int>() - before["other_samples"].get<int>(), 10);
  EXPECT_EQ(p["samples_total"].get<uint64_t>() - before["samples_total"].get<uint64_t>(), 50u);
  const double s = p["samples"].get<double>();
  EXPECT_NEAR(p["interp_share"].get<double>(), p["interp_samples"].get<double>() / s, 1e-4);
  // Windows are clamped.
  EXPECT_EQ(run(R"({"cmd":"phase_profile","window":0})")["window_s"], 1);
  EXPECT_EQ(run(R"({"cmd":"phase_profile","window":100})")["window_s"], 62);
}

TEST(DebugRunState, PhaseHotListsTheBusiestCompiledFunctionsInOrder) {
  const uint32_t saved = g_psx_last_fn_entry;
  // Counts 5, 9 and 9: the two nines keep the order their slots come in.
  for (auto [addr, n] : {std::pair{0x00012340u, 5}, std::pair{0x00054320u, 9}, std::pair{0x00067890u, 9}}) {
    g_psx_last_fn_entry = addr;
    sample_last_second(3, n);
  }
  g_psx_last_fn_entry = saved;
  json h = run(R"({"cmd":"phase_hot","set":"static","top":64})");
  EXPECT_EQ(h["set"], "static");
  // Nothing else runs compiled code in this test program: the table holds
  // exactly these three.
  ASSERT_EQ(h["top"].size(), 3u) << h.dump();
  // Equal counts come in slot order (the table's hash of the address).
  auto slot = [](uint32_t a) { return ((a >> 2) * 0x9E3779B1u) & 4095u; };
  const bool first_is_54320 = slot(0x00054320u) < slot(0x00067890u);
  EXPECT_EQ(h["top"][0]["addr"], first_is_54320 ? "0x00054320" : "0x00067890");
  EXPECT_EQ(h["top"][1]["addr"], first_is_54320 ? "0x00067890" : "0x00054320");
  EXPECT_EQ(h["top"][2]["addr"], "0x00012340");
  EXPECT_EQ(h["top"][0]["samples"], h["top"][1]["samples"]);
  EXPECT_GT(h["top"][1]["samples"].get<int>(), h["top"][2]["samples"].get<int>());
  const double total = h["phase_samples_total"].get<double>();
  EXPECT_NEAR(h["top"][2]["share"].get<double>(), h["top"][2]["samples"].get<double>() / total, 1e-4);
  // A full list does not take a later slot whose count only equals its smallest.
  json one = run(R"({"cmd":"phase_hot","set":"static","top":1})");
  ASSERT_EQ(one["top"].size(), 1u);
  EXPECT_EQ(one["top"][0]["addr"], h["top"][0]["addr"]);
  // top 0 lists at most one entry; any other set reads the native table.
  EXPECT_EQ(run(R"({"cmd":"phase_hot","set":"static","top":0})")["top"].size(), 1u);
  EXPECT_EQ(run(R"({"cmd":"phase_hot","set":"x"})")["set"], "native");
  EXPECT_EQ(run(R"({"cmd":"phase_hot"})")["set"], "native");
}

TEST(DebugRunState, ThePhaseSamplerRunsWithTheServerAndStopsWithIt) {
  const int holder_port = [] {
    int s = platform_tcp_listen_loopback(0, 1, nullptr);
    int p = platform_socket_local_port(s);
    platform_socket_close(s);
    return p;
  }();
  auto total = [] { return run(R"({"cmd":"phase_profile"})")["samples_total"].get<uint64_t>(); };
  for (int round = 0; round < 2; ++round) {
    debug_server_init(holder_port);
    const uint64_t start = total();
    uint64_t deadline = psx_host_mono_ms() + 5000;
    while (total() < start + 5 && psx_host_mono_ms() < deadline) psx_host_sleep_ms(2);
    EXPECT_GE(total(), start + 5) << "round " << round;
    debug_server_shutdown();
    // Stopped and joined: nothing counts any more.
    const uint64_t stopped = total();
    psx_host_sleep_ms(20);
    EXPECT_EQ(total(), stopped) << "round " << round;
  }
}

TEST(DebugRunState, SwitchesAndReportsAnswerAsDocumented) {
  const int32_t saved_idle = g_idle_skip_enabled;
  g_idle_skip_enabled = 1;
  EXPECT_EQ(run(R"({"cmd":"idle_skip","enable":2})")["enabled"], 1);
  EXPECT_EQ(run(R"({"cmd":"idle_skip","enable":0})")["enabled"], 0);
  EXPECT_EQ(g_idle_skip_enabled, 0);
  g_idle_skip_enabled = saved_idle;

  struct Case {
    const char* line;
    const char* error;  // null: success
    const char* key;    // a key the success carries
  } cases[] = {
      {R"({"cmd":"turbo"})", "missing enabled", nullptr},
      {R"({"cmd":"savestate","op":"save"})", "missing slot", nullptr},
      {R"({"cmd":"savestate","slot":1})", "missing op", nullptr},
      {R"({"cmd":"savestate","slot":1,"op":"Save"})", "op must be save|load", nullptr},
      {R"({"cmd":"savestate","slot":12,"op":"save"})",
       "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)", nullptr},
      {R"({"cmd":"starv_ring","count":5000})", nullptr, "entries"},
      {R"({"cmd":"vk_perf"})", nullptr, "vk_perf"},
      {R"({"cmd":"xlate"})", nullptr, "xlate"},
      {R"({"cmd":"xlate","sub":"vpatch"})", nullptr, "xlate"},
      {R"({"cmd":"lockstep"})", nullptr, "lockstep"},
      {R"({"cmd":"lockstep_func"})", nullptr, "lockstep_func"},
      {R"({"cmd":"latency","raw":1})", nullptr, "frames"},
      {R"({"cmd":"game_options"})", nullptr, "go"},
      {R"({"cmd":"stack_profile"})", nullptr, "sp"},
      {R"({"cmd":"ce_profile"})", nullptr, "ce"},
      {R"({"cmd":"kernel_bless"})", nullptr, "invalidations"},
      {R"({"cmd":"pace_state"})", nullptr, "cross_device_pad_during_card"},
      {R"({"cmd":"savestate_status"})", nullptr, "last_slot"},
  };
  for (const Case& c : cases) {
    json j = run(c.line);
    if (c.error) {
      EXPECT_EQ(j["ok"], false) << c.line;
      EXPECT_EQ(j["error"], c.error) << c.line;
    } else {
      EXPECT_EQ(j["ok"], true) << c.line;
      EXPECT_TRUE(j.contains(c.key)) << c.line;
    }
  }
  json starv = run(R"({"cmd":"starv_ring"})");
  EXPECT_EQ(starv["total"], 0);
  EXPECT_EQ(starv["returned"], 0);
  EXPECT_TRUE(starv["entries"].empty());
  EXPECT_TRUE(run(R"({"cmd":"vk_perf"})")["vk_perf"].empty());
  // No translation tables in this build: the report says so.
  EXPECT_EQ(run(R"({"cmd":"xlate"})")["xlate"]["table_entries"], 0);
  EXPECT_EQ(run(R"({"cmd":"xlate","sub":"reload"})")["xlate"]["reloaded"], true);
  EXPECT_TRUE(run(R"({"cmd":"xlate","sub":"todo"})")["xlate"].empty());
  json pace = run(R"({"cmd":"pace_state"})");
  EXPECT_EQ(pace["sio_model"], "cycle_paced");
  EXPECT_EQ(pace["sio_quantum_cycles"], 64);
  // Its reply ends with its own newline, so two in all.
  std::string raw = debug_server_execute(R"({"cmd":"pace_state"})");
  EXPECT_EQ(raw.substr(raw.size() - 3), "}\n\n");
  EXPECT_EQ(debug_server_execute(R"({"cmd":"synth_recurse"})"), "");
}

TEST(DebugRunState, TurboIsSetByEitherKeyAndSeenByTheFrontEnd) {
  EXPECT_EQ(run(R"({"cmd":"turbo","on":1})")["enabled"], 1);
  EXPECT_EQ(debug_server_turbo_enabled(), 1);
  EXPECT_EQ(run(R"({"cmd":"turbo_state"})")["enabled"], 1);
  EXPECT_EQ(run(R"({"cmd":"turbo","enabled":0,"on":1})")["enabled"], 0);
  EXPECT_EQ(debug_server_turbo_enabled(), 0);
}

TEST(DebugRunState, ASaveRequestIsQueuedForTheNextSafePoint) {
  savestate_reset_for_test();
  savestate_configure(test_support::temp_dir().c_str(), 0x1234u, 0x80010000u, "scph1001", 0);
  json j = run(R"({"cmd":"savestate","slot":3,"op":"save"})");
  EXPECT_EQ(j, json::parse(R"({"id":0,"ok":true,"op":"save","slot":3})"));
  json s = run(R"({"cmd":"savestate_status"})");
  EXPECT_EQ(s["pending"], 1);
  EXPECT_EQ(s["last_slot"], 3);
  EXPECT_EQ(s["last_op"], "save");
  savestate_reset_for_test();
}

}  // namespace
