#include "tests/overlays/fixture_lib.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "overlays/overlay_cache.h"
#include "runtime/core/r3000_isa.h"
#include "runtime/devices/crc32.h"
#include "tests/guest/overlay_routines.h"

namespace overlay_test {
namespace fs = std::filesystem;

namespace {

std::string hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08Xu", v);
  return b;
}

Routine make(uint32_t entry, std::initializer_list<uint32_t> words) {
  Routine r;
  r.entry = entry;
  r.words = words;
  return r;
}

// Register roles of a word as the interpreter's instruction step clears them:
// the index, or 32 for "no register".
struct Roles {
  int rs, rt, rd, ra;
};
Roles roles(uint32_t w) {
  const uint32_t op = r3k_op(w);
  uint32_t b = op == 0 ? r3k_special_roles[r3k_funct(w)] : r3k_op_roles[op];
  const uint32_t rt = r3k_rt(w);
  if (op == R3K_OP_REGIMM && (rt & 0x1Eu) == 0x10u) b |= 8u;
  auto pick = [](bool on, uint32_t reg) { return on && reg ? static_cast<int>(reg) : 32; };
  return {pick(b & 1u, r3k_rs(w)), pick(b & 2u, rt), pick(b & 4u, r3k_rd(w)), (b & 8u) ? 31 : 32};
}

// One instruction without its control transfer: fetch, the step and the effect.
std::string body(uint32_t pc, uint32_t w) {
  std::ostringstream o;
  const uint32_t op = r3k_op(w), rs = r3k_rs(w), rt = r3k_rt(w), rd = r3k_rd(w), sa = r3k_sa(w);
  const uint32_t simm = r3k_simm(w), imm = r3k_imm16(w);
  o << "  cb->icache_fetch(ctx, " << hex8(pc) << ");\n";
  if (op == R3K_OP_LW) {
    o << "  flush();\n  R[" << rt << "] = cb->load_word_slow(ctx, R[" << rs << "] + " << hex8(simm) << ", " << rt
      << "u, 1u << " << rs << ");\n  R[0] = 0;\n";
    return o.str();
  }
  const Roles r = roles(w);
  o << "  step(ctx, " << r.rs << ", " << r.rt << ", " << r.rd << ", " << r.ra << ");\n";
  auto set = [&](uint32_t reg, const std::string& expr) {
    if (reg) o << "  R[" << reg << "] = " << expr << ";\n";
  };
  const std::string S = "R[" + std::to_string(rs) + "]", T = "R[" + std::to_string(rt) + "]";
  switch (op) {
    case R3K_OP_SPECIAL:
      switch (r3k_funct(w)) {
        case R3K_FN_SLL: set(rd, T + " << " + std::to_string(sa)); break;
        case R3K_FN_ADDU: set(rd, S + " + " + T); break;
        case R3K_FN_XOR: set(rd, S + " ^ " + T); break;
        case R3K_FN_JR: break;
        default: throw std::runtime_error("fixture translator: unsupported SPECIAL word");
      }
      break;
    case R3K_OP_ADDIU: set(rt, S + " + " + hex8(simm)); break;
    case R3K_OP_ORI: set(rt, S + " | " + hex8(imm)); break;
    case R3K_OP_LUI: set(rt, hex8(imm << 16)); break;
    case R3K_OP_SW: o << "  ctx->write_word(" << S << " + " << hex8(simm) << ", " << T << ");\n"; break;
    case R3K_OP_BEQ: case R3K_OP_JAL: break;
    default: throw std::runtime_error("fixture translator: unsupported word");
  }
  return o.str();
}

std::string label(uint32_t pc) {
  char b[16];
  std::snprintf(b, sizeof b, "L_%08X", pc);
  return b;
}

std::string func_name(uint32_t entry, bool lower) {
  char b[24];
  std::snprintf(b, sizeof b, lower ? "func_%08x" : "func_%08X", entry);
  return b;
}

std::string function_source(const Routine& rt, const LibraryOptions& opt, int owner) {
  const uint32_t n = static_cast<uint32_t>(rt.words.size());
  auto at = [&](uint32_t pc) { return rt.words[(pc - rt.entry) / 4]; };
  auto inside = [&](uint32_t pc) { return pc >= rt.entry && pc < rt.entry + 4 * n; };
  // Resume points: the entry, branch targets, the returns of nested calls.
  std::set<uint32_t> labels{rt.entry};
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t pc = rt.entry + 4 * i, w = rt.words[i];
    if (r3k_op(w) == R3K_OP_BEQ) labels.insert(pc + 4 + (r3k_simm(w) << 2));
    if (r3k_op(w) == R3K_OP_JAL) labels.insert(pc + 8);
  }
  std::ostringstream o;
  o << "void " << func_name(rt.entry, opt.lowercase_exports) << "(CPUState* ctx) {\n";
  o << "  switch (ctx->pc ? (ctx->pc & 0x1FFFFFFFu) | 0x80000000u : " << hex8(rt.entry) << ") {\n";
  for (uint32_t l : labels) o << "    case " << hex8(l) << ": goto " << label(l) << ";\n";
  o << "    default: cb->native_bad_entry(ctx, " << owner << "u, ctx->pc); return;\n  }\n";
  const std::string ret_fix =
      opt.wrong_register >= 0 ? "  R[" + std::to_string(opt.wrong_register) + "] += 1;\n" : std::string();
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t pc = rt.entry + 4 * i, w = rt.words[i];
    if (labels.count(pc)) o << label(pc) << ":\n";
    o << body(pc, w);
    const uint32_t op = r3k_op(w);
    const bool jr = op == R3K_OP_SPECIAL && r3k_funct(w) == R3K_FN_JR;
    if (!jr && op != R3K_OP_BEQ && op != R3K_OP_JAL) continue;
    if (!inside(pc + 4)) throw std::runtime_error("fixture translator: delay slot outside the routine");
    const uint32_t slot = pc + 4;
    if (jr) {
      o << "  {\n    const uint32_t t = R[" << r3k_rs(w) << "];\n" << body(slot, at(slot)) << "    ctx->pc = t;\n"
        << ret_fix << "    flush();\n";
      if (rt.check_at_return) o << "    cb->check_interrupts_at(ctx, t);\n";
      o << "    return;\n  }\n";
    } else if (op == R3K_OP_BEQ) {
      const uint32_t target = pc + 4 + (r3k_simm(w) << 2);
      o << "  {\n    const int taken = R[" << r3k_rs(w) << "] == R[" << r3k_rt(w) << "];\n" << body(slot, at(slot))
        << "    if (taken) goto " << label(target) << ";\n  }\n";
    } else {
      const uint32_t target = ((pc + 4) & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
      o << "  R[31] = " << hex8(pc + 8) << ";\n" << body(slot, at(slot)) << "  flush();\n  ctx->pc = 0;\n"
        << "  cb->dispatch_call(ctx, " << hex8(target) << ", " << hex8(pc + 8) << ");\n"
        << "  if (*cb->call_bail || ctx->pc != 0) return;\n";
      if (rt.check_after_call) o << "  cb->check_interrupts(ctx);\n";
    }
    ++i;  // the delay slot was emitted with its branch
  }
  o << "  flush();\n  ctx->pc = " << hex8(rt.entry + 4 * n) << ";\n}\n\n";
  return o.str();
}

