#include "handwritten/verifier.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "handwritten/authoring.h"
#include "handwritten/image_verdicts.h"
#include "handwritten/install.h"
#include "handwritten/registry.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/r3000_isa.h"
#include "runtime/geometry/gte_precision.h"

int32_t g_hw_verify_armed = 0;

namespace {
uint32_t s_runs = 0;      // a function with res->verified below this is checked at its next run
uint32_t s_native_runs = 0;  // the native-first checks of a function of a known image (PSX_HANDWRITTEN_VERIFY)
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
  s_native_runs = runs;
  s_list = refused_list;
  g_hw_verify_armed = (g_hw_verify_armed & ~1) | (runs ? 1 : 0);
}

const std::vector<HwDivergence>& hw_verify_divergences() { return s_divergences; }
uint64_t hw_verify_compared() { return s_compared; }
uint64_t hw_verify_skipped() { return s_skipped; }

void hw_image_check_reset();

void hw_verify_reset() {
  ls_effects_abort();
  hw_image_check_reset();
  s_runs = 0;
  s_native_runs = 0;
  s_list.clear();
  s_divergences.clear();
  s_compared = s_skipped = 0;
  s_inside = 0;
  g_hw_verify_armed = 0;
}

int hw_reference_intercept(CPUState* ctx, const HwFunction* fn);

