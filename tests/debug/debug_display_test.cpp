// The display ring the frame recorder fills, the frame-record buffer, the
// frame-history freeze export and the display, present and screenshot
// commands (run through the handler path without a socket).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "debug/debug_frontend_view.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "platform/loopback_socket.h"
#include "platform/switches.h"
#include "runtime/core/display_info.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

json run(const std::string& line) {
  std::string r = debug_server_execute(line.c_str());
  json j = json::parse(r, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << line << " -> " << r;
  return j;
}

// A 320 x 240 15-bit display from VRAM (0, 0) over a known pattern.
void show_pattern() {
  for (uint32_t gp1 : {0x03000000u, 0x08000001u, 0x05000000u, 0x06C60260u, 0x07040010u})
    psx_write_word(0x1F801814u, gp1);
  uint16_t* vram = gpu_get_vram();
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 1024; ++x) vram[y * 1024 + x] = static_cast<uint16_t>((x * 7 + y * 13) & 0x7FFF);
}

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class DebugDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&cpu_);
    debug_server_set_cpu(&cpu_);
    debug_frame_history_init();
    debug_display_ring_reset_for_tests();
    dir_ = test_support::temp_dir();
    debug_server_set_output_dir(dir_);
    saved_hooks_ = g_psx_hooks;
    saved_view_ = g_debug_frontend_view;
    saved_frame_ = s_frame_count;
  }
  void TearDown() override {
    // Recorded frames leave fingerprints; other tests expect an untouched ring.
    debug_fingerprints_reset_for_tests();
    g_psx_hooks = saved_hooks_;
    g_debug_frontend_view = saved_view_;
    gr_set_backend_table_for_test(nullptr, 0);
    debug_server_set_output_dir(".");
    debug_server_set_cpu(nullptr);
    s_frame_count = saved_frame_;
  }
  CPUState cpu_{};
  fs::path dir_;
  PsxHooks saved_hooks_{};
  DebugFrontendView saved_view_{};
  uint64_t saved_frame_ = 0;
};

