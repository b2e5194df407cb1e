// The start-up values of the CPU context (its layout is asserted where it is
// declared).
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/cpu_state.h"
#include "runtime/core/memory.h"

namespace {

TEST(CpuStateInit, StartsAtTheResetVectorWithBevSetAndNoPendingLoad) {
  CPUState ctx;
  std::memset(&ctx, 0xA5, sizeof ctx);
  psx_cpu_state_init(&ctx);
  EXPECT_EQ(ctx.pc, 0xBFC00000u);
  EXPECT_EQ(ctx.cop0[PSX_COP0_SR], 0x00400000u);
  EXPECT_EQ(ctx.pending_load_reg, PSX_NO_REG);
  EXPECT_EQ(ctx.read_word, &psx_read_word);
  EXPECT_EQ(ctx.write_word, &psx_write_word);
  EXPECT_EQ(ctx.read_half, &psx_read_half);
  EXPECT_EQ(ctx.write_half, &psx_write_half);
  EXPECT_EQ(ctx.read_byte, &psx_read_byte);
  EXPECT_EQ(ctx.write_byte, &psx_write_byte);
  // Everything else is zero.
  CPUState z;
  std::memset(&z, 0, sizeof z);
  z.pc = ctx.pc;
  z.cop0[PSX_COP0_SR] = ctx.cop0[PSX_COP0_SR];
  z.pending_load_reg = PSX_NO_REG;
  z.read_word = ctx.read_word;
  z.write_word = ctx.write_word;
  z.read_half = ctx.read_half;
  z.write_half = ctx.write_half;
  z.read_byte = ctx.read_byte;
  z.write_byte = ctx.write_byte;
  EXPECT_EQ(std::memcmp(&z, &ctx, sizeof ctx), 0);
}

}  // namespace
