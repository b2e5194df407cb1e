// Interpreted dispatch: the dispatcher sends here every PC whose code cannot
// run compiled. Compiled code and native overlays are tried again first; then
// the interpreter runs until control leaves interpretable RAM, reaches the
// return PC the caller waits for, or can continue in compiled code. Calls made
// by interpreted code may run their callee natively on the host stack and
// come back; the nesting that allows is bounded by the recursion guard and the
// host-stack guard.
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fatal.h"
#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/game_profile.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interp_probes.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/memory.h"
#include "runtime/core/poll_skip.h"
#include "runtime/core/r3000_isa.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"

int g_dirty_interp_active = 0;
int g_exec_phase = 0;
uint32_t g_dirty_safe_resume_pc = 0;
int g_cosim_dirty_pump_site = 0;
int32_t g_call_unit_depth = 0;
int g_mixed_depth = 0;
// File-local, but keeping the g_ names the rest of the system knows them by.
static uint32_t g_dirty_interp_chain_target = 0;  // PC at which the last run ended
static int g_nl_exit_code = 0;  // 11 bail, 12 resume PC left, 13 returned

uint64_t g_dirty_ram_blocks_run = 0, g_dirty_ram_native_handoffs = 0, g_dirty_ram_guard_yields = 0,
         g_dirty_window_dispatches = 0, g_dirty_pump_count = 0, g_dirty_pump_max_gap_insns = 0,
         g_async_rfe_fire_count = 0, g_sentinel_reach_dirty = 0, g_pczero_count = 0,
         g_dirty_ram_unsupported_midblock = 0;
uint64_t s_last_dirty_irq_pump_insns = 0;
static int s_interp_entry_poll = 0;

uint32_t g_dirty_ram_last_unsupported_pc = 0, g_dirty_ram_last_unsupported_insn = 0,
         g_dirty_ram_last_unsupported_entry = 0, g_dirty_ram_last_unsupported_entry_ra = 0,
         g_dirty_ram_last_unsupported_entry_sp = 0;
const char* g_dirty_ram_last_unsupported_reason = nullptr;
uint64_t g_dirty_ram_last_unsupported_insns = 0;

static int g_pczero_latched = 0;
uint32_t g_pczero_addr = 0, g_pczero_ra = 0, g_pczero_in_exc = 0, g_pczero_async_rfe = 0, g_pczero_dirty_safe = 0;
uint32_t g_sentinel_reach_async = 0;

DirtyRamPcSlot* g_dirty_ram_pc_table = nullptr;

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kLow29 = 0x1FFFFFFFu;
constexpr uint32_t kRamTop = 0x1FFFFFu;

bool s_recursion_tripped = false;

int recursion_limit() { return static_cast<int>(psx_switches().recursion_limit); }
int entry_poll_on() { return psx_switches().dirty_entry_poll; }
int mixed_owner_on() { return psx_switches().mixed_owner; }
int mixed_stack_kb() { return static_cast<int>(psx_switches().mixed_stack_kb); }

// ---- host stack -----------------------------------------------------------
// A guard larger than the stack it protects would never trip before the
// stack overflowed (BIOS threads may run on small fiber stacks): the limit is
// capped at the current stack's size minus this margin.
constexpr size_t kStackMargin = 64 * 1024;

struct StackRange {
  uintptr_t lo = 0, hi = 0;
};
thread_local StackRange t_thread_stack;
thread_local StackRange t_override;

const StackRange& thread_stack() {
  if (t_thread_stack.hi == 0) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size) {
        t_thread_stack.lo = reinterpret_cast<uintptr_t>(addr);
        t_thread_stack.hi = t_thread_stack.lo + size;
      }
      pthread_attr_destroy(&attr);
    }
  }
  return t_thread_stack;
}

const StackRange& current_stack() {
  const uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (t_override.hi != 0 && sp >= t_override.lo && sp < t_override.hi) return t_override;
  return thread_stack();
}

