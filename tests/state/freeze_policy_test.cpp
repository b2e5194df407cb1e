// The freeze watchdog's judgement: how a two-second window is classified, and
// when the dump policy writes a dump (one per class per run, episodes, retries).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "state/freeze_dump_policy.h"
#include "state/freeze_heartbeat.h"
#include "tests/support/test_paths.h"

namespace {

HeartbeatSample sample(uint64_t frame, uint64_t exc_re = 0, uint32_t fn = 0x80010000u, uint32_t store = 0x80020000u,
                       uint64_t insns = 1000) {
  HeartbeatSample s{};
  s.frame = frame;
  s.exc_re = exc_re;
  s.cur_fn = fn;
  s.store_pc = store;
  s.dirty_insns = insns;
  return s;
}

TEST(FreezeClassify, Windows) {
  const HeartbeatSample old = sample(100, 5000);
  struct Case {
    const char* name;
    HeartbeatSample cur;
    uint32_t kind;
  } cases[] = {
      {"frames advance elsewhere", sample(130, 5000, 0x80011111u), kFreezeHealthy},
      {"the frame counter stops", sample(100, 5000, 0x80011111u), kFreezeHard},
      {"the frame counter goes back", sample(99, 5000, 0x80011111u), kFreezeHard},
      {"stopped in the same spot", sample(100, 5000), kFreezeHard},
      {"re-entries: 20001 per frame", sample(101, 5000 + 20001), kFreezeReentryStorm},
      {"re-entries: 20000 per frame", sample(102, 5000 + 40001, 0x80011111u), kFreezeSlowFrames},
      {"re-entries: a counter that went back", sample(101, 0, 0x80011111u), kFreezeSlowFrames},
      {"nine frames, wherever", sample(109, 5000, 0x80011111u), kFreezeSlowFrames},
      {"nine frames in the same spot", sample(109, 5000), kFreezeSlowFrames},
      {"ten frames in the same spot", sample(110, 5000), kFreezeSpin},
      {"fifteen frames, another function", sample(115, 5000, 0x80011111u), kFreezeHealthy},
      {"fifteen frames, another store", sample(115, 5000, 0x80010000u, 0x80022222u), kFreezeHealthy},
      {"fifteen frames, more instructions", sample(115, 5000, 0x80010000u, 0x80020000u, 1001), kFreezeHealthy},
  };
  for (const Case& c : cases) EXPECT_EQ(freeze_heartbeat_classify(old, c.cur), c.kind) << c.name;
  EXPECT_STREQ(freeze_kind_name(kFreezeHard), "hard_freeze");
  EXPECT_STREQ(freeze_kind_name(kFreezeReentryStorm), "reentry_storm");
  EXPECT_STREQ(freeze_kind_name(kFreezeSlowFrames), "slow_frames");
  EXPECT_STREQ(freeze_kind_name(kFreezeFatal), "fatal");
  EXPECT_STREQ(freeze_kind_name(kFreezeSpin), "spin_freeze");
  EXPECT_STREQ(freeze_kind_name(kFreezeHealthy), "unknown");
  EXPECT_STREQ(freeze_kind_name(6), "unknown");
}

// Drives the policy through a sequence of observations; each step gives the
// kind seen and, when a dump is asked for, whether writing it succeeds. The
// result is the string of decisions: '-' no dump, 'D' dump asked.
struct Step {
  uint32_t kind;
  int write_ok = 1;
};
std::string drive(FreezeDumpPolicy* p, const std::vector<Step>& steps, int suppress = 0) {
  std::string out;
  for (const Step& s : steps) {
    if (freeze_dump_policy_observe(p, s.kind, suppress)) {
      out += 'D';
      freeze_dump_policy_record_result(p, s.write_ok);
    } else {
      out += '-';
    }
  }
  return out;
}
std::vector<Step> repeat(uint32_t kind, int n) { return std::vector<Step>(size_t(n), Step{kind}); }
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FreezeDumpPolicy, OneDumpPerClassPerRun) {
  FreezeDumpPolicy p{};
  // A hard freeze dumps once; its episode goes on without more dumps.
  EXPECT_EQ(drive(&p, repeat(kFreezeHard, 3)), "D--");
  // Twenty healthy windows end the episode; a later hard freeze is only counted.
  EXPECT_EQ(drive(&p, repeat(kFreezeHealthy, 20) + repeat(kFreezeHard, 1)), std::string(21, '-'));
  EXPECT_EQ(p.events_suppressed, 1u);
  // A soft stall still gets its one dump, whatever its kind.
  EXPECT_EQ(drive(&p, repeat(kFreezeHealthy, 20) + repeat(kFreezeSpin, 2)), std::string(20, '-') + "D-");
  EXPECT_EQ(drive(&p, repeat(kFreezeHealthy, 20) + repeat(kFreezeSlowFrames, 1)), std::string(21, '-'));
  EXPECT_EQ(p.dumps_written, 2u);
  EXPECT_EQ(p.events_suppressed, 2u);
  EXPECT_EQ(p.dumps_failed, 0u);
}

