// The R3000 interpreter core: one fetched word per call. Timing, instruction
// cache and memory accesses go through the same helpers compiled code uses, so
// interpreted and compiled code can alternate at any instruction boundary.
#include "runtime/core/interpreter.h"

#include <cstring>

#include "runtime/core/code_guards.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/r3000_isa.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"

int g_unsupported_seen = 0;
uint32_t g_unsupported_pc = 0;
uint32_t g_unsupported_insn = 0;
const char* g_unsupported_reason = nullptr;
uint64_t g_dirty_ram_aborts = 0;
uint64_t g_dirty_ram_insns_run = 0;

int s_ld_pend_armed = 0;
int s_ld_pend_age = 0;
uint32_t s_ld_pend_rt = 0;
uint32_t s_ld_pend_val = 0;

const char* const PSX_REFUSE_PRIMARY = "primary opcode";
const char* const PSX_REFUSE_SPECIAL = "SPECIAL funct";
const char* const PSX_REFUSE_REGIMM = "REGIMM rt";
const char* const PSX_REFUSE_COP0 = "COP0 op";
const char* const PSX_REFUSE_COP2 = "COP2 op";
const char* const PSX_REFUSE_DELAY_SLOT = "control-transfer in delay slot";
const char* const PSX_REFUSE_FETCH = "instruction fetch";

namespace {

constexpr uint32_t kRamMask = PSX_RAM_SIZE - 1;

inline uint32_t ram_word(uint32_t phys) {
  uint32_t w;
  std::memcpy(&w, g_psx_ram + (phys & (kRamMask & ~3u)), 4);
  return w;
}

// Address error raised by the interpreter itself (bad jump target, misaligned
// load or store): the exception vector is entered directly.
int address_error(CPUState* ctx, uint32_t pc, uint32_t bad, uint32_t code) {
  uint32_t* c0 = ctx->cop0;
  c0[8] = bad;
  c0[PSX_COP0_EPC] = pc;
  c0[PSX_COP0_CAUSE] = (c0[PSX_COP0_CAUSE] & 0x7FFFFF83u) | (code << 2);
  const uint32_t sr = c0[PSX_COP0_SR];
  c0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu);
  ctx->pc = (c0[PSX_COP0_SR] & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
  return 1;
}

// Uncached fetches (KSEG1: the BIOS ROM) are charged per 16-byte line and at
// every block start, as compiled code is charged for them: a word that follows
// the previous fetch inside the same line costs nothing more.
uint32_t s_prev_uncached_fetch = 0;

inline void feed_icache(CPUState* ctx, uint32_t pc) {
  if (g_ls_replay_active && !g_psx_cycle_replay_active) return;
  if (pc > 0x9FFFFFFFu) {
    const bool same_line = pc == s_prev_uncached_fetch + 4 && (pc & 15u) != 0;
    s_prev_uncached_fetch = pc;
    if (same_line) return;
  }
  const int32_t a = g_psx_icache_active;
  if (a < 0) psx_icache_fetch(ctx, pc);
  else if (a && g_psx_icache_tv[(pc >> 2) & 0x3FFu] != pc) psx_icache_fetch_miss(ctx, pc);
}

// The per-instruction step of a non-load word (the timed loads do their own).
// The open load windows of the registers the word uses are closed; slot 32
// ("no register") is never read, so it takes the stores of unused roles.
inline void instruction_step(CPUState* ctx, uint32_t insn) {
  uint8_t r = ctx->absorb_reg;
  if (ctx->load_absorb[r] > 0) ctx->load_absorb[r]--;
  else if (!g_ls_replay_active || g_psx_cycle_replay_active) psx_cyc_charge(1);
  const uint32_t op = insn >> 26;
  uint32_t b = op == 0 ? r3k_special_roles[insn & 63u] : r3k_op_roles[op];
  const uint32_t rs = (insn >> 21) & 31u, rt = (insn >> 16) & 31u, rd = (insn >> 11) & 31u;
  if (op == R3K_OP_REGIMM && (rt & 0x1Eu) == 0x10u) b |= 8u;
  uint8_t* a = ctx->load_absorb;
  constexpr uint32_t none = PSX_NO_REG;
  a[(b & 1u) && rs ? rs : none] = 0;
  a[(b & 2u) && rt ? rt : none] = 0;
  a[(b & 4u) && rd ? rd : none] = 0;
  a[(b & 8u) ? 31u : none] = 0;
  const uint8_t p = ctx->pending_load_reg;
  a[p] = static_cast<uint8_t>(ctx->pending_absorb);
  ctx->last_load_reg = p;
  ctx->absorb_reg |= static_cast<uint8_t>(p & 31u);
  ctx->pending_load_reg = PSX_NO_REG;
}

inline void note_exec_pc(uint32_t pc) {
  if ((pc & 0x1FE00003u) != 0) return;
  const uint32_t phys = pc & kRamMask;
  uint32_t& w = g_dirty_ram_exec_pc_bitmap[phys >> 7];
  const uint32_t bit = 1u << ((phys >> 2) & 31u);
  if (w & bit) return;
  w |= bit;
  g_dirty_ram_exec_page_bitmap[phys >> 17] |= 1u << ((phys >> 12) & 31u);
}

inline bool ws_on() { return ws_mode != 0; }
inline bool pgxp_on() { return g_pgxp_active != 0; }

// Interrupt check after a COP0 write to SR or CAUSE that unmasked a pending
// software interrupt. Returns the instruction's result.
int cop0_write_check(CPUState* ctx, uint32_t pc) {
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  if (!((sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u) && (sr & 1u))) return 0;
  const uint32_t next = pc + 4;
  ctx->pc = next;
  g_dirty_safe_resume_pc = next;
  psx_check_interrupts(ctx);
  g_dirty_safe_resume_pc = 0;
  return ctx->pc != next ? 1 : 0;
}

inline void store_note(uint32_t pc) { g_debug_last_store_pc = pc; }

}  // namespace