// ---- entry-PC table -------------------------------------------------------
DirtyRamPcSlot* pc_slot(uint32_t phys) {
  if (!g_dirty_ram_pc_table) {
    g_dirty_ram_pc_table =
        static_cast<DirtyRamPcSlot*>(std::calloc(DIRTY_RAM_PC_TABLE_SLOTS, sizeof(DirtyRamPcSlot)));
    if (!g_dirty_ram_pc_table) return nullptr;
  }
  if (phys == 0) return nullptr;  // 0 marks a free slot
  uint32_t s = (phys * 0x9E3779B1u) & (DIRTY_RAM_PC_TABLE_SLOTS - 1);
  for (int i = 0; i < 128; i++) {
    DirtyRamPcSlot* e = &g_dirty_ram_pc_table[s];
    if (e->pc == phys) return e;
    if (e->pc == 0) {
      e->pc = phys;
      return e;
    }
    s = (s + 1) & (DIRTY_RAM_PC_TABLE_SLOTS - 1);
  }
  return nullptr;
}

// Interpreted code entered at phys (RAM only): what the capture lists as
// dispatch entries.
inline void mark_dispatch_pc(uint32_t phys) {
  if (phys <= kRamTop) g_dirty_ram_dispatch_pc_bitmap[phys >> 7] |= 1u << ((phys >> 2) & 31u);
}

inline bool page_dirty(uint32_t pc) { return dirty_ram_is_dirty(pc & kPhys) != 0; }

// BIOS ROM code without a row (unwritten or refused hand-written code) runs
// from the user's image.
constexpr uint32_t kRomLo = 0x1FC00000u;
constexpr uint32_t kRomSpan = 0x80000u;
inline bool in_rom(uint32_t pc) { return (pc & kPhys) - kRomLo < kRomSpan; }
// An interpreted ROM run goes on while it stays in ROM where no row takes over.
inline bool rom_continues(uint32_t pc) { return in_rom(pc) && !psx_dispatch_bios_row_at(pc); }

// Run state shared by the run loop's helpers.
struct Run {
  uint32_t entry;
  uint32_t ret;
  uint64_t insns = 0;
  DirtyRamPcSlot* slot = nullptr;
  bool in_text = false;
};

void end_run(CPUState* ctx, Run& run, bool set_chain) {
  g_dirty_ram_blocks_run++;
  if (run.slot) run.slot->insns += run.insns;
  interp_ld_delay_commit(ctx);
  if (set_chain) g_dirty_interp_chain_target = ctx->pc;
}

void note_refusal_record(uint32_t pc, uint32_t insn, const char* reason, const Run& run, CPUState* ctx) {
  g_dirty_ram_last_unsupported_pc = pc;
  g_dirty_ram_last_unsupported_insn = insn;
  g_dirty_ram_last_unsupported_reason = reason;
  g_dirty_ram_last_unsupported_entry = run.entry;
  g_dirty_ram_last_unsupported_entry_ra = ctx->gpr[31];
  g_dirty_ram_last_unsupported_entry_sp = ctx->gpr[29];
  g_dirty_ram_last_unsupported_insns = run.insns;
}

// Runs the compiled game function at target (after the guards).
int run_compiled(CPUState* ctx, uint32_t target) {
  g_mixed_depth++;
  ls_func_enter(target, ctx);
  const int phase = g_exec_phase;
  g_exec_phase = 3;
  const int r = psx_dispatch_game_compiled(ctx, target);
  g_exec_phase = phase;
  ls_func_exit(target, ctx, r);
  g_mixed_depth--;
  return r;
}

// The interpreted run. Returns 0 when the first word was refused (decline).
enum RunEnd { kRunEnded, kRunDeclined };

