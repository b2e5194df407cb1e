// GP0 and GP1 histories, the VRAM strip picture, the GTE and precision
// geometry commands, the MDEC trace and the movie-skip state (handler path).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "debug/debug_frontend_view.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/mdec.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/gpu/gpu.h"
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

class DebugGpuGeometry : public ::testing::Test {
 protected:
  void SetUp() override { test_support::reset_core(&cpu_); }
  CPUState cpu_{};
};

TEST_F(DebugGpuGeometry, GpuFrameDumpListsTheFramesCommandsWithTheirWords) {
  EXPECT_EQ(run(R"({"cmd":"gpu_frame_dump"})")["error"], "missing frame");
  EXPECT_EQ(run(R"({"cmd":"gpu_frame_dump","frame":-1})")["error"], "missing frame");
  const uint32_t frame = static_cast<uint32_t>(s_frame_count);
  // A fill, then a VRAM-to-VRAM copy.
  for (uint32_t w : {0x02123456u, 0x00100020u, 0x00080010u, 0x80000000u, 0x00000000u, 0x00100100u, 0x00040004u})
    psx_write_word(0x1F801810u, w);
  json d = run("{\"cmd\":\"gpu_frame_dump\",\"frame\":" + std::to_string(frame) + "}");
  ASSERT_EQ(d["ok"], true) << d.dump();
  ASSERT_GE(d["count"].get<int>(), 2);
  ASSERT_EQ(d["entries"].size(), d["count"].get<size_t>());
  const json& fill = d["entries"][d["count"].get<int>() - 2];
  EXPECT_EQ(fill["op"], "0x02");
  ASSERT_EQ(fill["w"].size(), fill["n"].get<size_t>());
  EXPECT_EQ(fill["w"][0], "0x02123456");
  const json& copy = d["entries"][d["count"].get<int>() - 1];
  EXPECT_EQ(copy["op"], "0x80");
  EXPECT_TRUE(copy.contains("csp"));
  EXPECT_TRUE(copy["bld"].is_array());
  // Counts are clamped, never trusted; a frame no longer held lists nothing.
  EXPECT_EQ(run("{\"cmd\":\"gpu_frame_dump\",\"count\":0,\"frame\":" + std::to_string(frame) + "}")["count"], 1);
  json gone = run(R"({"cmd":"gpu_frame_dump","frame":2000000000})");
  EXPECT_EQ(gone["count"], 0);
  EXPECT_TRUE(gone["entries"].empty());
}

TEST_F(DebugGpuGeometry, Gp1TraceIsEmptyAfterTheStartAndListsRecordsByFrame) {
  debug_gp1_trace_init();
  json e = run(R"({"cmd":"gp1_dump"})");
  EXPECT_EQ(e, json::parse(R"({"id":0,"ok":true,"total":0,"available":0,"entries":[],"emitted":0})"));
  for (uint32_t i = 0; i < 10; ++i) {
    Gp1TraceRecord r{};
    r.val = 0x08000000u + i;
    r.frame = i / 2;
    debug_gp1_trace_record(r);
  }
  json w = run(R"({"cmd":"gp1_dump","frame_lo":1,"frame_hi":2})");
  EXPECT_EQ(w["total"], 10);
  ASSERT_EQ(w["emitted"], 4);
  EXPECT_EQ(w["entries"][0]["seq"], 2);
  EXPECT_EQ(w["entries"][0]["val"], "0x08000002");
  json newest = run(R"({"cmd":"gp1_dump","newest":1,"count":3})");
  ASSERT_EQ(newest["emitted"], 3);
  EXPECT_EQ(newest["entries"][0]["seq"], 9);
  debug_gp1_trace_init();
  EXPECT_EQ(run(R"({"cmd":"gp1_dump"})")["total"], 0);
}

TEST_F(DebugGpuGeometry, DumpBufferWritesAVramStripBelowTheOutputFolder) {
  const fs::path dir = test_support::temp_dir();
  debug_server_set_output_dir(dir);
  uint16_t* vram = gpu_get_vram();
  vram[100 * 1024 + 3] = 0x001F;  // red at (3, 100)
  json j = run(R"({"cmd":"dump_buffer","y":100,"path":"strip.png"})");
  ASSERT_EQ(j["ok"], true) << j.dump();
  EXPECT_EQ(j["y"], 100);
  int w = 0, h = 0, n = 0;
  uint8_t* px = stbi_load((dir / "strip.png").string().c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 240);
  EXPECT_GT(px[3 * 3], 200);
  EXPECT_EQ(px[3 * 3 + 1], 0);
  stbi_image_free(px);
  EXPECT_EQ(run(R"({"cmd":"dump_buffer","path":"../strip.png"})")["error"], "path refused");
  debug_server_set_output_dir(".");
}

