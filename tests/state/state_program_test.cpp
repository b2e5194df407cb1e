// Save states and diagnostics in the program itself: the device-exercising
// guest program runs in place of the BIOS (tests/state/state_program_support.h),
// each run in a forked child.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "runtime/core/hooks.h"
#include "state/netplay_state_digest.h"
#include "state/psx_selfcheck.h"
#include "state/savestate.h"
#include "tests/state/state_program_support.h"

namespace fs = std::filesystem;
using namespace frontend_test;
using namespace state_test;

namespace {

// The digests of the machine now, the resume PC left out.
StateDigestParts digests_now() {
  StateDigestParts d{};
  if (debug_cpu_ptr) {
    CPUState copy = *debug_cpu_ptr;
    copy.pc = 0;
    state_digest_all(&copy, &d);
  }
  return d;
}

bool same(const StateDigestParts& a, const StateDigestParts& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Names of the words that differ, for the failure message.
std::string differing_words(const StateDigestParts& a, const StateDigestParts& b) {
  static const char* names[16] = {"cpu", "clk", "tim", "ram", "dirty", "core", "av", "aux",
                                  "cd", "spad", "dma", "sioR", "sioP", "sioM", "sioT", "sio_tail"};
  const auto* wa = reinterpret_cast<const uint32_t*>(&a);
  const auto* wb = reinterpret_cast<const uint32_t*>(&b);
  std::string out;
  for (int i = 0; i < 16; ++i)
    if (wa[i] != wb[i]) out += std::string(out.empty() ? "" : ",") + names[i];
  return out.empty() ? "-" : out;
}
std::string s_first_diff = "-";

// The child's side of the round trip: digests of every frame, the save at
// frame 100 into slot 3, the load at frame 160, and the comparison of the 60
// frames after the load with the 60 after the save.
struct RoundTrip {
  std::map<uint64_t, StateDigestParts> first;
  StateDigestParts at_save{}, at_load{};
  uint64_t save_frame = 0, load_frame = 0;
  int compared = 0, differing = 0, first_differing = -1;
  bool saved = false, loaded = false;
};
RoundTrip s_trip;
void (*s_notify)(int, int, int) = nullptr;
void (*s_loaded)(void) = nullptr;

void trip_notify(int is_load, int slot, int ok) {
  if (!is_load && ok && slot == 3 && !s_trip.saved) {
    s_trip.saved = true;
    s_trip.at_save = digests_now();
    s_trip.save_frame = s_frame_count;
  }
  s_notify(is_load, slot, ok);
}

void trip_loaded() {
  s_trip.loaded = true;
  s_trip.at_load = digests_now();
  s_trip.load_frame = s_frame_count;
  s_loaded();
}

void trip_frame(uint64_t frame) {
  if (!s_notify) {
    s_notify = g_psx_hooks.savestate_notify;
    s_loaded = g_psx_hooks.savestate_loaded;
    g_psx_hooks.savestate_notify = trip_notify;
    g_psx_hooks.savestate_loaded = trip_loaded;
  }
  if (!s_trip.loaded) {
    s_trip.first[frame] = digests_now();
    if (frame == 100) savestate_request_save(3);
    if (frame == 160) savestate_request_load(3);
    return;
  }
  const uint64_t k = frame - s_trip.load_frame;
  if (k >= 1 && k <= 60) {
    const auto it = s_trip.first.find(s_trip.save_frame + k);
    ++s_trip.compared;
    if (it == s_trip.first.end() || !same(it->second, digests_now())) {
      if (s_trip.differing++ == 0) {
        s_trip.first_differing = int(k);
        if (it != s_trip.first.end()) s_first_diff = differing_words(it->second, digests_now());
      }
    }
  }
  if (k == 61) {
    char text[512];
    std::snprintf(text, sizeof text, "saved=%d loaded=%d save_frame=%llu load_frame=%llu equal_at_load=%d compared=%d "
                                     "differing=%d first=%d (load: %s; first frame: %s)\n",
                  s_trip.saved, s_trip.loaded, (unsigned long long)s_trip.save_frame,
                  (unsigned long long)s_trip.load_frame, same(s_trip.at_save, s_trip.at_load) ? 1 : 0, s_trip.compared,
                  s_trip.differing, s_trip.first_differing, differing_words(s_trip.at_save, s_trip.at_load).c_str(),
                  s_first_diff.c_str());
    write_text(fs::absolute("roundtrip.txt"), text);
    std::raise(SIGTERM);
  }
}

TEST(StateProgram, SlotRoundTripRestoresTheMachineAndRunsOnAsBefore) {
  const GuestProgramRun run = prepare_guest_program_run();
  ASSERT_TRUE(fs::exists(run.dir / "disc.iso"));
  const ProcResult r = run_guest_program(run, {}, [] { on_each_frame(trip_frame); });
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string result = read_text(run.dir / "roundtrip.txt");
  EXPECT_NE(result.find("saved=1 loaded=1"), std::string::npos) << result << r.err;
  EXPECT_NE(result.find("equal_at_load=1"), std::string::npos) << result;
  EXPECT_NE(result.find("compared=60 differing=0"), std::string::npos) << result;
  EXPECT_EQ(lines_with(r.err, "savestate: SAVED slot 3").size(), 1u) << r.err;
  EXPECT_EQ(lines_with(r.err, "savestate: LOADED slot 3").size(), 1u) << r.err;
  EXPECT_TRUE(fs::exists(run.dir / "cards" / "scph1001" / "state_80010000_slot03.thumb"));
}

}  // namespace

namespace {

// Ends the child once the self-check has judged its first window.
void stop_after_first_window(uint64_t) {
  uint32_t passed = 0, failed = 0;
  psx_selfcheck_counts(&passed, &failed);
  if (passed + failed > 0) std::raise(SIGTERM);
}

TEST(StateProgram, SelfCheckPassesAndCatchesAnInjectedFault) {
  const GuestProgramRun run = prepare_guest_program_run();
  struct Case {
    std::vector<std::string> env;
    bool fault;
  } cases[] = {{{"PSX_RB_SELFCHECK=1"}, false}, {{"PSX_RB_SELFCHECK=1", "PSX_RB_SELFCHECK_FAULT=1"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault ? "with the fault" : "plain");
    const ProcResult r = run_guest_program(run, c.env, [] { on_each_frame(stop_after_first_window); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_with(r.err, "tessarin: selfcheck enabled interval=600 span=32").size(), 1u) << r.err;
    const auto pass = lines_with(r.err, " PASS warm-resim(#2vs#3) 32/32;");
    ASSERT_EQ(pass.size(), 1u) << r.err;
    EXPECT_EQ(lines_with(r.err, " FAIL ").size(), 0u);
    EXPECT_NE(pass[0].find("tessarin: selfcheck win#1 PASS"), std::string::npos) << pass[0];
    const auto cold = lines_with(r.err, "tessarin: selfcheck win#1 COLD ");
    if (c.fault) {
      ASSERT_EQ(cold.size(), 1u) << r.err;
      EXPECT_NE(cold[0].find("COLD idx=16 parts=ram raw_pc="), std::string::npos) << cold[0];
      EXPECT_NE(pass[0].find("cold(#1vs#2) mismatched=1/32"), std::string::npos) << pass[0];
    } else {
      EXPECT_EQ(cold.size(), 0u) << r.err;
      EXPECT_NE(pass[0].find("cold(#1vs#2) mismatched=0/32; restore-drift 0/32"), std::string::npos) << pass[0];
    }
  }
}

}  // namespace
