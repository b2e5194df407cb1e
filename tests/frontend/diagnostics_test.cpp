// Runtime diagnostics: the switches and their messages, the bench window,
// ring bounds, the stack profile, and which vblanks the post-load probe
// reports.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "frontend/runtime_diag.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "tests/support/core_machine.h"

namespace {

using test_support::ScopedEnv;

struct Output {
  std::string out, err;
};

template <class F>
Output capture(F f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Output o;
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

TEST(RuntimePerfDiag, IntervalSwitchIsClampedOrRejected) {
  ScopedEnv on("PSX_RUNTIME_PERF_DIAG", "1");
  struct Case {
    const char* text;
    uint32_t interval;
    bool rejected;
  } cases[] = {{"100", 250, false},   {"1000", 1000, false}, {"700000", 600000, false}, {"12ab", 5000, true},
               {"abc", 5000, true},   {"100 ", 5000, true},  {"-5", 250, false}};
  for (const Case& c : cases) {
    ScopedEnv ms("PSX_RUNTIME_PERF_DIAG_MS", c.text);
    runtime_perf_reset_for_test();
    const Output o = capture([] { runtime_perf_frame_begin(); });
    EXPECT_EQ(g_runtime_perf.enabled, 1);
    EXPECT_EQ(g_runtime_perf.interval_ms, c.interval) << c.text;
    const std::string invalid = std::string("tessarin: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='") + c.text + "'\n";
    EXPECT_EQ(o.err == invalid, c.rejected) << o.err;
    EXPECT_EQ(o.out, "tessarin: runtime perf diagnostics enabled: interval=" + std::to_string(c.interval) + " ms\n");
  }
  runtime_perf_reset_for_test();
}

TEST(RuntimePerfDiag, BenchWindowIsMeasuredOnce) {
  ScopedEnv on("PSX_RUNTIME_PERF_DIAG", "1");
  for (const char* bad : {"0:100", "100:100", "100:50", "100:", ":5", "1:2x", "+1:5"}) {
    ScopedEnv w("PSX_BENCH_WINDOW", bad);
    runtime_perf_reset_for_test();
    const Output o = capture([] { runtime_perf_frame_begin(); });
    EXPECT_EQ(g_runtime_perf.bench_enabled, 0) << bad;
    EXPECT_EQ(o.err, std::string("tessarin: ignoring invalid PSX_BENCH_WINDOW='") + bad +
                         "' (expected start:end, start >= 1, end > start)\n");
  }
  ScopedEnv w("PSX_BENCH_WINDOW", "600:1200");
  runtime_perf_reset_for_test();
  const uint64_t saved = s_frame_count;
  const Output o = capture([] {
    for (s_frame_count = 1; s_frame_count <= 1500; ++s_frame_count) {
      runtime_perf_frame_begin();
      runtime_perf_frame_end();
    }
  });
  s_frame_count = saved;
  EXPECT_NE(o.out.find("tessarin: runtime perf diagnostics enabled: interval=5000 ms, bench=600:1200\n"),
            std::string::npos);
  const std::regex bench(R"(\[BENCH\] window=600:1200 frames=600 wall_ms=[0-9.]+ guest_work_ms=[0-9.]+ )");
  EXPECT_TRUE(std::regex_search(o.out, bench)) << o.out;
  EXPECT_EQ(o.out.find("[BENCH]"), o.out.rfind("[BENCH]")) << "one line";
  runtime_perf_reset_for_test();
}

TEST(Rings, ReadersGiveOnlyRecordsStillHeld) {
  for (int i = 0; i < kPresentRingSize + 10; ++i) present_ring_commit(1, uint16_t(i), 240, 320);
  const uint64_t total = present_ring_total();
  PresentRingRecord r{};
  EXPECT_EQ(present_ring_get(total, &r), 0) << "not written yet";
  EXPECT_EQ(present_ring_get(total - kPresentRingSize - 1, &r), 0) << "overwritten";
  ASSERT_EQ(present_ring_get(total - kPresentRingSize, &r), 1);
  ASSERT_EQ(present_ring_get(total - 1, &r), 1);
  EXPECT_EQ(r.display_width, uint16_t(kPresentRingSize + 9));
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.output_width, 320);

  for (int i = 0; i < kLoadTransitionRingSize + 3; ++i) load_transition_commit(uint32_t(i) * 1000, 1, 1, 0);
  const uint64_t lt = load_transition_total();
  LoadTransitionRecord l{};
  EXPECT_EQ(load_transition_get(lt - kLoadTransitionRingSize - 1, &l), 0);
  ASSERT_EQ(load_transition_get(lt - 1, &l), 1);
  EXPECT_EQ(l.loading_vblanks, 0xFFFF) << "capped at 16 bits";
  EXPECT_EQ(l.loading, 1);
}

TEST(StackProfile, EmptyThenSampledEvery128thFrame) {
  g_stack_prof_seq = 0;
  g_stack_frame_now = g_stack_used_now_kb = g_stack_used_max_kb = 0;
  char buf[4096];
  const int n = stack_profile_json(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, size_t(n)),
            "{\"now\":{\"f\":0,\"kb\":0},\"max_kb\":0,\"stride\":128,\"count\":0,\"samples\":[]}");
  const uint64_t saved = s_frame_count;
  int here = 0;
  for (s_frame_count = 1; s_frame_count <= 256; ++s_frame_count) stack_sample(&here);
  s_frame_count = saved;
  EXPECT_EQ(g_stack_prof_seq, 2u);
  EXPECT_GT(g_stack_used_max_kb, 0u) << "a test thread's stack is in use";
  const std::string json(buf, size_t(stack_profile_json(buf, sizeof buf)));
  EXPECT_NE(json.find("\"count\":2,\"samples\":[{\"f\":128,"), std::string::npos) << json;
  EXPECT_NE(json.find("},{\"f\":256,"), std::string::npos) << json;
  // A buffer without room for samples gets the header and an empty list, cut
  // to fit; the result counts all of it.
  char small[16];
  const std::string header = json.substr(0, json.find("[{") + 1) + "]}";
  EXPECT_EQ(stack_profile_json(small, sizeof small), int(header.size()));
  EXPECT_EQ(std::string(small), header.substr(0, 15));
  g_stack_prof_seq = 0;
}