RunEnd interpret(CPUState* ctx, Run& run) {
  uint32_t pc = run.entry;
  const bool follows = (run.entry & kPhys) >= 0x10000u;
  const bool rom_run = in_rom(run.entry);
  uint32_t page = 0xFFFFFFFFu;  // page found dirty most recently
  bool page_is_dirty = false;
  for (;;) {
    uint32_t insn;
    uint32_t next;
    const int res = interp_fetch_exec(ctx, pc, &insn, &next);
    if (__builtin_expect(res < 0, 0)) {
      if (run.insns == 0) return kRunDeclined;
      note_refusal_record(g_unsupported_pc, g_unsupported_insn, g_unsupported_reason, run, ctx);
      g_dirty_ram_unsupported_midblock++;
      ctx->pc = 0;
      end_run(ctx, run, true);
      return kRunEnded;
    }
    g_dirty_ram_insns_run++;
    run.insns++;
    // An instruction the interpreter refuses: decline the run when it is the
    // first, else end the run before it.
    if (__builtin_expect(g_unsupported_seen, 0)) {
      if (run.insns == 1) {
        run.insns = 0;
        g_dirty_ram_insns_run--;
        return kRunDeclined;
      }
      note_refusal_record(g_unsupported_pc, g_unsupported_insn, g_unsupported_reason, run, ctx);
      run.insns--;
      g_dirty_ram_insns_run--;
      g_dirty_ram_unsupported_midblock++;
      ctx->pc = 0;
      end_run(ctx, run, true);
      return kRunEnded;
    }
    // MTC0 to SR or CAUSE with a software interrupt unmasked: a safe point
    // right after the write.
    if (__builtin_expect((insn & 0xFFE00000u) == 0x40800000u, 0) && res == 0) {
      const uint32_t rd = r3k_rd(insn);
      const uint32_t sr = ctx->cop0[PSX_COP0_SR];
      if ((rd == 12 || rd == 13) && (sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u) && (sr & 1u)) {
        interp_ld_delay_commit(ctx);
        const uint32_t at = next ? next : pc + 4;
        const uint32_t saved = g_dirty_safe_resume_pc;
        ctx->pc = at;
        g_dirty_safe_resume_pc = at;
        psx_check_interrupts(ctx);
        g_dirty_safe_resume_pc = saved;
        ctx->pc = 0;
      }
    }
    if (res == 0) {
      // Falling through: hand over to compiled code, stop at the return
      // address or a clean page, else go on.
      const uint32_t n = next;
      if (run.in_text && psx_game_text_native_ok_full(n)) {
        if (interp_enter_compiled(ctx, n)) {
          g_dirty_ram_native_handoffs++;
          g_dirty_ram_blocks_run++;
          if (run.slot) run.slot->insns += run.insns;
          interp_ld_delay_commit(ctx);
          g_dirty_interp_chain_target = ctx->pc;
          return kRunEnded;
        }
      }
      if (run.ret != 0 && n == run.ret) {
        dirty_ram_pump_boundary(ctx, n, 2);
        end_run(ctx, run, !g_psx_call_bail);
        return kRunEnded;
      }
      if (rom_run) {
        if (!rom_continues(n)) {
          dirty_ram_pump_boundary(ctx, n, 3);
          end_run(ctx, run, !g_psx_call_bail);
          return kRunEnded;
        }
        if (__builtin_expect(run.insns >= DIRTY_RAM_INSN_GUARD, 0)) {
          ctx->pc = n;
          goto guard;
        }
        pc = n;
        continue;
      }
      const uint32_t npage = (n & kPhys) >> 12;
      if (npage != page || !page_is_dirty) {
        if (!page_dirty(n)) {
          dirty_ram_pump_boundary(ctx, n, 3);
          end_run(ctx, run, !g_psx_call_bail);
          return kRunEnded;
        }
        page = npage;
        page_is_dirty = true;
      }
      if (__builtin_expect(run.insns >= DIRTY_RAM_INSN_GUARD, 0)) {
        ctx->pc = n;
        goto guard;
      }
      pc = n;
      continue;
    }
    // A jump or branch was taken.
    if (g_psx_call_bail) {
      end_run(ctx, run, false);
      return kRunEnded;
    }
    if (g_rfe_escape_pending) psx_rfe_escape_check(ctx);
    if (ctx->pc == 0) {
      end_run(ctx, run, true);
      return kRunEnded;
    }
    {
      const uint32_t t = ctx->pc;
      if (dirty_ram_pump_boundary(ctx, t, 1)) {
        end_run(ctx, run, !g_psx_call_bail);
        return kRunEnded;
      }
      const uint32_t tpage = (t & kPhys) >> 12;
      const bool t_dirty = rom_run ? rom_continues(t) : (tpage == page && page_is_dirty) || page_dirty(t);
      if (!follows || t == run.ret || (t & kPhys) < 0x10000u || !t_dirty) {
        end_run(ctx, run, true);
        return kRunEnded;
      }
      if (g_psx_hooks.overlay_is_candidate(t & kPhys) && g_psx_hooks.overlay_dispatch(ctx, t)) {
        g_dirty_ram_native_handoffs++;
        end_run(ctx, run, false);
        return kRunEnded;
      }
      if (run.in_text && interp_enter_compiled(ctx, t)) {
        g_dirty_ram_native_handoffs++;
        end_run(ctx, run, true);
        return kRunEnded;
      }
      ctx->pc = 0;
      if ((run.insns & 4095u) == 0) {
        g_psx_hooks.debug_server_poll();
        g_psx_hooks.debug_server_wait_if_paused();
      }
      // Back to the top of a loop: the passes of a polling loop can be skipped.
      if (__builtin_expect(psx_poll_loop_edge(t, pc) && g_poll_skip_enabled != 0 &&
                               (t != g_poll_skip_quiet_top || pc != g_poll_skip_quiet_branch),
                           0))
        psx_poll_skip_interpreted(ctx, t, pc);
      if (run.insns >= DIRTY_RAM_INSN_GUARD) {
        ctx->pc = t;
        goto guard;
      }
      pc = t;
      page = (t & kPhys) >> 12;
      page_is_dirty = !rom_run;
      continue;
    }
  guard:
    // Instruction guard: yield to the dispatcher, which comes back here.
    {
      const uint32_t at = ctx->pc;
      uint32_t w = 0;
      interp_fetch(at, &w);
      g_dirty_ram_guard_yields++;
      note_refusal_record(at, w, "instruction guard", run, ctx);
      if (g_dirty_ram_insns_run - s_last_dirty_irq_pump_insns > 4095u) {
        interp_ld_delay_commit(ctx);
        dirty_ram_pump_boundary(ctx, at, 4);
      }
      end_run(ctx, run, true);
      return kRunEnded;
    }
  }
}

