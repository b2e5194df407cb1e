// Widescreen commands change the engine's settings and read them back; the
// census file is written below the output folder and parses as CSV.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debug/debug_server.h"
#include "runtime/geometry/gte.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"
#include "tests/debug/debug_devices_support.h"
#include "tests/support/core_machine.h"

namespace fs = std::filesystem;
using debug_test::run;
using nlohmann::json;

namespace {

class DebugWidescreen : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    out_ = test_support::temp_dir();
    debug_server_set_output_dir(out_);
  }
  void TearDown() override {
    debug_server_set_output_dir(".");
    gpu_ws_census_set(0);
    test_support::reset_core();
  }
  fs::path out_;
};

TEST_F(DebugWidescreen, TuningCommandsChangeTheEngineAndReadBack) {
  EXPECT_EQ(run(R"({"cmd":"ws_aspect","num":16,"den":9})"), json::parse(R"({"id":0,"ok":true,"num":16,"den":9})"));
  for (const char* bad : {R"({"cmd":"ws_aspect","num":16,"den":0})", R"({"cmd":"ws_aspect","num":16})"})
    EXPECT_EQ(run(bad)["error"], "need num>0 den>0 (4 3 = squash off)") << bad;

  json j = run(R"({"cmd":"ws_margin","value":12})");
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  EXPECT_EQ(j["override"], 12);
  EXPECT_EQ(j["x_margin"], d.x_margin);
  EXPECT_EQ(j["activation_margin"], d.activation_margin);
  EXPECT_EQ(run(R"({"cmd":"ws_margin","value":-1})")["override"], -1);
  EXPECT_EQ(run(R"({"cmd":"ws_margin"})")["error"], "missing value (>=0 to force, -1 to clear)");
  EXPECT_EQ(run(R"({"cmd":"ws_hud_mode"})")["error"], "missing tag_rects (0|1)");
  EXPECT_EQ(run(R"({"cmd":"ws_hud_mode","tag_rects":5})")["tag_rects"], 1);

  // Backdrop margin: absent reads, -1 whole rows, 0 off, positive widens.
  g_ws_bd_margin = 0;
  struct MarginCase {
    const char* request;
    int margin;
    const char* mode;
  } margins[] = {
      {R"({"cmd":"ws_backdrop_margin"})", 0, "off"},
      {R"({"cmd":"ws_backdrop_margin","m":-1})", -1, "whole-row"},
      {R"({"cmd":"ws_backdrop_margin"})", -1, "whole-row"},
      {R"({"cmd":"ws_backdrop_margin","m":6})", 6, "widen-cols"},
  };
  for (const MarginCase& c : margins) {
    j = run(c.request);
    EXPECT_EQ(j["margin"], c.margin) << c.request;
    EXPECT_EQ(j["mode"], c.mode) << c.request;
    EXPECT_EQ(g_ws_bd_margin, c.margin) << c.request;
  }
  g_ws_bd_margin = 0;

  j = run(R"({"cmd":"ws_backdrop_stretch","on":0,"pct":40,"thresh":30})");
  EXPECT_EQ(j["on"], 0);
  EXPECT_EQ(j["pct"], 40);
  EXPECT_EQ(j["thresh"], 30);
  EXPECT_EQ(g_ws_bd_stretch_pct, 40);
  EXPECT_EQ(run(R"({"cmd":"ws_backdrop_stretch"})")["pct"], 40);  // absent keys leave it
  j = run(R"({"cmd":"ws_dbg_stretch","mode":2,"lo":"0x80100000","hi":"801200FF","clut":"0x17F2A"})");
  EXPECT_EQ(j["mode"], 2);
  EXPECT_EQ(j["on"], 1);  // a mode switches the stretch on
  EXPECT_EQ(j["lo"], "00100000");
  EXPECT_EQ(j["hi"], "001200ff");
  EXPECT_EQ(j["clut"], "7f2a");
  EXPECT_EQ(g_dbg_lo, 0x00100000u);
  g_ws_bd_stretch_on = 1;
  g_ws_bd_stretch_pct = 0;

  j = run(R"({"cmd":"ws_far_threshold","t":-5})");
  EXPECT_EQ(j["threshold"], -5);
  EXPECT_EQ(gte_ws_get_far_threshold(), -5);
  EXPECT_EQ(run(R"({"cmd":"ws_far_threshold"})")["threshold"], -5);
  EXPECT_EQ(run(R"({"cmd":"ws_far_threshold"})")["sz_n"], 0u);  // nothing projected since
  gte_ws_set_far_threshold(0x7FFFFFFF);

  EXPECT_EQ(run(R"({"cmd":"ws_dome","on":7})"), json::parse(R"({"id":0,"ok":true,"on":1,"num":16,"den":9})"));
  j = run(R"({"cmd":"ws_dome_probe","on":1,"thr":100})");
  EXPECT_EQ(j["n"], 0);
  EXPECT_TRUE(j["funcs"].empty());
  run(R"({"cmd":"ws_dome_probe","on":0})");
  run(R"({"cmd":"ws_dome","on":0})");

  EXPECT_EQ(run(R"({"cmd":"gl_ws_ablate","mode":7})")["mode"], 0);
  EXPECT_EQ(run(R"({"cmd":"gl_ws_ablate","mode":2})")["mode"], 2);
  EXPECT_EQ(run(R"({"cmd":"gl_ws_ablate"})")["mode"], gl_renderer_get_ws_ablate());
  gl_renderer_set_ws_ablate(0);
  EXPECT_EQ(run(R"({"cmd":"ws_aspect_cone_site"})")["error"], "missing address");
  EXPECT_EQ(run(R"({"cmd":"ws_aspect_cone_site","address":"0x80012345"})")["error"], "aspect-cone site not configured");
  j = run(R"({"cmd":"rvk5_freshfix"})");
  EXPECT_EQ(j["validate_total"], 0);
  EXPECT_EQ(j["validate_bad"], -1);
  for (const char* c : {R"({"cmd":"ws_backdrop_ring"})", R"({"cmd":"ws_ui_groups"})", R"({"cmd":"ws_nw"})"})
    EXPECT_EQ(run(c)["ok"], true) << c;
}

