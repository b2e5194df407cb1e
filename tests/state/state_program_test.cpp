// Save states and diagnostics in the program itself: the device-exercising
// guest program runs in place of the BIOS (tests/state/state_program_support.h),
// each run in a forked child.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <string>

#include "platform/fatal.h"
#include "platform/fs.h"
#include "platform/host_clock.h"
#include "runtime/core/hooks.h"
#include "runtime/devices/memcard.h"
#include "state/netplay_state_digest.h"
#include "state/psx_selfcheck.h"
#include "state/savestate.h"
#include "state/state_frontend_view.h"
#include "tests/state/state_program_support.h"
#include "tests/support/test_paths.h"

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

// The SPU advances only as the host's audio pump renders it, and a load
// restarts the pump's cycle carry, so after a load the SPU's record can run a
// few samples apart from the first run while the rest of the machine runs on
// identically: the comparison after a load leaves the SPU/MDEC word out.
bool same_but_aux(StateDigestParts a, StateDigestParts b) {
  a.aux = b.aux = 0;
  return same(a, b);
}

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
    s_notify = g_state_frontend_view.savestate_notify;
    s_loaded = g_state_frontend_view.savestate_loaded;
    g_state_frontend_view.savestate_notify = trip_notify;
    g_state_frontend_view.savestate_loaded = trip_loaded;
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
    if (it == s_trip.first.end() || !same_but_aux(it->second, digests_now())) {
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
      EXPECT_NE(pass[0].find("cold(#1vs#2) mismatched=0/32; restore-drift "), std::string::npos) << pass[0];
      // A restore drift may show only in the audio pump's SPU word (see same_but_aux).
      const size_t drift = pass[0].find("restore-drift ");
      const std::string rest = pass[0].substr(drift);
      EXPECT_TRUE(rest.rfind("restore-drift 0/32", 0) == 0 || rest.find("parts=aux)") != std::string::npos) << pass[0];
    }
  }
}

}  // namespace

namespace {

// The run report's "reason" member.
std::string report_reason(const fs::path& dir) {
  const std::string text = read_text(dir / "psx_last_run_report.json");
  const size_t at = text.find("\"reason\": \"");
  if (at == std::string::npos) return "(no report)";
  size_t end = at + 11;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  return text.substr(at + 11, end - at - 11);
}

int s_crash_kind = 0;
void crash_at_frame_30(uint64_t frame) {
  if (frame != 30) return;
  switch (s_crash_kind) {
    case 0: *static_cast<volatile int*>(nullptr) = 1; break;
    case 1: std::abort();
    case 2: psx_fatal_halt("state test: \"halted\" here");
    default: {
      uint8_t sector[128];
      for (int i = 0; i < 128; ++i) sector[i] = uint8_t(0xA0 + i);
      memcard_write_sector(0, 100, sector);
      std::raise(SIGTERM);
    }
  }
}

TEST(StateProgram, EveryWayOutLeavesARunReport) {
  struct Case {
    int kind;
    int status;  // -1: ended by the signal
    const char* reason;
  } cases[] = {
      {0, -1, "signal_11"},
      {1, -1, "signal_6"},
      {2, 1, "state test: \\\"halted\\\" here"},
      {3, 0, "atexit"},
  };
  std::vector<fs::path> json_files;
  const fs::path base = test_support::temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const GuestProgramRun run = prepare_guest_program_run(base / ("case" + std::to_string(c.kind)));
    const int kind = c.kind;
    const ProcResult r = run_guest_program(run, {}, [kind] {
      s_crash_kind = kind;
      on_each_frame(crash_at_frame_30);
    });
    EXPECT_EQ(r.status, c.status) << r.err;
    const fs::path report = run.dir / "psx_last_run_report.json";
    ASSERT_TRUE(fs::exists(report)) << r.err;
    json_files.push_back(report);
    EXPECT_EQ(report_reason(run.dir), c.reason);
    const std::string text = read_text(report);
    EXPECT_NE(text.find("\"exit_origin\": \"unknown\""), std::string::npos);
    // The guest's registers are in it, and the program's own code on the host stack.
    EXPECT_NE(text.find("\"gpr\": [\"0x00000000\","), std::string::npos) << text;
    EXPECT_EQ(text.find("\"native_stack\": null"), std::string::npos) << "the second write replaced the first";
    EXPECT_NE(text.find("\"total_frames\": "), std::string::npos);
    const bool crash = c.status == -1;
    EXPECT_EQ(text.find("\"seh\": {") != std::string::npos, crash);
    if (c.kind == 0) {
      EXPECT_NE(text.find("\"access\": \"write\""), std::string::npos) << text;
    }
    // Fatal events leave one freeze dump; the quit signal none.
    const auto dumps = platform_list_files(run.dir, "psx_freeze_dump_*.json");
    EXPECT_EQ(dumps.size(), c.kind == 3 ? 0u : 1u);
    for (const std::string& d : dumps) {
      json_files.push_back(run.dir / d);
      EXPECT_NE(read_text(run.dir / d).find("\"wedge_kind_name\":\"fatal\""), std::string::npos);
    }
    if (c.kind == 3) {
      // The normal shutdown ran: the card write reached the file.
      EXPECT_NE(r.err.find("tessarin: signal 15 \xE2\x80\x94 shutting down"), std::string::npos) << r.err;
      const std::vector<uint8_t> card = test_support::read_file(run.dir / "cards" / "card1.mcd");
      ASSERT_EQ(card.size(), 131072u);
      EXPECT_EQ(card[100 * 128], 0xA0);
      EXPECT_EQ(card[100 * 128 + 95], 0xFF);
    }
  }
  EXPECT_EQ(json_refused(json_files), "");
}

