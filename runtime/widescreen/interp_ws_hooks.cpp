// Widescreen substitutions at interpreted code sites: the interpreter gives
// overlays and patched text the same widened culling, angles, bounds and
// backdrop that compiled code has built in. Most hooks are plain questions to
// the engine; the automatic cull detection and the backdrop idiom detector
// analyse the code around the site and cache their verdict per PC.
#include <cstdlib>
#include <cstring>

#include "runtime/core/code_guards.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/memory.h"
#include "runtime/core/r3000_isa.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/ws_sites.h"

namespace {

constexpr uint32_t kCacheSize = 8192;
constexpr uint32_t kRamSize = PSX_RAM_SIZE;

struct VerdictEntry {
  uint32_t pc, gen, word;
  uint8_t valid, verdict;
  int16_t magnitude;
};

VerdictEntry s_cull_cache[kCacheSize];
VerdictEntry s_bltz_cache[kCacheSize];
VerdictEntry s_backdrop_cache[kCacheSize];

inline uint32_t ram_word(uint32_t phys) {
  uint32_t w;
  std::memcpy(&w, g_psx_ram + (phys & (kRamSize - 4)), 4);
  return w;
}

// Cached entry for pc, or null when it must be computed again.
VerdictEntry* probe(VerdictEntry* cache, uint32_t pc, bool* hit) {
  VerdictEntry* e = &cache[(pc >> 2) & (kCacheSize - 1)];
  const uint32_t word = ram_word(pc & 0x1FFFFFFFu);
  *hit = e->valid && e->pc == pc && e->gen == g_dirty_ram_code_gen && e->word == word;
  if (!*hit) {
    e->pc = pc;
    e->gen = g_dirty_ram_code_gen;
    e->word = word;
    e->valid = 1;
    e->verdict = 0;
    e->magnitude = 0;
  }
  return e;
}

// The RAM words around a site: from 512 bytes before it (or RAM address 0)
// up to `after` bytes after it, never beyond RAM. Returns the word count and
// the window start; *index is the site's word index.
int fill_window(uint32_t site, uint32_t after, uint32_t* words, uint32_t* start, int* index) {
  const uint32_t phys = site & (kRamSize - 1) & ~3u;
  const uint32_t lo = phys >= 512 ? phys - 512 : 0;
  uint32_t hi = phys + after;
  if (hi > kRamSize) hi = kRamSize;
  int n = 0;
  for (uint32_t a = lo; a + 4 <= hi; a += 4) words[n++] = ram_word(a);
  *start = (site & ~(kRamSize - 1)) | lo;
  *index = static_cast<int>((phys - lo) / 4);
  return n;
}

struct BackdropSite {
  uint32_t addr;
  int kind;
  int32_t magnitude;
};

void record_site(BackdropSite* sites, int* n, uint32_t addr, int kind, int32_t magnitude) {
  for (int i = 0; i < *n; i++)
    if (sites[i].addr == addr) return;
  if (*n >= 32) return;
  sites[(*n)++] = BackdropSite{addr, kind, magnitude};
}

bool is_branch_or_jump(uint32_t w) { return r3k_is_control_transfer(w) != 0; }

}  // namespace

