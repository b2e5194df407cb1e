// Widescreen configuration and frame state: X scale, margins, the plain 4:3
// decision with its gates and windows, the projection note and diagnostics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/host_frame.h"
#include "machine/machine.h"
#include "platform/switches.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/widescreen/gpu_ws.h"

namespace {

class Widescreen : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    reset();
    unsetenv("PSX_WS_FORCE_2D");
    psx_switches_reload();
    gpu_ws_test_reset_force_2d();
  }
  static void reset() {
    // A 320-pixel display (the margins are computed from the displayed width,
    // which the engine reads from the GPU through the machine's hooks).
    machine_install();
    gpu_reset_state(0);
    gpu_write_gp1(0x08000001u);
    gpu_write_gp1(0x06C60260u);
    gpu_ws_configure(4, 3, 0, 0, 0);
    gpu_ws_set_full_2d(0);
    gpu_ws_set_gte_game_mode(0);
    gpu_ws_set_precise_nclip(0);
    gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
    gpu_ws_set_cull_guard_pixels(0);
    gpu_ws_set_activation_guard_pixels(0);
    gpu_ws_set_margin_override(-1);
    ws_last_tag_stamp = ws_sust_ovh_stamp = ws_last_gte_stamp = -1000;
    ws_last_world3d_stamp = ws_sust_world3d_stamp = -1000;
    ws_gte_frame = -1;
    ws_gte_count = ws_gte_prev_verts = 0;
    s_ws_fmv_frame_cache = -1;
    s_ws_fmv_cached = 0;
    mdec_last_color_decode_cycle = static_cast<uint64_t>(-1000);
    s_frame_count = 5000;
  }
  static void next_frame() { ++s_frame_count; }
  static int32_t frame() { return static_cast<int32_t>(s_frame_count); }
};

TEST_F(Widescreen, AspectGivesTheReducedXScale) {
  const struct {
    int num, den, mode, xnum, xden, margin;
  } cases[] = {
      {16, 9, 1, 3, 4, 53}, {21, 9, 1, 4, 7, 120}, {32, 9, 1, 3, 8, 267}, {16, 10, 1, 5, 6, 32},
      {4, 3, 1, 1, 1, 0},   {0, 0, 1, 1, 1, 0},    {16, 9, 2, 1, 1, 53},  {21, 9, 2, 1, 1, 120},
      {32, 9, 2, 1, 1, 267}, {16, 10, 2, 1, 1, 32}, {16, 9, 0, 1, 1, 0},
  };
  gpu_ws_set_full_2d(1);  // every frame is gameplay: margins apply
  for (const auto& c : cases) {
    gpu_ws_configure(c.num, c.den, 0, 0, c.mode);
    EXPECT_EQ(ws_xnum, c.xnum) << c.num << ":" << c.den << " mode " << c.mode;
    EXPECT_EQ(ws_xden, c.xden);
    EXPECT_EQ(psx_ws_x_margin(), c.margin) << c.num << ":" << c.den << " mode " << c.mode;
  }
  gpu_ws_configure(0, -5, 0x80012345, 1, 1);
  EXPECT_EQ(ws_cfg_num, 4);
  EXPECT_EQ(ws_cfg_den, 3);
  EXPECT_EQ(ws_anchor_addr, 0x80012345u);
  EXPECT_EQ(ws_hud_sprt, 1);
}

TEST_F(Widescreen, MarginOverrideAndGuardPixels) {
  gpu_ws_set_full_2d(1);
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_cull_guard_pixels(10);
  EXPECT_EQ(psx_ws_x_margin(), 63);
  gpu_ws_set_cull_guard_pixels(9999);
  EXPECT_EQ(ws_cull_guard_pixels, 256);
  gpu_ws_set_cull_guard_pixels(-3);
  EXPECT_EQ(ws_cull_guard_pixels, 0);
  gpu_ws_set_cull_guard_pixels(10);
  gpu_ws_set_margin_override(-2);
  EXPECT_EQ(psx_ws_x_margin(), 63) << "a negative override is ignored";
  gpu_ws_set_margin_override(0);
  gpu_ws_configure(16, 9, 0, 0, 2);
  EXPECT_EQ(psx_ws_x_margin(), 0) << "override 0 wins, guard pixels not added";
  gpu_ws_set_margin_override(40);
  EXPECT_EQ(psx_ws_x_margin(), 40);
  gpu_ws_set_margin_override(-1);
  gpu_ws_set_activation_guard_pixels(7);
  GpuWsDebug d;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.x_margin, 63);
  EXPECT_EQ(d.activation_margin, 70);
}

