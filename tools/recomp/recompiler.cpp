#include "tools/recomp/recompiler.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "runtime/core/poll_skip.h"
#include "runtime/core/psx_run_helpers.h"
#include "runtime/core/r3000_isa.h"

namespace recomp {
namespace {

std::string hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}
std::string h(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08Xu", v);
  return b;
}

uint32_t branch_target(uint32_t pc, uint32_t w) { return pc + 4 + (r3k_simm(w) << 2); }
uint32_t jump_target(uint32_t pc, uint32_t w) { return ((pc + 4) & 0xF0000000u) | (r3k_target(w) << 2); }

bool decodable(uint32_t w) {
  if (!r3k_word_looks_decodable(w)) return false;
  uint32_t op = r3k_op(w);
  // Coprocessor 0: moves and RFE; coprocessor 2: moves and commands.
  if (op == R3K_OP_COP0) {
    uint32_t rs = r3k_rs(w);
    return rs == 0 || rs == 2 || rs == 4 || rs == 6 || (rs == 16 && r3k_funct(w) == 16);
  }
  if (op == R3K_OP_COP2) {
    uint32_t rs = r3k_rs(w);
    return (w & (1u << 25)) || rs == 0 || rs == 2 || rs == 4 || rs == 6;
  }
  // The remaining coprocessor loads and stores (other than LWC2/SWC2) do nothing on this CPU.
  return op != 0x30 && op != 0x38;
}

// General register an instruction writes (0: none).
uint32_t dest_reg(uint32_t w) {
  uint32_t op = r3k_op(w);
  if (op == 0) {
    switch (r3k_funct(w)) {
      case 0: case 2: case 3: case 4: case 6: case 7: case 9: case 16: case 18:
        return r3k_rd(w);
      default:
        return r3k_funct(w) >= 32 && r3k_funct(w) <= 43 ? r3k_rd(w) : 0;
    }
  }
  if ((op >= 8 && op <= 15) || (op >= 0x20 && op <= 0x26)) return r3k_rt(w);
  if (op == R3K_OP_JAL) return 31;
  if ((op == R3K_OP_COP0 || op == R3K_OP_COP2) && (r3k_rs(w) == 0 || r3k_rs(w) == 2)) return r3k_rt(w);
  return 0;
}

// The instruction before pc (back to lo) that last wrote reg; nothing when a
// control transfer or the start intervenes (other than a delay slot we skip).
std::optional<uint32_t> find_def(const GuestImage& img, uint32_t pc, uint32_t reg, uint32_t lo) {
  for (int n = 0; n < 64 && pc >= lo + 4; n++) {
    pc -= 4;
    uint32_t w = img.word(pc);
    if (dest_reg(w) == reg && reg != 0) return pc;
    if (r3k_is_control_transfer(w) && r3k_op(w) != R3K_OP_JAL && n > 1) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<uint32_t> resolve_const(const GuestImage& img, uint32_t pc, uint32_t reg, uint32_t lo, int depth) {
  if (reg == 0) return 0u;
  if (depth > 6) return std::nullopt;
  auto d = find_def(img, pc, reg, lo);
  if (!d) return std::nullopt;
  uint32_t w = img.word(*d);
  switch (r3k_op(w)) {
    case R3K_OP_LUI: return r3k_imm16(w) << 16;
    case R3K_OP_ADDIU: case R3K_OP_ADDI: {
      auto b = resolve_const(img, *d, r3k_rs(w), lo, depth + 1);
      if (b) return *b + r3k_simm(w);
      return std::nullopt;
    }
    case R3K_OP_ORI: {
      auto b = resolve_const(img, *d, r3k_rs(w), lo, depth + 1);
      if (b) return *b | r3k_imm16(w);
      return std::nullopt;
    }
    case 0:
      if (r3k_funct(w) == R3K_FN_ADDU || r3k_funct(w) == R3K_FN_OR) {
        auto a = resolve_const(img, *d, r3k_rs(w), lo, depth + 1);
        auto b = resolve_const(img, *d, r3k_rt(w), lo, depth + 1);
        if (a && b) return r3k_funct(w) == R3K_FN_ADDU ? *a + *b : (*a | *b);
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

struct Emitter {
  const Program& prog;
  const Options& opt;
  std::ostringstream o;

  // A run: consecutive instruction steps with no call between them. While
  // the clock's common case holds (tested once at the run's first step), the
  // run's instruction cycles are counted in a local and added to the batch in
  // one go before the next call or block end; nothing can look at the batch
  // in between, so the clock ends exactly where step-by-step charging leaves
  // it. Steps after the first know that no load is pending, so the only slot
  // they can draw on is the one absorb_reg names: it is kept in a local too,
  // and the slots the steps clear are written back, with the hidden count,
  // before anything can read them. A line fetch that hits leaves the run open.
  // The rc_ helpers the emitted code calls are in runtime/core/psx_run_helpers.h.
  bool run_open = false;
  unsigned run_len = 0;
  uint32_t run_cleared = 0;  // registers whose slot a later step clears
  uint32_t run_first = 0;    // registers whose slot the first step clears
  bool run_later = false;    // a step after the first was emitted
  std::vector<uint32_t> run_pending;  // later steps not yet charged against the locals
  static constexpr unsigned kRunMax = RC_RUN_MAX_STEPS;  // the run test leaves this much room in the batch

  std::string step(uint32_t mask) {
    char m[16];
    std::snprintf(m, sizeof m, "0x%Xu", mask);
    std::string s;
    if (!run_open) {
      run_open = true;
      run_len = 0;
      run_cleared = 0;
      run_first = mask & ~1u;
      run_later = false;
      s = std::string("rc_f = rc_run_fast(ctx); if (rc_f) { rc_f = rc_step_first(ctx, ") + m +
          ", &rc_n, &rc_a, &rc_h); } else { rc_step_slow(ctx, " + m + "); } ";
    } else {
      run_cleared |= mask & ~1u;
      run_later = true;
      run_pending.push_back(mask);
      s = std::string("if (!rc_f) { rc_step_slow(ctx, ") + m + "); } ";
    }
    if (++run_len >= kRunMax) s += close_run();
    return s;
  }
  // The load-window slots of the run's later steps, back in the CPUState.
  // rc_f is 1 while the first step's slots are still to be cleared too (it
  // found no load pending), 2 once they are in the CPUState.
  std::string write_back() const {
    std::string s = "if (rc_f) { ";
    for (uint32_t r = 1; r < 32; r++)
      if (run_cleared & (1u << r)) s += "ctx->load_absorb[" + std::to_string(r) + "] = 0; ";
    // A first step that committed a pending load and had no later step
    // leaves last_load_reg and slot 32 as it set them.
    if ((run_first & ~run_cleared) || !run_later) {
      s += "if (rc_f == 1) { ";
      for (uint32_t r = 1; r < 32; r++)
        if (run_first & ~run_cleared & (1u << r)) s += "ctx->load_absorb[" + std::to_string(r) + "] = 0; ";
      if (!run_later) s += "rc_settle(ctx, rc_a, rc_h); ";
      s += "} ";
    }
    return s + (run_later ? "rc_settle(ctx, rc_a, rc_h); } " : "} ");
  }
  // The later steps since the last settle, charged against the locals in one
  // go: nothing reads them in between. With no window open (the common case)
  // each counts its cycle; otherwise they replay the step rule in order.
  std::string settle() {
    if (run_pending.empty()) return "";
    std::string s = "if (rc_f) { if (__builtin_expect(rc_h != 0, 0)) { ";
    for (uint32_t m : run_pending) {
      char b[24];
      std::snprintf(b, sizeof b, "0x%Xu", m);
      s += std::string("rc_step_next(") + b + ", rc_a, &rc_h, &rc_n); ";
    }
    s += "} else { rc_n += " + std::to_string(run_pending.size()) + "u; } } ";
    run_pending.clear();
    return s;
  }
  std::string close_run() {
    if (!run_open) return "";
    std::string s = settle();
    run_open = false;
    return s + write_back() + "rc_run_end(&rc_n); ";
  }
  void close_line() {
    const std::string c = close_run();
    if (!c.empty()) o << "  " << c << "\n";
  }
  // The batch flush of a block end; an open run's count goes straight to the clock.
  void flush_block_end(const std::string& indent) {
    if (run_open) {
      o << indent << settle();
      run_open = false;
      o << write_back() << "rc_run_end_flush(rc_f, &rc_n);\n";
    } else {
      o << indent << "psx_cyc_batch_flush();\n";
    }
  }
  // The fetch of a new line inside a block: a hit does nothing, so an open
  // run goes on; a miss (which charges the fill and closes the load window)
  // sees the run written back and starts it afresh.
  void line_fetch(uint32_t a) {
    if (!run_open) {
      o << "  psx_icache_fetch(ctx, " << h(a) << ");\n";
      return;
    }
    const std::string st = settle();
    if (!st.empty()) o << "  " << st << "\n";
    o << "  if (__builtin_expect(g_psx_icache_tv[" << ((a >> 2) & 0x3FFu) << "] != " << h(a) << ", 0)) { "
      << write_back() << "rc_run_end(&rc_n); psx_icache_fetch_miss(ctx, " << h(a)
      << "); rc_f = rc_run_fast(ctx) ? 2 : 0; if (rc_f) { rc_run_resume(ctx, &rc_a, &rc_h); } }\n";
  }

  std::string fn_name(uint32_t a) const { return "func_" + hex8(a); }
  std::string label(uint32_t a) const { return "L_" + hex8(a); }

  const Function* function_at(uint32_t a) const {
    auto it = std::lower_bound(prog.funcs.begin(), prog.funcs.end(), a,
                               [](const Function& f, uint32_t v) { return f.start < v; });
    if (it != prog.funcs.end() && it->start == a) return &*it;
    return nullptr;
  }

  // Body of one non-control-transfer instruction (step included).
  void insn(uint32_t pc, uint32_t w) {
    uint32_t op = r3k_op(w), rs = r3k_rs(w), rt = r3k_rt(w), rd = r3k_rd(w), sa = r3k_sa(w), fn = r3k_funct(w);
    uint32_t mask = r3k_reg_mask(w);
    // Register-only instructions keep the run open; anything that calls out or
    // sets a pending load closes it right after its step.
    const bool plain = (op == 0 && (fn <= R3K_FN_SRAV || fn == R3K_FN_BREAK || fn == R3K_FN_SYNC ||
                                    fn == R3K_FN_MTHI || fn == R3K_FN_MTLO || (fn >= 32 && fn <= 43))) ||
                       (op >= R3K_OP_ADDI && op <= R3K_OP_LUI);
    const bool steps = !(op >= R3K_OP_LB && op <= R3K_OP_LWR) && decodable(w);
    if (!steps) close_line();  // loads step inside their helpers
    std::string S;
    if (steps) {
      S = step(mask);
      if (!plain) S += close_run();
    }
    // r0 reads as 0 (nothing generated writes it), which the compiler can fold.
    auto R = [](uint32_t r) { return r == 0 ? std::string("0u") : "r[" + std::to_string(r) + "]"; };
    auto set = [&](uint32_t d, const std::string& e) -> std::string {
      return d == 0 ? "(void)(" + e + ");" : R(d) + " = " + e + ";";
    };
    std::string simm = h(r3k_simm(w)), uimm = h(r3k_imm16(w));
    std::string addr = "(" + R(rs) + " + " + simm + ")";
    std::string line;
    if (!decodable(w)) {
      o << "  psx_cyc_batch_flush(); psx_unknown_dispatch(ctx, " << h(pc) << ", " << h(pc & 0x1FFFFFu)
        << "); goto out; /* " << h(w) << " is not an instruction */\n";
      return;
    }
    switch (op) {
      case 0:
        switch (fn) {
          case R3K_FN_SLL: line = S + set(rd, R(rt) + " << " + std::to_string(sa)); break;
          case R3K_FN_SRL: line = S + set(rd, R(rt) + " >> " + std::to_string(sa)); break;
          case R3K_FN_SRA: line = S + set(rd, "(uint32_t)((int32_t)" + R(rt) + " >> " + std::to_string(sa) + ")"); break;
          case R3K_FN_SLLV: line = S + set(rd, R(rt) + " << (" + R(rs) + " & 31)"); break;
          case R3K_FN_SRLV: line = S + set(rd, R(rt) + " >> (" + R(rs) + " & 31)"); break;
          case R3K_FN_SRAV: line = S + set(rd, "(uint32_t)((int32_t)" + R(rt) + " >> (" + R(rs) + " & 31))"); break;
          case R3K_FN_SYSCALL:
            // The trap sees the SYSCALL's own address as the exception PC; a
            // handler that ran leaves the continuation in pc.
            line = S + "ctx->pc = " + h(pc) + "; psx_syscall(ctx, " + h(w >> 6) +
                   "); if (ctx->pc) { psx_cyc_batch_flush(); goto out; }";
            break;
          case R3K_FN_BREAK: line = S + "/* break: no trap in game code */"; break;
          case R3K_FN_SYNC: line = S; break;
          case R3K_FN_MFHI: line = S + "psx_muldiv_stall(ctx); " + set(rd, "ctx->hi"); break;
          case R3K_FN_MFLO: line = S + "psx_muldiv_stall(ctx); " + set(rd, "ctx->lo"); break;
          case R3K_FN_MTHI: line = S + "ctx->hi = " + R(rs) + ";"; break;
          case R3K_FN_MTLO: line = S + "ctx->lo = " + R(rs) + ";"; break;
          case R3K_FN_MULT:
            line = S + "{ int64_t p = (int64_t)(int32_t)" + R(rs) + " * (int64_t)(int32_t)" + R(rt) +
                   "; ctx->lo = (uint32_t)p; ctx->hi = (uint32_t)((uint64_t)p >> 32); psx_muldiv_set(ctx, psx_mult_latency_s(" +
                   R(rs) + ")); }";
            break;
          case R3K_FN_MULTU:
            line = S + "{ uint64_t p = (uint64_t)" + R(rs) + " * (uint64_t)" + R(rt) +
                   "; ctx->lo = (uint32_t)p; ctx->hi = (uint32_t)(p >> 32); psx_muldiv_set(ctx, psx_mult_latency_u(" +
                   R(rs) + ")); }";
            break;
          case R3K_FN_DIV:
            line = S + "{ int32_t n = (int32_t)" + R(rs) + ", d = (int32_t)" + R(rt) +
                   "; if (d == 0) { ctx->hi = (uint32_t)n; ctx->lo = n < 0 ? 1u : 0xFFFFFFFFu; } "
                   "else if ((uint32_t)n == 0x80000000u && d == -1) { ctx->lo = 0x80000000u; ctx->hi = 0; } "
                   "else { ctx->lo = (uint32_t)(n / d); ctx->hi = (uint32_t)(n % d); } psx_muldiv_set(ctx, 37); }";
            break;
          case R3K_FN_DIVU:
            line = S + "{ uint32_t n = " + R(rs) + ", d = " + R(rt) +
                   "; if (d == 0) { ctx->lo = 0xFFFFFFFFu; ctx->hi = n; } else { ctx->lo = n / d; ctx->hi = n % d; } "
                   "psx_muldiv_set(ctx, 37); }";
            break;
          case R3K_FN_ADD: case R3K_FN_ADDU: line = S + set(rd, R(rs) + " + " + R(rt)); break;
          case R3K_FN_SUB: case R3K_FN_SUBU: line = S + set(rd, R(rs) + " - " + R(rt)); break;
          case R3K_FN_AND: line = S + set(rd, R(rs) + " & " + R(rt)); break;
          case R3K_FN_OR: line = S + set(rd, R(rs) + " | " + R(rt)); break;
          case R3K_FN_XOR: line = S + set(rd, R(rs) + " ^ " + R(rt)); break;
          case R3K_FN_NOR: line = S + set(rd, "~(" + R(rs) + " | " + R(rt) + ")"); break;
          case R3K_FN_SLT: line = S + set(rd, "(uint32_t)((int32_t)" + R(rs) + " < (int32_t)" + R(rt) + ")"); break;
          case R3K_FN_SLTU: line = S + set(rd, "(uint32_t)(" + R(rs) + " < " + R(rt) + ")"); break;
        }
        break;
      case R3K_OP_ADDI: case R3K_OP_ADDIU: line = S + set(rt, R(rs) + " + " + simm); break;
      case R3K_OP_SLTI: line = S + set(rt, "(uint32_t)((int32_t)" + R(rs) + " < (int32_t)" + simm + ")"); break;
      case R3K_OP_SLTIU: line = S + set(rt, "(uint32_t)(" + R(rs) + " < " + simm + ")"); break;
      case R3K_OP_ANDI: line = S + set(rt, R(rs) + " & " + uimm); break;
      case R3K_OP_ORI: line = S + set(rt, R(rs) + " | " + uimm); break;
      case R3K_OP_XORI: line = S + set(rt, R(rs) + " ^ " + uimm); break;
      case R3K_OP_LUI: line = S + set(rt, h(r3k_imm16(w) << 16)); break;
      case R3K_OP_COP0:
        if (rs == 0 || rs == 2) {
          // The move counts as a load for the delay model.
          line = S + set(rt, "ctx->cop0[" + std::to_string(rd) + "]") + " ctx->pending_load_reg = " +
                 std::to_string(rt) + "; ctx->pending_absorb = 0;";
        } else if (rs == 4 || rs == 6) {
          if (rd == 13)
            line = S + "ctx->cop0[13] = (ctx->cop0[13] & ~0x300u) | (" + R(rt) + " & 0x300u);";
          else
            line = S + "ctx->cop0[" + std::to_string(rd) + "] = " + R(rt) + ";";
          if (rd == 12 || rd == 13)
            line += " if ((ctx->cop0[12] & ctx->cop0[13] & 0x300u) && (ctx->cop0[12] & 1u)) { "
                    "psx_cyc_batch_flush(); if (psx_check_interrupts_at(ctx, " + h(pc + 4) + ")) { goto out; } }";
        } else {
          line = S + "ctx->cop0[12] = (ctx->cop0[12] & ~0xFu) | ((ctx->cop0[12] >> 2) & 0xFu); psx_rfe_mark_escape();";
        }
        break;
      case R3K_OP_COP2:
        if (w & (1u << 25)) {
          line = S + "gte_execute(ctx, " + h(w & 0x1FFFFFFu) + ");";  // coprocessor masks are empty
        } else if (rs == 0 || rs == 2) {
          line = S + "psx_gte_read(ctx, " + std::to_string(rt) + "); " +
                 set(rt, std::string(rs == 0 ? "gte_read_data" : "gte_read_ctrl") + "(ctx, " + std::to_string(rd) + ")");
        } else {
          line = S + "psx_gte_stall(ctx); " + (rs == 4 ? "gte_write_data" : "gte_write_ctrl") + "(ctx, " +
                 std::to_string(rd) + ", " + R(rt) + ");";
        }
        break;
      case R3K_OP_LB:
        line = set(rt, "(uint32_t)(int32_t)(int8_t)rc_load_byte(ctx, " + addr + ", " + std::to_string(rt) + ", " + h(1u << rs) + ")");
        break;
      case R3K_OP_LBU:
        line = set(rt, "rc_load_byte(ctx, " + addr + ", " + std::to_string(rt) + ", " + h(1u << rs) + ")");
        break;
      case R3K_OP_LH:
        line = set(rt, "(uint32_t)(int32_t)(int16_t)psx_cyc_load_half(ctx, " + addr + ", " + std::to_string(rt) + ", " + h(1u << rs) + ")");
        break;
      case R3K_OP_LHU:
        line = set(rt, "psx_cyc_load_half(ctx, " + addr + ", " + std::to_string(rt) + ", " + h(1u << rs) + ")");
        break;
      case R3K_OP_LW:
        line = set(rt, "psx_cyc_load_word(ctx, " + addr + ", " + std::to_string(rt) + ", " + h(1u << rs) + ")");
        break;
      case R3K_OP_LWL: case R3K_OP_LWR:
        line = set(rt, std::string(op == R3K_OP_LWL ? "psx_lwl" : "psx_lwr") + "(ctx, " + addr + ", " + R(rt) + ", " +
                           std::to_string(rt) + ", " + h(1u << rs) + ")");
        break;
      case R3K_OP_SB: case R3K_OP_SH: case R3K_OP_SW: {
        const char* fnp = op == R3K_OP_SB ? "write_byte" : op == R3K_OP_SH ? "write_half" : "write_word";
        line = S + "g_debug_last_store_pc = " + h(pc) + "; ctx->" + fnp + "(" + addr + ", " + R(rt) + ");";
        break;
      }
      case R3K_OP_SWL: case R3K_OP_SWR:
        line = S + "g_debug_last_store_pc = " + h(pc) + "; " + (op == R3K_OP_SWL ? "psx_swl" : "psx_swr") + "(ctx, " +
               addr + ", " + R(rt) + ");";
        break;
      case R3K_OP_LWC2:
        line = S + "psx_gte_stall(ctx); gte_write_data(ctx, " + std::to_string(rt) + ", psx_cyc_lwc2_read(ctx, " + addr + "));";
        break;
      case R3K_OP_SWC2:
        line = S + "{ uint32_t a = " + addr + "; psx_gte_stall(ctx); uint32_t v = gte_read_data(ctx, " +
               std::to_string(rt) + "); g_debug_last_store_pc = " + h(pc) + "; ctx->write_word(a, v); gte_precision_store_word(a, " +
               std::to_string(rt) + "); }";
        break;
      default:
        line = S;
        break;
    }
    o << "  " << line << "\n";
  }

  // Block transfer to a guest address after the block's delay slot.
  void goto_target(const Function& f, uint32_t target, const std::string& indent) {
    // A handler that sent the guest elsewhere leaves the function with ctx->pc.
    o << indent << "if (psx_check_interrupts_at(ctx, " << h(target) << ")) { goto out; }\n" << indent;
    if (f.leaders.count(target))
      o << "goto " << label(target) << ";\n";
    else
      o << "ctx->pc = " << h(target) << "; goto out;\n";
  }

  // A branch at `branch` back to `top`, a block start, closing a loop of the
  // runtime's polling shape.
  bool polling_loop(const Function& f, uint32_t top, uint32_t branch) const {
    if (top > branch || !f.leaders.count(top) || branch + 8 > f.end) return false;
    const uint32_t count = (branch - top) / 4 + 2;
    if (count > PSX_POLL_LOOP_MAX_WORDS) return false;
    uint32_t words[PSX_POLL_LOOP_MAX_WORDS];
    for (uint32_t i = 0; i < count; ++i) words[i] = prog.image.word(top + 4 * i);
    return psx_poll_loop_shape(words, count) != 0;
  }

  void fall_into_next(const Function& f, uint32_t next, const std::string& indent) {
    if (f.leaders.count(next)) {
      o << indent << "goto " << label(next) << ";\n";
      return;
    }
    if (function_at(next))
      o << indent << "if (psx_game_text_native_ok(" << h(next) << ")) { " << fn_name(next) << "(ctx); } else { ctx->pc = "
        << h(next) << "; } goto out;\n";
    else
      o << indent << "ctx->pc = " << h(next) << "; goto out;\n";
  }

  uint32_t block_length(const Function& f, uint32_t start) const {
    uint32_t n = 0;
    for (uint32_t a = start; a < f.end; a += 4) {
      if (a != start && f.leaders.count(a)) break;
      n++;
      if (r3k_is_control_transfer(prog.image.word(a))) return n + 1;
    }
    return n;
  }

  void block_start(const Function& f, uint32_t a) {
    o << label(a) << ":\n";
    o << "  if (__builtin_expect(g_psx_precise_slice != 0, 0) && psx_slice_block_impl(ctx, " << h(a) << ", " << block_length(f, a)
      << ", 0)) goto out;\n";
    o << "  psx_icache_fetch(ctx, " << h(a) << ");\n";
  }

  void function(const Function& f) {
    const GuestImage& img = prog.image;
    o << "void " << fn_name(f.start) << "(CPUState* ctx) {\n";
    o << "  uint32_t* const r = ctx->gpr;\n  uint32_t t = 0, rc_n = 0, rc_a = 0, rc_h = 0;\n  int c = 0, rc_f = 0;\n"
         "  (void)r; (void)t; (void)c; (void)rc_n; (void)rc_f; (void)rc_a; (void)rc_h;\n";
    o << "  g_psx_cyc_bb_defer++;\n";
    if (!f.resumes.empty()) {
      o << "  if (uint32_t p = ctx->pc) {\n    ctx->pc = 0;\n    switch (p) {\n";
      for (uint32_t a : f.resumes) o << "      case " << h(a) << ": goto " << label(a) << ";\n";
      o << "      default: break;\n    }\n  }\n";
    }
    o << "  g_psx_last_fn_entry = " << h(f.start) << ";\n";
    bool open = false;  // emitting inside a block (false after an unconditional exit)
    for (uint32_t a = f.start; a < f.end; a += 4) {
      uint32_t w = img.word(a);
      if (f.leaders.count(a)) {
        if (open && a != f.start) {
          // A block that runs into the next leader ends there too.
          flush_block_end("  ");
          o << "  if (psx_check_interrupts_at(ctx, " << h(a) << ")) { goto out; }\n";
        }
        close_line();
        block_start(f, a);
        open = true;
      } else if (!open) {
        continue;  // unreachable straight-line code after an exit (a delay slot already emitted)
      } else if ((a & 15) == 0) {
        line_fetch(a);
      }
      if (!r3k_is_control_transfer(w)) {
        insn(a, w);
        continue;
      }
      // Control transfer: condition and target come from the registers before the delay slot.
      uint32_t op = r3k_op(w), rs = r3k_rs(w), rt = r3k_rt(w);
      uint32_t slot_pc = a + 4, slot = img.word(slot_pc), next = a + 8;
      std::string rS = rs ? "r[" + std::to_string(rs) + "]" : "0u", rT = rt ? "r[" + std::to_string(rt) + "]" : "0u";
      o << "  " << step(r3k_reg_mask(w)) << "\n";
      enum { COND, JUMP, CALL, REG, REGCALL } kind = COND;
      uint32_t target = 0;
      switch (op) {
        case R3K_OP_BEQ: o << "  c = " << rS << " == " << rT << ";\n"; target = branch_target(a, w); break;
        case R3K_OP_BNE: o << "  c = " << rS << " != " << rT << ";\n"; target = branch_target(a, w); break;
        case R3K_OP_BLEZ: o << "  c = (int32_t)" << rS << " <= 0;\n"; target = branch_target(a, w); break;
        case R3K_OP_BGTZ: o << "  c = (int32_t)" << rS << " > 0;\n"; target = branch_target(a, w); break;
        case R3K_OP_REGIMM:
          o << "  c = (int32_t)" << rS << ((rt & 1) ? " >= 0;\n" : " < 0;\n");
          if ((rt & 0x1E) == 0x10) o << "  r[31] = " << h(a + 8) << ";\n";
          target = branch_target(a, w);
          break;
        case R3K_OP_J: kind = JUMP; target = jump_target(a, w); break;
        case R3K_OP_JAL: kind = CALL; target = jump_target(a, w); o << "  r[31] = " << h(a + 8) << ";\n"; break;
        default:
          if (r3k_funct(w) == R3K_FN_JR) {
            kind = REG;
            o << "  t = " << rS << ";\n";
          } else {
            kind = REGCALL;
            uint32_t link = r3k_rd(w) ? r3k_rd(w) : 31;
            o << "  t = " << rS << ";\n  r[" << link << "] = " << h(a + 8) << ";\n";
          }
          break;
      }
      // The delay slot, with its own line fetch.
      if ((slot_pc & 15) == 0) line_fetch(slot_pc);
      if (r3k_is_control_transfer(slot))
        o << "  " << step(r3k_reg_mask(slot)) << "/* transfer in a delay slot: not taken */\n";
      else
        insn(slot_pc, slot);
      flush_block_end("  ");
      switch (kind) {
        case COND:
          o << "  if (c) {\n";
          if (polling_loop(f, target, a)) {
            // A loop that only polls: its top learns it and may skip passes.
            o << "    if (psx_check_interrupts_at(ctx, " << h(target) << ")) { goto out; }\n"
              << "    psx_poll_skip_at(ctx, " << h(target) << ", " << h(a) << "); goto " << label(target) << ";\n";
          } else {
            goto_target(f, target, "    ");
          }
          o << "  }\n";
          if (next < f.end) goto_target(f, next, "  ");
          else {
            o << "  if (psx_check_interrupts_at(ctx, " << h(next) << ")) { goto out; }\n";
            fall_into_next(f, next, "  ");
          }
          break;
        case JUMP:
          goto_target(f, target, "  ");
          break;
        case CALL:
          o << "  if (!psx_check_interrupts_at(ctx, " << h(target) << ")) { ctx->pc = " << h(target) << "; }\n  goto out;\n";
          break;
        case REG: {
          o << "  if (psx_check_interrupts_at(ctx, t)) { goto out; }\n";
          std::vector<uint32_t> table;
          if (rs != 31) table = jump_table_targets(img, a, f.start, f.end);
          if (!table.empty()) {
            std::set<uint32_t> u(table.begin(), table.end());
            o << "  switch (t) {\n";
            for (uint32_t x : u) o << "    case " << h(x) << ": goto " << label(x) << ";\n";
            o << "    default: break;\n  }\n";
          }
          o << "  ctx->pc = t; goto out;\n";
          break;
        }
        case REGCALL:
          o << "  if (!psx_check_interrupts_at(ctx, t)) { ctx->pc = t; }\n  goto out;\n";
          break;
      }
      open = false;
      // The delay slot was emitted with its branch; a slot that is also a
      // block start gets its own copy as that block's first instruction.
      if (!f.leaders.count(a + 4)) a += 4;
    }
    close_line();
    if (open) fall_into_next(f, f.end, "  ");
    o << "out:\n  psx_cyc_bb_defer_end();\n}\n\n";
  }
};

}  // namespace

std::vector<uint32_t> jump_table_targets(const GuestImage& img, uint32_t pc, uint32_t lo, uint32_t hi) {
  std::vector<uint32_t> out;
  uint32_t jr = img.word(pc);
  auto d1 = find_def(img, pc, r3k_rs(jr), lo);
  if (!d1) return out;
  uint32_t lw = img.word(*d1);
  if (r3k_op(lw) != R3K_OP_LW) return out;
  uint32_t base_reg = r3k_rs(lw);
  std::optional<uint32_t> base = resolve_const(img, *d1, base_reg, lo, 0);
  if (!base) {
    // base = constant + scaled index
    auto d2 = find_def(img, *d1, base_reg, lo);
    if (!d2) return out;
    uint32_t add = img.word(*d2);
    if (r3k_op(add) != 0 || r3k_funct(add) != R3K_FN_ADDU) return out;
    base = resolve_const(img, *d2, r3k_rs(add), lo, 0);
    if (!base) base = resolve_const(img, *d2, r3k_rt(add), lo, 0);
    if (!base) return out;
  }
  uint32_t table = *base + r3k_simm(lw);
  for (uint32_t i = 0; i < 4096; i++) {
    uint32_t e = table + i * 4;
    if (!img.contains(e) || img.in_text(e)) break;
    uint32_t x = img.word(e);
    if ((x & 3) || x < lo || x >= hi) break;
    out.push_back(x);
  }
  return out;
}

Program analyse(GuestImage image, const std::vector<uint32_t>& extra_entries) {
  Program prog;
  std::set<uint32_t> entries;
  for (auto& [a, n] : image.funcs) entries.insert(a);
  if (image.in_text(image.entry)) entries.insert(image.entry);
  for (uint32_t a : extra_entries)
    if (image.in_text(a) && (a & 3) == 0) entries.insert(a);
  // Call targets are function entries. Every address a transfer can land on
  // (its target, the fall-through or return address after its delay slot,
  // the address after a SYSCALL) is a resume point of whichever function
  // holds it, also when the transfer sits in another function.
  std::set<uint32_t> landings;
  for (uint32_t a = image.text_lo; a + 4 <= image.text_hi; a += 4) {
    uint32_t w = image.word(a);
    uint32_t op = r3k_op(w);
    if (op == R3K_OP_JAL) {
      uint32_t t = jump_target(a, w);
      if (image.in_text(t)) entries.insert(t);
    }
    if (op == R3K_OP_REGIMM || (op >= R3K_OP_BEQ && op <= R3K_OP_BGTZ)) landings.insert(branch_target(a, w));
    if (op == R3K_OP_J) landings.insert(jump_target(a, w));
    if (r3k_is_control_transfer(w)) landings.insert(a + 8);
    if (op == 0 && r3k_funct(w) == R3K_FN_SYSCALL) landings.insert(a + 4);
  }
  if (entries.empty() || *entries.begin() != image.text_lo) entries.insert(image.text_lo);
  std::vector<uint32_t> starts(entries.begin(), entries.end());
  for (size_t i = 0; i < starts.size(); i++) {
    Function f;
    f.start = starts[i];
    f.end = i + 1 < starts.size() ? starts[i + 1] : image.text_hi;
    f.leaders.insert(f.start);
    auto leader = [&](uint32_t x, bool resume) {
      if (x < f.start || x >= f.end || (x & 3)) return;
      f.leaders.insert(x);
      if (resume && x != f.start) f.resumes.insert(x);
    };
    for (uint32_t a = f.start; a < f.end; a += 4) {
      uint32_t w = image.word(a);
      uint32_t op = r3k_op(w);
      if (op == R3K_OP_REGIMM || (op >= R3K_OP_BEQ && op <= R3K_OP_BGTZ)) {
        leader(branch_target(a, w), true);
        leader(a + 8, true);
      } else if (op == R3K_OP_J) {
        leader(jump_target(a, w), true);
        leader(a + 8, true);
      } else if (op == R3K_OP_JAL) {
        leader(a + 8, true);  // return address
      } else if (op == 0 && r3k_funct(w) == R3K_FN_JR) {
        for (uint32_t t : jump_table_targets(image, a, f.start, f.end)) leader(t, true);
        leader(a + 8, true);
      } else if (op == 0 && r3k_funct(w) == R3K_FN_JALR) {
        leader(a + 8, true);
      } else if (op == 0 && r3k_funct(w) == R3K_FN_SYSCALL) {
        leader(a + 4, true);  // an exception handler returns past the SYSCALL
      }
    }
    for (auto it = landings.lower_bound(f.start); it != landings.end() && *it < f.end; ++it) leader(*it, true);
    prog.funcs.push_back(std::move(f));
  }
  prog.image = std::move(image);
  return prog;
}

std::vector<OutputFile> emit(const Program& prog, const Options& opt) {
  std::vector<OutputFile> files;
  const bool ns = !opt.name_space.empty();
  auto head = [&](std::ostringstream& o) {
    o << "// Generated by the recompiler from guest machine code. Do not edit.\n";
    o << "#include \"recomp_decls.h\"\n\n";
    if (ns) o << "namespace " << opt.name_space << " {\n\n";
  };
  auto tail = [&](std::ostringstream& o) {
    if (ns) o << "}  // namespace " << opt.name_space << "\n";
  };
  // Declarations.
  {
    std::ostringstream o;
    o << "// Generated by the recompiler. Do not edit.\n#pragma once\n";
    o << "#include <stdint.h>\n";
    o << "#include \"runtime/core/psx_helpers.h\"\n#include \"runtime/core/psx_run_helpers.h\"\n";
    o << "#include \"runtime/core/dispatch.h\"\n";
    o << "#include \"runtime/core/code_guards.h\"\n#include \"runtime/core/interrupts.h\"\n";
    o << "#include \"runtime/core/psx_icache.h\"\n#include \"runtime/core/precise_slice.h\"\n";
    o << "#include \"runtime/core/poll_skip.h\"\n";
    o << "#include \"runtime/core/traps.h\"\n#include \"runtime/geometry/gte.h\"\n";
    o << "#include \"runtime/geometry/gte_precision.h\"\n#include \"runtime/core/dma.h\"\n";
    o << "#include \"runtime/core/memory.h\"\n#include \"runtime/core/hooks.h\"\n\n";
    if (ns) o << "namespace " << opt.name_space << " {\n";
    else o << "extern \"C\" {\n";
    for (const Function& f : prog.funcs) o << "void func_" << hex8(f.start) << "(CPUState* ctx);\n";
    o << "extern const PsxGameDispatchEntry k_psx_game_dispatch[];\nextern const uint32_t k_psx_game_dispatch_count;\n";
    o << "extern const PsxCodeRange k_psx_game_code_ranges[];\nextern const uint32_t k_psx_game_code_range_count;\n";
    o << "/* Installs the tables and the text reference the code guard compares RAM with. */\n";
    o << "void psx_game_install(void);\n";
    o << (ns ? "}\n" : "}\n");
    files.push_back({"recomp_decls.h", o.str()});
  }
  unsigned nfiles = std::max(1u, opt.files);
  size_t per = (prog.funcs.size() + nfiles - 1) / nfiles;
  for (unsigned fi = 0; fi < nfiles; fi++) {
    std::ostringstream o;
    head(o);
    Emitter e{prog, opt, {}, {}, {}, {}, {}, {}, {}};
    for (size_t i = fi * per; i < std::min(prog.funcs.size(), (fi + 1) * per); i++) e.function(prog.funcs[i]);
    o << e.o.str();
    tail(o);
    files.push_back({"recomp_funcs_" + std::to_string(fi) + ".cpp", o.str()});
  }
  // Dispatch table, code ranges and text reference.
  {
    std::ostringstream o;
    head(o);
    struct Row { uint32_t pc, resume, range; uint32_t fn; };
    std::vector<Row> rows;
    for (size_t i = 0; i < prog.funcs.size(); i++) {
      const Function& f = prog.funcs[i];
      rows.push_back({f.start, 0, (uint32_t)i, f.start});
      for (uint32_t a : f.resumes) rows.push_back({a, a, (uint32_t)i, f.start});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.pc < b.pc; });
    if (!ns) o << "extern \"C\" {\n";
    o << "const PsxGameDispatchEntry k_psx_game_dispatch[] = {\n";
    for (const Row& r : rows)
      o << "  {" << h(r.pc) << ", " << h(r.resume) << ", " << r.range << "u, 1u, func_" << hex8(r.fn) << "},\n";
    o << "};\nconst uint32_t k_psx_game_dispatch_count = " << rows.size() << "u;\n";
    o << "const PsxCodeRange k_psx_game_code_ranges[] = {\n";
    for (const Function& f : prog.funcs) o << "  {" << h(f.start) << ", " << (f.end - f.start) << "u},\n";
    o << "};\nconst uint32_t k_psx_game_code_range_count = " << prog.funcs.size() << "u;\n";
    if (!ns) o << "}\n";
    const GuestImage& img = prog.image;
    // The guard's bless path may refresh the reference, so it is writable.
    o << "static uint8_t k_psx_game_text_ref[] = {";
    for (uint32_t a = img.text_lo; a < img.text_hi; a++) {
      if ((a - img.text_lo) % 16 == 0) o << "\n ";
      o << " " << (unsigned)img.bytes[a - img.base] << ",";
    }
    o << "\n};\n";
    o << "void psx_game_install(void) {\n";
    o << "  psx_game_tables_install(k_psx_game_dispatch, k_psx_game_dispatch_count, k_psx_game_code_ranges, "
         "k_psx_game_code_range_count);\n";
    o << "  dirty_ram_register_text_image(" << h(img.text_lo & 0x1FFFFFFFu) << ", k_psx_game_text_ref, "
      << (img.text_hi - img.text_lo) << "u);\n}\n";
    if (!ns) {
      o << "\nextern \"C\" int32_t g_psx_cps_mode;\n";
      o << "static struct PsxCpsMarkGame { PsxCpsMarkGame() { g_psx_cps_mode = 1; psx_game_install(); } } "
           "psx_cps_mark_game_ctor;\n";
    }
    tail(o);
    files.push_back({"recomp_dispatch.cpp", o.str()});
  }
  return files;
}

}  // namespace recomp
