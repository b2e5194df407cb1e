#pragma once
// Encoders for R3000 instruction words, for tests that build small guest
// programs in RAM.
#include <cstdint>

namespace r3k {

constexpr uint32_t R(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
  return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFFu);
}
constexpr uint32_t J(uint32_t op, uint32_t target) { return (op << 26) | ((target >> 2) & 0x03FFFFFFu); }

constexpr uint32_t NOP = 0;
constexpr uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return R(0, rt, rd, sa, 0); }
constexpr uint32_t srl(uint32_t rd, uint32_t rt, uint32_t sa) { return R(0, rt, rd, sa, 2); }
constexpr uint32_t sra(uint32_t rd, uint32_t rt, uint32_t sa) { return R(0, rt, rd, sa, 3); }
constexpr uint32_t sllv(uint32_t rd, uint32_t rt, uint32_t rs) { return R(rs, rt, rd, 0, 4); }
constexpr uint32_t srlv(uint32_t rd, uint32_t rt, uint32_t rs) { return R(rs, rt, rd, 0, 6); }
constexpr uint32_t srav(uint32_t rd, uint32_t rt, uint32_t rs) { return R(rs, rt, rd, 0, 7); }
constexpr uint32_t jr(uint32_t rs) { return R(rs, 0, 0, 0, 8); }
constexpr uint32_t jalr(uint32_t rd, uint32_t rs) { return R(rs, 0, rd, 0, 9); }
constexpr uint32_t syscall_(uint32_t code = 0) { return (code << 6) | 12; }
constexpr uint32_t mfhi(uint32_t rd) { return R(0, 0, rd, 0, 16); }
constexpr uint32_t mthi(uint32_t rs) { return R(rs, 0, 0, 0, 17); }
constexpr uint32_t mflo(uint32_t rd) { return R(0, 0, rd, 0, 18); }
constexpr uint32_t mtlo(uint32_t rs) { return R(rs, 0, 0, 0, 19); }
constexpr uint32_t mult(uint32_t rs, uint32_t rt) { return R(rs, rt, 0, 0, 24); }
constexpr uint32_t multu(uint32_t rs, uint32_t rt) { return R(rs, rt, 0, 0, 25); }
constexpr uint32_t div(uint32_t rs, uint32_t rt) { return R(rs, rt, 0, 0, 26); }
constexpr uint32_t divu(uint32_t rs, uint32_t rt) { return R(rs, rt, 0, 0, 27); }
constexpr uint32_t add(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 32); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 33); }
constexpr uint32_t sub(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 34); }
constexpr uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 35); }
constexpr uint32_t and_(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 36); }
constexpr uint32_t or_(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 37); }
constexpr uint32_t xor_(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 38); }
constexpr uint32_t nor(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 39); }
constexpr uint32_t slt(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 42); }
constexpr uint32_t sltu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 43); }
constexpr uint32_t bltz(uint32_t rs, int16_t off) { return I(1, rs, 0, static_cast<uint16_t>(off)); }
constexpr uint32_t bgez(uint32_t rs, int16_t off) { return I(1, rs, 1, static_cast<uint16_t>(off)); }
constexpr uint32_t bltzal(uint32_t rs, int16_t off) { return I(1, rs, 16, static_cast<uint16_t>(off)); }
constexpr uint32_t bgezal(uint32_t rs, int16_t off) { return I(1, rs, 17, static_cast<uint16_t>(off)); }
constexpr uint32_t j(uint32_t target) { return J(2, target); }
constexpr uint32_t jal(uint32_t target) { return J(3, target); }
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int16_t off) { return I(4, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int16_t off) { return I(5, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t blez(uint32_t rs, int16_t off) { return I(6, rs, 0, static_cast<uint16_t>(off)); }
constexpr uint32_t bgtz(uint32_t rs, int16_t off) { return I(7, rs, 0, static_cast<uint16_t>(off)); }
constexpr uint32_t addi(uint32_t rt, uint32_t rs, int16_t imm) { return I(8, rs, rt, static_cast<uint16_t>(imm)); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int16_t imm) { return I(9, rs, rt, static_cast<uint16_t>(imm)); }
constexpr uint32_t slti(uint32_t rt, uint32_t rs, int16_t imm) { return I(10, rs, rt, static_cast<uint16_t>(imm)); }
constexpr uint32_t sltiu(uint32_t rt, uint32_t rs, int16_t imm) { return I(11, rs, rt, static_cast<uint16_t>(imm)); }
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint16_t imm) { return I(12, rs, rt, imm); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint16_t imm) { return I(13, rs, rt, imm); }
constexpr uint32_t xori(uint32_t rt, uint32_t rs, uint16_t imm) { return I(14, rs, rt, imm); }
constexpr uint32_t lui(uint32_t rt, uint16_t imm) { return I(15, 0, rt, imm); }
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (0u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t rfe() { return 0x42000010u; }
constexpr uint32_t mfc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (0u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t mtc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t lb(uint32_t rt, int16_t off, uint32_t rs) { return I(0x20, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t lh(uint32_t rt, int16_t off, uint32_t rs) { return I(0x21, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t lwl(uint32_t rt, int16_t off, uint32_t rs) { return I(0x22, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t lw(uint32_t rt, int16_t off, uint32_t rs) { return I(0x23, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t lbu(uint32_t rt, int16_t off, uint32_t rs) { return I(0x24, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t lhu(uint32_t rt, int16_t off, uint32_t rs) { return I(0x25, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t lwr(uint32_t rt, int16_t off, uint32_t rs) { return I(0x26, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t sb(uint32_t rt, int16_t off, uint32_t rs) { return I(0x28, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t sh(uint32_t rt, int16_t off, uint32_t rs) { return I(0x29, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t swl(uint32_t rt, int16_t off, uint32_t rs) { return I(0x2A, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t sw(uint32_t rt, int16_t off, uint32_t rs) { return I(0x2B, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t swr(uint32_t rt, int16_t off, uint32_t rs) { return I(0x2E, rs, rt, static_cast<uint16_t>(off)); }

}  // namespace r3k