TEST_F(DebugGpuGeometry, PgxpSwitchesOnlyWhatTheRequestNames) {
  const float tol = pgxp_tolerance();
  const int cpu = pgxp_cpu_mode();
  json t = run(R"({"cmd":"pgxp","tolerance":"0.25"})");
  EXPECT_NEAR(t["tolerance"].get<double>(), 0.25, 1e-6);
  EXPECT_EQ(t["cpu_mode"], cpu);
  EXPECT_NEAR(run(R"({"cmd":"pgxp","tolerance":abc})")["tolerance"].get<double>(), 0.25, 1e-6);
  EXPECT_NEAR(run(R"({"cmd":"pgxp","tolerance" : 0.5})")["tolerance"].get<double>(), 0.5, 1e-6);
  EXPECT_EQ(run(R"({"cmd":"pgxp","cpu_mode":7})")["cpu_mode"], 1);
  EXPECT_EQ(run(R"({"cmd":"pgxp","cpu_mode":0})")["cpu_mode"], 0);
  run(R"({"cmd":"pgxp","geometry":1})");
  EXPECT_EQ(gte_geometry_correction_enabled(), 1);
  json g = run(R"({"cmd":"geom_correction"})");
  EXPECT_EQ(g["geometry_correction"], 1);
  EXPECT_EQ(g["pgxp"].size(), 13u);
  EXPECT_EQ(g["texcorr"].size(), 5u);
  run(R"({"cmd":"pgxp","geometry":0})");
  EXPECT_EQ(gte_geometry_correction_enabled(), 0);
  pgxp_set_tolerance(tol);
  pgxp_set_cpu_mode(cpu);
}

TEST_F(DebugGpuGeometry, GteDumpsAnswerEmptyListsWithClampedCounts) {
  struct Case {
    const char* line;
    const char* list;
  } cases[] = {
      {R"({"cmd":"gte_ring_dump","count":100000})", "entries"},
      {R"({"cmd":"gte_intpl_dump","offset":-3})", "entries"},
      {R"({"cmd":"gte_frame_stats","frames":1000})", "frames"},
      {R"({"cmd":"gte_latch_dump","count":0})", "entries"},
  };
  for (const Case& c : cases) {
    json j = run(c.line);
    EXPECT_EQ(j["ok"], true) << c.line;
    EXPECT_EQ(j["emitted"], 0) << c.line;
    EXPECT_TRUE(j[c.list].empty()) << c.line;
  }
  EXPECT_EQ(run(R"({"cmd":"gte_intpl_dump","offset":-3})")["offset"], 0);
}

// The MDEC keeps no event trace in this build: the window and its clamps
// are all there is to see.
TEST_F(DebugGpuGeometry, MdecTraceAnswersItsWindowOverTheEmptyTrace) {
  run(R"({"cmd":"mdec_trace_clear"})");
  ASSERT_EQ(mdec_debug_get_event_total(), 0u);
  json j = run(R"({"cmd":"mdec_trace","seq_lo":"0x20","seq_hi":999999,"count":100000})");
  EXPECT_EQ(j, json::parse(R"({"id":0,"ok":true,"total":0,"oldest":0,"seq_lo":32,"seq_hi":0,"entries":[],"emitted":0})"));
  EXPECT_EQ(run(R"({"cmd":"mdec_trace_clear","id":4})"), json::parse(R"({"id":4,"ok":true})"));
}

TEST_F(DebugGpuGeometry, FmvStateEscapesTheConfigurationPath) {
  const DebugFrontendView saved = g_debug_frontend_view;
  g_debug_frontend_view.fmv_config = [](int* a, int* t, int* m, int* x, const char** p) {
    *a = 1;
    *t = int(0x800A1234u);
    *m = 5;
    *x = 0;
    *p = "C:\\games\\\"x\".toml";
  };
  json j = run(R"({"cmd":"fmv_state"})");
  g_debug_frontend_view = saved;
  ASSERT_EQ(j["ok"], true);
  EXPECT_EQ(j["config_path"], "C:\\games\\\"x\".toml");
  EXPECT_EQ(j["auto_skip_fmv"], 1);
  EXPECT_EQ(j["fmv_skip_total_table"], "0x800A1234");
  EXPECT_EQ(j["fmv_skip_movie_id"], "0x00000005");
  EXPECT_EQ(run(R"({"cmd":"fmv_state"})")["config_path"], "(null)");
}

TEST(DebugFmvQuiet, TheSwitchIsReadOnceAndCanForbidTheFlag) {
  {
    test_support::ScopedEnv off("PSX_DEBUG_FMV_QUIET", "0");
    psx_switches_reload();
    debug_fmv_quiet_reset_for_tests();
    EXPECT_EQ(debug_server_set_fmv_quiet(1), 0);
    EXPECT_EQ(debug_server_fmv_quiet(), 0);
  }
  psx_switches_reload();
  // Kept from the first call although the environment changed.
  EXPECT_EQ(debug_server_set_fmv_quiet(1), 0);
  debug_fmv_quiet_reset_for_tests();
  EXPECT_EQ(debug_server_set_fmv_quiet(1), 1);
  EXPECT_EQ(debug_server_set_fmv_quiet(0), 0);
}

}  // namespace
