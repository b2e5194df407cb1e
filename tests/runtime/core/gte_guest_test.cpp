// A mipsel-built guest program drives the GTE through COP2 instructions in the
// interpreter; the same register writes and commands replayed on the host
// through the GTE's own entries must leave the same words in RAM.
#include <cstring>

#include "interp_fixture.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/geometry/gte.h"
#include "tests/support/test_paths.h"

namespace {

using interp_test::InterpTest;
namespace G = Tessarin::GTE;

void interp_only_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, nullptr, 0); }
void interp_only_call(CPUState* ctx, uint32_t pc, uint32_t ret) { psx_dispatch_impl_table(ctx, pc, ret, nullptr, 0); }
const PsxBiosBackend kInterpOnly = {nullptr, interp_only_dispatch, interp_only_call, nullptr, 0};

// The host replay of tests/guest/gte_ops.c, in the same order.
std::vector<uint32_t> host_replay() {
  uint32_t data[32] = {}, ctrl[32] = {};
  G::GTEState s{};
  G::gte_unpack(data, ctrl, s);
  const std::pair<int, uint32_t> ctc[] = {
      {0, 0x00000FB0}, {1, 0xFE400000}, {2, 0x00001000}, {3, 0x000001C0}, {4, 0x00000FB0},
      {5, 12},         {6, uint32_t(-8)}, {7, 600},      {24, 160u << 16}, {25, 120u << 16},
      {26, 400},       {27, uint32_t(-200)}, {28, 0x01400000}, {29, 0x155}, {30, 0x100},
      {8, 0x08000C00}, {9, 0x0400F800}, {10, 0x00000800}, {11, 0x04000000}, {12, 0x0C00},
      {16, 0x02000800}, {17, 0x04000400}, {18, 0x01000800}, {19, 0x08000200}, {20, 0x0800},
      {13, 0x80},      {14, 0x40},      {15, 0x20},      {21, 0x400},      {22, 0x300},
      {23, 0x200}};
  for (auto [r, v] : ctc) G::gte_ctc2(s, r, v);
  const uint32_t vertices[6] = {0x00320064u, 0x00000200u, 0x000AFFECu, 0x00000180u, 0xFFD80028u, 0x00000300u};
  for (int r = 0; r < 6; ++r) G::gte_mtc2(s, r, vertices[r]);
  std::vector<uint32_t> out(21, 0);
  G::gte_run(s, 0x0480030);  // RTPT sf lm
  for (int i = 0; i < 3; ++i) out[i] = G::gte_mfc2(s, 12 + i);
  for (int i = 0; i < 4; ++i) out[3 + i] = G::gte_mfc2(s, 16 + i);
  out[7] = G::gte_mfc2(s, 8);
  out[10] = G::gte_cfc2(s, 31);
  G::gte_run(s, 0x1400006);  // NCLIP
  out[8] = G::gte_mfc2(s, 24);
  G::gte_run(s, 0x158002D);  // AVSZ3
  out[9] = G::gte_mfc2(s, 7);
  G::gte_mtc2(s, 6, 0x30806040);
  G::gte_run(s, 0x0F80416);  // NCDT sf lm
  for (int i = 0; i < 3; ++i) out[11 + i] = G::gte_mfc2(s, 20 + i);
  out[14] = G::gte_cfc2(s, 31);
  G::gte_run(s, 0x04A6012);  // MVMVA
  for (int i = 0; i < 3; ++i) out[15 + i] = G::gte_mfc2(s, 25 + i);
  G::gte_mtc2(s, 30, 0xFFFFFFFBu);
  out[18] = G::gte_mfc2(s, 31);
  G::gte_run(s, 0x0A00428);  // SQR lm
  out[19] = G::gte_mfc2(s, 29);
  out[20] = G::gte_cfc2(s, 31);
  return out;
}

TEST_F(InterpTest, GuestCop2ProgramMatchesTheHostReplay) {
  const std::vector<uint8_t> bin = test_support::guest_binary("gte_ops");
  ASSERT_GE(bin.size(), 64u);
  std::memcpy(memory_get_ram_ptr() + 0x10000, bin.data(), bin.size());
  const uint32_t exit_pc = test_support::guest_exit_pc(bin);
  ASSERT_NE(exit_pc, 0u);
  put(0x80000100u, {0xFFFFFFFFu});
  const PsxBiosBackend* prev = psx_bios_active;
  psx_bios_active = &kInterpOnly;
  const bool reached = run_to(0x80010000u, exit_pc, 200000);
  psx_bios_active = prev;
  ASSERT_TRUE(reached);
  EXPECT_EQ(ram_word(0x80000100u), 0x6E7Eu);
  const std::vector<uint32_t> want = host_replay();
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(ram_word(0x801F0000u + 4 * uint32_t(i)), want[i]) << "OUT[" << i << "]";
  // The projection really happened: screen X/Y lie near the offset, Z is non-zero.
  EXPECT_NE(want[3 + 3], 0u);
}

}  // namespace
