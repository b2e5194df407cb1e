// The interpreter core, one word at a time: every opcode group, the edge
// cases of divide, unaligned accesses, address errors, delay slots, COP0 and
// COP2 moves, refusals and the load-delay emulation of kernel code.
#include <gtest/gtest.h>

#include "interp_fixture.h"
#include "r3k_asm.h"
#include "runtime/core/r3000_isa.h"

using namespace r3k;
using interp_test::InterpTest;

namespace {

constexpr uint32_t kCode = 0x80100000u;  // overlay region: always interpretable
constexpr uint32_t kData = 0x80180000u;

struct AluCase {
  const char* name;
  uint32_t insn;  // reads r8 (rs) and r9 (rt), writes r10
  uint32_t a, b, want;
};

TEST_F(InterpTest, ArithmeticLogicAndShiftsMatchTheR3000) {
  const AluCase cases[] = {
      {"sll", sll(10, 9, 4), 0, 0x8000000Fu, 0xF0u},
      {"srl", srl(10, 9, 4), 0, 0x800000F0u, 0x0800000Fu},
      {"sra", sra(10, 9, 4), 0, 0x800000F0u, 0xF800000Fu},
      {"sllv uses rs&31", sllv(10, 9, 8), 33, 1, 2},
      {"srlv", srlv(10, 9, 8), 4, 0x80000000u, 0x08000000u},
      {"srav", srav(10, 9, 8), 36, 0x80000000u, 0xF8000000u},
      {"add wraps, no trap", add(10, 8, 9), 0x7FFFFFFFu, 1, 0x80000000u},
      {"addu", addu(10, 8, 9), 0xFFFFFFFFu, 2, 1},
      {"sub wraps, no trap", sub(10, 8, 9), 0x80000000u, 1, 0x7FFFFFFFu},
      {"subu", subu(10, 8, 9), 1, 2, 0xFFFFFFFFu},
      {"and", and_(10, 8, 9), 0xF0F0u, 0xFF00u, 0xF000u},
      {"or", or_(10, 8, 9), 0xF0F0u, 0xFF00u, 0xFFF0u},
      {"xor", xor_(10, 8, 9), 0xF0F0u, 0xFF00u, 0x0FF0u},
      {"nor", nor(10, 8, 9), 0xF0F0u, 0xFF00u, 0xFFFF000Fu},
      {"slt signed", slt(10, 8, 9), 0xFFFFFFFFu, 1, 1},
      {"sltu unsigned", sltu(10, 8, 9), 0xFFFFFFFFu, 1, 0},
      {"addi wraps, no trap", addi(10, 8, 1), 0x7FFFFFFFu, 0, 0x80000000u},
      {"addiu sign-extends", addiu(10, 8, -1), 5, 0, 4},
      {"slti", slti(10, 8, -1), 0xFFFFFFFEu, 0, 1},
      {"sltiu compares the sign-extended imm unsigned", sltiu(10, 8, -1), 0xFFFFFFFEu, 0, 1},
      {"andi zero-extends", andi(10, 8, 0x8001), 0xFFFFFFFFu, 0, 0x8001u},
      {"ori", ori(10, 8, 0x8000), 0x00010000u, 0, 0x00018000u},
      {"xori", xori(10, 8, 0xFFFF), 0x0000F0F0u, 0, 0x00000F0Fu},
      {"lui", lui(10, 0x8001), 0, 0, 0x80010000u},
  };
  for (const AluCase& c : cases) {
    put(kCode, {c.insn});
    ctx.gpr[8] = c.a;
    ctx.gpr[9] = c.b;
    ctx.gpr[10] = 0xDEADBEEFu;
    EXPECT_EQ(step(kCode), 0) << c.name;
    EXPECT_EQ(next, kCode + 4) << c.name;
    EXPECT_EQ(ctx.gpr[10], c.want) << c.name;
  }
  // Writes to register 0 are undone.
  put(kCode, {addiu(0, 0, 5)});
  step(kCode);
  EXPECT_EQ(ctx.gpr[0], 0u);
}

struct MulDivCase {
  const char* name;
  uint32_t insn, a, b, hi, lo;
};

TEST_F(InterpTest, MultiplyAndDivideIncludingZeroAndOverflow) {
  const MulDivCase cases[] = {
      {"mult signed", mult(8, 9), 0xFFFFFFFEu, 3, 0xFFFFFFFFu, 0xFFFFFFFAu},
      {"multu", multu(8, 9), 0xFFFFFFFFu, 2, 1, 0xFFFFFFFEu},
      {"div truncates", r3k::div(8, 9), static_cast<uint32_t>(-7), 2, static_cast<uint32_t>(-1), static_cast<uint32_t>(-3)},
      {"div by zero, negative", r3k::div(8, 9), static_cast<uint32_t>(-5), 0, static_cast<uint32_t>(-5), 1},
      {"div by zero, positive", r3k::div(8, 9), 5, 0, 5, 0xFFFFFFFFu},
      {"div overflow", r3k::div(8, 9), 0x80000000u, 0xFFFFFFFFu, 0, 0x80000000u},
      {"divu", divu(8, 9), 0xFFFFFFFFu, 16, 15, 0x0FFFFFFFu},
      {"divu by zero", divu(8, 9), 1234, 0, 1234, 0xFFFFFFFFu},
  };
  for (const MulDivCase& c : cases) {
    put(kCode, {c.insn, mfhi(10), mflo(11)});
    ctx.gpr[8] = c.a;
    ctx.gpr[9] = c.b;
    step(kCode);
    step(kCode + 4);
    step(kCode + 8);
    EXPECT_EQ(ctx.gpr[10], c.hi) << c.name;
    EXPECT_EQ(ctx.gpr[11], c.lo) << c.name;
  }
  put(kCode, {mthi(8), mtlo(9)});
  ctx.gpr[8] = 11;
  ctx.gpr[9] = 22;
  step(kCode);
  step(kCode + 4);
  EXPECT_EQ(ctx.hi, 11u);
  EXPECT_EQ(ctx.lo, 22u);
}

TEST_F(InterpTest, UnalignedLoadsAndStoresMergeLittleEndianAtEveryOffset) {
  const uint32_t mem = 0x44332211u, reg = 0xAABBCCDDu;
  const uint32_t lwl_want[4] = {0x11BBCCDDu, 0x2211CCDDu, 0x332211DDu, 0x44332211u};
  const uint32_t lwr_want[4] = {0x44332211u, 0xAA443322u, 0xAABB4433u, 0xAABBCC44u};
  const uint32_t swl_want[4] = {0x443322AAu, 0x4433AABBu, 0x44AABBCCu, 0xAABBCCDDu};
  const uint32_t swr_want[4] = {0xAABBCCDDu, 0xBBCCDD11u, 0xCCDD2211u, 0xDD332211u};
  for (uint32_t off = 0; off < 4; off++) {
    const int16_t o = static_cast<int16_t>(off);
    put(kData, {mem});
    put(kCode, {lwl(10, o, 8), lwr(11, o, 8), swl(9, o, 8)});
    ctx.gpr[8] = kData;
    ctx.gpr[9] = reg;
    ctx.gpr[10] = ctx.gpr[11] = reg;
    step(kCode);
    step(kCode + 4);
    EXPECT_EQ(ctx.gpr[10], lwl_want[off]) << "lwl " << off;
    EXPECT_EQ(ctx.gpr[11], lwr_want[off]) << "lwr " << off;
    step(kCode + 8);
    EXPECT_EQ(ram_word(kData), swl_want[off]) << "swl " << off;
    put(kData, {mem});
    put(kCode, {swr(9, o, 8)});
    step(kCode);
    EXPECT_EQ(ram_word(kData), swr_want[off]) << "swr " << off;
  }
}

TEST_F(InterpTest, LoadsExtendAndStoresWriteThroughTheMemoryMap) {
  put(kData, {0x8081F0F1u});
  put(kCode, {lb(10, 0, 8), lbu(11, 0, 8), lh(12, 2, 8), lhu(13, 2, 8), lw(14, 0, 8), sb(9, 4, 8), sh(9, 6, 8),
              sw(9, 8, 8)});
  ctx.gpr[8] = kData;
  ctx.gpr[9] = 0x12345678u;
  for (uint32_t i = 0; i < 8; i++) ASSERT_EQ(step(kCode + 4 * i), 0) << i;
  EXPECT_EQ(ctx.gpr[10], 0xFFFFFFF1u);
  EXPECT_EQ(ctx.gpr[11], 0xF1u);
  EXPECT_EQ(ctx.gpr[12], 0xFFFF8081u);
  EXPECT_EQ(ctx.gpr[13], 0x8081u);
  EXPECT_EQ(ctx.gpr[14], 0x8081F0F1u);
  EXPECT_EQ(ram_word(kData + 4), 0x56780078u);
  EXPECT_EQ(ram_word(kData + 8), 0x12345678u);
  EXPECT_EQ(g_debug_last_store_pc, kCode + 28);
}

struct BranchCase {
  const char* name;
  uint32_t insn;
  uint32_t rs;
  bool taken;
  bool links;
};

TEST_F(InterpTest, BranchesRunTheirDelaySlotAndLinkWhenAsked) {
  const BranchCase cases[] = {
      {"beq taken", beq(8, 9, 4), 7, true, false},      {"beq not", beq(8, 9, 4), 6, false, false},
      {"bne taken", bne(8, 9, 4), 6, true, false},      {"blez zero", blez(8, 4), 0, true, false},
      {"blez pos", blez(8, 4), 1, false, false},        {"bgtz pos", bgtz(8, 4), 1, true, false},
      {"bltz neg", bltz(8, 4), 0x80000000u, true, false}, {"bltz zero", bltz(8, 4), 0, false, false},
      {"bgez zero", bgez(8, 4), 0, true, false},        {"bltzal not taken still links", bltzal(8, 4), 1, false, true},
      {"bgezal taken", bgezal(8, 4), 1, true, true},
  };
  for (const BranchCase& c : cases) {
    put(kCode, {c.insn, addiu(11, 0, 99)});
    ctx.gpr[8] = c.rs;
    ctx.gpr[9] = 7;
    ctx.gpr[11] = 0;
    ctx.gpr[31] = 0;
    EXPECT_EQ(step(kCode), 1) << c.name;
    EXPECT_EQ(ctx.gpr[11], 99u) << c.name << ": delay slot";
    EXPECT_EQ(ctx.pc, c.taken ? kCode + 4 + 16 : kCode + 8) << c.name;
    EXPECT_EQ(ctx.gpr[31], c.links ? kCode + 8 : 0u) << c.name;
  }
  // The condition is read before the delay slot changes the register.
  put(kCode, {beq(8, 0, 4), addiu(8, 0, 1)});
  ctx.gpr[8] = 0;
  step(kCode);
  EXPECT_EQ(ctx.pc, kCode + 20);
  // J keeps the PC's top four bits.
  put(kCode, {j(0x00123450u), NOP});
  step(kCode);
  EXPECT_EQ(ctx.pc, 0x80123450u);
}

TEST_F(InterpTest, JumpRegisterToAMisalignedAddressRaisesAnAddressErrorWithoutItsSlot) {
  put(kCode, {jr(8), addiu(11, 0, 5)});
  ctx.gpr[8] = kCode + 0x102;
  ctx.cop0[PSX_COP0_SR] = 0x00000001u;
  EXPECT_EQ(step(kCode), 1);
  EXPECT_EQ(ctx.gpr[11], 0u) << "the delay slot never runs";
  EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], kCode);
  EXPECT_EQ(ctx.cop0[8], kCode + 0x102);
  EXPECT_EQ((ctx.cop0[PSX_COP0_CAUSE] >> 2) & 31u, 4u);
  EXPECT_EQ(ctx.cop0[PSX_COP0_SR] & 0x3Fu, 0x04u) << "the mode stack is pushed";
  EXPECT_EQ(ctx.pc, 0x80000080u);
  // JALR with rd 0 links into r31, checks alignment before linking.
  put(kCode, {jalr(0, 8), NOP});
  ctx.gpr[31] = 0;
  ctx.gpr[8] = kCode + 0x101;
  step(kCode);
  EXPECT_EQ(ctx.gpr[31], 0u);
  ctx.gpr[8] = kCode + 0x100;
  EXPECT_EQ(step(kCode), 1);
  EXPECT_EQ(ctx.gpr[31], kCode + 8);
  EXPECT_EQ(ctx.pc, kCode + 0x100) << "a dirty target is followed in the interpreter";
}

