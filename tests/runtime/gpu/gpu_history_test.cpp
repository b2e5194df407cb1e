// GP0 packet ring, transfer histories, census and debug queries.
#include <cstdio>

#include "gpu_fixture.h"
#include "runtime/core/memory.h"
#include "../../support/test_paths.h"

using gpu_test::gp0;
using gpu_test::xy;

namespace {

class GpuHistory : public GpuFixture {};

TEST_F(GpuHistory, RingRecordsCommandsAndPolylineWordsOnly) {
  const uint64_t base = gpu_gp0_ring_total();
  gpu_set_gp0_source(0x80012340u);
  gp0({0x28000000u, xy(1, 2), xy(3, 4), xy(5, 6), xy(7, 8)});      // one 5-word packet
  gp0({0x48000000u, xy(0, 0), xy(5, 5), 0x55555555u});              // one polyline word
  gp0({0xA0000000u, xy(0, 0), 0x00010002u, 0x12345678u});            // one packet, no pixel words
  EXPECT_EQ(gpu_gp0_ring_total(), base + 3);
  EXPECT_EQ(gpu_gp0_ring_capacity(), 1048576u);
  EXPECT_EQ(gpu_gp0_ring_max_words(), 12u);
  uint32_t oldest = 0, newest = 0;
  gpu_gp0_ring_frame_span(&oldest, &newest);
  std::vector<Gp0RingEntry> out(1 << 16);
  const int n = gpu_gp0_ring_dump_frame(newest, out.data(), int(out.size()));
  ASSERT_GE(n, 3);
  const Gp0RingEntry& quad = out[n - 3];
  EXPECT_EQ(quad.op, 0x28);
  EXPECT_EQ(quad.n, 5);
  EXPECT_EQ(quad.src, 0x80012340u);
  EXPECT_EQ(quad.w[4], xy(7, 8));
  EXPECT_EQ(quad.w[5], 0u);
  EXPECT_EQ(quad.ot, -1);
  EXPECT_EQ(out[n - 2].op, 0x48);
  EXPECT_EQ(out[n - 2].n, 1);
  EXPECT_EQ(gpu_gp0_ring_dump_frame(newest, out.data(), 0), 0);
  EXPECT_EQ(gpu_get_opcode_count(0x128), gpu_get_opcode_count(0x28));
}

TEST_F(GpuHistory, CountersAndQueries) {
  uint64_t nop0, fill0, draw0, env0, copy0;
  gpu_get_gp0_stats(&nop0, &fill0, &draw0, &env0, &copy0);
  const uint64_t words0 = gpu_get_gp0_count();
  gp0({0x00000000u, 0x02000000u, 0, 0x00010010u, 0x68000000u, xy(0, 0), 0xE1000000u,
       0x80000000u, 0, 0, 0x00010001u, 0xE7000000u});
  uint64_t nop, fill, draw, env, copy;
  gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
  EXPECT_EQ((std::vector<uint64_t>{nop - nop0, fill - fill0, draw - draw0, env - env0, copy - copy0}),
            (std::vector<uint64_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(gpu_get_gp0_count() - words0, 12u);
  gp0({0xA0000000u, xy(3, 4), 0x00010001u, 0x0000ABCDu});
  EXPECT_EQ(gpu_vram_peek(3, 4), 0xABCD);
  EXPECT_EQ(gpu_vram_peek(1024, 0), 0);
  EXPECT_EQ(gpu_vram_peek(-1, 0), 0);
  EXPECT_EQ(gpu_vram_peek(0, 512), 0);
  EXPECT_EQ(gpu_get_vram_bytes(), 1048576u);
  EXPECT_EQ(gpu_get_vram_ptr(), gpu_get_vram());
}

TEST_F(GpuHistory, TransferHistoriesFillOnceAndStop) {
  // The A0 history keeps 128 uploads from start-up; fill what is left of it.
  while (gpu_get_a0_count() < 127) gp0({0xA0000000u, 0, 0x00010002u, 0});
  gp0({0xA0000000u, xy(8, 9), 0x00020002u, 0x11112222u, 0x33334444u});
  const int last = int(gpu_get_a0_count()) - 1;
  ASSERT_EQ(last, 127);
  uint16_t x, y, w, h;
  uint32_t fw0, fw1, words;
  ASSERT_EQ(gpu_get_a0_history(last, &x, &y, &w, &h, &fw0, &fw1, &words), 1);
  EXPECT_EQ((std::vector<uint32_t>{x, y, w, h, fw0, fw1, words}),
            (std::vector<uint32_t>{8, 9, 2, 2, 0x11112222u, 0x33334444u, 2}));
  gp0({0xA0000000u, xy(1, 1), 0x00010002u, 0x5555u});  // the 129th opens nothing
  EXPECT_EQ(gpu_get_a0_count(), 128u);
  ASSERT_EQ(gpu_get_a0_history(last, &x, &y, &w, &h, &fw0, &fw1, &words), 1);
  EXPECT_EQ(words, 2u);
  EXPECT_EQ(gpu_get_a0_history(128, &x, &y, &w, &h, &fw0, &fw1, &words), 0);
  EXPECT_EQ(gpu_get_a0_history(-1, &x, &y, &w, &h, &fw0, &fw1, &words), 0);

  const uint32_t c0 = gpu_get_c0_count();
  if (c0 < 32) {
    gp0({0xC0000000u, xy(8, 9), 0x00020002u});
    gpu_read_gpuread();
    gpu_read_gpuread();
    gpu_read_gpuread();  // after the end: not counted
    uint32_t func, sp, s1, reads;
    ASSERT_EQ(gpu_get_c0_history(int(c0), &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads), 1);
    EXPECT_EQ(reads, 2u);
    EXPECT_EQ(fw0, 0x11112222u);
    EXPECT_EQ(fw1, 0x33334444u);
  }
}

TEST_F(GpuHistory, CensusDump) {
  gpu_ws_census_set(1);
  const uint64_t seq = gpu_ws_census_seq();
  gp0({0x20000000u, xy(-30, 0), xy(40, 0), xy(0, 9)});
  EXPECT_EQ(gpu_ws_census_seq(), seq + 1);
  const std::string path = (test_support::temp_dir() / "census.csv").string();
  EXPECT_EQ(gpu_ws_census_dump(0xFFFFFFF0u, 0xFFFFFFF1u, path.c_str()), 0u);
  const uint32_t n = gpu_ws_census_dump(0, 0xFFFFFFFFu, path.c_str());
  EXPECT_GE(n, 1u);
  const std::vector<uint8_t> bytes = test_support::read_file(path);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.rfind("frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n", 0), 0u);
  EXPECT_NE(text.find(",-30,0,-30,40,0,0x20,0\n"), std::string::npos) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
  EXPECT_EQ(gpu_ws_census_dump(0, 1, "/nonexistent-dir/x.csv"), 0xFFFFFFFFu);
  gpu_ws_census_set(0);
  gp0({0x20000000u, xy(0, 0), xy(1, 0), xy(0, 1)});
  EXPECT_EQ(gpu_ws_census_seq(), seq + 1);
  gpu_ws_census_set(1);
}

TEST_F(GpuHistory, ShadedQuadCapture) {
  gpu_arm_shaded_quad_capture();
  gp0({0xE5000000u | 2u | (3u << 11), 0x38000011u, xy(0, 0), 0x22u, xy(4, 0), 0x33u, xy(0, 4), 0x44u, xy(4, 4)});
  const ShadedQuadCapture* e = nullptr;
  ASSERT_EQ(gpu_get_shaded_quad_capture(&e), 1);
  EXPECT_EQ((std::vector<int>{e[0].x[0], e[0].y[0], e[0].x[3], e[0].y[3]}), (std::vector<int>{2, 3, 6, 7}));
  EXPECT_EQ((std::vector<uint32_t>{e[0].c[0], e[0].c[1], e[0].c[2], e[0].c[3]}),
            (std::vector<uint32_t>{0x11, 0x22, 0x33, 0x44}));
  gp0({0x38000011u, xy(0, 0), 0x22u, xy(4, 0), 0x33u, xy(0, 4), 0x44u, xy(4, 4)});
  EXPECT_EQ(gpu_get_shaded_quad_capture(&e), 1) << "reading disarms the capture";
}

}  // namespace