int hw_verify_intercept(CPUState* ctx, const HwFunction* fn) {
  // A run abandoned by a long jump (a thread switch, a state load) left the
  // flag behind with no recording or sandbox under it.
  if (s_inside && !ls_effects_recording() && !ls_sandbox_active()) s_inside = 0;
  if (s_inside || !fn->res->accepted || fn->res->verified >= s_runs) return 0;
  if (hw_image_check_applies(*fn)) return hw_reference_intercept(ctx, fn);
  if (psx_get_in_exception()) return 0;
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

// ---- images whose digests the build does not know --------------------------------

namespace {

struct ImageCheck {
  bool unknown[2] = {false, false};  // [0] the executable, [1] the BIOS image
  HwImageVerdicts verdicts[2];
  uint32_t runs = 0;
  std::unordered_set<const HwFunction*> refused;  // refused in this run
  uint64_t reference_runs = 0;
  bool exit_save_registered = false;
} s_img;

int image_of(const HwFunction& fn) { return fn.area == HW_AREA_GAME ? 0 : 1; }
const char* image_name(int image) { return image ? "your BIOS image" : "your game executable"; }

// Instructions one interpreted reference run may take before it hands the
// rest of the stretch to the dispatcher (a clear or copy loop of the kernel
// is the longest stretch a function runs without leaving it).
constexpr uint32_t kReferenceSteps = 250000;

bool is_call(uint32_t w) {
  const uint32_t op = r3k_op(w);
  if (op == R3K_OP_JAL) return true;
  if (op == R3K_OP_SPECIAL && r3k_funct(w) == R3K_FN_JALR) return true;
  return op == R3K_OP_REGIMM && (r3k_rt(w) & 0x1Eu) == 0x10u;
}

bool outside(uint32_t pc, uint32_t lo, uint32_t hi) {
  const uint32_t p = pc & 0x1FFFFFFFu;
  return p < (lo & 0x1FFFFFFFu) || p >= (hi & 0x1FFFFFFFu);
}

enum ReferenceEnd { kLeft, kStopped, kInterrupt };

// The guest's own code of one run, live in the interpreter, from `from` until
// it leaves the function as the native run would (a call made, a transfer out
// of [lo, hi), a fall past hi): ctx->pc then holds where execution goes on.
// It stops early before a word whose effect reaches beyond the run (a system
// call, a break, a write of SR or CAUSE: the dispatcher interprets it as it
// would without the hand-written code), at a word the
// interpreter refuses and after kReferenceSteps, with ctx->pc at the word
// where the dispatcher goes on; and at a loop's back edge when an interrupt
// is to be delivered, as the native run's safe point there would deliver it.
ReferenceEnd reference_run(CPUState* ctx, uint32_t from, uint32_t lo, uint32_t hi) {
  const int saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
  g_dirty_interp_active = 1;
  g_exec_phase = 1;
  g_unsupported_seen = 0;
  ctx->pc = 0;
  uint32_t pc = from;
  ReferenceEnd end = kStopped;
  for (uint32_t steps = 0;; ++steps) {
    uint32_t w = 0;
    if (steps >= kReferenceSteps || !interp_fetch(pc, &w) || ls_word_not_replayable(w)) {
      ctx->pc = pc;
      break;
    }
    const bool call = is_call(w);
    // A call hands its target to the dispatcher, as the native run's call does.
    const int saved_precise = g_precise_mode;
    if (call) g_precise_mode = 1;
    uint32_t next = 0;
    const int res = exec_one_fetched(ctx, pc, w, &next);
    g_precise_mode = saved_precise;
    g_dirty_ram_insns_run++;
    if (g_unsupported_seen) {
      g_unsupported_seen = 0;
      ctx->pc = pc;
      break;
    }
    if (res) {
      if (ctx->pc == 0) break;  // a return through the exception path
      if (call || outside(ctx->pc, lo, hi)) {
        end = kLeft;
        break;
      }
      const uint32_t target = ctx->pc;
      if ((target & 0x1FFFFFFFu) <= (pc & 0x1FFFFFFFu) && psx_interrupt_delivery_needed(ctx)) {
        end = kInterrupt;
        break;
      }
      pc = target;
      ctx->pc = 0;
      continue;
    }
    if (outside(next, lo, hi)) {
      ctx->pc = next;
      end = kLeft;
      break;
    }
    pc = next;
  }
  interp_ld_delay_commit(ctx);
  g_dirty_interp_active = saved_active;
  g_exec_phase = saved_phase;
  return end;
}

struct SandboxCall {
  const HwFunction* fn;
};

void run_native(CPUState* sandbox, void* arg) {
  const HwFunction* fn = static_cast<SandboxCall*>(arg)->fn;
  fn->fn(sandbox);
}

}  // namespace

void hw_image_check_reset() {
  for (HwImageVerdicts& v : s_img.verdicts) v.save();
  const bool registered = s_img.exit_save_registered;
  s_img = ImageCheck{};
  s_img.exit_save_registered = registered;
}

std::map<std::string, std::string> hw_image_check_open(const HwImageCheck& check, const HwImages& images,
                                                       const std::vector<const HwFunction*>& functions) {
  hw_image_check_reset();
  s_img.runs = check.runs ? check.runs : 1;
  s_img.unknown[0] = check.game_unknown && images.text;
  s_img.unknown[1] = check.bios_unknown && images.rom;
  if (s_img.unknown[0]) s_img.verdicts[0].open(check.state_dir, images.text, images.text_size, "the game executable");
  if (s_img.unknown[1]) s_img.verdicts[1].open(check.state_dir, images.rom, images.rom_size, "the BIOS image");
  if (!s_img.exit_save_registered && (s_img.unknown[0] || s_img.unknown[1])) {
    s_img.exit_save_registered = true;
    std::atexit(hw_image_check_save);
  }
  std::map<std::string, std::string> refuse;
  for (const HwFunction* f : functions) {
    const int image = image_of(*f);
    if (!s_img.unknown[image]) continue;
    if (f->flags & (HW_ALIAS_BODY | HW_ALIAS_THUNK)) {
      refuse[f->name] = std::string("shared code with several entries cannot be verified against ") +
                        image_name(image) + ", whose digests this build does not know";
      continue;
    }
    const HwImageVerdict* v = s_img.verdicts[image].find(f->name);
    if (v && v->refused)
      refuse[f->name] = std::string("refused by the verifier against ") + image_name(image) + " (SHA-256 " +
                        s_img.verdicts[image].sha256() + "): " + v->reason;
  }
  return refuse;
}

void hw_image_check_arm(const std::vector<const HwFunction*>& functions) {
  if (!s_img.unknown[0] && !s_img.unknown[1]) return;
  const uint32_t threshold = std::max(s_native_runs, s_img.runs);
  bool pending = false;
  for (const HwFunction* f : functions) {
    if (!f->res->accepted) continue;
    if (!hw_image_check_applies(*f)) {
      f->res->verified = threshold - s_native_runs;
    } else {
      const HwImageVerdict* v = s_img.verdicts[image_of(*f)].find(f->name);
      const uint32_t seen = v ? std::min(v->matching_runs, s_img.runs) : 0;
      f->res->verified = threshold - s_img.runs + seen;
    }
    pending = pending || f->res->verified < threshold;
  }
  s_runs = threshold;
  g_hw_verify_armed = pending ? 1 : 0;
}

bool hw_image_check_applies(const HwFunction& fn) {
  return s_img.unknown[image_of(fn)] && !(fn.flags & (HW_ALIAS_BODY | HW_ALIAS_THUNK));
}

std::string hw_image_check_sha256(bool bios) { return s_img.unknown[bios ? 1 : 0] ? s_img.verdicts[bios ? 1 : 0].sha256() : ""; }

std::filesystem::path hw_image_check_file(bool bios) {
  return s_img.unknown[bios ? 1 : 0] ? s_img.verdicts[bios ? 1 : 0].path() : std::filesystem::path();
}

uint64_t hw_image_check_reference_runs() { return s_img.reference_runs; }

void hw_image_check_save() {
  for (HwImageVerdicts& v : s_img.verdicts) v.save();
}

int hw_reference_intercept(CPUState* ctx, const HwFunction* fn) {
  const uint32_t resume = ctx->pc;
  const uint32_t from = start_pc(*fn, resume);
  const uint32_t lo = hw_run_address(fn->area, fn->entry), hi = fn->res->end;
  s_img.reference_runs++;
  // Refused in this run, inside an exception (whose accesses are not
  // recorded), or with the recorder busy: the guest's code runs, unchecked.
  const bool check = !s_img.refused.count(fn) && !psx_get_in_exception() && ls_effects_begin(ctx);
  const ReferenceEnd end = reference_run(ctx, from, lo, hi);
  if (check) ls_effects_end_native();
  if (end != kLeft) {
    // The run did not end where a native run ends: nothing to compare.
    if (check) {
      ls_effects_abort();
      s_skipped++;
    }
    if (end == kInterrupt) {
      // Delivered at the back edge, with nothing of the check left to abandon.
      const uint32_t at = ctx->pc;
      psx_check_interrupts_at(ctx, at);
      if (ctx->pc == 0) ctx->pc = at;
    }
    return 1;
  }
  if (!check) return 1;
  const uint32_t mask = kAlways | exit_mask(*fn, ctx);
  LsEffectsOutcome out{};
  CPUState sandbox{};
  SandboxCall call{fn};
  const int gte = gte_replay_side_effects_begin();
  s_inside = 1;
  ls_effects_sandbox(ctx, &sandbox, run_native, &call, mask, kReferenceSteps + 64, &out);
  s_inside = 0;
  if (gte) gte_replay_side_effects_end();
  if (out.verdict == LS_EFFECTS_SKIPPED) {
    s_skipped++;
    return 1;
  }
  s_compared++;
  HwImageVerdicts& verdicts = s_img.verdicts[image_of(*fn)];
  if (out.verdict == LS_EFFECTS_SAME) {
    fn->res->verified++;
    verdicts.note_match(fn->name, s_img.runs);
    return 1;
  }
  s_img.refused.insert(fn);
  HwDivergence d{fn->name, what_of(out.kind), from, out.addr, out.native, out.replay};
  s_divergences.push_back(d);
  char reason[200];
  std::snprintf(reason, sizeof reason, "%s differs at 0x%08X (hand-written 0x%X, guest code 0x%X), run from 0x%08X",
                d.what.c_str(), d.addr, d.native, d.guest, d.start);
  verdicts.note_refused(fn->name, reason);
  std::fprintf(stderr,
               "tessarin: hand-written %s does not do what %s does (%s); it runs interpreted, now and at later starts "
               "with this image\n",
               fn->name, image_name(image_of(*fn)), reason);
  return 1;
}
