// CPUState layout (the save-state CPU section and the native-overlay ABI) and
// the start-up values of the record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "runtime/core/cpu_state.h"
#include "runtime/core/memory.h"

namespace {

struct FieldOffset {
  const char* name;
  size_t offset;
  size_t expected;
};

TEST(CpuStateLayout, SavedWordsAndTimingFieldsSitAtFixedOffsets) {
  const FieldOffset table[] = {
      {"gpr[0]", offsetof(CPUState, gpr), 0},
      {"gpr[31]", offsetof(CPUState, gpr[31]), 124},
      {"pc", offsetof(CPUState, pc), 128},
      {"hi", offsetof(CPUState, hi), 132},
      {"lo", offsetof(CPUState, lo), 136},
      {"cop0[0]", offsetof(CPUState, cop0), 140},
      {"cop0[12] SR", offsetof(CPUState, cop0[12]), 4 * 47},
      {"cop0[13] CAUSE", offsetof(CPUState, cop0[13]), 4 * 48},
      {"cop0[14] EPC", offsetof(CPUState, cop0[14]), 4 * 49},
      {"cop2_data[0]", offsetof(CPUState, cop2_data), 268},
      {"cop2_ctrl[0]", offsetof(CPUState, cop2_ctrl), 396},
      {"cop2_ctrl[31]", offsetof(CPUState, cop2_ctrl[31]), 520},
      {"read_word", offsetof(CPUState, read_word), 528},
      {"write_word", offsetof(CPUState, write_word), 536},
      {"read_half", offsetof(CPUState, read_half), 544},
      {"write_half", offsetof(CPUState, write_half), 552},
      {"read_byte", offsetof(CPUState, read_byte), 560},
      {"write_byte", offsetof(CPUState, write_byte), 568},
      {"muldiv_ready_cycle", offsetof(CPUState, muldiv_ready_cycle), 576},
      {"gte_ready_cycle", offsetof(CPUState, gte_ready_cycle), 584},
      {"load_absorb", offsetof(CPUState, load_absorb), 592},
      {"absorb_reg", offsetof(CPUState, absorb_reg), 625},
      {"last_load_reg", offsetof(CPUState, last_load_reg), 626},
      {"pending_load_reg", offsetof(CPUState, pending_load_reg), 627},
      {"pending_absorb", offsetof(CPUState, pending_absorb), 628},
  };
  for (const auto& f : table) EXPECT_EQ(f.offset, f.expected) << f.name;
  EXPECT_EQ(sizeof(CPUState), 632u);
  EXPECT_EQ(offsetof(CPUState, read_word) - offsetof(CPUState, gpr), 4u * PSX_CPU_SAVE_WORDS + 4u)
      << "the saved block is 131 words; only alignment padding may follow it";
}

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
