// Backdrop hooks: backdrop X at store sites in both widescreen modes, the
// full-view quad stretch, backdrop membership of primitives, the backdrop
// value with its ring, the tile-streaming hooks and the intro notes.
#include "runtime/widescreen/tq_intro_ot.h"
#include "runtime/widescreen/ws_bg2d.h"
#include "ws_fixture.h"

namespace {

using WsBackdrop = WsEngine;

int16_t bx(int x) { return static_cast<int16_t>(psx_ws_backdrop_x(static_cast<uint16_t>(x))); }

TEST_F(WsBackdrop, BackdropXStretchesOrSquashesAboutTheCentre) {
  EXPECT_EQ(bx(0), 0) << "off";
  native_16_9();
  ASSERT_EQ(ws_nw_offset(), 53);
  EXPECT_EQ(bx(0), -53);
  EXPECT_EQ(bx(160), 160);
  EXPECT_EQ(bx(320), 373);
  stretch_16_9();
  EXPECT_EQ(bx(0), 40);
  EXPECT_EQ(bx(320), 280);
  gpu_ws_set_full_2d(0);
  EXPECT_EQ(bx(0), 0) << "a plain 4:3 frame";
  // Store sites: at most 16, masked physically.
  uint32_t sites[20];
  for (uint32_t i = 0; i < 20; ++i) sites[i] = 0x80080000u + 4 * i;
  psx_ws_set_backdrop_sites(sites, 20);
  EXPECT_EQ(psx_ws_is_backdrop_site(0xA0080000u + 4 * 15), 1);
  EXPECT_EQ(psx_ws_is_backdrop_site(0x80080000u + 4 * 16), 0);
}

TEST_F(WsBackdrop, FullViewQuadsAreStretchedAcrossTheWideFrame) {
  native_16_9();
  struct Case {
    int x0, x1, y1;
    bool stretched;
    const char* what;
  } cases[] = {
      {0, 320, 240, true, "full view"},
      {0, 320, 60, false, "only 60 tall"},
      {25, 320, 240, false, "left edge at 25"},
      {24, 296, 240, true, "within 24 of both edges"},
  };
  for (const Case& c : cases) {
    int xs[4] = {c.x0, c.x1, c.x0, c.x1}, ys[4] = {0, 0, c.y1, c.y1};
    ws_nw_backdrop_stretch_quad(xs, ys);
    if (c.stretched) {
      EXPECT_EQ(xs[0], 160 + ((c.x0 - 160) * 426 - 160) / 320) << c.what;
      EXPECT_EQ(xs[1], 160 + ((c.x1 - 160) * 426 + 160) / 320) << c.what;
    } else {
      EXPECT_EQ(xs[0], c.x0) << c.what;
      EXPECT_EQ(xs[1], c.x1) << c.what;
    }
  }
  int xs[4] = {0, 320, 0, 320}, ys[4] = {0, 0, 240, 240};
  ws_nw_backdrop_stretch_quad(xs, ys);
  EXPECT_EQ(xs[0], -53);
  EXPECT_EQ(xs[1], 373);
  // A quad with a vertex in the middle of an edge is no backdrop.
  int skew[4] = {0, 320, 160, 320}, sy[4] = {0, 0, 240, 240};
  ws_nw_backdrop_stretch_quad(skew, sy);
  EXPECT_EQ(skew[0], 0);
}

TEST_F(WsBackdrop, MembershipByPhaseTagAndTexturedEdges) {
  native_16_9();
  ws_test::set_command(0x80100000u, {0x2C808080u});
  gpu_ws_set_nw_phase_backdrop(1);
  EXPECT_EQ(psx_ws_prim_in_backdrop(), 1) << "first primitive of the frame";
  EXPECT_EQ(psx_ws_prim_in_backdrop(), 1) << "still before any Gouraud-shaded polygon";
  s_bg_phase_over = 1;  // what the GPU does for GP0(30h-3Fh)
  EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
  ++s_frame_count;
  EXPECT_EQ(psx_ws_prim_in_backdrop(), 1) << "a new frame, a new phase";
  gpu_ws_set_nw_textured_edges(1, 150);
  EXPECT_EQ(psx_ws_prim_in_backdrop(), 2) << "textured polygon, even tagged";
  EXPECT_EQ(g_ws_tex_edge_pct, 150);
  ws_test::set_command(0x80100000u, {0x28808080u});
  EXPECT_EQ(psx_ws_prim_in_backdrop(), 1) << "untextured: the phase decides";
  gpu_ws_set_nw_phase_backdrop(0);
  gpu_ws_set_nw_textured_edges(0, 0);
  EXPECT_EQ(psx_ws_prim_in_backdrop(), 0) << "not tagged";
  EXPECT_EQ(g_bdg_src_lo, 0x80100000u);
  // The phase note the GPU performs itself.
  ws_bg_phase_note(0x38);
  EXPECT_EQ(s_bg_phase_over, 1);
  EXPECT_EQ(ws_last_3d_stamp, int32_t(s_frame_count));
}

TEST_F(WsBackdrop, BackdropValueWidensByItsMarginAndLogs) {
  EXPECT_EQ(psx_ws_backdrop_value(100, 1, -8), 100u) << "automatic backdrops off";
  gpu_ws_set_auto_hooks(0, 1);
  native_16_9();
  EXPECT_EQ(psx_ws_backdrop_preload(), 1);
  EXPECT_EQ(psx_ws_backdrop_value(100, 1, -8), 100u) << "margin 0 only logs";
  g_ws_bd_margin = 30;
  EXPECT_EQ(psx_ws_backdrop_value(100, 1, 8), 130u);
  EXPECT_EQ(psx_ws_backdrop_value(100, 0, 8), 70u);
  g_ws_bd_margin = -1;
  EXPECT_EQ(psx_ws_backdrop_value(100, 1, 8), 0x7FFFu);
  g_ws_bd_from_interp = 1;
  EXPECT_EQ(psx_ws_backdrop_value(100, 0, 8), 0u);
  EXPECT_EQ(g_ws_bd_from_interp, 0) << "the flag is consumed";
  char buf[4096];
  const int n = psx_ws_backdrop_ring_json(buf, sizeof buf);
  ASSERT_GT(n, 0);
  const std::string json(buf, size_t(n));
  EXPECT_NE(json.find("\"o\":100,\"fin\":130"), std::string::npos) << json;
  EXPECT_NE(json.find("\"wc\":8"), std::string::npos) << json;
  EXPECT_EQ(json.back(), ']');
  // A small buffer stops early but stays well formed.
  char small[64];
  EXPECT_LT(psx_ws_backdrop_ring_json(small, sizeof small), int(sizeof small));
}

TEST_F(WsBackdrop, TileStreamingHooksWidenOnlyInNativeWide) {
  gpu_ws_bg2d_configure(0x800971F8u, 0x800A21B8u, 0x800CD338u, 0x8008EC10u, 64, 3, 84, 1500);
  EXPECT_EQ(psx_ws_bg2d_startx(100), 100);
  EXPECT_EQ(psx_ws_bg2d_undercap(1200, 1000), 0);
  EXPECT_EQ(psx_ws_rvk5_bg_startcol(70), 70 & 0x3F);
  native_16_9();  // offset 53: 64 pixels, 4 columns
  EXPECT_EQ(psx_ws_bg2d_startx(100), 36);
  EXPECT_EQ(psx_ws_bg2d_stream_left(100), 36);
  EXPECT_EQ(psx_ws_bg2d_stream_right(100), 164);
  EXPECT_EQ(psx_ws_bg2d_undercap(1200, 1000), 1);
  EXPECT_EQ(psx_ws_rvk5_bg_undercap(1499), 1);
  EXPECT_EQ(psx_ws_bg2d_startcol(2, 63), (2 - 4) & 63);
  EXPECT_EQ(psx_ws_bg2d_cols(21), 29);
  EXPECT_EQ(psx_ws_rvk5_bg_bufbase(0x1234u), 0x1234u);
  // The stage clear asks for both margins of each known frame buffer, once a frame.
  static int clears = 0;
  clears = 0;
  g_psx_hooks.gpu_wide_clear_margins = [](int, int first, int lines, uint32_t colour, int sides) {
    EXPECT_EQ(first, 0);
    EXPECT_EQ(lines, 512);
    EXPECT_EQ(colour, 0u);
    EXPECT_EQ(sides, 3);
    ++clears;
  };
  gpu_ws_set_clear_reveal(1);
  psx_ws_rvk5_bg_stage_init();
  psx_ws_rvk5_bg_stage_init();
  EXPECT_EQ(clears, ws_fb_n);
  gpu_ws_set_clear_reveal(0);
}

TEST(TqIntroNotes, RangeAndTags) {
  psx_tq_reset();
  EXPECT_EQ(psx_tq_note_wood_batch_ot(0x800F0004u), 4u);
  EXPECT_EQ(psx_tq_wood_batch_ot(), 0x800F0004u);
  EXPECT_EQ(psx_tq_note_wood_batch_ot(0x800F8000u), 0x8000u) << "past the end: not kept";
  EXPECT_EQ(psx_tq_note_wood_batch_ot(0x800F0002u), 2u) << "unaligned: not kept";
  EXPECT_EQ(psx_tq_wood_batch_ot(), 0x800F0004u);
  const uint32_t glow = 'G' | 'L' << 8 | 'O' << 16 | uint32_t('W') << 24;
  const uint32_t box = 'B' | 'O' << 8 | 'X' << 16 | uint32_t('_') << 24;
  psx_tq_note_wood_batch_ot_tagged(0x800F0100u, box);
  psx_tq_note_wood_batch_ot_tagged(0x800F0200u, glow);
  psx_tq_note_wood_batch_ot(0x800F0300u);
  EXPECT_EQ(psx_tq_wood_batch_ot(), 0x800F0200u) << "GLOW before BOX_ and the last batch";
  EXPECT_EQ(psx_tq_note_sibling_ot_hint(0x800F7FFCu), 0x7FFCu);
  EXPECT_EQ(psx_tq_sibling_ot_hint(), 0x800F7FFCu);
  psx_tq_reset();
}

}  // namespace