void latch_pczero(CPUState* ctx, uint32_t entry) {
  g_pczero_count++;
  if (g_pczero_latched) return;
  g_pczero_latched = 1;
  g_pczero_addr = entry;
  g_pczero_ra = ctx->gpr[31];
  g_pczero_in_exc = static_cast<uint32_t>(psx_get_in_exception());
  g_pczero_async_rfe = 0;
  g_pczero_dirty_safe = g_dirty_safe_resume_pc;
}

void end_of_run_pump(CPUState* ctx) {
  const uint64_t gap = g_dirty_ram_insns_run - s_last_dirty_irq_pump_insns;
  if (gap > g_dirty_pump_max_gap_insns) g_dirty_pump_max_gap_insns = gap;
  if (gap > 0xFFFu) {
    g_dirty_pump_count++;
    const uint32_t p = ctx->pc;
    dirty_ram_pump_boundary(ctx, p, 6);
    if (ctx->pc == 0) ctx->pc = p;
  }
}

// Saves and restores the interpreter's globals around one entry.
struct PhaseGuard {
  int active = g_dirty_interp_active;
  int phase = g_exec_phase;
  ~PhaseGuard() {
    g_dirty_interp_active = active;
    g_exec_phase = phase;
  }
};

}  // namespace

// ---- public ------------------------------------------------------------------