bool run(const std::string& cmd, std::string* error) {
  const std::string full = cmd + " 2>&1";
  std::FILE* p = ::popen(full.c_str(), "r");
  if (!p) {
    *error = "cannot run: " + cmd;
    return false;
  }
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  if (status != 0) {
    *error = cmd + " failed:\n" + out;
    return false;
  }
  return true;
}

}  // namespace

Routine routine_sum() {
  Routine r = make(OV_SUM_ENTRY, OV_SUM_WORDS);
  r.check_at_return = true;
  return r;
}
Routine routine_call() {
  Routine r = make(OV_CALL_ENTRY, OV_CALL_WORDS);
  r.check_after_call = true;
  return r;
}
Routine routine_self() { return make(OV_SELF_ENTRY, OV_SELF_WORDS); }
Routine routine_rec() { return make(OV_REC_ENTRY, OV_REC_WORDS); }
std::vector<Routine> all_routines() { return {routine_sum(), routine_call(), routine_self(), routine_rec()}; }

uint32_t routine_crc(const Routine& r) { return crc32_compute(r.words.data(), r.words.size() * 4); }

std::string library_source(const std::vector<Routine>& routines, const LibraryOptions& opt) {
  std::ostringstream o;
  o << "#include \"overlays/overlay_library_abi.h\"\n\n"
       "#define R ctx->gpr\n"
       "static const OverlayHostCallbacks* cb;\n"
       "static uint32_t pending; /* own cycles not yet charged */\n\n"
       "int overlay_abi(void) { return "
    << opt.abi << "; }\n";
  if (opt.export_pair) o << "uint64_t overlay_pair_id(void) { return " << opt.exported_pair_id << "ull; }\n";
  if (opt.export_init) o << "void overlay_init(const OverlayHostCallbacks* c) { cb = c; }\n";
  o << "static void flush(void) {\n  if (pending) {\n    uint32_t n = pending;\n    pending = 0;\n"
       "    cb->advance_cycles(n);\n  }\n}\n";
  if (opt.export_flush) o << "void overlay_flush_cycles(void) { flush(); }\n";
  // The interpreter's step of a non-load word: its own cycle against the open
  // load window, then the windows of the registers it uses close.
  o << "static void step(CPUState* ctx, int rs, int rt, int rd, int ra) {\n"
       "  uint8_t r = ctx->absorb_reg;\n"
       "  if (ctx->load_absorb[r] > 0) ctx->load_absorb[r]--;\n  else pending++;\n"
       "  ctx->load_absorb[rs] = 0;\n  ctx->load_absorb[rt] = 0;\n  ctx->load_absorb[rd] = 0;\n"
       "  ctx->load_absorb[ra] = 0;\n"
       "  uint8_t p = ctx->pending_load_reg;\n"
       "  ctx->load_absorb[p] = (uint8_t)ctx->pending_absorb;\n  ctx->last_load_reg = p;\n"
       "  ctx->absorb_reg |= (uint8_t)(p & 31u);\n  ctx->pending_load_reg = 32;\n}\n\n";
  for (const Routine& r : routines) {
    if (std::find(opt.unexported.begin(), opt.unexported.end(), r.entry) != opt.unexported.end()) continue;
    o << function_source(r, opt, 0);
  }
  for (uint32_t e : opt.extra_exports) o << "void " << func_name(e, false) << "(CPUState* ctx) { ctx->pc = ctx->gpr[31]; }\n";
  return o.str();
}

