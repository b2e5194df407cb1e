// SPU and audio commands: after a mipsel-built guest (tests/guest/spu_tone.c)
// keys a voice, and the audio trace's WAVE dumps under the output-folder rule.
#include <filesystem>
#include <fstream>

#include "debug/debug_server.h"
#include "runtime/devices/audio_trace.h"
#include "runtime/devices/spu.h"
#include "tests/debug/debug_devices_support.h"
#include "tests/runtime/core/interp_fixture.h"
#include "tests/support/disc_fixtures.h"

namespace fs = std::filesystem;
using debug_test::hex;
using debug_test::run;
using nlohmann::json;

namespace {

class DebugAudio : public interp_test::InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    out_ = test_support::temp_dir();
    debug_server_set_output_dir(out_);
  }
  void TearDown() override {
    debug_server_set_output_dir(".");
    InterpTest::TearDown();
  }
  fs::path out_;
};

TEST_F(DebugAudio, RegistersVoicesRamAndEventsAfterTheGuestKeysAVoice) {
  spu_event_reset();
  json j = run(R"({"cmd":"spu_events"})");
  EXPECT_EQ(j["total"], 0);
  EXPECT_EQ(j["count"], 0);
  EXPECT_TRUE(j["events"].empty());

  uint32_t main_pc = 0, exit_pc = 0;
  ASSERT_TRUE(debug_test::load_guest("spu_tone", &main_pc, &exit_pc));
  ctx.gpr[29] = 0x801FFF00u;
  ctx.gpr[31] = exit_pc;
  run_to(main_pc, exit_pc, 20000);  // it plays until told to stop

  SpuGlobalState g{};
  spu_get_global_state(&g);
  j = run(R"({"cmd":"spu_voices"})");
  EXPECT_EQ(j["ctrl"], hex(g.ctrl, 4));
  EXPECT_EQ(j["ctrl"], "0xC000");
  EXPECT_EQ(j["main_l"], "0x3FFF");
  ASSERT_EQ(j["voices"].size(), 24u);
  const auto& v0 = j["voices"][0];
  EXPECT_EQ(v0["v"], 0);
  EXPECT_EQ(v0["active"], 1);
  EXPECT_EQ(v0["pitch"], "0x1000");
  EXPECT_EQ(v0["start"], "0x01000");  // the register times 8
  EXPECT_EQ(v0["adsr_lo"], "0x030F");
  EXPECT_EQ(j["voices"][1]["active"], 0);
  EXPECT_EQ(j["active_mask"], hex(g.active_mask & 0xFFFFFF, 6));

  SpuDebugInfo d{};
  spu_debug_info(&d);
  j = run(R"({"cmd":"spu_status"})");
  EXPECT_EQ(j["key_on_count"], d.key_on_count);
  EXPECT_GE(j["key_on_count"].get<uint32_t>(), 1u);
  EXPECT_EQ(j["endx"], hex(g.endx & 0xFFFFFF, 6));
  EXPECT_EQ(j["noise_lfsr"], hex(g.noise_lfsr, 4));

  // Sound RAM: the first ADPCM block the guest uploaded at 0x1000 (shift 0,
  // filter 0, loop-start flag).
  uint8_t ram[16];
  ASSERT_EQ(spu_ram_peek(0x1000, ram, 16), 16u);
  j = run(R"({"cmd":"spu_ram","addr":4096,"len":16})");
  EXPECT_EQ(j["addr"], "0x01000");
  EXPECT_EQ(j["len"], 16);
  std::string want;
  for (uint8_t b : ram) want += hex(b, 2).substr(2);
  EXPECT_EQ(j["hex"], want);
  struct RamCase {
    const char* request;
    unsigned len;
  } rams[] = {
      {R"({"cmd":"spu_ram","addr":"0x7FFF0","len":64})", 16},
      {R"({"cmd":"spu_ram","addr":"0x80000"})", 0},
      {R"({"cmd":"spu_ram","len":0})", 1},
      {R"({"cmd":"spu_ram","len":99999})", 4096},
  };
  for (const RamCase& c : rams) {
    j = run(c.request);
    EXPECT_EQ(j["len"], c.len) << c.request;
    EXPECT_EQ(j["hex"].get<std::string>().size(), 2 * c.len) << c.request;
  }

  j = run(R"({"cmd":"spu_events","count":0})");
  EXPECT_EQ(j["count"], 1);
  j = run(R"({"cmd":"spu_events","count":4096})");
  EXPECT_EQ(j["total"], spu_event_total());
  bool keyed = false;
  for (const auto& e : j["events"]) keyed |= e["kind"] == "KEYON" && e["v"] == 0;
  EXPECT_TRUE(keyed);
  EXPECT_EQ(run(R"({"cmd":"spu_events_reset","id":9})"), json::parse(R"({"id":9,"ok":true})"));
  EXPECT_EQ(run(R"({"cmd":"spu_events"})")["total"], 0);
}