TEST_F(InterpTest, MisalignedDataAccessesRaiseLoadAndStoreAddressErrors) {
  struct Case {
    uint32_t insn;
    uint32_t code, off;
  } cases[] = {{lw(10, 2, 8), 4, 2}, {lh(10, 1, 8), 4, 1}, {lhu(10, 3, 8), 4, 3}, {sw(10, 1, 8), 5, 1},
               {sh(10, 1, 8), 5, 1}};
  for (const Case& c : cases) {
    put(kCode, {c.insn});
    ctx.gpr[8] = kData;
    ctx.cop0[PSX_COP0_SR] = 0x00400000u;  // BEV: the ROM vector
    EXPECT_EQ(step(kCode), 1);
    EXPECT_EQ((ctx.cop0[PSX_COP0_CAUSE] >> 2) & 31u, c.code);
    EXPECT_EQ(ctx.cop0[PSX_COP0_EPC], kCode);
    EXPECT_EQ(ctx.cop0[8], kData + c.off);
    EXPECT_EQ(ctx.pc, 0xBFC00180u);
  }
}

TEST_F(InterpTest, ControlTransferInADelaySlotIsRefused) {
  put(kCode, {beq(0, 0, 4), j(0x80100100u)});
  g_unsupported_seen = 0;
  step(kCode);
  EXPECT_EQ(g_unsupported_seen, 1);
  EXPECT_STREQ(g_unsupported_reason, "control-transfer in delay slot");
  EXPECT_EQ(g_unsupported_pc, kCode + 4);
}

