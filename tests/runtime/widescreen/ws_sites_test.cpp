// Cull and projection site hooks: site matching, the widened values with a
// margin of 53 and unchanged results without one, angle widening, the aspect
// cone with its hysteresis and queue guard, and automatic detection.
#include <climits>
#include <cmath>

#include "runtime/core/cpu_state.h"
#include "tests/runtime/core/r3k_asm.h"
#include "ws_fixture.h"

using namespace r3k;

namespace {

using WsSites = WsEngine;

TEST_F(WsSites, WidenedValuesWithAMarginOf53) {
  stretch_16_9();
  ASSERT_EQ(psx_ws_x_margin(), 53);
  EXPECT_EQ(psx_ws_cull_slti(372, 320), 1);
  EXPECT_EQ(psx_ws_cull_slti(373, 320), 0);
  EXPECT_EQ(psx_ws_cull_bltz(-53), 0);
  EXPECT_EQ(psx_ws_cull_bltz(-54), 1);
  EXPECT_EQ(psx_ws_cull_slti_lower(-52, slti(2, 3, 0)), 0);
  EXPECT_EQ(psx_ws_cull_slti_lower(-54, slti(2, 3, 0)), 1);
  EXPECT_EQ(psx_ws_xclip_bound(300), uint32_t(INT_MAX));
  EXPECT_EQ(psx_ws_player_x_bound(160), 213u);
  EXPECT_EQ(int32_t(psx_ws_player_x_bound(uint32_t(-160))), -213) << "truncated toward zero";
  EXPECT_EQ(psx_ws_depth_bound(300), 400);
  EXPECT_EQ(psx_ws_depth_bound(-300), -400);
  EXPECT_EQ(psx_ws_plane_nx(4096), 3072u);
  EXPECT_EQ(psx_ws_cull_keep_result(1, 0), 0);
  EXPECT_EQ(psx_ws_activation_margin(), 53);
  gpu_ws_set_activation_guard_pixels(4);
  EXPECT_EQ(psx_ws_activation_margin(), 57);
  // The SLTIU forms take a 16-bit tested value: -40 lies inside [-53, 373).
  EXPECT_EQ(psx_ws_cull_sltiu(0xFFFFFFD8u, 320), 1);
  EXPECT_EQ(psx_ws_cull_sltiu(374, 320), 0);
  EXPECT_EQ(psx_ws_cull_vxrange(0xFFD8u, 320), 1);
  EXPECT_EQ(psx_ws_cull_vxrange(373, 320), 0);
  // Rounded half away from zero: 1 * 48 / 36 = 1.33 and 3 * 48 / 36 = 4, -2 * 48 / 36 = -2.67.
  EXPECT_EQ(psx_ws_depth_bound(1), 1);
  EXPECT_EQ(psx_ws_depth_bound(-2), -3);
}

TEST_F(WsSites, WithoutAMarginEveryHookGivesTheGamesResult) {
  for (int mode : {0, 1}) {
    gpu_ws_configure(mode ? 4 : 16, 3, 0, 0, mode);
    ASSERT_EQ(psx_ws_x_margin(), 0);
    EXPECT_EQ(psx_ws_cull_slti(319, 320), 1);
    EXPECT_EQ(psx_ws_cull_slti(320, 320), 0);
    EXPECT_EQ(psx_ws_cull_bltz(-1), 1);
    EXPECT_EQ(psx_ws_xclip_bound(300), 300u);
    EXPECT_EQ(psx_ws_player_x_bound(160), 160u);
    EXPECT_EQ(psx_ws_depth_bound(300), 300);
    EXPECT_EQ(psx_ws_plane_nx(4096), 4096u);
    EXPECT_EQ(psx_ws_cull_keep_result(1, 0), 1);
    EXPECT_EQ(psx_ws_activation_margin(), 0);
    EXPECT_EQ(psx_ws_angle_widen(512), 512);
  }
  // A plain 4:3 frame in projection stretch: also the game's own results.
  stretch_16_9();
  gpu_ws_set_full_2d(0);
  ASSERT_EQ(gpu_ws_present_native_43(), 1);
  EXPECT_EQ(psx_ws_cull_slti(372, 320), 0);
}

TEST_F(WsSites, SitesMatchPhysicallyAndByWord) {
  const uint32_t bias[] = {0x80010000u}, slti_sites[] = {0x00010010u}, range[] = {0xA0010020u};
  gpu_ws_set_explicit_cull_sites(bias, 1, slti_sites, 1, range, 1);
  EXPECT_EQ(psx_ws_is_cull_bias_site(0xA0010000u), 1);
  EXPECT_EQ(psx_ws_is_cull_slti_site(0x80010010u), 1);
  EXPECT_EQ(psx_ws_is_cull_range_site(0x00010020u), 1);
  EXPECT_EQ(psx_ws_is_cull_range_site(0x00010024u), 0);
  // Keep sites need the word too.
  const uint32_t addrs[] = {0x80020000u}, words[] = {slt(2, 3, 4)};
  const int32_t results[] = {5};
  gpu_ws_set_cull_keep_sites(addrs, words, results, 1);
  stretch_16_9();
  int out = 9;
  EXPECT_EQ(psx_ws_cull_keep_site(0x00020000u, slt(2, 3, 5), 1, &out), 0);
  EXPECT_EQ(out, 9) << "address matches, word does not: untouched";
  EXPECT_EQ(psx_ws_cull_keep_site(0x00020000u, slt(2, 3, 4), 0, &out), 1);
  EXPECT_EQ(out, 1) << "result stored as 0 or 1";
  // More than 64 sites are cut to 64.
  std::vector<uint32_t> many(70);
  for (uint32_t i = 0; i < 70; ++i) many[i] = 0x80030000u + 4 * i;
  gpu_ws_set_depth_cull_sites(many.data(), 70);
  EXPECT_EQ(psx_ws_is_cull_depth_site(0x80030000u + 4 * 63), 1);
  EXPECT_EQ(psx_ws_is_cull_depth_site(0x80030000u + 4 * 64), 0);
  gpu_ws_set_depth_cull_sites(many.data(), -1);
  EXPECT_EQ(psx_ws_is_cull_depth_site(0x80030000u), 0) << "a negative count empties the list";
}

TEST_F(WsSites, AngleWidening) {
  EXPECT_EQ(psx_ws_widen_angle_q12(2000, 53), 1023);
  EXPECT_EQ(psx_ws_widen_angle_q12(0, 53), 0);
  EXPECT_EQ(psx_ws_widen_angle_q12(100, 0), 100);
  EXPECT_EQ(psx_ws_widen_angle_q12(512, 53), 604);
  EXPECT_EQ(psx_ws_widen_angle_q12(512, 120), 686);
  EXPECT_EQ(psx_ws_widen_angle_q12(-5, 53), 1023) << "compared unsigned";
  const uint32_t addrs[] = {0x80040000u}, words[] = {addiu(5, 0, 512)};
  gpu_ws_set_angle_sites(addrs, words, 1);
  uint32_t out = 0;
  EXPECT_EQ(psx_ws_angle_site(0x80040000u, words[0], &out), 1);
  EXPECT_EQ(out, 512u) << "4:3: identity";
  stretch_16_9();
  EXPECT_EQ(psx_ws_angle_site(0x80040000u, words[0], &out), 1);
  EXPECT_EQ(out, 604u);
  EXPECT_EQ(psx_ws_angle_site(0x80040000u, addiu(5, 0, 511), &out), 0);
  EXPECT_EQ(psx_ws_angle_widen(512), 604);
  GpuWsDebug d;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.angle_calls, 3u);
  EXPECT_EQ(d.angle_identity_43, 1u);
  EXPECT_EQ(d.angle_max_vanilla, 512);
  EXPECT_EQ(d.angle_max_widened, 604);
}

