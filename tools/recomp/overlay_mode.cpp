#include "tools/recomp/overlay_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "config/config_loader.h"
#include "overlays/overlay_cache.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runtime/core/r3000_isa.h"
#include "runtime/devices/crc32.h"

namespace recomp {
namespace {
namespace fs = std::filesystem;

constexpr uint32_t kRamSize = 0x200000;
constexpr size_t kCaptureFileMax = 64u << 20;

// ---- A small JSON reader: the capture file is machine-written, but it is
// still read as untrusted input (bounded depth, sizes and numbers). ----
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;
  const Json* get(const char* key) const {
    for (const auto& [k, v] : members)
      if (k == key) return &v;
    return nullptr;
  }
};

struct JsonReader {
  const std::string& s;
  size_t i = 0;
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("capture file: ") + what + " at byte " + std::to_string(i));
  }
  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  }
  Json value(int depth) {
    if (depth > 8) fail("nesting too deep");
    ws();
    if (i >= s.size()) fail("unexpected end");
    Json v;
    const char c = s[i];
    if (c == '{') {
      v.kind = Json::kObject;
      ++i;
      ws();
      if (i < s.size() && s[i] == '}') {
        ++i;
        return v;
      }
      for (;;) {
        ws();
        if (i >= s.size() || s[i] != '"') fail("expected a key");
        std::string key = string();
        ws();
        if (i >= s.size() || s[i] != ':') fail("expected ':'");
        ++i;
        v.members.emplace_back(std::move(key), value(depth + 1));
        ws();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == '}') {
          ++i;
          return v;
        }
        fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      v.kind = Json::kArray;
      ++i;
      ws();
      if (i < s.size() && s[i] == ']') {
        ++i;
        return v;
      }
      for (;;) {
        v.items.push_back(value(depth + 1));
        ws();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == ']') {
          ++i;
          return v;
        }
        fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      v.kind = Json::kString;
      v.text = string();
      return v;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t j = i;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || std::strchr("-+.eE", s[j]))) ++j;
      const std::string num = s.substr(i, j - i);
      char* end = nullptr;
      v.kind = Json::kNumber;
      v.number = std::strtod(num.c_str(), &end);
      if (!end || *end) fail("bad number");
      i = j;
      return v;
    }
    for (const char* word : {"true", "false", "null"}) {
      const size_t n = std::strlen(word);
      if (s.compare(i, n, word) == 0) {
        i += n;
        v.kind = word[0] == 'n' ? Json::kNull : Json::kBool;
        v.number = word[0] == 't';
        return v;
      }
    }
    fail("unexpected character");
  }
  std::string string() {
    std::string out;
    ++i;
    while (i < s.size() && s[i] != '"') {
      if (s[i] == '\\') {
        if (++i >= s.size()) break;
        const char e = s[i];
        if (e == 'u') {
          if (i + 4 >= s.size()) fail("bad escape");
          const unsigned long cp = std::strtoul(s.substr(i + 1, 4).c_str(), nullptr, 16);
          if (cp >= 0x80) fail("non-ASCII escape");
          out += static_cast<char>(cp);
          i += 4;
        } else {
          const char* from = "\"\\/bfnrt";
          const char* to = "\"\\/\b\f\n\r\t";
          const char* p = std::strchr(from, e);
          if (!p || !*p) fail("bad escape");
          out += to[p - from];
        }
        ++i;
        continue;
      }
      out += s[i++];
    }
    if (i >= s.size()) fail("unterminated string");
    ++i;
    return out;
  }
};

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::vector<uint8_t> b64_decode(const std::string& t) {
  if (t.size() % 4) throw std::runtime_error("capture file: Base64 length is not a multiple of 4");
  std::vector<uint8_t> out;
  out.reserve(t.size() / 4 * 3);
  for (size_t i = 0; i < t.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = t[i + k];
      if (c == '=' && i + 4 == t.size() && k >= 2) {
        v[k] = 0;
        pad++;
      } else if (pad || (v[k] = b64_value(c)) < 0) {
        throw std::runtime_error("capture file: bad Base64");
      }
    }
    const uint32_t x = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.push_back(uint8_t(x >> 16));
    if (pad < 2) out.push_back(uint8_t(x >> 8));
    if (pad < 1) out.push_back(uint8_t(x));
  }
  return out;
}