void dirty_ram_set_host_stack(const void* lo, size_t size) {
  if (!lo || size == 0) {
    t_override = StackRange{};
    return;
  }
  t_override.lo = reinterpret_cast<uintptr_t>(lo);
  t_override.hi = t_override.lo + size;
}

size_t dirty_ram_host_stack_used(void) {
  const StackRange& s = current_stack();
  const uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (s.hi == 0 || sp < s.lo || sp >= s.hi) return 0;
  return s.hi - sp;
}

size_t dirty_ram_host_stack_limit(void) {
  size_t limit = static_cast<size_t>(mixed_stack_kb()) * 1024u;
  const StackRange& s = current_stack();
  if (s.hi != 0) {
    const size_t size = s.hi - s.lo;
    const size_t cap = size > 2 * kStackMargin ? size - kStackMargin : size / 2;
    if (cap < limit) limit = cap;
  }
  return limit;
}

int dirty_ram_interp_is_active(void) { return g_dirty_interp_active; }
int psx_exec_phase(void) { return g_exec_phase; }

void dirty_ram_irq_ambient_resync_after_restore(void) {
  s_interp_entry_poll = 0;
  s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
}

const DirtyRamPcSlot* dirty_ram_pc_table_find(uint32_t phys) {
  if (!g_dirty_ram_pc_table || phys == 0) return nullptr;
  uint32_t s = (phys * 0x9E3779B1u) & (DIRTY_RAM_PC_TABLE_SLOTS - 1);
  for (int i = 0; i < 128; i++) {
    const DirtyRamPcSlot* e = &g_dirty_ram_pc_table[s];
    if (e->pc == phys) return e;
    if (e->pc == 0) return nullptr;
    s = (s + 1) & (DIRTY_RAM_PC_TABLE_SLOTS - 1);
  }
  return nullptr;
}

int dirty_ram_pump_boundary(CPUState* ctx, uint32_t p, int kind) {
  s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
  ctx->pc = p;
  if (!psx_interrupts_checked_at_current_cycle(p)) {
    const uint32_t saved_pc = g_dirty_safe_resume_pc;
    const int saved_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = p;
    g_cosim_dirty_pump_site = kind;
    psx_check_interrupts(ctx);
    g_dirty_safe_resume_pc = saved_pc;
    g_cosim_dirty_pump_site = saved_site;
  }
  if (g_psx_call_bail) return 1;
  if (ctx->pc == 0) {
    if (p) g_async_rfe_fire_count++;
    ctx->pc = p;
    return 0;
  }
  if ((ctx->pc ^ p) & kLow29) return 1;
  ctx->pc = p;
  return 0;
}

int interp_enter_compiled(CPUState* ctx, uint32_t target) {
  const uint32_t call_site = g_psx_game_profile.probe_call_site;
  if (call_site != 0 && target == call_site) interp_probe_site_hit(&g_site_interp);
  if (!psx_game_text_native_ok(target)) return 0;
  if (mixed_owner_on() && dirty_ram_host_stack_used() > dirty_ram_host_stack_limit()) {
    ctx->pc = target;
    g_psx_call_bail = 1;
    return 1;
  }
  return run_compiled(ctx, target);
}

int psx_call_contract(CPUState* ctx, uint32_t ret, uint32_t sp_before) {
  if (g_psx_call_bail) {
    if (((ctx->pc ^ ret) & kLow29) == 0 && ctx->gpr[29] == sp_before) {
      ctx->pc = 0;
      g_psx_call_bail = 0;
      g_psx_bail_resolved++;
      return 0;
    }
    return 1;
  }
  if (ctx->gpr[29] == sp_before && ((ctx->gpr[31] ^ ret) & kLow29) == 0) return 0;
  g_psx_bail_first++;
  g_psx_call_bail = 1;
  psx_bail_record(ret, sp_before, ctx->gpr[31], ctx->gpr[29]);
  ctx->pc = ctx->gpr[31];
  return 1;
}