// The aspect cone: camera looking down +x (forward (4096, 0, 0)); an object at
// depth 1000 with a 45-degree cone (cosine 724) is visible up to 1000 to the
// side in 4:3, and widened by (160 + m) / 160.
class WsCone : public WsEngine {
 protected:
  static constexpr uint32_t kSite = 0x80050000u, kForward = 0x80060000u, kQueue = 0x80060010u;
  static constexpr uint32_t kObject = 0x80070000u;
  void configure(uint8_t queue_guard, uint32_t capacity = 10, uint32_t reserve = 2) {
    put_half(kForward, 4096);
    put_half(kForward + 2, 0);
    put_half(kForward + 4, 0);
    const uint32_t addrs[] = {kSite}, expected[] = {slt(2, 3, 4)};
    const int32_t cosines[] = {724};
    const uint8_t obj[] = {16}, xr[] = {8}, zr[] = {9}, yr[] = {10}, guard[] = {queue_guard};
    const uint32_t counts[3] = {kQueue, 0, 0}, caps[3] = {capacity, 0, 0}, masks[3] = {1u << 3, 0, 0};
    gpu_ws_set_aspect_cone(addrs, expected, cosines, obj, xr, zr, yr, guard, 1, kForward, 4, 20, reserve, counts,
                           caps, masks);
    memory_get_ram_ptr()[(kObject + 4) & 0x1FFFFF] = 3;  // type 3: queue 0
    put_half(kQueue, 0);
    gpu_ws_set_cull_guard_pixels(10);
    stretch_16_9();  // margin 63 with the guard pixels, 53 visible
  }
  // The game's own answer: outside the 4:3 cone.
  static int cone(int lateral, uint32_t object = kObject) {
    return psx_ws_aspect_cone_result(kSite, 1, object, 1000, lateral, 0);
  }
};