int psx_ws_backdrop_kind_at(int count, uint32_t window_start, uint32_t site, int32_t* magnitude) {
  BackdropSite sites[32];
  int nsites = 0;
  // Words are read back from guest RAM at window_start + 4i.
  auto w = [&](int i) { return ram_word((window_start + 4u * static_cast<uint32_t>(i)) & 0x1FFFFFFFu); };
  for (int k = 0; k < count; k++) {
    const uint32_t mult = w(k);
    if (r3k_op(mult) != 0 || r3k_funct(mult) != R3K_FN_MULT) continue;
    const uint32_t ms = r3k_rs(mult), mt = r3k_rt(mult);
    if (ms == mt) continue;
    const uint32_t roles[2][2] = {{ms, mt}, {mt, ms}};
    for (const auto& role : roles) {
      const uint32_t h = role[0], o = role[1];
      bool lui = false, ori = false, lh = false;
      for (int j = k - 32 < 0 ? 0 : k - 32; j < k; j++) {
        const uint32_t x = w(j);
        const uint32_t op = r3k_op(x);
        if (op == R3K_OP_LUI && r3k_rt(x) == h && r3k_imm16(x) == 0x6666u) lui = true;
        if (op == R3K_OP_ORI && r3k_rt(x) == h && r3k_rs(x) == h && r3k_imm16(x) == 0x6667u) ori = true;
        if ((op == R3K_OP_LH || op == R3K_OP_LHU) && r3k_rt(x) == o && r3k_imm16(x) == 0x176u) lh = true;
      }
      if (!(lui && ori && lh)) continue;
      bool recorded = false;
      uint32_t t = 0xFFFFFFFFu;
      for (int j = k + 1; j <= k + 16 && j < count; j++) {
        const uint32_t x = w(j);
        if (is_branch_or_jump(x)) break;
        if (r3k_op(x) != 0) continue;
        if (r3k_funct(x) == R3K_FN_MFHI) {
          t = r3k_rd(x);
          continue;
        }
        if (r3k_funct(x) != R3K_FN_SRA || r3k_rt(x) != t) continue;
        if (r3k_sa(x) != 5) continue;
        // Tail: the quotient is moved into a register and offset by a constant.
        uint32_t q = r3k_rd(x);
        bool have_move = false, have_add = false;
        uint32_t move_addr = 0, move_reg = 0, add_addr = 0;
        int32_t add_imm = 0;
        for (int m = j + 1; m <= j + 8 && m < count; m++) {
          const uint32_t y = w(m);
          const uint32_t yop = r3k_op(y);
          const uint32_t ys = r3k_rs(y), yt = r3k_rt(y);
          if (yop == 0 && (r3k_funct(y) == R3K_FN_ADDU || r3k_funct(y) == R3K_FN_OR) &&
              ((ys == 0 && yt == q) || (yt == 0 && ys == q)) && r3k_rd(y) != q) {
            if (!have_move) {
              have_move = true;
              move_addr = window_start + 4u * static_cast<uint32_t>(m);
              move_reg = r3k_rd(y);
            }
          } else if (yop == 0 && ((r3k_funct(y) == R3K_FN_ADDU && ys != 0 && yt != 0) ||
                                  r3k_funct(y) == R3K_FN_SUBU) &&
                     (ys == q || yt == q)) {
            q = r3k_rd(y);
          } else if ((yop == R3K_OP_ADDI || yop == R3K_OP_ADDIU) && (ys == q || (have_move && ys == move_reg))) {
            if (!have_add) {
              have_add = true;
              add_addr = window_start + 4u * static_cast<uint32_t>(m);
              add_imm = static_cast<int32_t>(static_cast<int16_t>(r3k_imm16(y)));
            }
          }
          if (have_move && have_add) break;
        }
        if (have_move && have_add && add_imm != 0) {
          const int32_t mag = std::abs(add_imm);
          record_site(sites, &nsites, move_addr, add_imm < 0 ? 2 : 1, mag);
          record_site(sites, &nsites, add_addr, add_imm < 0 ? 1 : 2, mag);
          recorded = true;
        }
        break;
      }
      if (recorded) break;
    }
  }
  for (int i = 0; i < nsites; i++) {
    if (sites[i].addr == site) {
      *magnitude = sites[i].magnitude;
      return sites[i].kind;
    }
  }
  *magnitude = 0;
  return 0;
}

int ws_cull_site(uint32_t pc) {
  bool hit;
  VerdictEntry* e = probe(s_cull_cache, pc, &hit);
  if (!hit) {
    uint32_t words[260];
    uint32_t start;
    int index;
    const int n = fill_window(pc, 512, words, &start, &index);
    e->verdict = psx_ws_func_has_screen_cull(words, n) ? 1 : 0;
  }
  return e->verdict;
}

int interp_ws_backdrop_hook(CPUState* ctx, uint32_t pc, uint32_t insn) {
  bool hit;
  VerdictEntry* e = probe(s_backdrop_cache, pc, &hit);
  if (!hit) {
    uint32_t words[260];
    uint32_t start;
    int index;
    const int n = fill_window(pc, 516, words, &start, &index);
    int32_t mag = 0;
    e->verdict = static_cast<uint8_t>(psx_ws_backdrop_kind_at(n, start, pc, &mag));
    e->magnitude = static_cast<int16_t>(mag);
  }
  const int kind = e->verdict;
  if (kind == 0) return 0;
  const int32_t magnitude = e->magnitude;
  uint32_t* r = ctx->gpr;
  const uint32_t op = r3k_op(insn);
  uint32_t operand, dest;
  if (op == R3K_OP_ADDI || op == R3K_OP_ADDIU) {
    operand = r[r3k_rs(insn)] + r3k_simm(insn);
    dest = r3k_rt(insn);
  } else {
    operand = r3k_rt(insn) != 0 ? r[r3k_rt(insn)] : r[r3k_rs(insn)];
    dest = r3k_rd(insn);
  }
  g_ws_bd_from_interp = 1;
  const uint32_t result = psx_ws_backdrop_value(operand, kind == 2, magnitude);
  r[dest] = result;
  r[0] = 0;
  const int32_t n = static_cast<int16_t>(r[23] & 0xFFFFu);
  const int32_t scratch = static_cast<int32_t>(ctx->read_word(0x1F800174u)) >> 16;
  const uint32_t baddr = r[16] + 3;
  const uint32_t byte = (ctx->read_word(baddr & ~3u) >> (8 * (baddr & 3u))) & 0xFFu;
  psx_ws_backdrop_ring_note(pc, kind, magnitude, operand, result, n, scratch, byte, r[20], r[16]);
  if (n >= 1 && n <= 256) {
    const uint32_t word = ctx->read_word(r[20] + 4u * static_cast<uint32_t>(n));
    g_ws_backdrop_lo = r[20];
    g_ws_backdrop_hi = r[20] + word + 0x400u;
  }
  return 1;
}