TEST(StateProgram, ANormalEndWritesTheExitReport) {
  const fs::path dir = test_support::temp_dir();
  const SyntheticBios bios = make_synthetic_bios(dir);
  const ProcResult r = run_startup_child({"--headless", "--bios", bios.image.string()}, dir,
                                         [bios] { register_synthetic_backend(bios); });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json_refused({dir / "psx_last_run_report.json"}), "");
  EXPECT_EQ(report_reason(dir), "atexit");
  // No fatal event: no freeze dump.
  EXPECT_TRUE(platform_list_files(dir, "psx_freeze_dump_*.json").empty());
}

}  // namespace

// The emulation thread stops here, inside a guest frame: the frame counter
// stands still while the watchdog keeps writing the heartbeat. It keeps a
// copy of every heartbeat it reads, and ends the child a second after the
// hard-freeze dump appeared (time for a second one that must not come).
// External linkage: the freeze dump finds it by name.
__attribute__((noinline)) void state_test_wedged_emulation_thread() {
  const uint64_t start = psx_host_mono_ms();
  uint64_t dumped_at = 0;
  int copies = 0;
  while (psx_host_mono_ms() - start < 15000) {
    std::vector<uint8_t> bytes;
    if (platform_read_file("psx_freeze_heartbeat.json", bytes, 1u << 20) && copies < 200)
      platform_atomic_replace("heartbeat_read_" + std::to_string(copies++) + ".json", bytes.data(), bytes.size(),
                              false);
    if (!dumped_at)
      for (const std::string& name : platform_list_files(".", "psx_freeze_dump_*.json"))
        if (read_text(name).find("\"hard_freeze\"") != std::string::npos) dumped_at = psx_host_mono_ms();
    if (dumped_at && psx_host_mono_ms() - dumped_at > 1000) break;
    psx_host_sleep_ms(50);
  }
  std::exit(dumped_at ? 0 : 3);
}