TEST_F(DebugWidescreen, CensusDumpWritesCsvBelowTheOutputFolderOnly) {
  EXPECT_EQ(run(R"({"cmd":"ws_census","action":"on"})")["on"], 1);
  // Two flat triangles through GP0 while the census runs.
  gpu_write_gp0(0xE3000000u);
  gpu_write_gp0(0xE4000000u | (511u << 10) | 1023u);
  for (int k = 0; k < 2; ++k)
    for (uint32_t w : {0x20FF0000u, 0x00100010u, 0x00100040u, 0x00400010u}) gpu_write_gp0(w);
  ASSERT_GE(gpu_ws_census_seq(), 2u);
  EXPECT_EQ(run(R"({"cmd":"ws_census","start":10})")["error"], "missing start/end (or action on|off)");
  json j = run(R"({"cmd":"ws_census","start":0,"end":100,"out":"census.csv"})");
  ASSERT_EQ(j["ok"], true) << j.dump();
  EXPECT_EQ(j["path"], "census.csv");
  EXPECT_EQ(j["seq"], gpu_ws_census_seq());
  std::ifstream f(out_ / "census.csv");
  std::string header;
  ASSERT_TRUE(std::getline(f, header)) << "written only once the census was ever on";
  EXPECT_EQ(header, "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged");
  int rows = 0;
  for (std::string row; std::getline(f, row); ++rows) {
    std::stringstream cells(row);
    int n = 0;
    for (std::string cell; std::getline(cells, cell, ',');) ++n;
    EXPECT_EQ(n, 11) << row;
  }
  EXPECT_EQ(rows, j["rows"]);
  EXPECT_GE(rows, 2);

  const fs::path outside = out_.parent_path() / "census_outside.csv";
  for (const std::string& bad : {R"({"cmd":"ws_census","start":0,"end":1,"out":")" + outside.string() + R"("})",
                                 std::string(R"({"cmd":"ws_census","start":0,"end":1,"out":"../census_outside.csv"})")}) {
    EXPECT_EQ(run(bad)["error"], "path refused") << bad;
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(run(R"({"cmd":"ws_census","action":"off"})")["on"], 0);
}

}  // namespace