TEST_F(DebugDisplay, TheRingKeepsTheDisplayedPixelsAndVramOfRecordedFrames) {
  json stats = run(R"({"cmd":"display_ring_stats"})");
  EXPECT_EQ(stats, json::parse(R"({"id":0,"ok":true,"capacity":64,"valid":0,"oldest_frame":0,"newest_frame":0})"));
  EXPECT_EQ(run(R"({"cmd":"display_ring_get","frame":0,"path":"a.png"})")["error"], "display ring not started");

  show_pattern();
  s_frame_count = 70;
  debug_server_record_frame();  // frame 70, slot 6
  const std::vector<uint16_t> vram_then(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
  gpu_get_vram()[5] ^= 0x7FFF;  // later changes do not reach the recorded frame

  stats = run(R"({"cmd":"display_ring_stats"})");
  EXPECT_EQ(stats["valid"], 1);
  EXPECT_EQ(stats["oldest_frame"], 70);
  EXPECT_EQ(stats["newest_frame"], 70);

  json g = run(R"({"cmd":"display_ring_get","id":3,"frame":70,"path":"ring.png"})");
  ASSERT_EQ(g["ok"], true) << g.dump();
  EXPECT_EQ(g["width"], 320);
  EXPECT_EQ(g["height"], 240);
  int w = 0, h = 0, n = 0;
  uint8_t* px = stbi_load((dir_ / "ring.png").string().c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  int mismatches = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint16_t v = vram_then[static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)];
      const uint8_t* p = px + (y * w + x) * 3;
      mismatches += p[0] != (v & 31) * 8 || p[1] != ((v >> 5) & 31) * 8 || p[2] != ((v >> 10) & 31) * 8;
    }
  EXPECT_EQ(mismatches, 0);
  stbi_image_free(px);

  json a = run(R"({"cmd":"display_ring_aux","frame":70,"path":"vram.bin"})");
  ASSERT_EQ(a["ok"], true) << a.dump();
  EXPECT_EQ(a["vram_words"], 524288);
  const std::vector<uint8_t> raw = read_file(dir_ / "vram.bin");
  ASSERT_EQ(raw.size(), 1048576u);
  EXPECT_EQ(memcmp(raw.data(), vram_then.data(), raw.size()), 0);

  struct Refusal {
    const char* line;
    const char* error;
  } refusals[] = {
      {R"({"cmd":"display_ring_get","frame":6,"path":"x.png"})", "frame not in display ring"},
      {R"({"cmd":"display_ring_get","frame":134,"path":"x.png"})", "frame not in display ring"},
      {R"({"cmd":"display_ring_get","path":"x.png"})", "missing frame"},
      {R"({"cmd":"display_ring_aux","frame":70})", "missing path"},
      {R"({"cmd":"display_ring_aux","frame":70,"path":"../x.bin"})", "path refused"},
      {R"({"cmd":"display_ring_get","frame":70,"path":"/tmp/x.png"})", "path refused"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(run(r.line)["error"], r.error) << r.line;
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.bin"));
}

TEST_F(DebugDisplay, TheRingCanBeSwitchedOffAndAMovieOnlyCountsFrames) {
  show_pattern();
  debug_fmv_quiet_reset_for_tests();
  {
    test_support::ScopedEnv off("PSX_DISPLAY_RING", "0");
    psx_switches_reload();
    debug_server_record_frame();
    EXPECT_EQ(run(R"({"cmd":"display_ring_stats"})")["valid"], 0);
    EXPECT_EQ(run(R"({"cmd":"display_ring_get","frame":0,"path":"a.png"})")["error"], "display ring not started");
  }
  psx_switches_reload();

  s_frame_count = 1000;
  const uint64_t before = s_frame_count;
  ASSERT_EQ(debug_server_set_fmv_quiet(1), 1);
  EXPECT_EQ(debug_server_fmv_quiet(), 1);
  debug_server_record_frame();
  EXPECT_EQ(s_frame_count, before + 1);
  EXPECT_EQ(run(R"({"cmd":"history"})")["count"], before + 1);
  // Counted, not recorded.
  EXPECT_EQ(run("{\"cmd\":\"get_frame\",\"frame\":" + std::to_string(before) + "}")["error"],
            "frame record mismatch");
  EXPECT_EQ(debug_server_set_fmv_quiet(0), 0);
  debug_server_record_frame();
  EXPECT_EQ(run("{\"cmd\":\"get_frame\",\"frame\":" + std::to_string(before + 1) + "}")["ok"], true);
}

TEST_F(DebugDisplay, TheFrameRecordBufferKeepsTheArmedFramesAccesses) {
  s_frame_count = 40;
  EXPECT_EQ(run(R"({"cmd":"record_frame","frame":-5})")["armed_frame"], -1);
  debug_server_record_access(3, 0x1F801070u, 1, 0x80010000u, 0x80010100u);  // disarmed: dropped
  json arm = run(R"({"cmd":"record_frame","frame":41})");
  EXPECT_EQ(arm["armed_frame"], 41);
  EXPECT_EQ(arm["cur_frame"], 40);
  debug_server_record_access(3, 0x1F801070u, 1, 0, 0);  // frame 40: not the armed one
  s_frame_count = 41;
  for (uint32_t i = 0; i < 6; ++i) debug_server_record_access(i % 2 ? 3 : 4, 0x1000u + i, i, 0x80020000u + i, 0);
  json d = run(R"({"cmd":"record_frame_dump"})");
  EXPECT_EQ(d["frame"], 41);
  EXPECT_EQ(d["total"], 6);
  ASSERT_EQ(d["entries"].size(), 6u);
  EXPECT_EQ(d["entries"][1]["kind"], "mmior");
  EXPECT_EQ(d["entries"][1]["addr"], "0x00001001");
  EXPECT_EQ(d["entries"][0]["kind"], "ramr");
  json k = run(R"({"cmd":"record_frame_dump","kind":3,"offset":2})");
  ASSERT_EQ(k["entries"].size(), 2u);
  EXPECT_EQ(k["entries"][0]["i"], 3);
  EXPECT_EQ(run(R"({"cmd":"record_frame_dump","count":0})")["entries"].size(), 1u);
  json r = run(R"({"cmd":"record_reads_dump","offset":1})");
  ASSERT_EQ(r["entries"].size(), 2u);
  EXPECT_EQ(r["entries"][0]["i"], 3);
  EXPECT_EQ(r["entries"][1]["pc"], "0x80020005");
  // The reply ends with a line feed of its own.
  const std::string raw = debug_server_execute(R"({"cmd":"record_reads_dump"})");
  EXPECT_EQ(raw.substr(raw.size() - 4), "]}\n\n");

  // A full buffer counts what it drops.
  for (uint32_t i = 6; i < 400001; ++i) debug_server_record_access(4, i, 0, 0, 0);
  json full = run(R"({"cmd":"record_frame_dump","count":10000})");
  EXPECT_EQ(full["total"], 400000);
  EXPECT_EQ(full["overflow"], 1);
  EXPECT_EQ(full["entries"].size(), 4000u);
  run(R"({"cmd":"record_frame","frame":-1})");
}

TEST_F(DebugDisplay, TheServersStartArmsTheRecordBufferFromTheEnvironmentEvenWhenTheBindFails) {
  run(R"({"cmd":"record_frame","frame":-1})");
  auto arm = std::make_unique<test_support::ScopedEnv>("PSX_RECORD_FRAME", "0x10");
  psx_switches_reload();
  const int holder = platform_tcp_listen_loopback(0, 1, nullptr);
  debug_server_init(platform_socket_local_port(holder));
  int listening = 1;
  debug_server_get_status(&listening, nullptr, nullptr);
  EXPECT_EQ(listening, 0);
  json d = run(R"({"cmd":"record_frame_dump"})");
  EXPECT_EQ(d["frame"], 16);
  EXPECT_EQ(d["total"], 0);
  debug_server_shutdown();
  platform_socket_close(holder);
  run(R"({"cmd":"record_frame","frame":-1})");
  arm.reset();
  psx_switches_reload();
}

TEST_F(DebugDisplay, TheFreezeExportWritesTheNewestHistoryRecords) {
  auto exported = [](int count) {
    FILE* f = tmpfile();
    const int n = debug_server_freeze_dump_json(kFreezeRingFrameHistory, fileno(f), count);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    rewind(f);
    EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
    fclose(f);
    return text;
  };
  EXPECT_EQ(exported(5), "[]");
  s_frame_count = 0;
  cpu_.cop0[PSX_COP0_SR] = 0x40000401u;
  for (int i = 0; i < 3; ++i) debug_server_record_frame();
  EXPECT_EQ(exported(0), "[]");
  json j = json::parse(exported(2));
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["frame"], 1);
  EXPECT_EQ(j[1]["frame"], 2);
  EXPECT_EQ(j[1]["sr"], "0x40000401");
  EXPECT_EQ(j[1]["verify"], -1);
  EXPECT_EQ(j[1]["disp"]["w"].is_number(), true);
  EXPECT_EQ(j[1]["last_func"], "(no tracking)");
  EXPECT_EQ(json::parse(exported(100)).size(), 3u);
}

// A back end with a 3x internal scale whose read-out can be made short.
int g_hires_short = 0;
GpuBackend hires_backend() {
  GpuBackend b = SW_BACKEND;
  b.scale = [] { return 3; };
  b.render_wide_display = nullptr;
  b.render_display_hires = [](uint32_t* out, int pitch, int, int, int w, int h) {
    if (g_hires_short) return 0;
    for (int y = 0; y < 3 * h; ++y)
      for (int x = 0; x < 3 * w; ++x) out[static_cast<size_t>(y) * size_t(pitch / 4) + size_t(x)] = 0x00102030u;
    return 9 * w * h;
  };
  return b;
}

TEST_F(DebugDisplay, HiresShotsUseTheInternalScaleOrFallBackToTheDisplay) {
  show_pattern();
  static GpuBackend b = hires_backend();
  gr_set_backend_table_for_test(&b, 1);
  g_hires_short = 0;
  json j = run(R"({"cmd":"screenshot_hires","path":"hi.png"})");
  ASSERT_EQ(j["ok"], true) << j.dump();
  EXPECT_EQ(j["width"], 960);
  EXPECT_EQ(j["height"], 720);
  EXPECT_EQ(j["scale"], 3);
  int w = 0, h = 0, n = 0;
  uint8_t* px = stbi_load((dir_ / "hi.png").string().c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(px[0], 0x10);
  EXPECT_EQ(px[1], 0x20);
  EXPECT_EQ(px[2], 0x30);
  stbi_image_free(px);
  g_hires_short = 1;
  j = run(R"({"cmd":"screenshot_hires","path":"lo.png"})");
  ASSERT_EQ(j["ok"], true) << j.dump();
  EXPECT_EQ(j["width"], 320);
  EXPECT_EQ(j["scale"], 1);
  // Wide pictures need a wide compositor, then an engaged native-wide frame.
  EXPECT_EQ(run(R"({"cmd":"wide_shot"})")["error"], "active backend has no wide compositor");
  gr_set_backend_table_for_test(nullptr, 0);
  EXPECT_EQ(run(R"({"cmd":"wide_shot"})")["error"], "native-wide not engaged (extra=0; need a wide game frame)");
  EXPECT_EQ(run(R"({"cmd":"wide_full"})")["error"], "no wide surface (SW backend? native-wide engaged?)");
  // screenshot is then the display shot.
  EXPECT_EQ(run(R"({"cmd":"screenshot","path":"s.png"})")["width"], 320);
  EXPECT_EQ(run(R"({"cmd":"frame_perf"})")["error"],
            "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
  // A 24-bit display is refused at internal scale.
  psx_write_word(0x1F801814u, 0x08000011u);
  EXPECT_EQ(run(R"({"cmd":"screenshot_hires"})")["error"], "24bpp scanout (unsupported)");
}

// Present ring and present-time pictures through the front end's hooks.
uint64_t g_present_total = 0;
float g_strength = 0.5f;
int g_scanlines = 0;
std::string g_shot_path;

TEST_F(DebugDisplay, PresentRingShotAndScanlinesGoThroughTheFrontEnd) {
  g_debug_frontend_view.present_ring_total = [] { return g_present_total; };
  g_debug_frontend_view.present_ring_get = [](uint64_t seq, PresentRingRecord* out) {
    if (seq >= g_present_total || g_present_total - seq > 4096) return 0;
    *out = PresentRingRecord{};
    out->frame = static_cast<uint32_t>(seq * 2);
    out->mode = static_cast<uint8_t>(seq % 5);
    out->output_width = 368;
    out->frames_since_tag = 0xFFFFFFFFu;
    return 1;
  };
  g_present_total = 0;
  json e = run(R"({"cmd":"present_ring"})");
  EXPECT_EQ(e["total"], 0);
  EXPECT_TRUE(e["events"].empty());
  g_present_total = 5000;
  EXPECT_EQ(run(R"({"cmd":"present_ring","n":0})")["events"].size(), 1u);
  json all = run(R"({"cmd":"present_ring","n":5000})");
  ASSERT_EQ(all["events"].size(), 4096u);
  const json& first = all["events"][0];
  EXPECT_EQ(first[0], 5000 - 4096);
  EXPECT_EQ(first[1], (5000 - 4096) * 2);
  EXPECT_EQ(first[2], "?");  // 904 % 5 == 4
  EXPECT_EQ(all["events"][1][2], "blank");
  EXPECT_EQ(first[3], 368);
  EXPECT_EQ(first[9], -1);

  // Without a presenter (the quiet hooks) the picture is refused.
  g_debug_frontend_view.present_shot_request = [](const char*) { return 0; };
  EXPECT_EQ(run(R"({"cmd":"present_shot"})")["error"],
            "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
  g_debug_frontend_view.present_shot_request = [](const char* p) {
    g_shot_path = p;
    return 1;
  };
  g_debug_frontend_view.present_shot_seq = []() -> uint32_t { return 7; };
  g_debug_frontend_view.present_shot_ok = [] { return 1; };
  json s = run(R"({"cmd":"present_shot","path":"p/q.png"})");
  EXPECT_EQ(s, json::parse(R"({"id":0,"ok":true,"path":"p/q.png","staged":true,"seq":7})"));
  EXPECT_EQ(fs::path(g_shot_path), dir_ / "p" / "q.png");
  EXPECT_EQ(run(R"({"cmd":"present_shot","path":"../q.png"})")["error"], "path refused");
  EXPECT_EQ(run(R"({"cmd":"present_shot_seq"})"), json::parse(R"({"id":0,"ok":true,"seq":7,"wrote":1})"));

  g_debug_frontend_view.video_get_scanlines = [](float* st) {
    if (st) *st = g_strength;
    return g_scanlines;
  };
  g_debug_frontend_view.video_set_scanlines = [](int on, float st) {
    g_scanlines = on != 0;
    if (st >= 0.0f && st <= 1.0f) g_strength = st;
    return 1;
  };
  struct Case {
    const char* line;
    int scanlines, pct;
  } cases[] = {
      {R"({"cmd":"scanline"})", 0, 50},
      {R"({"cmd":"scanline","on":5})", 1, 50},
      {R"({"cmd":"scanline","pct":150})", 1, 50},
      {R"({"cmd":"scanline","pct":35})", 1, 35},
      {R"({"cmd":"scanline","on":0,"pct":0})", 0, 0},
  };
  for (const Case& c : cases) {
    json j = run(c.line);
    EXPECT_EQ(j["scanlines"], c.scanlines) << c.line;
    EXPECT_EQ(j["strength_pct"], c.pct) << c.line;
  }
}

}  // namespace