namespace {

void wedge_at_frame_40(uint64_t frame) {
  if (frame == 40) state_test_wedged_emulation_thread();
}

TEST(StateProgram, AStoppedFrameCounterWritesOneHardFreezeDump) {
  const GuestProgramRun run = prepare_guest_program_run();
  const ProcResult r = run_guest_program(run, {}, [] { on_each_frame(wedge_at_frame_40); });
  ASSERT_EQ(r.status, 0) << "no hard-freeze dump within 15 s\n" << r.err;
  // A frame counter that stops passes through a few slow windows first: the
  // watchdog may report those as a soft stall before the hard freeze.
  std::string dump;
  int hard = 0;
  const auto dumps = platform_list_files(run.dir, "psx_freeze_dump_psx-runtime_*.json");
  for (const std::string& name : dumps) {
    const std::string text = read_text(run.dir / name);
    if (text.find("\"wedge_kind\":1,\n  \"wedge_kind_name\":\"hard_freeze\"") == std::string::npos) {
      EXPECT_NE(text.find("\"wedge_kind_name\":\"slow_frames\""), std::string::npos) << text.substr(0, 2000);
      continue;
    }
    ++hard;
    dump = text;
  }
  ASSERT_EQ(hard, 1) << dumps.size() << " dumps";
  // The emulation thread's stack, taken from the watchdog, runs through the
  // wedged function and the program's start-up.
  const size_t stack = dump.find("\"main_stack\":[{\"depth\":0,");
  ASSERT_NE(stack, std::string::npos) << dump.substr(0, 4000);
  const std::string walk = dump.substr(stack, dump.find("\"main_stack_samples\"") - stack);
  EXPECT_NE(walk.find("state_test_wedged_emulation_thread"), std::string::npos) << walk;
  EXPECT_NE(walk.find("\"symbol\":\"SDL_main\""), std::string::npos) << walk;
  std::vector<fs::path> files = {run.dir / "psx_last_run_report.json"};
  for (const std::string& name : dumps) files.push_back(run.dir / name);
  for (const auto& name : platform_list_files(run.dir, "heartbeat_read_*.json")) files.push_back(run.dir / name);
  EXPECT_GE(files.size(), 30u) << "a heartbeat every 100 ms while wedged";
  EXPECT_EQ(json_refused(files), "");
  EXPECT_NE(read_text(run.dir / "psx_freeze_heartbeat.json").find("\"automatic_freeze_dumps\":" + std::to_string(dumps.size())),
            std::string::npos);
}

}  // namespace

namespace {

// Two instances on one writable-state folder: the first holds both cards for
// its run, so the second starts with both slots empty, says so once per
// slot, and never writes them (it used to rewrite each card from its own
// stale copy at exit and wipe the first instance's saves).
void hold_until_told(uint64_t frame) {
  if (frame == 2) write_text(fs::absolute("a_running.txt"), "1");
  if (fs::exists("b_done.txt") || frame > 20000) std::raise(SIGTERM);
}
void report_cards(uint64_t frame) {
  if (frame != 2) return;
  write_text(fs::absolute("b_cards.txt"),
             std::to_string(memcard_is_present(0)) + " " + std::to_string(memcard_is_present(1)));
  memcard_flush_all();
  std::raise(SIGTERM);
}

TEST(StateProgram, ASecondInstanceLeavesTheCardsTheFirstHoldsAlone) {
  const GuestProgramRun run = prepare_guest_program_run();
  auto first = std::async(std::launch::async, [&run] {
    return run_guest_program(run, {}, [] { on_each_frame(hold_until_told); }, "soak_mix.bin");
  });
  const uint64_t give_up = psx_host_mono_ms() + 60000;
  while (!fs::exists(run.dir / "a_running.txt") && psx_host_mono_ms() < give_up) psx_host_sleep_ms(20);
  ASSERT_TRUE(fs::exists(run.dir / "a_running.txt"));
  const std::string card1 = read_text(run.dir / "cards" / "card1.mcd");
  const std::string card2 = read_text(run.dir / "cards" / "card2.mcd");
  ASSERT_EQ(card1.size(), 131072u);
  // The second instance works in a folder of its own (its reports), on the
  // first one's card folder.
  const GuestProgramRun other = prepare_guest_program_run(run.dir / "b");
  fs::remove_all(other.dir / "cards");
  fs::create_directory_symlink(run.dir / "cards", other.dir / "cards");
  const ProcResult second = run_guest_program(other, {}, [] { on_each_frame(report_cards); });
  write_text(run.dir / "b_done.txt", "1");
  const ProcResult a = first.get();
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(read_text(other.dir / "b_cards.txt"), "0 0") << second.err;
  for (int n = 1; n <= 2; ++n) {
    const std::string line = "memory card " + std::to_string(n) + ": " + (other.dir / "cards").string() + "/card" +
                             std::to_string(n) + ".mcd is in use by another running instance of the program";
    EXPECT_EQ(lines_with(second.err, line).size(), 1u) << second.err;
  }
  EXPECT_EQ(lines_with(a.err, "is in use by another running instance").size(), 0u) << a.err;
  EXPECT_EQ(read_text(run.dir / "cards" / "card1.mcd"), card1);
  EXPECT_EQ(read_text(run.dir / "cards" / "card2.mcd"), card2);
  // Once the first has ended, the cards are free again.
  const ProcResult third = run_guest_program(other, {}, [] { on_each_frame(report_cards); });
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(read_text(other.dir / "b_cards.txt"), "1 1") << third.err;
}

}  // namespace