TEST_F(InterpTest, UndecodableWordsAreRefusedWithTheirLevel) {
  struct Case {
    uint32_t insn;
    const char* reason;
  } cases[] = {
      {0x44000000u, "primary opcode"},         // COP1
      {0xFC000000u, "primary opcode"},         // above 0x3A
      {R(8, 9, 10, 0, 1), "SPECIAL funct"},
      {I(1, 8, 2, 4), "REGIMM rt"},
      {(0x10u << 26) | (8u << 21), "COP0 op"},
      {(0x12u << 26) | (8u << 21), "COP2 op"},
  };
  for (const Case& c : cases) {
    put(kCode, {c.insn});
    g_unsupported_seen = 0;
    const uint64_t aborts = g_dirty_ram_aborts;
    EXPECT_EQ(step(kCode), 1);
    EXPECT_EQ(g_unsupported_seen, 1);
    EXPECT_STREQ(g_unsupported_reason, c.reason) << std::hex << c.insn;
    EXPECT_EQ(g_unsupported_insn, c.insn);
    EXPECT_EQ(g_dirty_ram_aborts, aborts + 1);
  }
}

TEST_F(InterpTest, Cop0MovesAndReturnFromException) {
  put(kCode, {mtc0(8, 13), mfc0(10, 13), mtc0(8, 12), rfe()});
  ctx.gpr[8] = 0xFFFFFFFFu;
  ctx.cop0[PSX_COP0_CAUSE] = 0x7C;
  step(kCode);
  EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE], 0x37Cu) << "only bits 8 and 9 of CAUSE are written";
  step(kCode + 4);
  EXPECT_EQ(ctx.gpr[10], 0x37Cu);
  EXPECT_EQ(ctx.pending_load_reg, 10u) << "MFC0 counts as a load for the delay model";
  ctx.gpr[8] = 0x0000003Cu;  // previous and old mode bits set, current clear
  step(kCode + 8);
  EXPECT_EQ(ctx.cop0[PSX_COP0_SR], 0x3Cu);
  step(kCode + 12);
  EXPECT_EQ(ctx.cop0[PSX_COP0_SR], 0x3Fu) << "RFE pops the mode stack";
}