int dispatch_nonlocal_call(CPUState* ctx, uint32_t target, uint32_t ret, uint32_t* next_pc) {
  const int phase = g_exec_phase;
  g_exec_phase = 3;
  ctx->pc = 0;
  psx_dispatch_call(ctx, target, ret);
  g_exec_phase = phase;
  if (g_psx_call_bail) {
    g_nl_exit_code = 11;
    return 1;
  }
  if (ctx->pc != 0) {
    g_nl_exit_code = 12;
    return 1;
  }
  ctx->pc = ret;
  g_nl_exit_code = 13;
  if (dirty_ram_pump_boundary(ctx, ret, 5)) return 1;
  ctx->pc = 0;
  *next_pc = ret;
  return 0;
}

namespace {
// Call contract of a natively run callee, then the pump at the return PC.
// Returns the exit code of the call/return ring and the instruction result.
int after_native_call(CPUState* ctx, uint32_t R, uint32_t S, int is_jalr, uint32_t link_reg, uint32_t* next_pc,
                      int base, int* code) {
  if (g_psx_call_bail) {
    *code = base;
    return 1;
  }
  if (ctx->pc != 0) {
    *code = base + 1;
    return 1;
  }
  if (!is_jalr) {
    if (!(ctx->gpr[29] == S && ((ctx->gpr[31] ^ R) & kLow29) == 0)) {
      g_psx_call_bail = 1;
      g_psx_bail_first++;
      psx_bail_record(R, S, ctx->gpr[31], ctx->gpr[29]);
      ctx->pc = ctx->gpr[31];
      *code = base + 2;
      return 1;
    }
  } else if (link_reg == 31 && psx_call_contract(ctx, R, S)) {
    *code = base + 2;
    return 1;
  }
  const int cont = base == 2 ? 5 : 10;
  if (dirty_ram_pump_boundary(ctx, R, 5)) {
    *code = cont + 256;
    return 1;
  }
  ctx->pc = 0;
  *next_pc = R;
  *code = cont;
  return 0;
}
}  // namespace

int interp_call_handoff(CPUState* ctx, uint32_t call_pc, uint32_t target, uint32_t R, uint32_t S, int is_jalr,
                        uint32_t link_reg, uint32_t* next_pc) {
  const bool ring = is_jalr && callret_armed() && call_pc >= g_callret_lo && call_pc < g_callret_hi;
  CallRetEntry* entry = ring ? callret_open(ctx, call_pc, target) : nullptr;
  int code;
  int res;
  if (g_precise_mode || g_ls_replay_active) {
    ctx->pc = target;
    code = 1;
    res = 1;
  } else {
    ctx->pc = 0;
    if (interp_enter_compiled(ctx, target)) {
      res = after_native_call(ctx, R, S, is_jalr, link_reg, next_pc, 2, &code);
    } else {
      ctx->pc = 0;
      if (g_psx_hooks.overlay_call_native(ctx, target)) {
        res = after_native_call(ctx, R, S, is_jalr, link_reg, next_pc, 7, &code);
      } else {
        const uint32_t phys = target & kPhys;
        bool follow = phys >= 0x10000u && phys <= kRamTop && dirty_ram_is_dirty(phys);
        // A call made by ROM code or into the ROM becomes a plain transfer
        // with ra set: the run follows it, or ends so that the dispatcher
        // finds the callee (and later the return) without a nested loop.
        const bool rom_side = in_rom(target) || in_rom(call_pc);
        if (rom_side) follow = true;
        if (follow && !is_jalr && !rom_side) {
          const uint32_t w = fetch_word(phys);
          follow = w != 0xFFFFFFFFu && w != 0xFFFFFFFDu && r3k_word_looks_decodable(w);
        }
        if (follow) {
          // The callee is entered here rather than by a dispatch, so it is
          // noted as an entry the way a dispatch notes it: the capture's
          // function entries must include routines reached only by JALR.
          mark_dispatch_pc(phys);
          ctx->pc = target;
          code = 14;
          res = 1;
        } else {
          res = dispatch_nonlocal_call(ctx, target, R, next_pc);
          code = g_nl_exit_code;
          if (code == 13 && res) code = 13 + 256;
        }
      }
    }
  }
  if (entry) callret_end(ctx, entry, code);
  return res;
}