uint32_t hex_addr(const Json* v, const char* what) {
  if (!v || v->kind != Json::kString || v->text.size() != 10 || v->text.compare(0, 2, "0x") != 0)
    throw std::runtime_error(std::string("capture file: ") + what + " is not a \"0x%08X\" string");
  for (size_t k = 2; k < 10; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(v->text[k])))
      throw std::runtime_error(std::string("capture file: ") + what + " is not hexadecimal");
  return static_cast<uint32_t>(std::strtoul(v->text.c_str() + 2, nullptr, 16));
}

std::set<uint32_t> pc_list(const Json* v, const char* what, uint32_t lo, uint32_t hi) {
  if (!v || v->kind != Json::kArray) throw std::runtime_error(std::string("capture file: ") + what + " is not a list");
  std::set<uint32_t> out;
  for (const Json& item : v->items) {
    const uint32_t a = hex_addr(&item, what);
    if ((a & 3) || a < lo || a >= hi)
      throw std::runtime_error(std::string("capture file: ") + what + " entry " + item.text + " is outside its window");
    out.insert(a);
  }
  return out;
}

uint32_t word_at(const CaptureWindow& w, uint32_t a) {
  const uint32_t off = a - w.load_addr;
  if (a < w.load_addr || off + 4 > w.bytes.size()) return 0;
  const uint8_t* p = w.bytes.data() + off;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t branch_target(uint32_t pc, uint32_t w) { return pc + 4 + (r3k_simm(w) << 2); }
uint32_t jump_target(uint32_t pc, uint32_t w) { return ((pc + 4) & 0xF0000000u) | (r3k_target(w) << 2); }

bool is_branch(uint32_t w) {
  const uint32_t op = r3k_op(w);
  return op == R3K_OP_REGIMM || (op >= R3K_OP_BEQ && op <= R3K_OP_BGTZ);
}

std::string hx(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08Xu", v);
  return b;
}
std::string label(uint32_t a) {
  char b[16];
  std::snprintf(b, sizeof b, "L_%08X", a);
  return b;
}
std::string fname(uint32_t a) {
  char b[24];
  std::snprintf(b, sizeof b, "func_%08X", a);
  return b;
}

// Instructions this translation runs natively; anything else returns to the
// interpreter at its address.
enum class Kind { kPlain, kLoad, kStore, kMulDiv, kMoveHiLo, kTransfer, kExit };

Kind kind_of(uint32_t w) {
  const uint32_t op = r3k_op(w);
  if (!r3k_word_looks_decodable(w)) return Kind::kExit;
  if (r3k_is_control_transfer(w)) return Kind::kTransfer;
  if (op == 0) {
    const uint32_t fn = r3k_funct(w);
    if (fn == R3K_FN_SYSCALL || fn == R3K_FN_BREAK) return Kind::kExit;
    if (fn == R3K_FN_MULT || fn == R3K_FN_MULTU || fn == R3K_FN_DIV || fn == R3K_FN_DIVU) return Kind::kMulDiv;
    if (fn == R3K_FN_MFHI || fn == R3K_FN_MFLO) return Kind::kMoveHiLo;
    return Kind::kPlain;
  }
  if (op >= R3K_OP_ADDI && op <= R3K_OP_LUI) return Kind::kPlain;
  if (op == R3K_OP_LB || op == R3K_OP_LH || op == R3K_OP_LW || op == R3K_OP_LBU || op == R3K_OP_LHU)
    return Kind::kLoad;
  if (op == R3K_OP_SB || op == R3K_OP_SH || op == R3K_OP_SW) return Kind::kStore;
  return Kind::kExit;
}

struct CEmitter {
  const CaptureWindow& w;
  const OverlayFunction& f;
  std::ostringstream o;
  std::set<uint32_t> leaders;

  bool inside(uint32_t a) const { return a >= f.start && a < f.end; }

  // The interpreter's instruction step: its own cycle against the open load
  // window, the windows of the registers it names close, the pending load
  // commits.
  //
  // Once a step has committed the pending load, no load is pending until the
  // next load, call-out or line fetch: the second step of such a run only
  // moves the committed window to the "no register" slot, and the steps after
  // it would store the same values again, so they leave the commit out.
  int run_pos = 0;  // steps since the last full commit (0: the next one commits)
  std::string step(uint32_t word) {
    std::string s = "step_open(ctx); ";
    const uint32_t mask = r3k_reg_mask(word) & ~1u;
    for (uint32_t r = 1; r < 32; ++r)
      if (mask & (1u << r)) s += "A[" + std::to_string(r) + "] = 0; ";
    if (run_pos == 0) s += "A[32] = 0; step_close(ctx);";
    else if (run_pos == 1) s += "A[32] = (uint8_t)ctx->pending_absorb; ctx->last_load_reg = 32;";
    if (run_pos < 2) run_pos++;
    return s;
  }

  void exit_to(uint32_t pc, const char* indent = "  ") {
    o << indent << "flush(); ctx->pc = " << hx(pc) << "; return;\n";
  }
  void transfer_to(uint32_t target, const char* indent) {
    o << indent << "flush(); cb->check_interrupts_at(ctx, " << hx(target) << "); if (ctx->pc) { return; }\n" << indent;
    if (inside(target) && leaders.count(target)) o << "goto " << label(target) << ";\n";
    else o << "ctx->pc = " << hx(target) << "; return;\n";
  }

  void simple(uint32_t pc, uint32_t word) {
    const uint32_t op = r3k_op(word), rs = r3k_rs(word), rt = r3k_rt(word), rd = r3k_rd(word), sa = r3k_sa(word);
    auto Rg = [](uint32_t r) { return r == 0 ? std::string("0u") : "R[" + std::to_string(r) + "]"; };
    auto set = [&](uint32_t d, const std::string& e) { return d == 0 ? std::string() : Rg(d) + " = " + e + ";"; };
    const std::string simm = hx(r3k_simm(word)), uimm = hx(r3k_imm16(word));
    const std::string addr = "(" + Rg(rs) + " + " + simm + ")";
    std::string S = step(word) + " ";
    switch (kind_of(word)) {
      case Kind::kLoad: {
        // The load helpers take the step themselves and read the clock.
        std::string call;
        const std::string args = "(ctx, " + addr + ", " + std::to_string(rt) + "u, " + hx(1u << rs) + ")";
        switch (op) {
          case R3K_OP_LW: call = "cb->load_word_slow" + args; break;
          case R3K_OP_LH: call = "(uint32_t)(int32_t)(int16_t)(cb->load_half_slow" + args + " & 0xFFFFu)"; break;
          case R3K_OP_LHU: call = "(cb->load_half_slow" + args + " & 0xFFFFu)"; break;
          case R3K_OP_LB: call = "(uint32_t)(int32_t)(int8_t)(cb->load_byte" + args + " & 0xFFu)"; break;
          default: call = "(cb->load_byte" + args + " & 0xFFu)"; break;
        }
        o << "  flush(); { uint32_t v = " << call << "; " << (rt ? "R[" + std::to_string(rt) + "] = v; " : "")
          << "(void)v; }\n";
        run_pos = 0;
        return;
      }
      case Kind::kStore: {
        const char* fn = op == R3K_OP_SB ? "write_byte" : op == R3K_OP_SH ? "write_half" : "write_word";
        o << "  " << S << "flush(); ctx->" << fn << "(" << addr << ", " << Rg(rt) << ");\n";
        run_pos = 0;
        return;
      }
      case Kind::kMulDiv: {
        const uint32_t fn = r3k_funct(word);
        std::string e;
        if (fn == R3K_FN_MULT)
          e = "{ int64_t p = (int64_t)(int32_t)" + Rg(rs) + " * (int64_t)(int32_t)" + Rg(rt) +
              "; ctx->lo = (uint32_t)p; ctx->hi = (uint32_t)((uint64_t)p >> 32); cb->muldiv_set(ctx, cb->mult_latency_s(" +
              Rg(rs) + ")); }";
        else if (fn == R3K_FN_MULTU)
          e = "{ uint64_t p = (uint64_t)" + Rg(rs) + " * (uint64_t)" + Rg(rt) +
              "; ctx->lo = (uint32_t)p; ctx->hi = (uint32_t)(p >> 32); cb->muldiv_set(ctx, cb->mult_latency_u(" + Rg(rs) +
              ")); }";
        else if (fn == R3K_FN_DIV)
          e = "{ int32_t n = (int32_t)" + Rg(rs) + ", d = (int32_t)" + Rg(rt) +
              "; if (d == 0) { ctx->hi = (uint32_t)n; ctx->lo = n < 0 ? 1u : 0xFFFFFFFFu; } "
              "else if ((uint32_t)n == 0x80000000u && d == -1) { ctx->lo = 0x80000000u; ctx->hi = 0; } "
              "else { ctx->lo = (uint32_t)(n / d); ctx->hi = (uint32_t)(n % d); } cb->muldiv_set(ctx, 37u); }";
        else
          e = "{ uint32_t n = " + Rg(rs) + ", d = " + Rg(rt) +
              "; if (d == 0) { ctx->lo = 0xFFFFFFFFu; ctx->hi = n; } else { ctx->lo = n / d; ctx->hi = n % d; } "
              "cb->muldiv_set(ctx, 37u); }";
        o << "  " << S << "flush(); " << e << "\n";
        run_pos = 0;
        return;
      }
      case Kind::kMoveHiLo:
        o << "  " << S << "flush(); cb->muldiv_stall(ctx); "
          << set(rd, r3k_funct(word) == R3K_FN_MFHI ? "ctx->hi" : "ctx->lo") << "\n";
        run_pos = 0;
        return;
      default:
        break;
    }
    std::string e;
    if (op == 0) {
      switch (r3k_funct(word)) {
        case R3K_FN_SLL: e = set(rd, Rg(rt) + " << " + std::to_string(sa)); break;
        case R3K_FN_SRL: e = set(rd, Rg(rt) + " >> " + std::to_string(sa)); break;
        case R3K_FN_SRA: e = set(rd, "(uint32_t)((int32_t)" + Rg(rt) + " >> " + std::to_string(sa) + ")"); break;
        case R3K_FN_SLLV: e = set(rd, Rg(rt) + " << (" + Rg(rs) + " & 31u)"); break;
        case R3K_FN_SRLV: e = set(rd, Rg(rt) + " >> (" + Rg(rs) + " & 31u)"); break;
        case R3K_FN_SRAV: e = set(rd, "(uint32_t)((int32_t)" + Rg(rt) + " >> (" + Rg(rs) + " & 31u))"); break;
        case R3K_FN_MTHI: e = "ctx->hi = " + Rg(rs) + ";"; break;
        case R3K_FN_MTLO: e = "ctx->lo = " + Rg(rs) + ";"; break;
        case R3K_FN_ADD: case R3K_FN_ADDU: e = set(rd, Rg(rs) + " + " + Rg(rt)); break;
        case R3K_FN_SUB: case R3K_FN_SUBU: e = set(rd, Rg(rs) + " - " + Rg(rt)); break;
        case R3K_FN_AND: e = set(rd, Rg(rs) + " & " + Rg(rt)); break;
        case R3K_FN_OR: e = set(rd, Rg(rs) + " | " + Rg(rt)); break;
        case R3K_FN_XOR: e = set(rd, Rg(rs) + " ^ " + Rg(rt)); break;
        case R3K_FN_NOR: e = set(rd, "~(" + Rg(rs) + " | " + Rg(rt) + ")"); break;
        case R3K_FN_SLT: e = set(rd, "(uint32_t)((int32_t)" + Rg(rs) + " < (int32_t)" + Rg(rt) + ")"); break;
        case R3K_FN_SLTU: e = set(rd, "(uint32_t)(" + Rg(rs) + " < " + Rg(rt) + ")"); break;
        default: break;  // SYNC and the like: the step only
      }
    } else {
      switch (op) {
        case R3K_OP_ADDI: case R3K_OP_ADDIU: e = set(rt, Rg(rs) + " + " + simm); break;
        case R3K_OP_SLTI: e = set(rt, "(uint32_t)((int32_t)" + Rg(rs) + " < (int32_t)" + simm + ")"); break;
        case R3K_OP_SLTIU: e = set(rt, "(uint32_t)(" + Rg(rs) + " < " + simm + ")"); break;
        case R3K_OP_ANDI: e = set(rt, Rg(rs) + " & " + uimm); break;
        case R3K_OP_ORI: e = set(rt, Rg(rs) + " | " + uimm); break;
        case R3K_OP_XORI: e = set(rt, Rg(rs) + " ^ " + uimm); break;
        case R3K_OP_LUI: e = set(rt, hx(r3k_imm16(word) << 16)); break;
        default: break;
      }
    }
    o << "  " << S << e << "\n";
    (void)pc;
  }

  void fetch(uint32_t a, bool block_start) {
    if (!block_start && (a & 15) != 0) return;
    o << "  cb->icache_fetch(ctx, " << hx(a) << ");\n";
    run_pos = 0;  // a miss closes the load window
  }

  std::string run() {
    for (uint32_t a = f.start; a < f.end; a += 4) {
      const uint32_t x = word_at(w, a);
      if (!r3k_is_control_transfer(x)) continue;
      if (is_branch(x) && inside(branch_target(a, x))) leaders.insert(branch_target(a, x));
      if (r3k_op(x) == R3K_OP_J && inside(jump_target(a, x))) leaders.insert(jump_target(a, x));
      if (inside(a + 8)) leaders.insert(a + 8);
    }
    leaders.insert(f.start);
    o << "void " << fname(f.start) << "(CPUState* ctx) {\n  uint32_t t = 0; int c = 0;\n"
      << "  uint32_t* const R = ctx->gpr; uint8_t* const A = ctx->load_absorb;\n  (void)t; (void)c; (void)R; (void)A;\n"
      << "  switch (ctx->pc ? ((ctx->pc & 0x1FFFFFFFu) | 0x80000000u) : " << hx(f.start) << ") {\n";
    for (uint32_t l : leaders) o << "    case " << hx(l) << ": goto " << label(l) << ";\n";
    o << "    default: cb->native_bad_entry(ctx, 0u, ctx->pc); return;\n  }\n";
    bool open = false;
    for (uint32_t a = f.start; a < f.end; a += 4) {
      const uint32_t x = word_at(w, a);
      const bool lead = leaders.count(a) != 0;
      if (lead) {
        o << label(a) << ":\n  ctx->pc = 0;\n";
        open = true;
        run_pos = 0;
      } else if (!open) {
        continue;
      }
      fetch(a, lead);
      const Kind k = kind_of(x);
      if (k == Kind::kExit) {
        exit_to(a);
        open = false;
        continue;
      }
      if (k != Kind::kTransfer) {
        simple(a, x);
        continue;
      }
      const uint32_t slot_pc = a + 4, slot = word_at(w, slot_pc);
      const Kind sk = kind_of(slot);
      if (sk == Kind::kExit || sk == Kind::kTransfer || slot_pc + 4 > w.load_addr + w.bytes.size()) {
        // A delay slot this translation cannot run: the interpreter takes the branch.
        exit_to(a);
        open = false;
        continue;
      }
      emit_transfer(a, x, slot_pc, slot);
      open = false;
      run_pos = 0;
      // The slot ran with its branch; a slot that is also a leader gets its own copy.
      if (!leaders.count(slot_pc)) a += 4;
    }
    if (open) exit_to(f.end);
    o << "}\n\n";
    return o.str();
  }

  void emit_transfer(uint32_t a, uint32_t x, uint32_t slot_pc, uint32_t slot) {
    const uint32_t op = r3k_op(x), rs = r3k_rs(x), rt = r3k_rt(x);
    auto Rg = [](uint32_t r) { return r == 0 ? std::string("0u") : "R[" + std::to_string(r) + "]"; };
    o << "  " << step(x) << "\n";
    enum { COND, JUMP, CALL, REG, REGCALL } kind = COND;
    uint32_t target = 0;
    switch (op) {
      case R3K_OP_BEQ: o << "  c = " << Rg(rs) << " == " << Rg(rt) << ";\n"; target = branch_target(a, x); break;
      case R3K_OP_BNE: o << "  c = " << Rg(rs) << " != " << Rg(rt) << ";\n"; target = branch_target(a, x); break;
      case R3K_OP_BLEZ: o << "  c = (int32_t)" << Rg(rs) << " <= 0;\n"; target = branch_target(a, x); break;
      case R3K_OP_BGTZ: o << "  c = (int32_t)" << Rg(rs) << " > 0;\n"; target = branch_target(a, x); break;
      case R3K_OP_REGIMM:
        o << "  c = (int32_t)" << Rg(rs) << ((rt & 1) ? " >= 0;\n" : " < 0;\n");
        if ((rt & 0x1E) == 0x10) o << "  R[31] = " << hx(a + 8) << ";\n";
        target = branch_target(a, x);
        break;
      case R3K_OP_J: kind = JUMP; target = jump_target(a, x); break;
      case R3K_OP_JAL:
        kind = CALL;
        target = jump_target(a, x);
        o << "  R[31] = " << hx(a + 8) << ";\n";
        break;
      default:
        o << "  t = " << Rg(rs) << ";\n";
        if (r3k_funct(x) == R3K_FN_JR) {
          kind = REG;
        } else {
          kind = REGCALL;
          const uint32_t link = r3k_rd(x);
          if (link) o << "  R[" << link << "] = " << hx(a + 8) << ";\n";
        }
        break;
    }
    fetch(slot_pc, false);
    simple(slot_pc, slot);
    switch (kind) {
      case COND:
        o << "  if (c) {\n";
        transfer_to(target, "    ");
        o << "  }\n";
        if (inside(a + 8)) o << "  goto " << label(a + 8) << ";\n";
        else exit_to(a + 8);
        break;
      case JUMP:
        transfer_to(target, "  ");
        break;
      case CALL:
      case REGCALL:
        o << "  flush(); ctx->pc = 0; cb->dispatch_call(ctx, " << (kind == CALL ? hx(target) : std::string("t")) << ", "
          << hx(a + 8) << ");\n  if (*cb->call_bail || ctx->pc != 0) return;\n";
        if (inside(a + 8)) o << "  goto " << label(a + 8) << ";\n";
        else exit_to(a + 8);
        break;
      case REG:
        o << "  flush(); cb->check_interrupts_at(ctx, t); if (!ctx->pc) { ctx->pc = t; }\n  return;\n";
        break;
    }
  }
};

std::string hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

uint32_t function_crc(const CaptureWindow& w, const OverlayFunction& f) {
  return crc32_compute(w.bytes.data() + (f.start - w.load_addr), f.end - f.start);
}

}  // namespace