TEST(PostLoadProbe, ReportsTheFirst32EveryFifteenthAndTheLast) {
  ScopedEnv on("PSX_POST_LOAD_PROBE", "1");
  test_support::reset_core();
  const Output o = capture([] {
    post_load_probe_arm();
    for (int i = 0; i < 310; ++i) {
      psx_write_word(0x1F801810u, 0);  // a GP0 command: the guest is drawing
      post_load_probe_on_vblank(0, 1);
    }
  });
  EXPECT_NE(o.err.find("savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag "
                       "on)\n"),
            std::string::npos);
  std::vector<int> numbers;
  const std::regex line(R"(post_load_probe #([0-9]+): live=)");
  for (std::sregex_iterator it(o.err.begin(), o.err.end(), line), end; it != end; ++it)
    numbers.push_back(std::stoi((*it)[1]));
  std::vector<int> want;
  for (int i = 1; i <= 32; ++i) want.push_back(i);
  for (int i = 45; i <= 300; i += 15) want.push_back(i);
  EXPECT_EQ(numbers, want);
  EXPECT_NE(o.err.find("post_load_probe DONE: n=300 "), std::string::npos);
  EXPECT_EQ(g_plp_cycle_diag, 0);

  // Vblanks without GPU work are a stall: each is reported, then its end.
  const Output s = capture([] {
    post_load_probe_arm();
    for (int i = 0; i < 40; ++i) {
      if (i < 35 || i > 37) psx_write_word(0x1F801810u, 0);
      post_load_probe_on_vblank(0, 1);
    }
  });
  for (const char* n : {"#36:", "#37:", "#38:"}) EXPECT_NE(s.err.find(std::string("post_load_probe ") + n), std::string::npos) << n;
  EXPECT_NE(s.err.find("post_load_probe STALL_END at #39 after 3 vblanks"), std::string::npos) << s.err;
  EXPECT_EQ(s.err.find("post_load_probe #39:"), std::string::npos);
}

TEST(PostLoadProbe, OffLeavesTheLoaderDiagnosticsOff) {
  ScopedEnv off("PSX_POST_LOAD_PROBE", nullptr);
  g_plp_cycle_diag = 1;
  const Output o = capture([] {
    post_load_probe_arm();
    post_load_probe_on_vblank(0, 1);
  });
  EXPECT_EQ(g_plp_cycle_diag, 0);
  EXPECT_TRUE(o.err.empty());
}

}  // namespace