TEST_F(InterpTest, Cop2MovesReachTheGte) {
  put(kCode, {mtc2(8, 9), mfc2(10, 9), mtc2(8, 0), mfc2(11, 0)});
  ctx.gpr[8] = 0x00001234u;
  for (uint32_t i = 0; i < 4; i++) step(kCode + 4 * i);
  EXPECT_EQ(ctx.gpr[10], 0x1234u) << "IR1";
  EXPECT_EQ(ctx.gpr[11], 0x1234u) << "VXY0";
  EXPECT_EQ(ctx.cop2_data[9], 0x1234u);
}

TEST_F(InterpTest, KernelLoadsLandAfterTheirDelaySlotElsewhereAtOnce) {
  // In kernel RAM the instruction after a load sees the old value.
  put(0x80002000u, {0x0000CAFEu});
  put(0x80001000u, {lw(8, 0, 9), addu(10, 8, 0), addu(11, 8, 0)});
  ctx.gpr[9] = 0x80002000u;
  ctx.gpr[8] = 7;
  for (uint32_t i = 0; i < 3; i++) step(0x80001000u + 4 * i);
  EXPECT_EQ(ctx.gpr[10], 7u);
  EXPECT_EQ(ctx.gpr[11], 0xCAFEu);
  // The same sequence in the game's area sees the new value at once.
  dirty_ram_ld_delay_discard();
  put(kCode, {lw(8, 0, 9), addu(10, 8, 0)});
  ctx.gpr[8] = 7;
  step(kCode);
  step(kCode + 4);
  EXPECT_EQ(ctx.gpr[10], 0xCAFEu);
  // An LWL/LWR pair right after a load of the same register merges into the
  // loaded value.
  dirty_ram_ld_delay_discard();
  put(0x80002000u, {0x11111111u, 0x44332211u});
  put(0x80001000u, {lw(8, 0, 9), lwl(8, 7, 9)});
  ctx.gpr[8] = 0;
  step(0x80001000u);
  step(0x80001004u);
  interp_ld_delay_commit(&ctx);
  EXPECT_EQ(ctx.gpr[8], 0x44332211u) << "lwl at offset 3 takes the whole word";
}