std::vector<CaptureWindow> parse_capture_text(const std::string& text) {
  JsonReader r{text};
  const Json root = r.value(0);
  r.ws();
  if (r.i != text.size()) r.fail("text after the list");
  if (root.kind != Json::kArray) throw std::runtime_error("capture file: not a list of windows");
  std::vector<CaptureWindow> out;
  for (const Json& o : root.items) {
    if (o.kind != Json::kObject) throw std::runtime_error("capture file: a window is not an object");
    const Json* schema = o.get("schema");
    if (!schema || schema->kind != Json::kString || schema->text != "tessarin overlay capture v2")
      throw std::runtime_error("capture file: unknown schema (expected \"tessarin overlay capture v2\")");
    CaptureWindow w;
    w.load_addr = hex_addr(o.get("load_addr"), "load_addr");
    const Json* size = o.get("size");
    const Json* b64 = o.get("bytes_b64");
    if (!size || size->kind != Json::kNumber || !b64 || b64->kind != Json::kString)
      throw std::runtime_error("capture file: a window lacks its size or bytes");
    if ((w.load_addr & 0xFFE00000u) != 0x80000000u || (w.load_addr & 3))
      throw std::runtime_error("capture file: load_addr " + o.get("load_addr")->text + " is not in RAM");
    if (size->number < 4 || size->number > kRamSize || (w.load_addr & 0x1FFFFFu) + size->number > kRamSize)
      throw std::runtime_error("capture file: window size out of range");
    w.bytes = b64_decode(b64->text);
    if (w.bytes.size() != static_cast<size_t>(size->number))
      throw std::runtime_error("capture file: window bytes do not match its size");
    const uint32_t hi = w.load_addr + static_cast<uint32_t>(w.bytes.size());
    w.executed = pc_list(o.get("executed_pcs"), "executed_pcs", w.load_addr, hi);
    w.dispatch = pc_list(o.get("dispatch_entry_pcs"), "dispatch_entry_pcs", w.load_addr, hi);
    out.push_back(std::move(w));
  }
  return out;
}

