#include "handwritten/verifier.h"

#include <cstdio>

#include "handwritten/authoring.h"
#include "handwritten/install.h"
#include "handwritten/registry.h"
#include "runtime/core/lockstep.h"

int32_t g_hw_verify_armed = 0;

namespace {
uint32_t s_runs = 0;
std::filesystem::path s_list;
std::vector<HwDivergence> s_divergences;
uint64_t s_compared = 0, s_skipped = 0;
int s_inside = 0;  // a verified run is on the host stack

constexpr uint32_t kAlways = 0x00FF0000u | (1u << 28) | (1u << 29) | (1u << 30) | (1u << 31);

// The registers the code after this exit relies on, besides kAlways: the
// result at a return, the callee's arguments at a call, all of a0-a3 at any
// other exit.
uint32_t exit_mask(const HwFunction& fn, const CPUState* ctx) {
  if (ctx->pc == ctx->gpr[31]) return (fn.flags & HW_NO_RESULT) ? 0u : (1u << 2);
  unsigned args = 4;
  for (uint32_t k = 0; k < fn.point_count; k++) {
    const HwPointKind kind = fn.points[k].kind;
    const bool call = kind == HW_POINT_CALL || kind == HW_POINT_CALL_REG || kind == HW_POINT_BAL;
    if (call && fn.res->at[k] && fn.res->at[k] + 8 == ctx->gpr[31]) {
      args = fn.points[k].args < 4 ? fn.points[k].args : 4;
      break;
    }
  }
  return ((1u << args) - 1u) << 4;
}

// The guest PC a run starts at: the entry, or the point its resume value names.
uint32_t start_pc(const HwFunction& fn, uint32_t resume) {
  if (resume == 0) return hw_run_address(fn.area, fn.entry);
  for (uint32_t k = 0; k < fn.point_count; k++) {
    if (fn.res->resume[k] != resume) continue;
    const HwPointKind kind = fn.points[k].kind;
    const bool call = kind == HW_POINT_CALL || kind == HW_POINT_CALL_REG || kind == HW_POINT_BAL;
    return call ? fn.res->at[k] + 8 : fn.res->at[k];
  }
  return hw_run_address(fn.area, fn.entry);
}

const char* what_of(int kind) {
  switch (kind) {
    case LS_EFFECT_REGISTER: return "register";
    case LS_EFFECT_MEMORY: return "memory";
    case LS_EFFECT_IO: return "I/O";
    case LS_EFFECT_PATH: return "path";
    case LS_EFFECT_REFUSED: return "refused word";
  }
  return "?";
}
}  // namespace

void hw_verify_configure(uint32_t runs, const std::filesystem::path& refused_list) {
  s_runs = runs;
  s_list = refused_list;
  g_hw_verify_armed = (g_hw_verify_armed & ~1) | (runs ? 1 : 0);
}

const std::vector<HwDivergence>& hw_verify_divergences() { return s_divergences; }
uint64_t hw_verify_compared() { return s_compared; }
uint64_t hw_verify_skipped() { return s_skipped; }

void hw_verify_reset() {
  ls_effects_abort();
  s_runs = 0;
  s_list.clear();
  s_divergences.clear();
  s_compared = s_skipped = 0;
  s_inside = 0;
  g_hw_verify_armed = 0;
}

int hw_verify_intercept(CPUState* ctx, const HwFunction* fn) {
  // A run abandoned by a long jump (a thread switch, a state load) left the
  // flag behind with no recording under it.
  if (s_inside && !ls_effects_recording()) s_inside = 0;
  if (s_inside || !fn->res->accepted || fn->res->verified >= s_runs || psx_get_in_exception()) return 0;
  const uint32_t resume = ctx->pc;
  const uint32_t from = start_pc(*fn, resume);
  if (!ls_effects_begin(ctx)) return 0;
  s_inside = 1;
  fn->fn(ctx);
  s_inside = 0;
  ls_effects_end_native();
  const uint32_t mask = kAlways | exit_mask(*fn, ctx);
  LsEffectsOutcome out{};
  ls_effects_compare(ctx, from, hw_run_address(fn->area, fn->entry), fn->res->end, mask, &out);
  if (out.verdict == LS_EFFECTS_SKIPPED) {
    s_skipped++;
    return 1;
  }
  fn->res->verified++;
  s_compared++;
  if (out.verdict == LS_EFFECTS_SAME) return 1;
  HwDivergence d{fn->name, what_of(out.kind), from, out.addr, out.native, out.replay};
  s_divergences.push_back(d);
  char reason[200];
  std::snprintf(reason, sizeof reason, "%s differs at 0x%08X (hand-written 0x%X, guest code 0x%X), run from 0x%08X",
                d.what.c_str(), d.addr, d.native, d.guest, d.start);
  std::fprintf(stderr, "tessarin: hand-written %s differs from your files: %s; it runs interpreted from the next start\n",
               fn->name, reason);
  if (!s_list.empty() && !hw_add_to_refused_list(s_list, fn->name, reason))
    std::fprintf(stderr, "tessarin: could not add %s to %s\n", fn->name, s_list.string().c_str());
  return 1;
}