int dirty_ram_dispatch(CPUState* ctx, uint32_t pc, uint32_t ret) {
  // Recursion guard.
  if (!s_recursion_tripped && g_psx_dispatch_depth > recursion_limit()) {
    s_recursion_tripped = true;
    psx_fatal_halt(
        "dispatch recursion guard tripped \xE2\x80\x94 runaway self-call (see dispatch_depth + dirty_block cycle "
        "for the recursing PC)");
  }
  // Mark the interpreter active for this entry; note the probed dispatch sites.
  fntrace_maybe_mark_game_started(ctx, pc);
  PhaseGuard guard;
  g_dirty_interp_active = 1;
  g_exec_phase = 1;
  const PsxGameProfile& profile = g_psx_game_profile;
  if (profile.probe_dispatch_site_a != 0 && pc == profile.probe_dispatch_site_a) interp_probe_site_hit(&g_site_dd954);
  else if (profile.probe_dispatch_site_b != 0 && pc == profile.probe_dispatch_site_b)
    interp_probe_site_hit(&g_site_dd264);
  // The exception sentinel: an interrupt handler returned to no resumable code.
  if (pc == PSX_EXCEPTION_SENTINEL) {
    g_sentinel_reach_dirty++;
    if (!psx_get_in_exception()) g_sentinel_reach_traps++;
    ctx->pc = 0;
    g_sentinel_reach_async = 0;
    if (psx_get_in_exception()) psx_exception_longjmp();
    latch_pczero(ctx, pc);
    end_of_run_pump(ctx);
    return 1;
  }
  const uint32_t phys = pc & kPhys;
  // Compiled code, when the text guard accepts it.
  if (psx_game_text_native_ok(pc) && run_compiled(ctx, pc)) {
    if (ctx->pc == 0) latch_pczero(ctx, pc);
    end_of_run_pump(ctx);
    return 1;
  }
  // Native overlay. Entries of overlay libraries outside clean compiled code
  // leave a register fingerprint of whichever way they ran, when armed.
  uint32_t fp_before[34];
  const bool fp = __builtin_expect(g_overlay_fp_armed != 0, 0) &&
                  !((pc & 0x1FFF0000u) != 0 && phys < g_overlay_region_floor && !dirty_ram_is_dirty(phys)) &&
                  g_psx_hooks.overlay_is_candidate(phys);
  if (fp) {
    std::memcpy(fp_before, ctx->gpr, sizeof ctx->gpr);
    fp_before[32] = ctx->hi;
    fp_before[33] = ctx->lo;
  }
  if (g_psx_hooks.overlay_dispatch(ctx, pc)) {
    if (fp) g_psx_hooks.overlay_fp_log(pc, fp_before, ctx, 1);
    if (ctx->pc == 0) latch_pczero(ctx, pc);
    end_of_run_pump(ctx);
    return 1;
  }
  // Interpretable? Code outside modified pages and the game's text must look
  // like code; its word is then marked as code.
  if (!(page_dirty(pc) || psx_game_address_in_text(pc) || in_rom(pc))) {
    if (phys > kRamTop) return 0;
    if (phys < g_overlay_region_floor && (phys < 0x10000u || phys >= g_text_image_lo)) return 0;
    uint32_t w;
    if (!interp_fetch(pc, &w)) return 0;
    if (w == 0xFFFFFFFFu || w == 0xFFFFFFFDu || !r3k_word_looks_decodable(w)) return 0;
    dirty_ram_mark_executable_range(phys, 4);
  }
  // Counters, and the plugins' function-entry hook.
  if (phys < 0x10000u || phys >= g_overlay_region_floor || page_dirty(pc)) g_dirty_window_dispatches++;
  g_unsupported_seen = 0;
  g_psx_hooks.mod_function_entry(ctx->gpr, pc);
  // Entry-PC table.
  Run run;
  run.entry = pc;
  run.ret = ret;
  run.in_text = psx_game_address_in_text(pc) != 0;
  run.slot = pc_slot(phys);
  if (__builtin_expect(g_insn_freeze_addr != 0, 0)) interp_insn_freeze_note(pc);
  if (run.slot) {
    run.slot->dispatches++;
    if (pc != g_dirty_interp_chain_target) run.slot->unchained++;
  }
  mark_dispatch_pc(phys);
  g_dirty_interp_chain_target = 0;
  // Entry poll: an interrupt due at the entry is delivered before the run.
  if (entry_poll_on()) {
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    bool poll = (PSX_LOAD(i_stat) & PSX_LOAD(i_mask)) != 0 && !psx_get_in_exception() && (sr & 0x401u) == 0x401u;
    if (!poll) poll = (++s_interp_entry_poll % 64) == 0;
    if (poll) {
      ctx->pc = pc;
      s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
      psx_check_interrupts_at(ctx, pc);
      if (ctx->pc == 0) {
        ctx->pc = pc;
      } else if (ctx->pc != pc) {
        g_dirty_ram_blocks_run++;
        g_dirty_interp_chain_target = ctx->pc;
        interp_ld_delay_commit(ctx);
        end_of_run_pump(ctx);
        return 1;
      }
    }
  }
  // The run.
  if (interpret(ctx, run) == kRunDeclined) {
    g_unsupported_seen = 0;
    ctx->pc = pc;
    return 0;
  }
  g_unsupported_seen = 0;
  if (fp) g_psx_hooks.overlay_fp_log(pc, fp_before, ctx, 0);
  // A run that returned (PC 0) is noted; a long run owes the devices a pump.
  if (ctx->pc == 0) latch_pczero(ctx, pc);
  end_of_run_pump(ctx);
  return 1;
}