std::set<uint32_t> executed_call_targets(const std::vector<CaptureWindow>& windows) {
  std::set<uint32_t> out;
  for (const CaptureWindow& w : windows)
    for (uint32_t a : w.executed) {
      const uint32_t x = word_at(w, a);
      if (r3k_op(x) == R3K_OP_JAL) out.insert(jump_target(a, x));
    }
  return out;
}

std::vector<OverlayFunction> find_overlay_functions(const CaptureWindow& w, const std::set<uint32_t>& call_targets) {
  const uint32_t hi = w.load_addr + static_cast<uint32_t>(w.bytes.size() & ~size_t{3});
  std::set<uint32_t> entries;
  for (uint32_t a : w.dispatch)
    if (w.executed.count(a)) entries.insert(a);
  for (auto it = call_targets.lower_bound(w.load_addr); it != call_targets.end() && *it < hi; ++it)
    if (w.executed.count(*it)) entries.insert(*it);
  std::vector<OverlayFunction> out;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const auto next = std::next(it);
    const uint32_t limit = next == entries.end() ? hi : *next;
    // Up to the last executed instruction (and its delay slot when it is a transfer).
    auto last = w.executed.lower_bound(limit);
    if (last == w.executed.begin()) continue;
    --last;
    if (*last < *it) continue;
    const uint32_t end = std::min(limit, *last + (r3k_is_control_transfer(word_at(w, *last)) ? 8u : 4u));
    out.push_back({*it, end});
  }
  return out;
}