int interp_refuse(uint32_t pc, uint32_t insn, const char* reason) {
  g_unsupported_seen = 1;
  g_unsupported_pc = pc;
  g_unsupported_insn = insn;
  g_unsupported_reason = reason;
  g_dirty_ram_aborts++;
  return 1;
}

uint32_t fetch_word(uint32_t phys) { return ram_word(phys); }

int interp_fetch(uint32_t pc, uint32_t* word) {
  const uint32_t phys = pc & 0x1FFFFFFCu;
  if (phys < 0x00800000u) {  // RAM and its mirrors
    *word = ram_word(phys);
    return 1;
  }
  if (phys >= 0x1F800000u && phys < 0x1F800000u + PSX_SCRATCHPAD_SIZE) {
    std::memcpy(word, memory_get_scratchpad_ptr() + (phys - 0x1F800000u), 4);
    return 1;
  }
  if (phys >= 0x1FC00000u && phys < 0x1FC00000u + PSX_BIOS_SIZE) {
    std::memcpy(word, memory_get_bios_ptr() + (phys - 0x1FC00000u), 4);
    return 1;
  }
  return 0;
}

int interp_fetch_or_refuse(uint32_t pc, uint32_t* word) {
  if (interp_fetch(pc, word)) return 1;
  interp_refuse(pc, 0, PSX_REFUSE_FETCH);
  return 0;
}

int dirty_ram_word_looks_decodable(uint32_t word) { return r3k_word_looks_decodable(word); }

void dirty_ram_ld_delay_discard(void) {
  s_ld_pend_armed = 0;
  s_ld_pend_age = 0;
  s_ld_pend_rt = 0;
  s_ld_pend_val = 0;
}

uint32_t dirty_ram_ld_delay_flush(uint32_t* regs) {
  if (!s_ld_pend_armed) return 0;
  s_ld_pend_armed = 0;
  const uint32_t rt = s_ld_pend_rt;
  if (rt != 0) regs[rt] = s_ld_pend_val;
  regs[0] = 0;
  return rt;
}

void interp_ld_delay_commit(CPUState* ctx) { dirty_ram_ld_delay_flush(ctx->gpr); }

void exec_delay_slot(CPUState* ctx, uint32_t slot_pc) {
  uint32_t insn;
  if (!interp_fetch_or_refuse(slot_pc, &insn)) return;
  if (r3k_is_control_transfer(insn)) {
    interp_refuse(slot_pc, insn, PSX_REFUSE_DELAY_SLOT);
    return;
  }
  uint32_t scratch;
  exec_one_fetched(ctx, slot_pc, insn, &scratch);
  g_dirty_ram_insns_run++;
}