TEST(FreezeDumpPolicy, EpisodesAndEscalation) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string decisions;
  } cases[] = {
      {"a soft stall escalates once to a hard freeze",
       repeat(kFreezeSlowFrames, 2) + repeat(kFreezeHard, 2), "D-D-"},
      {"nineteen healthy windows keep the episode",
       repeat(kFreezeSpin, 1) + repeat(kFreezeHealthy, 19) + repeat(kFreezeReentryStorm, 1),
       "D" + std::string(20, '-')},
      {"a stall in between restarts the quiet count",
       repeat(kFreezeHard, 1) + repeat(kFreezeHealthy, 10) + repeat(kFreezeSlowFrames, 1) +
           repeat(kFreezeHealthy, 19) + repeat(kFreezeSlowFrames, 1),
       "D" + std::string(31, '-')},
      {"twenty end it", repeat(kFreezeSpin, 1) + repeat(kFreezeHealthy, 20) + repeat(kFreezeHard, 1),
       "D" + std::string(20, '-') + "D"},
      {"the fatal kind never dumps by itself", repeat(kFreezeFatal, 3) + repeat(kFreezeHard, 1), "---D"},
      {"unknown kinds are ignored", repeat(9, 2) + repeat(kFreezeHard, 1), "--D"},
  };
  for (const Case& c : cases) {
    FreezeDumpPolicy p{};
    EXPECT_EQ(drive(&p, c.steps), c.decisions) << c.name;
  }
}

TEST(FreezeDumpPolicy, AFailedDumpIsRetriedAtTheNextEpisodeUpToThreeTimes) {
  FreezeDumpPolicy p{};
  // Each failure ends the episode, so the next hard window starts a new one.
  EXPECT_EQ(drive(&p, {{kFreezeHard, 0}, {kFreezeHard, 0}, {kFreezeHard, 0}, {kFreezeHard, 1}, {kFreezeHard, 1}}),
            "DDD--");
  EXPECT_EQ(p.dumps_failed, 3u);
  EXPECT_EQ(p.hard_failures, 3u);
  EXPECT_EQ(p.hard_disabled, 1u);
  EXPECT_EQ(p.dumps_written, 0u);
  // The soft class keeps its own count.
  EXPECT_EQ(drive(&p, repeat(kFreezeHealthy, 20) + std::vector<Step>{{kFreezeSpin, 0}, {kFreezeSpin, 1}}),
            std::string(20, '-') + "DD");
  EXPECT_EQ(p.soft_failures, 1u);
  EXPECT_EQ(p.dumps_written, 1u);
}

TEST(FreezeDumpPolicy, AFatalReasonStopsAutomaticDumps) {
  FreezeDumpPolicy p{};
  EXPECT_EQ(drive(&p, repeat(kFreezeHard, 3), 1), "---");
  EXPECT_EQ(p.in_episode, 0u) << "nothing changes while suppressed";
  EXPECT_EQ(p.events_suppressed, 0u);
  EXPECT_EQ(freeze_dump_policy_observe(nullptr, kFreezeHard, 0), 0);
  freeze_dump_policy_record_result(nullptr, 1);
}

TEST(FreezeDumpPolicy, DumpFileNames) {
  char name[64];
  ASSERT_EQ(freeze_dump_format_path(name, sizeof name, "psx-runtime", 1765900000, 3), 1);
  EXPECT_STREQ(name, "psx_freeze_dump_psx-runtime_1765900000_3.json");
  ASSERT_EQ(freeze_dump_format_path(name, sizeof name, "x", -5, 0), 1);
  EXPECT_STREQ(name, "psx_freeze_dump_x_-5_0.json");
  EXPECT_EQ(freeze_dump_format_path(name, 30, "psx-runtime", 1765900000, 3), 0) << "does not fit";
  EXPECT_EQ(freeze_dump_format_path(nullptr, 64, "x", 0, 0), 0);
  EXPECT_EQ(freeze_dump_format_path(name, sizeof name, nullptr, 0, 0), 0);
}

}  // namespace

namespace {

// The watchdog's own rounds over an emulation whose counters never move (this
// test runs none): a held emulation writes no dump however long it is held,
// and once released a stall is judged on fresh samples only.
TEST(FreezeWatchdog, AHeldEmulationIsNoFreeze) {
  const std::filesystem::path dir = test_support::temp_dir();
  platform_set_report_dir(dir);
  freeze_heartbeat_reset_for_test();
  auto dumps = [&] { return platform_list_files(dir, "psx_freeze_dump_*.json").size(); };
  freeze_heartbeat_hold(1);
  for (int i = 0; i < 40; ++i) freeze_heartbeat_tick();
  EXPECT_EQ(dumps(), 0u);
  freeze_heartbeat_hold(0);
  for (int i = 0; i < 18; ++i) freeze_heartbeat_tick();
  EXPECT_EQ(dumps(), 0u) << "the held rounds count for nothing";
  for (int i = 0; i < 4; ++i) freeze_heartbeat_tick();
  EXPECT_EQ(dumps(), 1u);
  platform_set_report_dir({});
  freeze_heartbeat_reset_for_test();
}

}  // namespace