std::string overlay_library_source(const CaptureWindow& w, const std::vector<OverlayFunction>& funcs) {
  std::ostringstream o;
  o << "/* Generated by the recompiler from captured guest code. Do not edit. */\n"
       "#include \"overlay_library_abi.h\"\n\n"
       "static const OverlayHostCallbacks* cb;\n"
       "static uint32_t pending; /* instruction cycles counted, not yet charged */\n\n"
       "int overlay_abi(void) { return OVERLAY_ABI_VERSION; }\n"
       "void overlay_init(const OverlayHostCallbacks* c) { cb = c; }\n"
       "static void flush(void) {\n  if (pending) {\n    uint32_t n = pending;\n    pending = 0;\n"
       "    cb->advance_cycles(n);\n  }\n}\n"
       "void overlay_flush_cycles(void) { flush(); }\n"
       "/* The interpreter's instruction step, as macros: tcc inlines nothing. */\n"
       "#define step_open(ctx) do { uint8_t r_ = (ctx)->absorb_reg; \\\n"
       "  if ((ctx)->load_absorb[r_] > 0) (ctx)->load_absorb[r_]--; else pending++; } while (0)\n"
       "#define step_close(ctx) do { uint8_t p_ = (ctx)->pending_load_reg; \\\n"
       "  (ctx)->load_absorb[p_] = (uint8_t)(ctx)->pending_absorb; (ctx)->last_load_reg = p_; \\\n"
       "  (ctx)->absorb_reg |= (uint8_t)(p_ & 31u); (ctx)->pending_load_reg = 32; } while (0)\n\n";
  for (const OverlayFunction& f : funcs) {
    CEmitter e{w, f, {}, {}};
    o << e.run();
  }
  return o.str();
}