uint32_t interp_ws_addi(CPUState*, uint32_t pc, uint32_t insn, uint32_t value) {
  uint32_t v;
  if (psx_ws_angle_site(pc, insn, &v)) return v;
  if (psx_ws_is_cull_bias_site(pc)) return value + static_cast<uint32_t>(psx_ws_activation_margin());
  return value;
}

int interp_ws_negsub(uint32_t pc, uint32_t rt_value, uint32_t* out) {
  if (!psx_ws_is_cull_negsub_site(pc)) return 0;
  *out = static_cast<uint32_t>(-psx_ws_x_margin()) - rt_value;
  return 1;
}

uint32_t interp_ws_slt(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value) {
  int v = static_cast<int>(value);
  if (!psx_ws_aspect_cone_site(ctx, pc, insn, static_cast<int>(value), &v))
    psx_ws_cull_keep_site(pc, insn, static_cast<int>(value), &v);
  return static_cast<uint32_t>(v);
}

uint32_t interp_ws_sltu(CPUState*, uint32_t pc, uint32_t insn, uint32_t value) {
  int v = static_cast<int>(value);
  psx_ws_cull_keep_site(pc, insn, static_cast<int>(value), &v);
  return static_cast<uint32_t>(v);
}

uint32_t interp_ws_slti(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value) {
  int v = static_cast<int>(value);
  if (psx_ws_aspect_cone_site(ctx, pc, insn, static_cast<int>(value), &v)) return static_cast<uint32_t>(v);
  if (psx_ws_cull_keep_site(pc, insn, static_cast<int>(value), &v)) return static_cast<uint32_t>(v);
  const int32_t a = static_cast<int32_t>(ctx->gpr[r3k_rs(insn)]);
  const uint32_t imm16 = r3k_imm16(insn);
  if (psx_ws_is_cull_depth_site(pc))
    return a < psx_ws_depth_bound(static_cast<int32_t>(static_cast<int16_t>(imm16))) ? 1u : 0u;
  if (psx_ws_is_cull_slti_lower_site(pc)) return psx_ws_cull_slti_lower(a, imm16) ? 1u : 0u;
  if (psx_ws_is_cull_slti_site(pc)) return psx_ws_cull_slti(a, imm16) ? 1u : 0u;
  if (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(imm16) && ws_cull_site(pc))
    return psx_ws_cull_slti(a, imm16) ? 1u : 0u;
  return value;
}

uint32_t interp_ws_sltiu(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value) {
  int v = static_cast<int>(value);
  if (psx_ws_cull_keep_site(pc, insn, static_cast<int>(value), &v)) return static_cast<uint32_t>(v);
  const uint32_t a = ctx->gpr[r3k_rs(insn)];
  const uint32_t imm16 = r3k_imm16(insn);
  if (psx_ws_is_cull_depth_site(pc))
    return a < static_cast<uint32_t>(psx_ws_depth_bound(static_cast<int32_t>(static_cast<int16_t>(imm16)))) ? 1u
                                                                                                          : 0u;
  if (psx_ws_is_cull_vxrange_site(pc)) return psx_ws_cull_vxrange(a, imm16) ? 1u : 0u;
  if (psx_ws_is_cull_range_site(pc))
    return a < r3k_simm(insn) + 2u * static_cast<uint32_t>(psx_ws_activation_margin()) ? 1u : 0u;
  if (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(imm16) && ws_cull_site(pc))
    return psx_ws_cull_sltiu(a, imm16) ? 1u : 0u;
  return value;
}

int interp_ws_bltz(CPUState*, uint32_t pc, uint32_t rs_value) {
  const int32_t a = static_cast<int32_t>(rs_value);
  if (!psx_ws_auto_cull_on()) return a < 0;
  bool hit;
  VerdictEntry* e = probe(s_bltz_cache, pc, &hit);
  if (!hit) {
    uint32_t words[260];
    uint32_t start;
    int index;
    const int n = fill_window(pc, 512, words, &start, &index);
    e->verdict = (psx_ws_func_has_screen_cull(words, n) && psx_ws_cull_bltz_at(words, n, index)) ? 1 : 0;
  }
  return e->verdict ? psx_ws_cull_bltz(a) : a < 0;
}

uint32_t interp_ws_lui(uint32_t pc, uint32_t insn, uint32_t value) {
  if (psx_ws_is_signed_x_bound_site(pc, insn)) return psx_ws_player_x_bound(value);
  return value;
}

uint32_t interp_ws_lw(uint32_t pc, uint32_t value) {
  if (psx_ws_is_cull_plane_nx_site(pc)) return psx_ws_plane_nx(value);
  if (psx_ws_is_cull_xclip_load_site(pc)) return psx_ws_xclip_bound(value);
  return value;
}

uint32_t interp_ws_sh(uint32_t pc, uint32_t value) {
  if (psx_ws_is_backdrop_site(pc)) return psx_ws_backdrop_x(static_cast<uint16_t>(value));
  return value;
}
