// Widescreen hooks at interpreted sites: the backdrop idiom detector over real
// guest words, its per-PC cache, and the plain results while the engine is off.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/interp_ws_hooks.h"
#include "tests/runtime/core/interp_fixture.h"
#include "tests/runtime/core/r3k_asm.h"

using namespace r3k;
using interp_test::InterpTest;

namespace {

constexpr uint32_t kSite = 0x80100000u;

// The idiom: h = 0x66666667 (lui + ori), o = halfword at +0x176, MULT, MFHI,
// SRA by 5 into q, then a move of q and an add of a constant.
std::vector<uint32_t> idiom(uint32_t mult_rs, uint32_t mult_rt, uint32_t sra_shift, bool branch_first,
                            int16_t add_imm) {
  std::vector<uint32_t> w = {lui(8, 0x6666), ori(8, 8, 0x6667), lh(9, 0x176, 16), mult(mult_rs, mult_rt)};
  if (branch_first) w.push_back(beq(0, 0, 2));
  w.push_back(mfhi(10));
  w.push_back(sra(11, 10, sra_shift));
  w.push_back(addu(12, 11, 0));     // move site
  w.push_back(addiu(13, 12, add_imm));  // add site
  return w;
}

class WsHooks : public InterpTest {
 protected:
  // Writes the words at kSite and returns {kind at move site, kind at add site, magnitude}.
  std::array<int32_t, 3> detect(const std::vector<uint32_t>& w) {
    for (size_t i = 0; i < w.size(); i++) put(kSite + 4 * static_cast<uint32_t>(i), {w[i]});
    const uint32_t n = static_cast<uint32_t>(w.size());
    int32_t mag_move = 0, mag_add = 0;
    const int move = psx_ws_backdrop_kind_at(static_cast<int>(n), kSite, kSite + 4 * (n - 2), &mag_move);
    const int add = psx_ws_backdrop_kind_at(static_cast<int>(n), kSite, kSite + 4 * (n - 1), &mag_add);
    return {move, add, mag_move == mag_add ? mag_move : -1};
  }
};

TEST_F(WsHooks, BackdropIdiomKindsFollowTheSignOfTheOffset) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    int move_kind, add_kind, magnitude;
  } cases[] = {
      {"+24", idiom(8, 9, 5, false, 24), 1, 2, 24},
      {"-24", idiom(8, 9, 5, false, -24), 2, 1, 24},
      {"registers swapped", idiom(9, 8, 5, false, 24), 1, 2, 24},
      {"equal MULT registers", idiom(8, 8, 5, false, 24), 0, 0, 0},
      {"shift by 4 is not the division", idiom(8, 9, 4, false, 24), 0, 0, 0},
      {"a branch before the shift", idiom(8, 9, 5, true, 24), 0, 0, 0},
      {"zero offset", idiom(8, 9, 5, false, 0), 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t i = 0; i < 16; i++) put(kSite + 4 * i, {0});
    const auto got = detect(c.words);
    EXPECT_EQ(got[0], c.move_kind) << c.name;
    EXPECT_EQ(got[1], c.add_kind) << c.name;
    EXPECT_EQ(got[2], c.magnitude) << c.name;
  }
}

TEST_F(WsHooks, WithTheEngineOffSitesComputePlainResults) {
  ASSERT_EQ(ws_mode, 0);
  put(kSite, {bltz(8, 4), NOP, slti(10, 9, 320), subu(11, 0, 9)});
  ctx.gpr[8] = 0xFFFFFFF0u;
  EXPECT_EQ(step(kSite), 1);
  EXPECT_EQ(ctx.pc, kSite + 20);
  ctx.gpr[9] = 319;
  step(kSite + 8);
  EXPECT_EQ(ctx.gpr[10], 1u);
  step(kSite + 12);
  EXPECT_EQ(ctx.gpr[11], static_cast<uint32_t>(-319));
  EXPECT_EQ(ws_cull_site(kSite + 8), 0) << "no engine answer: no screen cull";
}

}  // namespace