std::string overlay_manifest_text(const CaptureWindow& w, const std::vector<OverlayFunction>& funcs) {
  std::ostringstream o;
  o << "# tessarin overlay provenance hosted-v1\n";
  for (const OverlayFunction& f : funcs) {
    o << "F " << hex8(f.start) << " " << hex8(function_crc(w, f)) << "\n";
    char b[48];
    std::snprintf(b, sizeof b, "R %08X %X\n", f.start, f.end - f.start);
    o << b;
  }
  return o.str();
}

namespace {

struct Args {
  std::string captures, game_toml, recompiler, include_dir, out_dir, compiler = "gcc", tcc;
  bool cps = false;
};

// Every folder from the cache root down must be private to us, or the
// loader refuses it.
bool make_private_dirs(const fs::path& root, const fs::path& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  for (fs::path p = dir;; p = p.parent_path()) {
    ::chmod(p.c_str(), 0755);
    if (p == root || p == p.parent_path() || p.empty()) break;
  }
  return true;
}

// Runs the compiler; its output goes to the log, never to our output.
bool run_compiler(const std::vector<std::string>& argv, FILE* log) {
  PlatformChild child;
  std::string error;
  if (!platform_spawn_piped(argv, platform_environment_with({}), "", 0, &child, &error)) {
    if (log) std::fprintf(log, "cannot run %s: %s\n", argv[0].c_str(), error.c_str());
    return false;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(child.output_fd, buf, sizeof buf)) > 0)
    if (log) std::fwrite(buf, 1, static_cast<size_t>(n), log);
  ::close(child.output_fd);
  const int status = platform_wait_child(child.pid);
  if (log && status != 0) std::fprintf(log, "%s exited with %d\n", argv[0].c_str(), status);
  return status == 0;
}