TEST_F(Widescreen, NativeWideMarginIgnoresThe43Decision) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  ASSERT_EQ(gpu_ws_present_native_43(), 1) << "no gameplay seen";
  EXPECT_EQ(psx_ws_x_margin(), 53);
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(psx_ws_x_margin(), 0) << "stretch: a 4:3 frame has no margin";
}

TEST_F(Widescreen, GameplayGateDecidesFirst) {
  uint8_t* ram = memory_get_ram_ptr();
  const uint32_t addr = 0x800F0000;
  const uint32_t values[] = {3, 7};
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_gameplay_state_gate(addr, values, 2);
  gpu_ws_set_full_2d(1);
  gpu_ws_set_gte_game_mode(1);
  auto put = [&](uint32_t v) { std::memcpy(ram + (addr & 0x1FFFFF), &v, 4); };
  put(5);
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "unlisted state: always 4:3";
  put(7);
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  // Listed state without full_2d / gte_game_mode needs sustained overhang.
  gpu_ws_set_full_2d(0);
  gpu_ws_set_gte_game_mode(0);
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
  ws_sust_ovh_stamp = frame() - 6;
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  ws_sust_ovh_stamp = frame() - 7;
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
  GpuWsDebug d;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 1);
  put(3);
  // More than 16 values are cut to 16.
  uint32_t many[20];
  for (uint32_t i = 0; i < 20; ++i) many[i] = 100 + i;
  gpu_ws_set_gameplay_state_gate(addr, many, 20);
  EXPECT_EQ(ws_gameplay_state_value_count, 16);
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.gameplay, 0);
}

TEST_F(Widescreen, GameplayGateAcceptsOnlyRamAndScratchpad) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_full_2d(1);
  const uint32_t values[] = {7};
  // An I/O address would be read on nearly every primitive: refused with one warning.
  for (uint32_t io : {0x1F801810u, 0x1F801800u, 0xBFC00000u, 0xFFFE0130u}) {
    testing::internal::CaptureStderr();
    gpu_ws_set_gameplay_state_gate(io, values, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ws_gameplay_state_addr, 0u) << std::hex << io;
    EXPECT_EQ(ws_gameplay_state_value_count, 0) << std::hex << io;
    EXPECT_NE(err.find("gameplay_state_addr"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(gpu_ws_present_native_43(), 0) << "no gate: full_2d decides";
  }
  // The scratchpad and any RAM mirror are read directly.
  struct Case {
    uint32_t addr;
    uint8_t* backing;
  } cases[] = {{0x1F800100u, memory_get_scratchpad_ptr() + 0x100}, {0xA00F0000u, memory_get_ram_ptr() + 0xF0000},
               {0x006F0000u, memory_get_ram_ptr() + 0xF0000}};
  for (const Case& c : cases) {
    gpu_ws_set_gameplay_state_gate(c.addr, values, 1);
    EXPECT_EQ(ws_gameplay_state_addr, c.addr);
    uint32_t v = 5;
    std::memcpy(c.backing, &v, 4);
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << std::hex << c.addr;
    v = 7;
    std::memcpy(c.backing, &v, 4);
    EXPECT_EQ(gpu_ws_present_native_43(), 0) << std::hex << c.addr;
  }
  gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
}

TEST_F(Widescreen, WithoutAGateTagsAndOverhangDecide) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  const struct {
    int tag_age, ovh_age;
    int native43;
  } cases[] = {{2, 6, 0}, {0, 0, 0}, {3, 0, 1}, {2, 7, 1}, {1000, 0, 1}};
  for (const auto& c : cases) {
    ws_last_tag_stamp = frame() - c.tag_age;
    ws_sust_ovh_stamp = frame() - c.ovh_age;
    s_ws_fmv_frame_cache = -1;
    EXPECT_EQ(gpu_ws_present_native_43(), c.native43) << c.tag_age << " " << c.ovh_age;
  }
  // Mode 0 is never "plain 4:3" (nothing is widened to undo).
  gpu_ws_configure(16, 9, 0, 0, 0);
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(Widescreen, GteGameModeWindow) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_gte_game_mode(1);
  psx_ws_note_gte_project(1);
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "one vertex does not stamp";
  psx_ws_note_gte_project(1);
  psx_ws_note_gte_project(1);
  EXPECT_EQ(ws_last_gte_stamp, frame());
  s_ws_fmv_frame_cache = -1;
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  const int32_t stamped = frame();
  s_frame_count = stamped + 45;
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  s_frame_count = stamped + 46;
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
  // A tag inside the window of 2 frames also counts with gte_game_mode on.
  ws_last_tag_stamp = frame() - 2;
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(Widescreen, ForceTwoDFromTheEnvironment) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
  setenv("PSX_WS_FORCE_2D", "1yes", 1);
  gpu_ws_test_reset_force_2d();
  EXPECT_EQ(gpu_ws_present_native_43(), 1) << "not a flag word";
  setenv("PSX_WS_FORCE_2D", "Yes", 1);
  gpu_ws_test_reset_force_2d();
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  setenv("PSX_WS_FORCE_2D", "0", 1);
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "read once per run";
  gpu_ws_test_reset_force_2d();
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
}