TEST_F(WsCone, ZonesAndHysteresis) {
  configure(0);
  // lateral / depth limits: visible 1000 * 213/160 = 1331, guard 1393, hysteresis 1518.
  EXPECT_EQ(cone(1300), 0) << "inside the visible widened cone";
  EXPECT_EQ(cone(1380), 0) << "guard zone, no queue guard";
  EXPECT_EQ(cone(1450), 0) << "kept last time: within the hysteresis cone";
  EXPECT_EQ(cone(1600), 1) << "beyond the hysteresis cone";
  EXPECT_EQ(cone(1450), 1) << "not kept any more: the hysteresis zone rejects";
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 0, kObject, 1000, 5000, 0), 0) << "the game keeps it";
  EXPECT_EQ(cone(1450, kObject + 0x100), 1) << "a new object starts unkept";
  WsAspectConeSiteDebug site{};
  ASSERT_EQ(gpu_ws_get_aspect_cone_site_debug(kSite, &site), 1);
  EXPECT_EQ(site.address, (kSite & 0x1FFFFFFFu) | 0x80000000u);
  EXPECT_EQ(site.counters[0], 7u) << "calls";
  EXPECT_EQ(site.counters[3], 1u) << "visible keep";
  EXPECT_EQ(site.counters[4], 1u) << "guard keep";
  EXPECT_EQ(site.counters[5], 1u) << "hysteresis keep";
  EXPECT_EQ(site.counters[6], 3u) << "outside reject";
  EXPECT_EQ(site.counters[2], 1u) << "vanilla keep";
  // An object last seen more than 120 frames ago starts again with no kept flag.
  EXPECT_EQ(cone(1380, kObject + 0x200), 0);
  s_frame_count += 121;
  EXPECT_EQ(cone(1450, kObject + 0x200), 1);
  // Leaving widescreen clears the table: no hysteresis credit afterwards.
  EXPECT_EQ(cone(1380), 0);
  gpu_ws_configure(4, 3, 0, 0, 1);
  EXPECT_EQ(cone(1450), 1) << "4:3: the game's own result";
  stretch_16_9();
  EXPECT_EQ(cone(1450), 1) << "the kept flag was forgotten";
}