namespace {
__attribute__((always_inline)) inline int exec_inner(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t* next_pc) {
  note_exec_pc(pc);
  *next_pc = pc + 4;
  feed_icache(ctx, pc);

  uint32_t* const r = ctx->gpr;
  const uint32_t op = insn >> 26;
  if (op - 0x20u > 6u) instruction_step(ctx, insn);

  const uint32_t rs = (insn >> 21) & 31u;
  const uint32_t rt = (insn >> 16) & 31u;
  const uint32_t rd = (insn >> 11) & 31u;
  const uint32_t simm = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(insn & 0xFFFFu)));
  const uint32_t imm16 = insn & 0xFFFFu;

  if (ws_on() && g_psx_hooks.ws_backdrop_preload()) {
    const bool addu_or = op == 0 && (insn & 0x3Bu) == 0x21u;
    if ((addu_or || op == R3K_OP_ADDI || op == R3K_OP_ADDIU) && g_psx_hooks.ws_backdrop_hook(ctx, pc, insn)) return 0;
  }

  switch (op) {
    case R3K_OP_SPECIAL: {
      const uint32_t a = r[rs], b = r[rt];
      switch (insn & 63u) {
        case R3K_FN_SLL: {
          const uint32_t sa = (insn >> 6) & 31u;
          r[rd] = b << sa;
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], b, sa);
          return 0;
        }
        case R3K_FN_SRL: {
          const uint32_t sa = (insn >> 6) & 31u;
          r[rd] = b >> sa;
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], b, sa);
          return 0;
        }
        case R3K_FN_SRA: {
          const uint32_t sa = (insn >> 6) & 31u;
          r[rd] = static_cast<uint32_t>(static_cast<int32_t>(b) >> sa);
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], b, sa);
          return 0;
        }
        case R3K_FN_SLLV:
          r[rd] = b << (a & 31u);
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], b, a);
          return 0;
        case R3K_FN_SRLV:
          r[rd] = b >> (a & 31u);
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], b, a);
          return 0;
        case R3K_FN_SRAV:
          r[rd] = static_cast<uint32_t>(static_cast<int32_t>(b) >> (a & 31u));
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], b, a);
          return 0;
        case R3K_FN_JR:
          if (a & 3u) return address_error(ctx, pc, a, 4);
          exec_delay_slot(ctx, pc + 4);
          ctx->pc = a;
          return 1;
        case R3K_FN_JALR: {
          const uint32_t link = rd ? rd : 31u;
          if (a & 3u) return address_error(ctx, pc, a, 4);
          r[link] = pc + 8;
          r[0] = 0;
          exec_delay_slot(ctx, pc + 4);
          return interp_call_handoff(ctx, pc, a, pc + 8, r[29], 1, link, next_pc);
        }
        case R3K_FN_SYSCALL:
          ctx->pc = pc;
          psx_syscall(ctx, insn >> 6);
          return ctx->pc != 0 ? 1 : 0;
        case R3K_FN_BREAK:
          psx_break(ctx, insn >> 6, pc);
          return 1;
        case R3K_FN_SYNC:
          return 0;
        case R3K_FN_MFHI:
          psx_muldiv_stall(ctx);
          r[rd] = ctx->hi;
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], ctx->hi, 0);
          return 0;
        case R3K_FN_MFLO:
          psx_muldiv_stall(ctx);
          r[rd] = ctx->lo;
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], ctx->lo, 0);
          return 0;
        case R3K_FN_MTHI:
          ctx->hi = a;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, a, a, 0);
          return 0;
        case R3K_FN_MTLO:
          ctx->lo = a;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, a, a, 0);
          return 0;
        case R3K_FN_MULT: {
          const uint64_t p = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(a)) *
                                                   static_cast<int64_t>(static_cast<int32_t>(b)));
          ctx->lo = static_cast<uint32_t>(p);
          ctx->hi = static_cast<uint32_t>(p >> 32);
          psx_muldiv_set(ctx, psx_mult_latency_s(a));
          if (pgxp_on()) g_psx_hooks.pgxp_muldiv(ctx, insn, ctx->hi, ctx->lo, a, b);
          return 0;
        }
        case R3K_FN_MULTU: {
          const uint64_t p = static_cast<uint64_t>(a) * b;
          ctx->lo = static_cast<uint32_t>(p);
          ctx->hi = static_cast<uint32_t>(p >> 32);
          psx_muldiv_set(ctx, psx_mult_latency_u(a));
          if (pgxp_on()) g_psx_hooks.pgxp_muldiv(ctx, insn, ctx->hi, ctx->lo, a, b);
          return 0;
        }
        case R3K_FN_DIV: {
          const int32_t n = static_cast<int32_t>(a), d = static_cast<int32_t>(b);
          if (d == 0) {
            ctx->hi = a;
            ctx->lo = n < 0 ? 1u : 0xFFFFFFFFu;
          } else if (a == 0x80000000u && d == -1) {
            ctx->lo = 0x80000000u;
            ctx->hi = 0;
          } else {
            ctx->lo = static_cast<uint32_t>(n / d);
            ctx->hi = static_cast<uint32_t>(n % d);
          }
          psx_muldiv_set(ctx, 37);
          if (pgxp_on()) g_psx_hooks.pgxp_muldiv(ctx, insn, ctx->hi, ctx->lo, a, b);
          return 0;
        }
        case R3K_FN_DIVU:
          if (b == 0) {
            ctx->lo = 0xFFFFFFFFu;
            ctx->hi = a;
          } else {
            ctx->lo = a / b;
            ctx->hi = a % b;
          }
          psx_muldiv_set(ctx, 37);
          if (pgxp_on()) g_psx_hooks.pgxp_muldiv(ctx, insn, ctx->hi, ctx->lo, a, b);
          return 0;
        case R3K_FN_ADD:
        case R3K_FN_ADDU:
          r[rd] = a + b;
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], a, b);
          return 0;
        case R3K_FN_SUB:
        case R3K_FN_SUBU: {
          uint32_t v = a - b;
          if (rs == 0 && ws_on()) g_psx_hooks.ws_negsub(pc, b, &v);
          r[rd] = v;
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], a, b);
          return 0;
        }
        case R3K_FN_AND:
          r[rd] = a & b;
          r[0] = 0;
          return 0;
        case R3K_FN_OR:
          r[rd] = a | b;
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rd], a, b);
          return 0;
        case R3K_FN_XOR:
          r[rd] = a ^ b;
          r[0] = 0;
          return 0;
        case R3K_FN_NOR:
          r[rd] = ~(a | b);
          r[0] = 0;
          return 0;
        case R3K_FN_SLT: {
          uint32_t v = static_cast<int32_t>(a) < static_cast<int32_t>(b) ? 1u : 0u;
          if (ws_on()) v = g_psx_hooks.ws_slt(ctx, pc, insn, v);
          r[rd] = v;
          r[0] = 0;
          return 0;
        }
        case R3K_FN_SLTU: {
          uint32_t v = a < b ? 1u : 0u;
          if (ws_on()) v = g_psx_hooks.ws_sltu(ctx, pc, insn, v);
          r[rd] = v;
          r[0] = 0;
          return 0;
        }
        default:
          return interp_refuse(pc, insn, PSX_REFUSE_SPECIAL);
      }
    }

    case R3K_OP_REGIMM: {
      const uint32_t a = r[rs];
      bool taken;
      switch (rt) {
        case R3K_RI_BLTZ:
          taken = ws_on() ? g_psx_hooks.ws_bltz(ctx, pc, a) != 0 : static_cast<int32_t>(a) < 0;
          break;
        case R3K_RI_BGEZ:
          taken = static_cast<int32_t>(a) >= 0;
          break;
        case R3K_RI_BLTZAL:
          taken = static_cast<int32_t>(a) < 0;
          r[31] = pc + 8;
          break;
        case R3K_RI_BGEZAL:
          taken = static_cast<int32_t>(a) >= 0;
          r[31] = pc + 8;
          break;
        default:
          return interp_refuse(pc, insn, PSX_REFUSE_REGIMM);
      }
      exec_delay_slot(ctx, pc + 4);
      ctx->pc = taken ? pc + 4 + (simm << 2) : pc + 8;
      return 1;
    }

    case R3K_OP_J:
      exec_delay_slot(ctx, pc + 4);
      ctx->pc = ((pc + 4) & 0xF0000000u) | ((insn & 0x03FFFFFFu) << 2);
      return 1;

    case R3K_OP_JAL: {
      const uint32_t target = ((pc + 4) & 0xF0000000u) | ((insn & 0x03FFFFFFu) << 2);
      r[31] = pc + 8;
      exec_delay_slot(ctx, pc + 4);
      return interp_call_handoff(ctx, pc, target, pc + 8, r[29], 0, 31, next_pc);
    }

    case R3K_OP_BEQ:
    case R3K_OP_BNE:
    case R3K_OP_BLEZ:
    case R3K_OP_BGTZ: {
      const uint32_t a = r[rs], b = r[rt];
      bool taken;
      if (op == R3K_OP_BEQ) taken = a == b;
      else if (op == R3K_OP_BNE) taken = a != b;
      else if (op == R3K_OP_BLEZ) taken = static_cast<int32_t>(a) <= 0;
      else taken = static_cast<int32_t>(a) > 0;
      exec_delay_slot(ctx, pc + 4);
      ctx->pc = taken ? pc + 4 + (simm << 2) : pc + 8;
      return 1;
    }

    case R3K_OP_ADDI:
    case R3K_OP_ADDIU: {
      const uint32_t a = r[rs];
      uint32_t v = a + simm;
      if (ws_on()) v = g_psx_hooks.ws_addi(ctx, pc, insn, v);
      r[rt] = v;
      r[0] = 0;
      if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rt], a, simm);
      return 0;
    }
    case R3K_OP_SLTI: {
      uint32_t v = static_cast<int32_t>(r[rs]) < static_cast<int32_t>(simm) ? 1u : 0u;
      if (ws_on()) v = g_psx_hooks.ws_slti(ctx, pc, insn, v);
      r[rt] = v;
      r[0] = 0;
      return 0;
    }
    case R3K_OP_SLTIU: {
      uint32_t v = r[rs] < simm ? 1u : 0u;
      if (ws_on()) v = g_psx_hooks.ws_sltiu(ctx, pc, insn, v);
      r[rt] = v;
      r[0] = 0;
      return 0;
    }
    case R3K_OP_ANDI:
      r[rt] = r[rs] & imm16;
      r[0] = 0;
      return 0;
    case R3K_OP_ORI: {
      const uint32_t a = r[rs];
      r[rt] = a | imm16;
      r[0] = 0;
      if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rt], a, imm16);
      return 0;
    }
    case R3K_OP_XORI:
      r[rt] = r[rs] ^ imm16;
      r[0] = 0;
      return 0;
    case R3K_OP_LUI: {
      uint32_t v = imm16 << 16;
      if (ws_on()) v = g_psx_hooks.ws_lui(pc, insn, v);
      r[rt] = v;
      r[0] = 0;
      if (pgxp_on()) g_psx_hooks.pgxp_alu(ctx, insn, r[rt], 0, 0);
      return 0;
    }

    case R3K_OP_COP0: {
      uint32_t* c0 = ctx->cop0;
      switch (rs) {
        case 0:
        case 2:
          r[rt] = c0[rd];
          r[0] = 0;
          ctx->pending_load_reg = static_cast<uint8_t>(rt);
          ctx->pending_absorb = 0;
          return 0;
        case 4:
        case 6: {
          const uint32_t v = r[rt];
          if (rd == PSX_COP0_CAUSE) c0[13] = (c0[13] & ~0x300u) | (v & 0x300u);
          else c0[rd] = v;
          if (rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) return cop0_write_check(ctx, pc);
          return 0;
        }
        case 16:
          if ((insn & 63u) == 16u) {
            const uint32_t sr = c0[PSX_COP0_SR];
            c0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
            psx_rfe_mark_escape();
            return 0;
          }
          return interp_refuse(pc, insn, PSX_REFUSE_COP0);
        default:
          return interp_refuse(pc, insn, PSX_REFUSE_COP0);
      }
    }

    case R3K_OP_COP2: {
      if (insn & (1u << 25)) {
        g_psx_hooks.gte_execute(ctx, insn & 0x1FFFFFFu);
        return 0;
      }
      switch (rs) {
        case 0:
          psx_gte_read(ctx, rt);
          r[rt] = g_psx_hooks.gte_read_data(ctx, rd);
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_cop2(ctx, insn, r[rt], 0);
          return 0;
        case 2:
          psx_gte_read(ctx, rt);
          r[rt] = g_psx_hooks.gte_read_ctrl(ctx, rd);
          r[0] = 0;
          if (pgxp_on()) g_psx_hooks.pgxp_cop2(ctx, insn, r[rt], 0);
          return 0;
        case 4:
          psx_gte_stall(ctx);
          g_psx_hooks.gte_write_data(ctx, rd, r[rt]);
          if (pgxp_on()) g_psx_hooks.pgxp_cop2(ctx, insn, r[rt], 0);
          return 0;
        case 6:
          psx_gte_stall(ctx);
          g_psx_hooks.gte_write_ctrl(ctx, rd, r[rt]);
          return 0;
        default:
          return interp_refuse(pc, insn, PSX_REFUSE_COP2);
      }
    }

    case R3K_OP_LB:
    case R3K_OP_LBU: {
      const uint32_t addr = r[rs] + simm;
      uint32_t v = psx_cyc_load_byte(ctx, addr, rt, 1u << rs) & 0xFFu;
      if (op == R3K_OP_LB) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
      r[rt] = v;
      r[0] = 0;
      if (pgxp_on()) g_psx_hooks.pgxp_load(ctx, insn, addr, v);
      return 0;
    }
    case R3K_OP_LH:
    case R3K_OP_LHU: {
      const uint32_t addr = r[rs] + simm;
      if (addr & 1u) return address_error(ctx, pc, addr, 4);
      uint32_t v = psx_cyc_load_half(ctx, addr, rt, 1u << rs) & 0xFFFFu;
      if (op == R3K_OP_LH) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
      r[rt] = v;
      r[0] = 0;
      if (pgxp_on()) g_psx_hooks.pgxp_load(ctx, insn, addr, v);
      return 0;
    }
    case R3K_OP_LW: {
      const uint32_t addr = r[rs] + simm;
      if (addr & 3u) return address_error(ctx, pc, addr, 4);
      uint32_t v = psx_cyc_load_word(ctx, addr, rt, 1u << rs);
      if (ws_on()) v = g_psx_hooks.ws_lw(pc, v);
      r[rt] = v;
      r[0] = 0;
      if (pgxp_on()) g_psx_hooks.pgxp_load(ctx, insn, addr, v);
      return 0;
    }
    case R3K_OP_LWL: {
      const uint32_t addr = r[rs] + simm;
      r[rt] = psx_lwl(ctx, addr, r[rt], rt, 1u << rs);
      r[0] = 0;
      if (pgxp_on()) g_psx_hooks.pgxp_load(ctx, insn, addr, r[rt]);
      return 0;
    }
    case R3K_OP_LWR: {
      const uint32_t addr = r[rs] + simm;
      r[rt] = psx_lwr(ctx, addr, r[rt], rt, 1u << rs);
      r[0] = 0;
      if (pgxp_on()) g_psx_hooks.pgxp_load(ctx, insn, addr, r[rt]);
      return 0;
    }

    case R3K_OP_SB: {
      const uint32_t addr = r[rs] + simm;
      const uint32_t v = r[rt] & 0xFFu;
      store_note(pc);
      ctx->write_byte(addr, v);
      if (pgxp_on()) g_psx_hooks.pgxp_store(ctx, insn, addr, v);
      return 0;
    }
    case R3K_OP_SH: {
      const uint32_t addr = r[rs] + simm;
      if (addr & 1u) return address_error(ctx, pc, addr, 5);
      uint32_t v = r[rt] & 0xFFFFu;
      if (ws_on()) v = g_psx_hooks.ws_sh(pc, v) & 0xFFFFu;
      store_note(pc);
      ctx->write_half(addr, v);
      if (pgxp_on()) g_psx_hooks.pgxp_store(ctx, insn, addr, v);
      return 0;
    }
    case R3K_OP_SW: {
      const uint32_t addr = r[rs] + simm;
      if (addr & 3u) return address_error(ctx, pc, addr, 5);
      const uint32_t v = r[rt];
      store_note(pc);
      ctx->write_word(addr, v);
      if (pgxp_on()) g_psx_hooks.pgxp_store(ctx, insn, addr, v);
      return 0;
    }
    case R3K_OP_SWL: {
      const uint32_t addr = r[rs] + simm;
      const uint32_t v = r[rt];
      store_note(pc);
      psx_swl(ctx, addr, v);
      if (pgxp_on()) g_psx_hooks.pgxp_store(ctx, insn, addr, v);
      return 0;
    }
    case R3K_OP_SWR: {
      const uint32_t addr = r[rs] + simm;
      const uint32_t v = r[rt];
      store_note(pc);
      psx_swr(ctx, addr, v);
      if (pgxp_on()) g_psx_hooks.pgxp_store(ctx, insn, addr, v);
      return 0;
    }

    case R3K_OP_LWC2: {
      const uint32_t addr = r[rs] + simm;
      psx_gte_stall(ctx);
      const uint32_t v = psx_cyc_lwc2_read(ctx, addr);
      g_psx_hooks.gte_write_data(ctx, rt, v);
      if (pgxp_on()) g_psx_hooks.pgxp_cop2(ctx, insn, v, addr);
      return 0;
    }
    case R3K_OP_SWC2: {
      const uint32_t addr = r[rs] + simm;
      psx_gte_stall(ctx);
      const uint32_t v = g_psx_hooks.gte_read_data(ctx, rt);
      store_note(pc);
      ctx->write_word(addr, v);
      g_psx_hooks.gte_precision_store_word(addr, rt);
      if (pgxp_on()) g_psx_hooks.pgxp_cop2(ctx, insn, v, addr);
      return 0;
    }

    default:
      return interp_refuse(pc, insn, PSX_REFUSE_PRIMARY);
  }
}