TEST_F(Widescreen, MovieDecodingMakesTheFramePlainAndIsCachedPerFrame) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_full_2d(1);
  psx_cycle_count = 50000000;
  EXPECT_EQ(gpu_ws_present_native_43(), 0);
  mdec_last_color_decode_cycle = psx_cycle_count - 1000;
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "answer fixed for this frame";
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 1);
  EXPECT_EQ(psx_ws_x_margin(), 0);
  psx_cycle_count = mdec_last_color_decode_cycle + 30ull * 338688 + 169345;
  next_frame();
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "the movie window has passed";
}

TEST_F(Widescreen, ProjectionNoteCountsVerticesPerFrame) {
  for (int i = 0; i < 16; ++i) psx_ws_note_gte_project(3);  // 48 vertices
  EXPECT_EQ(ws_gte_count, 48);
  EXPECT_EQ(ws_last_world3d_stamp, frame());
  EXPECT_EQ(ws_sust_world3d_stamp, -1000);
  next_frame();
  psx_ws_note_gte_project(3);
  EXPECT_EQ(ws_gte_prev_verts, 48);
  EXPECT_EQ(ws_gte_count, 3);
  for (int i = 0; i < 15; ++i) psx_ws_note_gte_project(3);
  EXPECT_EQ(ws_sust_world3d_stamp, frame()) << "48 vertices two frames running";
  s_frame_count += 2;
  psx_ws_note_gte_project(1);
  EXPECT_EQ(ws_gte_prev_verts, 0) << "a frame without projection in between";
  EXPECT_EQ(ws_last_gte_stamp, -1000) << "gte_game_mode off: no stamp";
}

TEST_F(Widescreen, PreciseNclipSwitch) {
  gpu_ws_set_precise_nclip(1);
  EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0) << "no stretch";
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0) << "plain 4:3 frame";
  gpu_ws_set_full_2d(1);
  EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 1);
  gpu_ws_set_precise_nclip(0);
  EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0);
}

TEST_F(Widescreen, DebugSnapshot) {
  gpu_ws_get_debug(nullptr);
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_full_2d(1);
  ws_last_tag_stamp = 11;
  ws_sust_ovh_stamp = 22;
  GpuWsDebug d;
  std::memset(&d, 0x5A, sizeof d);
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(d.engaged, 1);
  EXPECT_EQ(d.native_43, 0);
  EXPECT_EQ(d.gameplay, 1);
  EXPECT_EQ(d.x_margin, 53);
  EXPECT_EQ(d.activation_margin, 53);
  EXPECT_EQ(d.xnum, 3);
  EXPECT_EQ(d.xden, 4);
  EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(d.frame, s_frame_count);
  EXPECT_EQ(d.last_tag_stamp, 11);
  EXPECT_EQ(d.sust_ovh_stamp, 22);
  EXPECT_EQ(d.ui_rank, -1);
  EXPECT_EQ(d.cone_calls, 0u);
}

}  // namespace
