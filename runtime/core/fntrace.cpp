// Function-entry trace and game start: every dispatched target passes here
// first. Keeps the short rings the crash report reads, feeds the mod and
// translation dispatch hooks, notices flattened call bails, detects the start
// of the game's executable and, when asked, records function entries.
#include "runtime/core/fntrace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/core/scheduler.h"

DispatchTailRecord g_disp_tail[DISP_TAIL_SIZE];
uint64_t g_disp_tail_seq = 0;
StackDomainRecord g_spdom_ring[SPDOM_RING_SIZE];
uint64_t g_spdom_seq = 0;
FnTraceRecord* g_fntrace_ring = nullptr;
uint64_t g_fntrace_seq = 0;
int32_t g_insn_log_frozen = 0;

namespace {

int s_game_started = 0;
uint32_t s_game_entry_phys = 0;
uint32_t s_spdom_prev_sp = 0;
uint64_t s_last_flat = 0;
uint32_t s_arm_targets[FNTRACE_ARM_MAX];
uint32_t s_arm_count = 0;
int s_arm_record_all = 0;
bool s_ring_failed = false;

bool armed(uint32_t pc) {
  for (uint32_t i = 0; i < s_arm_count; ++i)
    if (s_arm_targets[i] == pc) return true;
  return false;
}

void append_record(CPUState* ctx, uint32_t pc) {
  if (!g_fntrace_ring) {
    if (s_ring_failed) return;
    // 144 MiB: allocated only when tracing is actually on.
    g_fntrace_ring = static_cast<FnTraceRecord*>(std::calloc(FNTRACE_RING_SIZE, sizeof(FnTraceRecord)));
    if (!g_fntrace_ring) {
      s_ring_failed = true;
      return;
    }
  }
  const uint32_t* g = ctx->gpr;
  g_fntrace_ring[g_fntrace_seq & (FNTRACE_RING_SIZE - 1)] = {
      static_cast<uint32_t>(s_frame_count), pc, g[31], g[4], g[5], g[6], g[7], g[19], g[29]};
  g_fntrace_seq++;
}

}  // namespace

void fntrace_record(CPUState* ctx, uint32_t pc) {
  g_psx_hooks.mod_on_dispatch(pc);
  const uint32_t ra = ctx->gpr[31], sp = ctx->gpr[29];
  DispatchTailRecord& t = g_disp_tail[g_disp_tail_seq & (DISP_TAIL_SIZE - 1)];
  t.pc = pc;
  t.ra = ra;
  t.sp = sp;
  g_disp_tail_seq++;
  t.cycle = psx_get_cycle_count();
  if ((sp ^ s_spdom_prev_sp) > 0xFFFFu) {
    if (s_spdom_prev_sp != 0) {
      StackDomainRecord& r = g_spdom_ring[g_spdom_seq & (SPDOM_RING_SIZE - 1)];
      const uint32_t p = psx_read_word(0x108);
      r = {g_spdom_seq, psx_get_cycle_count(), s_spdom_prev_sp, sp, pc, ra, p ? psx_read_word(p) : 0,
           static_cast<uint32_t>(s_frame_count)};
      g_spdom_seq++;
    }
    s_spdom_prev_sp = sp;
  }
  g_psx_hooks.text_xlate_on_dispatch(ctx, pc);
  if (g_psx_hooks.parity_trace_is_armed())
    g_psx_hooks.parity_trace_record(0, pc, ra, sp, pc, [](void* c, uint32_t a) { return parity_rw_cb(static_cast<CPUState*>(c), a); },
                        ctx);
  if (g_psx_bail_flattened != s_last_flat) {
    s_last_flat = g_psx_bail_flattened;
    psx_bail_record(g_debug_current_func_addr, sp, pc, ra);
  }
  fntrace_maybe_mark_game_started(ctx, pc);
  const int was_frozen = g_insn_log_frozen;
  if ((pc & 0x1FFFFFC0u) == 0) g_insn_log_frozen = 1;
  if ((psx_switches().fntrace_all || s_arm_record_all || armed(pc)) && !was_frozen) append_record(ctx, pc);
}

void fntrace_set_game_range(uint32_t entry, uint32_t) {
  s_game_started = 0;
  s_game_entry_phys = entry & 0x1FFFFFFFu;
}

int fntrace_is_game_started(void) { return s_game_started; }

void fntrace_maybe_mark_game_started(CPUState* ctx, uint32_t pc) {
  if (s_game_started || s_game_entry_phys == 0) return;
  const bool at_entry = (pc & 0x1FFFFFFFu) == s_game_entry_phys;
  if (at_entry || (dirty_ram_text_image_registered() && psx_game_address_in_text(pc) && psx_game_text_native_ok(pc)))
    fntrace_mark_game_started(ctx);
}

void fntrace_mark_game_started(CPUState* ctx) {
  if (s_game_started) return;
  s_game_started = 1;
  dirty_ram_clear_image_baseline();
  memory_clear_low_boot_scratch();
  g_psx_hooks.cdrom_notify_game_started();
  g_psx_hooks.boot_state_trigger_capture(ctx);
}

void fntrace_arm(uint32_t addr) {
  if (addr == 0) {
    fntrace_arm_clear();
    return;
  }
  if (addr == 0xFFFFFFFFu) {
    s_arm_record_all = 1;
    return;
  }
  if (armed(addr) || s_arm_count >= FNTRACE_ARM_MAX) return;
  s_arm_targets[s_arm_count++] = addr;
}

void fntrace_arm_clear(void) {
  s_arm_count = 0;
  s_arm_record_all = 0;
}
uint32_t fntrace_arm_count(void) { return s_arm_count; }
uint32_t fntrace_arm_get(uint32_t i) { return i < s_arm_count ? s_arm_targets[i] : 0; }
int fntrace_arm_record_all(void) { return s_arm_record_all; }

void fntrace_arm_from_env(const char* name) {
  const char* v = psx_switch_text(name).c_str();
  if (!*v) return;
  auto sep = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';'; };
  const char* p = v;
  while (*p) {
    if (sep(*p)) {
      ++p;
      continue;
    }
    if ((p[0] == 'a' || p[0] == 'A') && (p[1] == 'l' || p[1] == 'L') && (p[2] == 'l' || p[2] == 'L') &&
        (p[3] == '\0' || sep(p[3]))) {
      s_arm_record_all = 1;
      p += 3;
      continue;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(p, &end, 0);
    if (end != p && (*p >= '0' && *p <= '9')) {
      fntrace_arm(static_cast<uint32_t>(n));
      p = end;
      continue;
    }
    while (*p && !sep(*p)) ++p;  // not a number: skip the token
  }
}

void fntrace_clear(void) { g_fntrace_seq = 0; }
uint32_t parity_rw_cb(CPUState* ctx, uint32_t addr) { return ctx->read_word(addr); }
uint32_t parity_host_frame(void) { return static_cast<uint32_t>(s_frame_count); }
uint64_t parity_host_cycle(void) { return psx_get_cycle_count(); }

void fntrace_reset_for_tests(void) {
  s_game_started = 0;
  s_game_entry_phys = 0;
  s_spdom_prev_sp = 0;
  s_last_flat = 0;
  s_arm_count = 0;
  s_arm_record_all = 0;
  psx_switches_reload();
  g_insn_log_frozen = 0;
  g_disp_tail_seq = 0;
  g_spdom_seq = 0;
  g_fntrace_seq = 0;
}