// A word of the command line that is wrong: the usage goes with the message.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void print_usage() {
  std::fprintf(stderr,
               "usage: recomp overlay --captures FILE --runtime-include DIR --out-dir DIR [--game-toml FILE]\n"
               "                      [--compiler gcc|tcc] [--tcc PATH] [--recompiler PATH] [--cps]\n"
               "  Compiles the captured code windows of FILE into native overlay libraries under DIR\n"
               "  (game.toml names the game; the working folder's game.toml when not given).\n");
}

void emit_line(const std::string& line) {
  // Every line of the output contract fits the reader's 1023 bytes.
  if (line.size() > 1023) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int overlay_main(int argc, char** argv) {
  Args a;
  unsigned ok = 0, failed = 0, skipped = 0;
  auto finish = [&](int status) {
    char line[96];
    std::snprintf(line, sizeof line, "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u", ok, failed, skipped);
    emit_line(line);
    return status;
  };
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string k = argv[i];
      auto val = [&]() -> std::string {
        if (i + 1 >= argc) throw UsageError(k + " needs a value");
        return argv[++i];
      };
      if (k == "--captures") a.captures = val();
      else if (k == "--game-toml") a.game_toml = val();
      else if (k == "--recompiler") a.recompiler = val();
      else if (k == "--runtime-include") a.include_dir = val();
      else if (k == "--out-dir") a.out_dir = val();
      else if (k == "--compiler") a.compiler = val();
      else if (k == "--tcc") a.tcc = val();
      else if (k == "--cps") a.cps = true;
      else throw UsageError("unknown argument " + k);
    }
    if (a.captures.empty() || a.out_dir.empty() || a.include_dir.empty())
      throw UsageError("--captures, --runtime-include and --out-dir are required");
    if (a.compiler != "gcc" && a.compiler != "tcc") throw UsageError("--compiler must be gcc or tcc");
    if (a.compiler == "tcc" && a.tcc.empty()) a.tcc = "tcc";
    const TessarinV4::GameConfig game = TessarinV4::load_game_config(a.game_toml.empty() ? "game.toml" : a.game_toml);
    const uint32_t hash = TessarinV4::overlay_codegen_config_hash(game);
    const std::string game_id = game.id.empty() ? "game" : game.id;
    std::vector<uint8_t> bytes;
    {
      struct stat st;
      if (::stat(a.captures.c_str(), &st) != 0) throw std::runtime_error("cannot read " + a.captures);
      if (static_cast<uint64_t>(st.st_size) > kCaptureFileMax) throw std::runtime_error(a.captures + " is too large");
    }
    std::ifstream in(a.captures, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + a.captures);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<CaptureWindow> windows = parse_capture_text(text);

    char tag[96];
    std::snprintf(tag, sizeof tag, "cg%u_%08x_gc%08x_f%u", kOverlayCodegenVersion, kOverlayCodegenHash, hash,
                  kOverlayFlavor);
    const fs::path root = a.out_dir;
    const fs::path folder = root / game_id / a.compiler / kOverlayArch / tag;
    std::string error;
    if (!make_private_dirs(root, folder, &error)) throw std::runtime_error(error);
    const fs::path log_path = root / game_id / "overlay_compile.log";
    FILE* log = std::fopen(log_path.c_str(), "a");
    const fs::path work = root / game_id / (".build-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::set<uint32_t> calls = executed_call_targets(windows);
    for (const CaptureWindow& w : windows) {
      const std::vector<OverlayFunction> funcs = find_overlay_functions(w, calls);
      if (funcs.empty()) continue;
      const std::string manifest = overlay_manifest_text(w, funcs);
      const uint32_t name_crc = crc32_compute(manifest.data(), manifest.size());
      const std::string name = hex8(w.load_addr & 0x1FFFFFu) + "_" + hex8(name_crc);
      const fs::path lib = folder / (name + kOverlayLibraryExt);
      const fs::path ranges = folder / (name + ".ranges");
      std::error_code ec;
      if (fs::exists(lib, ec) && fs::exists(ranges, ec)) {
        skipped++;
        continue;
      }
      const fs::path src = work / (name + ".c");
      const std::string source = overlay_library_source(w, funcs);
      // The manifest goes first: a library is never there without it.
      if (!platform_atomic_replace(src, source, false) || !platform_atomic_replace(ranges, manifest)) {
        failed++;
        continue;
      }
      const fs::path tmp = folder / (name + ".tmp-" + std::to_string(::getpid()));
      std::vector<std::string> cc;
      if (a.compiler == "tcc")
        cc = {a.tcc, "-shared", "-I", a.include_dir, "-o", tmp.string(), src.string()};
      else
        cc = {"gcc", "-std=c99", "-O1", "-fPIC", "-shared", "-I", a.include_dir, "-o", tmp.string(), src.string()};
      if (!run_compiler(cc, log)) {
        fs::remove(tmp, ec);
        failed++;
        continue;
      }
      ::chmod(tmp.c_str(), 0755);
      fs::rename(tmp, lib, ec);
      if (ec) {
        fs::remove(tmp, ec);
        failed++;
        continue;
      }
      ok++;
      emit_line("PSX_SHARD_PUBLISHED " + lib.string());
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    if (log) std::fclose(log);
    return finish(failed ? 1 : 0);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "recomp overlay: %s\n", e.what());
    print_usage();
    failed++;
    return finish(2);
  } catch (const std::exception& e) {
    // One line, within the output contract's length.
    emit_line(std::string("recomp overlay: ") + std::string(e.what()).substr(0, 900));
    failed++;
    return finish(1);
  }
}

}  // namespace recomp