TEST_F(WsCone, QueueGuardRejectsOnlyMarginObjectsOfAFullQueue) {
  configure(1, 10, 2);
  put_half(kQueue, 8);  // capacity - reserve
  EXPECT_EQ(cone(1380), 1) << "guard zone, queue full";
  EXPECT_EQ(cone(1300), 0) << "visible: never affected";
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 0, kObject, 1000, 1380, 0), 0) << "kept by the game";
  put_half(kQueue, 7);
  EXPECT_EQ(cone(1380), 0) << "room left";
  memory_get_ram_ptr()[(kObject + 4) & 0x1FFFFF] = 5;  // a type in no queue
  put_half(kQueue, 9);
  EXPECT_EQ(cone(1380), 0);
  EXPECT_EQ(cone(1380, 0), 1) << "no object: rejected";
  GpuWsDebug d;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.cone_queue_reject, 2u);
  EXPECT_EQ(d.cone_queue_highwater[0], 9);
  // Through the interpreter's site entry: registers hold the object and offsets.
  CPUState ctx{};
  ctx.gpr[16] = kObject;
  ctx.gpr[8] = 1000;
  ctx.gpr[9] = uint32_t(-1300) & 0xFFFF;  // only the low half counts
  int out = 7;
  EXPECT_EQ(psx_ws_aspect_cone_site(&ctx, kSite, slt(2, 3, 4), 1, &out), 1);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(psx_ws_aspect_cone_site(&ctx, kSite, slt(2, 3, 9), 1, &out), 0) << "another word";
  // A cosine outside 1..1023 contains nothing.
  EXPECT_EQ(psx_ws_aspect_cone_contains(1000, 0, 0, 4096, 0, 0, 0, 53), 0);
  EXPECT_EQ(psx_ws_aspect_cone_contains(1000, 0, 0, 4096, 0, 0, 724, 53), 1);
  EXPECT_EQ(psx_ws_aspect_cone_contains(-1000, 0, 0, 4096, 0, 0, 724, 53), 0) << "behind the camera";
}

TEST_F(WsSites, AutomaticScreenCullDetection) {
  const uint32_t w = slti(2, 3, 320), h = sltiu(2, 3, 224), other = slti(2, 3, 100);
  const uint32_t both[] = {other, w, NOP, h};
  EXPECT_EQ(psx_ws_func_has_screen_cull(both, 4), 1);
  const uint32_t only_w[] = {w, w};
  EXPECT_EQ(psx_ws_func_has_screen_cull(only_w, 2), 0);
  EXPECT_EQ(psx_ws_func_has_screen_cull(both, 0), 0);
  // BLTZ with the width compare in its delay slot.
  const uint32_t slot[] = {bltz(4, 3), w};
  EXPECT_EQ(psx_ws_cull_bltz_at(slot, 2, 0), 1);
  // BLTZ on an ADDU result, a SUBU of the same operands, then the width compare.
  const uint32_t pattern[] = {addu(4, 5, 6), bltz(4, 3), NOP, subu(7, 5, 6), NOP, w};
  EXPECT_EQ(psx_ws_cull_bltz_at(pattern, 6, 1), 1);
  const uint32_t wrong_rd[] = {addu(9, 5, 6), bltz(4, 3), NOP, subu(7, 5, 6), NOP, w};
  EXPECT_EQ(psx_ws_cull_bltz_at(wrong_rd, 6, 1), 0);
  EXPECT_EQ(psx_ws_cull_bltz_at(pattern, 6, 0), 0) << "not a BLTZ";
  // The immediates can be replaced; a count of 0 keeps a list.
  const uint32_t wide[] = {512};
  gpu_ws_set_cull_imms(wide, 1, nullptr, 0);
  EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);
  EXPECT_EQ(psx_ws_is_cull_w_imm(512), 1);
  const uint32_t both512[] = {slti(2, 3, 512), sltiu(2, 3, 241)};
  EXPECT_EQ(psx_ws_func_has_screen_cull(both512, 2), 1) << "height list kept";
  gpu_ws_set_auto_hooks(1, 0);
  EXPECT_EQ(psx_ws_auto_cull_on(), 1);
}

}  // namespace
