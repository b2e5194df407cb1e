// The OpenGL inspection commands, with and without a running OpenGL pipeline
// (under Xvfb with Mesa).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "debug/debug_server_internal.h"
#include "tests/runtime/gpu/gl_fixture.h"

using nlohmann::json;

namespace {

json run(const char* line) {
  json j = json::parse(debug_server_execute(line), nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << line;
  return j;
}

TEST(DebugGl, InactivePipelineAnswersInactive) {
  gl_renderer_shutdown();
  EXPECT_EQ(run(R"({"cmd":"gl_fbo_peek","x":0,"w":4})")["error"], "GL pipeline inactive or rect out of range");
  EXPECT_EQ(run(R"({"cmd":"gl_vram_diff"})")["error"], "GL pipeline inactive");
  EXPECT_TRUE(run(R"({"cmd":"gl_interp"})")["swaps"].is_number());
}

TEST(DebugGl, PeekAndDiffReadTheCard) {
  ASSERT_TRUE(gl_test::start(1));
  json p = run(R"({"cmd":"gl_fbo_peek","id":4,"x":16,"y":8,"w":4,"h":2})");
  ASSERT_EQ(p["ok"], true) << p.dump();
  EXPECT_EQ(p["hex"], std::string(4 * 2 * 4, '0'));
  EXPECT_EQ(p["pending"].size(), 5u);
  // A rectangle leaving VRAM, also one whose end would overflow an int.
  EXPECT_EQ(run(R"({"cmd":"gl_fbo_peek","x":1020,"w":8})")["error"], "GL pipeline inactive or rect out of range");
  EXPECT_EQ(run(R"({"cmd":"gl_fbo_peek","x":2147483647,"w":8})")["error"],
            "GL pipeline inactive or rect out of range");
  json d = run(R"({"cmd":"gl_vram_diff"})");
  ASSERT_EQ(d["ok"], true) << d.dump();
  EXPECT_EQ(d["mismatches"], 0);
  EXPECT_EQ(d["bbox"], json::parse("[1024,512,-1,-1]"));
  gl_renderer_shutdown();
}

TEST(DebugGl, CoherenceRingShowsThePeekAndFiltersByFrame) {
  ASSERT_TRUE(gl_test::start(1));
  ASSERT_EQ(run(R"({"cmd":"gl_fbo_peek","x":16,"y":8,"w":4,"h":2})")["ok"], true);
  json c = run(R"({"cmd":"gl_coh_ring","n":0})");
  ASSERT_EQ(c["ok"], true) << c.dump();
  ASSERT_EQ(c["events"].size(), 1u);
  const json& e = c["events"][0];
  EXPECT_EQ(e[0], c["total"].get<uint64_t>() - 1);
  EXPECT_EQ(e[2], "peek");
  EXPECT_EQ(e[3], 16);
  EXPECT_EQ(e[4], 8);
  EXPECT_EQ(e[5], 19);
  EXPECT_EQ(e[6], 9);
  EXPECT_TRUE(run(R"({"cmd":"gl_coh_ring","frame_min":2000000000})")["events"].empty());
  json p = run(R"({"cmd":"gl_present_ring","n":10000})");
  ASSERT_EQ(p["ok"], true);
  EXPECT_LE(p["events"].size(), 4096u);
  EXPECT_LE(p["events"].size(), p["total"].get<uint64_t>());
  EXPECT_TRUE(p["now_ms"].is_number());
  gl_renderer_shutdown();
}

}  // namespace