// Loads whose delay slot is emulated: kernel RAM and the BIOS ROM only.
inline bool in_delay_window(uint32_t pc) {
  const uint32_t phys = pc & 0x1FFFFFFFu;
  return phys < 0x10000u || (phys >= 0x1FC00000u && phys < 0x1FC80000u);
}
}  // namespace

int exec_one_fetched_inner(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t* next_pc) {
  return exec_inner(ctx, pc, insn, next_pc);
}

namespace {
// The load-delay emulation's path: a load is pending, or this word is a load
// in one of the two windows.
__attribute__((noinline)) int exec_delayed(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t* next_pc) {
  const uint32_t op = insn >> 26;
  const uint32_t rt = (insn >> 16) & 31u;
  const bool is_load = op - 0x20u <= 6u && rt != 0;
  uint32_t* r = ctx->gpr;
  if (s_ld_pend_armed) {
    if (s_ld_pend_age) {
      s_ld_pend_armed = 0;
      if (s_ld_pend_rt) r[s_ld_pend_rt] = s_ld_pend_val;
      r[0] = 0;
    } else if ((op == R3K_OP_LWL || op == R3K_OP_LWR) && rt == s_ld_pend_rt) {
      // An unaligned pair merges into the value just loaded.
      s_ld_pend_armed = 0;
      if (rt) r[rt] = s_ld_pend_val;
      r[0] = 0;
      if (!in_delay_window(pc)) return exec_one_fetched_inner(ctx, pc, insn, next_pc);
      goto delayed_load;
    } else {
      s_ld_pend_age = 1;
    }
  }
  if (!is_load || !in_delay_window(pc)) return exec_one_fetched_inner(ctx, pc, insn, next_pc);
delayed_load: {
  const uint32_t old = r[rt];
  const int res = exec_one_fetched_inner(ctx, pc, insn, next_pc);
  const uint32_t loaded = r[rt];
  if (loaded == old) return res;
  if (s_ld_pend_armed && s_ld_pend_rt != rt && s_ld_pend_rt != 0) r[s_ld_pend_rt] = s_ld_pend_val;
  r[rt] = old;
  s_ld_pend_rt = rt;
  s_ld_pend_val = loaded;
  s_ld_pend_age = 0;
  s_ld_pend_armed = 1;
  r[0] = 0;
  return res;
}
}

__attribute__((always_inline)) inline int exec_wrapped(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t* next_pc) {
  const bool is_load = (insn >> 26) - 0x20u <= 6u;
  if (__builtin_expect(s_ld_pend_armed | (is_load && in_delay_window(pc)), 0))
    return exec_delayed(ctx, pc, insn, next_pc);
  return exec_inner(ctx, pc, insn, next_pc);
}
}  // namespace

int exec_one_fetched(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t* next_pc) {
  return exec_wrapped(ctx, pc, insn, next_pc);
}

int interp_fetch_exec(CPUState* ctx, uint32_t pc, uint32_t* insn, uint32_t* next_pc) {
  uint32_t w;
  const uint32_t phys = pc & 0x1FFFFFFFu;
  if (__builtin_expect(phys < 0x00800000u, 1)) {
    w = ram_word(phys);
  } else if (!interp_fetch_or_refuse(pc, &w)) {
    *insn = 0;
    return -1;
  }
  *insn = w;
  return exec_wrapped(ctx, pc, w, next_pc);
}