TEST_F(DebugAudio, AudioWavWritesBelowTheOutputFolderOnly) {
  audio_trace_init();
  std::vector<int16_t> frames(2 * 4410);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>((i * 37) & 0x3FFF);
  audio_trace_pcm(0, frames.data(), 4410);
  const uint64_t total = audio_trace_tap_total(0);
  ASSERT_GE(total, 4410u);

  json j = run(R"({"cmd":"audio_wav","id":4,"path":"tap0.wav","count":4410})");
  ASSERT_EQ(j["ok"], true) << j.dump();
  EXPECT_EQ(j["frames"], 4410);
  EXPECT_EQ(j["rate"], audio_trace_tap_rate(0));
  EXPECT_EQ(j["tap_total"], total);
  const fs::path file = out_ / "tap0.wav";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 44u + 4u * 4410u);
  std::string info;
  ASSERT_EQ(test_support::run_command({"soxi", "-s", file.string()}, &info), 0) << info;
  EXPECT_EQ(std::stoul(info), 4410u);
  ASSERT_EQ(test_support::run_command({"soxi", "-r", file.string()}, &info), 0) << info;
  EXPECT_EQ(std::stoul(info), static_cast<unsigned long>(audio_trace_tap_rate(0)));

  // Refused names: nothing is written anywhere.
  const fs::path outside = out_.parent_path() / "outside.wav";
  struct Refusal {
    std::string request;
    const char* err;
  } refusals[] = {
      {R"({"cmd":"audio_wav","path":")" + outside.string() + R"("})", "path refused"},
      {R"({"cmd":"audio_wav","path":"../outside.wav"})", "path refused"},
      {R"({"cmd":"audio_wav","path":"dumps/../../outside.wav"})", "path refused"},
      {R"({"cmd":"audio_wav","path":""})", "path refused"},
      {R"({"cmd":"audio_wav","tap":0})", "missing path"},
      {R"({"cmd":"audio_wav","path":"t4.wav","tap":4})", "dump failed (bad tap/path or empty ring)"},
      {R"({"cmd":"audio_wav","path":"late.wav","start":"0x7FFFFFFFFFFF"})", "dump failed (bad tap/path or empty ring)"},
  };
  for (const Refusal& r : refusals) {
    j = run(r.request);
    EXPECT_EQ(j["ok"], false) << r.request;
    EXPECT_EQ(j["err"], r.err) << r.request;
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(out_ / "t4.wav"));
  EXPECT_FALSE(fs::exists(out_ / "late.wav"));
}

TEST_F(DebugAudio, StatsEventsAndTheSinkSwitch) {
  audio_trace_init();
  audio_trace_event(AUDIO_EV_UNDERRUN, 3, 7);
  json j = run(R"({"cmd":"audio_events","count":0})");
  EXPECT_EQ(j["count"], 1);
  EXPECT_EQ(j["total"], audio_trace_events_total());
  EXPECT_EQ(j["events"][0]["kind"], "UNDERRUN");
  EXPECT_EQ(j["events"][0]["a"], "0x3");
  AudioTraceStats s{};
  audio_trace_get_stats(&s);
  j = run(R"({"cmd":"audio_stats"})");
  ASSERT_EQ(j["taps"].size(), 3u);
  EXPECT_EQ(j["taps"][1]["name"], "cd_in");
  EXPECT_EQ(j["taps"][0]["frames"], s.frames[0]);
  EXPECT_EQ(j["events_total"], s.events_total);
  EXPECT_EQ(j["out"]["mode"], "bridge-pull");
  // Without a front end the sink reads as off and cannot be switched.
  j = run(R"({"cmd":"turbo_audio_sink","n":1})");
  EXPECT_EQ(j["enabled"], 0);
  EXPECT_EQ(j["discarded_spu_frames"], 0);
}

}  // namespace