std::string manifest_text(const std::vector<Routine>& routines, const LibraryOptions& opt) {
  std::ostringstream o;
  if (!opt.provenance.empty()) o << "# tessarin overlay provenance " << opt.provenance << "\n";
  char b[64];
  if (opt.manifest_pair) {
    std::snprintf(b, sizeof b, "P %016llX\n", static_cast<unsigned long long>(opt.pair_id));
    o << b;
  }
  for (const Routine& r : routines) {
    std::snprintf(b, sizeof b, "F %08X %08X\n", r.entry, routine_crc(r));
    o << b;
    const uint32_t start = opt.physical_ranges ? (r.entry & 0x1FFFFFFFu) : r.entry;
    std::snprintf(b, sizeof b, "R %08X %X\n", start, static_cast<unsigned>(r.words.size() * 4));
    o << b;
  }
  return o.str();
}

fs::path build_library(const fs::path& dir, const std::string& name, const std::vector<Routine>& routines,
                       Compiler compiler, const LibraryOptions& opt, std::string* error) {
  std::string scratch;
  std::string& err = error ? *error : scratch;
  make_private_dir(dir);
  const fs::path lib = dir / name;
  const std::string source = library_source(routines, opt);
  // Built once per process for each source and compiler, then copied: every
  // copy is a library of its own to the dynamic loader.
  static const fs::path built_dir =
      fs::temp_directory_path() / ("tessarin_overlay_fixtures_" + std::to_string(::getpid()));
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(built_dir, ec);
    }
  } cleanup;
  fs::create_directories(built_dir);
  const std::string key = std::to_string(std::hash<std::string>{}(source)) + (compiler == Compiler::kGcc ? "g" : "t");
  const fs::path built = built_dir / (key + ".so");
  if (!fs::exists(built)) {
    const fs::path src = built_dir / (key + ".c");
    std::ofstream(src) << source;
    const fs::path src_dir = fs::path(TESSARIN_SOURCE_DIR);
    const fs::path out = built_dir / (key + ".tmp");
    const std::string cmd = compiler == Compiler::kGcc
                                ? "cc -std=c99 -O1 -shared -fPIC -I'" + src_dir.string() + "' -o '" + out.string() +
                                      "' '" + src.string() + "'"
                                : "tcc -shared -I'" + src_dir.string() + "' -o '" + out.string() + "' '" +
                                      src.string() + "'";
    if (!run(cmd, &err)) return {};
    fs::rename(out, built);
  }
  std::error_code ec;
  fs::copy_file(built, lib, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    err = "copy: " + ec.message();
    return {};
  }
  ::chmod(lib.c_str(), 0755);
  std::ofstream(fs::path(lib).replace_extension(".ranges")) << manifest_text(routines, opt);
  if (opt.resident) std::ofstream(fs::path(lib).replace_extension(".resident")) << "tessarin bios resident shard v1\n";
  return lib;
}

fs::path cache_folder(const fs::path& root, const std::string& game, const char* tier, uint32_t config_hash) {
  char tag[96];
  std::snprintf(tag, sizeof tag, "cg%u_%08x_gc%08x_f%u", kOverlayCodegenVersion, kOverlayCodegenHash, config_hash,
                kOverlayFlavor);
  return root / game / tier / kOverlayArch / tag;
}

void make_private_dir(const fs::path& dir) {
  fs::create_directories(dir);
  // Every folder from the cache root down: the loader refuses group- or
  // world-writable ones whatever the umask was.
  for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (p.filename() == "tmp") break;
    ::chmod(p.c_str(), 0755);
    if (p.filename().string().rfind("tessarin_test_", 0) == 0) break;
  }
}

bool have_tcc() { return std::system("command -v tcc >/dev/null 2>&1") == 0; }

}  // namespace overlay_test