void dirty_ram_interp_reset_switches(void) { psx_switches_reload(); }

void dirty_ram_interp_reset_for_tests(void) {
  dirty_ram_interp_reset_switches();
  if (g_dirty_ram_pc_table)
    std::memset(g_dirty_ram_pc_table, 0, sizeof(DirtyRamPcSlot) * DIRTY_RAM_PC_TABLE_SLOTS);
  g_dirty_interp_active = 0;
  g_exec_phase = 0;
  g_dirty_safe_resume_pc = 0;
  g_cosim_dirty_pump_site = 0;
  g_mixed_depth = 0;
  g_dirty_interp_chain_target = 0;
  g_nl_exit_code = 0;
  g_dirty_ram_blocks_run = g_dirty_ram_native_handoffs = g_dirty_ram_guard_yields = 0;
  g_dirty_window_dispatches = g_dirty_pump_count = g_dirty_pump_max_gap_insns = 0;
  g_async_rfe_fire_count = g_sentinel_reach_dirty = g_pczero_count = g_dirty_ram_unsupported_midblock = 0;
  s_last_dirty_irq_pump_insns = 0;
  s_interp_entry_poll = 0;
  g_pczero_latched = 0;
  g_dirty_ram_last_unsupported_reason = nullptr;
  g_dirty_ram_insns_run = 0;
  g_unsupported_seen = 0;
  g_unsupported_reason = nullptr;
  s_recursion_tripped = false;
  dirty_ram_ld_delay_discard();
  t_override = StackRange{};
}
