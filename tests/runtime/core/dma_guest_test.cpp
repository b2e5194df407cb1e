// A mipsel-built guest program, run by the interpreter, fills an ordering
// table through DMA channel 6 and checks the chain in RAM itself.
#include <cstring>

#include "interp_fixture.h"
#include "runtime/core/dma.h"
#include "runtime/core/psx_bios_backend.h"
#include "tests/support/test_paths.h"

namespace {

using interp_test::InterpTest;

// A back end with no compiled code: every guest call is interpreted.
void interp_only_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, nullptr, 0); }
void interp_only_call(CPUState* ctx, uint32_t pc, uint32_t ret) { psx_dispatch_impl_table(ctx, pc, ret, nullptr, 0); }
const PsxBiosBackend kInterpOnly = {nullptr, interp_only_dispatch, interp_only_call, nullptr, 0};

TEST_F(InterpTest, GuestProgramFillsAnOrderingTableThroughChannel6) {
  const std::vector<uint8_t> bin = test_support::guest_binary("dma_otc");
  ASSERT_GE(bin.size(), 64u);
  std::memcpy(memory_get_ram_ptr() + 0x10000, bin.data(), bin.size());
  // crt0 ends in `b _exit` (a branch to itself): the run stops there.
  const uint32_t exit_pc = test_support::guest_exit_pc(bin);
  ASSERT_NE(exit_pc, 0u);
  put(0x80000100u, {0xFFFFFFFFu});  // main's result lands here
  const PsxBiosBackend* prev = psx_bios_active;
  psx_bios_active = &kInterpOnly;
  const bool reached = run_to(0x80010000u, exit_pc, 200000);
  psx_bios_active = prev;
  ASSERT_TRUE(reached);
  EXPECT_EQ(ram_word(0x80000100u), 0u) << "0: chain correct; n: entry n-1 wrong; 0x1000: channel never finished";
  EXPECT_EQ(ram_word(0x801F0000u), 0xC0C00000u) << "DICR seen by the guest: flag 6 and the master bit";
  EXPECT_EQ(dma_read(0x1F8010E8u) & 0x01000000u, 0u);
}

}  // namespace