TEST_F(InterpTest, InstructionFetchesAreBoundedToRamScratchpadAndRom) {
  uint32_t w = 0;
  put(0x80000010u, {0x1234ABCDu});
  EXPECT_EQ(interp_fetch(0x80600010u, &w), 1) << "a RAM mirror";
  EXPECT_EQ(w, 0x1234ABCDu);
  EXPECT_EQ(interp_fetch(0xBFC00000u, &w), 1);
  EXPECT_EQ(interp_fetch(0x1F800000u, &w), 1);
  EXPECT_EQ(interp_fetch(0x1F000000u, &w), 0) << "expansion region";
  EXPECT_EQ(interp_fetch(0x1F801810u, &w), 0) << "I/O";
  EXPECT_EQ(interp_fetch(0x00900000u, &w), 0) << "beyond the RAM mirrors";
  g_unsupported_seen = 0;
  EXPECT_EQ(interp_fetch_or_refuse(0x1F000000u, &w), 0);
  EXPECT_STREQ(g_unsupported_reason, "instruction fetch");
  EXPECT_EQ(fetch_word(0x1FFFFFFCu), ram_word(0x1FFFFCu)) << "RAM fetches are masked into the array";
  EXPECT_EQ(dirty_ram_dispatch(&ctx, 0x1F000000u, 0), 0) << "nothing is run from outside fetchable memory";
}

TEST(R3kIsa, RegisterMasksFollowTheRoleTables) {
  struct Case {
    uint32_t insn, mask;
  } cases[] = {
      {addu(10, 8, 9), (1u << 8) | (1u << 9) | (1u << 10)},
      {sll(10, 9, 3), (1u << 9) | (1u << 10)},
      {lw(10, 0, 8), 1u << 8},
      {sw(10, 0, 8), (1u << 8) | (1u << 10)},
      {jal(0x80010000u), 1u << 31},
      {bltzal(8, 1), (1u << 8) | (1u << 31)},
      {bltz(8, 1), 1u << 8},
      {lui(10, 1), 1u << 10},
      {mfhi(10), 1u << 10},
      {mthi(8), 1u << 8},
      {jalr(31, 8), (1u << 8) | (1u << 31)},
      {mtc0(8, 12), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(r3k_reg_mask(c.insn), c.mask) << std::hex << c.insn;
}

TEST(R3kIsa, DecodableWordsAreExactlyTheExecutedSet) {
  for (uint32_t f = 0; f < 64; f++) {
    const bool want = f == 0 || (f >= 2 && f <= 4) || (f >= 6 && f <= 9) || f == 12 || f == 13 ||
                      (f >= 16 && f <= 19) || (f >= 24 && f <= 27) || (f >= 32 && f <= 39) || f == 42 || f == 43;
    EXPECT_EQ(r3k_word_looks_decodable(f) != 0, want) << "funct " << f;
  }
  for (uint32_t op = 1; op < 64; op++) {
    const bool want = op == 1 || (op >= 2 && op <= 16) || op == 18 || (op >= 32 && op <= 38) ||
                      (op >= 40 && op <= 43) || op == 46 || op == 48 || op == 50 || op == 56 || op == 58;
    EXPECT_EQ(r3k_word_looks_decodable(op << 26) != 0, want) << "op " << op;
  }
  EXPECT_FALSE(r3k_word_looks_decodable(I(1, 0, 2, 0)));
  EXPECT_TRUE(r3k_word_looks_decodable(I(1, 0, 17, 0)));
}

}  // namespace
