// A mipsel-built guest program projects a vertex, stores SXY2 with SWC2 and
// copies the word with LW/SW into a packet word, run by the interpreter: with
// tracking on, the renderer's precise-vertex query at the copy gives the GTE's
// unrounded position; with tracking off, the plain one.
#include <cstring>

#include "runtime/core/psx_bios_backend.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"
#include "tests/runtime/core/interp_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using interp_test::InterpTest;

void interp_only_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, nullptr, 0); }
void interp_only_call(CPUState* ctx, uint32_t pc, uint32_t ret) { psx_dispatch_impl_table(ctx, pc, ret, nullptr, 0); }
const PsxBiosBackend kInterpOnly = {nullptr, interp_only_dispatch, interp_only_call, nullptr, 0};

constexpr uint32_t kOut = 0x801F0000u;
constexpr uint32_t kPacketWord = kOut + 16;

class PgxpGuest : public InterpTest {
 protected:
  void TearDown() override {
    pgxp_set_enabled(0);
    pgxp_set_tolerance(0.5f);
    InterpTest::TearDown();
  }
  void run_program() {
    const std::vector<uint8_t> bin = test_support::guest_binary("pgxp_copy");
    ASSERT_GE(bin.size(), 64u);
    std::memcpy(memory_get_ram_ptr() + 0x10000, bin.data(), bin.size());
    const uint32_t exit_pc = test_support::guest_exit_pc(bin);
    ASSERT_NE(exit_pc, 0u);
    const PsxBiosBackend* prev = psx_bios_active;
    psx_bios_active = &kInterpOnly;
    const bool reached = run_to(0x80010000u, exit_pc, 200000);
    psx_bios_active = prev;
    ASSERT_TRUE(reached);
  }
  // The projection of (37, -23, 301) with H 200 and offsets (160, 120), before rounding.
  static void expected(int32_t* x, int32_t* y) {
    uint32_t flags = 0;
    const int64_t n = Tessarin::GTE::gte_divide(200, 301, flags);
    *x = static_cast<int32_t>(37 * n + (160 << 16));
    *y = static_cast<int32_t>(-23 * n + (120 << 16));
  }
};

TEST_F(PgxpGuest, CopiedPacketWordKeepsTheUnroundedProjection) {
  pgxp_set_enabled(1);
  pgxp_set_tolerance(-1.0f);  // the whole fraction, whatever it is
  run_program();
  const uint32_t word = ram_word(kPacketWord);
  ASSERT_EQ(word, ram_word(kOut)) << "the copy holds SXY2";
  int32_t want_x = 0, want_y = 0;
  expected(&want_x, &want_y);
  ASSERT_NE(want_x & 0xFFFF, 0) << "the test needs a fraction to lose";
  const int32_t nx = static_cast<int16_t>(word & 0xFFFF), ny = static_cast<int16_t>(word >> 16);
  ASSERT_EQ(nx, want_x >> 16);
  ASSERT_EQ(ny, want_y >> 16);
  int32_t x = 0, y = 0;
  uint16_t z = 0;
  EXPECT_EQ(pgxp_get_precise_vertex(kPacketWord, word, nx, ny, &x, &y, &z), 2);
  EXPECT_EQ(x, want_x);
  EXPECT_EQ(y, want_y);
  EXPECT_EQ(z, ram_word(kOut + 4)) << "with its screen depth";
  // The colour word beside it has no precise position.
  EXPECT_EQ(pgxp_get_precise_vertex(kPacketWord + 4, ram_word(kPacketWord + 4), 0, 0, &x, &y, &z), 0);
}

TEST_F(PgxpGuest, WithTrackingOffTheQueryGivesThePlainPosition) {
  pgxp_set_enabled(0);
  run_program();
  const uint32_t word = ram_word(kPacketWord);
  const int32_t nx = static_cast<int16_t>(word & 0xFFFF), ny = static_cast<int16_t>(word >> 16);
  int32_t x = 0, y = 0;
  uint16_t z = 5;
  EXPECT_EQ(pgxp_get_precise_vertex(kPacketWord, word, nx, ny, &x, &y, &z), 0);
  EXPECT_EQ(x, nx * 0x10000);
  EXPECT_EQ(y, ny * 0x10000);
  EXPECT_EQ(z, 0);
}

}  // namespace
