// Phases: 0 off, 1 idle until the next window, 2 waiting (up to 10 frames)
// for a safe point to snapshot at, 3 recording, 4 waiting for the load,
// 5 re-simulating. A window records `span` frames, then runs the warm-up
// replays and the three counted ones; replays 2 and 3 must agree in every
// frame for it to pass. Replay 1 is compared with the recording (restore
// drift) and with replay 2 (cold comparison); both are reported, neither fails
// the window.
#include "state/psx_selfcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/core/scheduler.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "state/boot_state.h"
#include "state/netplay_state_digest.h"
#include "state/psx_netplay.h"
#include "state/savestate.h"
#include "state/state_frontend_view.h"
#include "state/state_overlay_view.h"

namespace {

constexpr uint32_t kMaxSpan = 120;
constexpr int kPads = 8;

struct SelfCheckPad {
  uint16_t buttons;  // active low
  uint8_t sticks[4];
  uint8_t analog;
  uint8_t present;
};
static_assert(sizeof(SelfCheckPad) == 8, "pad record is 8 bytes");

struct SelfCheckFrame {
  SelfCheckPad pads[kPads];
  StateDigestParts d;
};

// The buttons the mash presses: up, down, left, right, triangle, circle,
// cross, square, L1, R1, L2, R2. Start is added separately; select never.
constexpr uint16_t sc_mash_bits[12] = {0x0010, 0x0040, 0x0080, 0x0020, 0x1000, 0x2000,
                                       0x4000, 0x8000, 0x0400, 0x0800, 0x0100, 0x0200};

int s_phase = 0;
CPUState* s_cpu = nullptr;
uint32_t s_bios_checksum = 0, s_entry_pc = 0;
uint32_t s_interval = 600, s_span = 32, s_prime = 1;
int s_fault = 0;
uint32_t s_boundary = 0, s_next_window = 900, s_arm_deadline = 0, s_window_no = 0;
uint8_t* s_blob = nullptr;
uint64_t s_blob_len = 0;
uint32_t s_snap_boundary = 0, s_snap_csv = 0;
uint64_t s_snap_host_frame = 0;
int s_load_after_present = 0;
uint32_t s_replay_idx = 0, s_pass = 0, s_prime_left = 0;
int s_warming = 0;
SelfCheckPad s_staged[kPads];
SelfCheckFrame s_rec[kMaxSpan];
SelfCheckFrame s_r1[kMaxSpan];
uint32_t s_r1_gpr[kMaxSpan][32];
uint64_t s_r1_cyc[kMaxSpan];
uint32_t s_r1_csv[kMaxSpan];
uint32_t s_r1_pc[kMaxSpan];
SelfCheckFrame s_post_load_r1;
uint32_t s_post_load_r1_gpr[32];
uint32_t s_post_load_r1_pc = 0;
uint64_t s_post_load_r1_cyc = 0, s_post_load_r1_host_frame = 0;
int s_post_load_r1_valid = 0;
uint32_t s_mismatches = 0, s_first_bad_idx = 0;
uint32_t s_cold_mismatches = 0, s_cold_first_idx = 0;
uint32_t s_drift = 0, s_drift_first_idx = 0;
char s_drift_parts[128];
uint32_t s_windows_pass = 0, s_windows_fail = 0;
int s_mash = 0;
uint32_t s_mash_rate = 75, s_mash_rng = 12648430;
int s_mash_word = 0xFFFF;
uint32_t s_mash_hold_left = 0;
int64_t s_mash_latched_boundary = -1;
uint32_t s_mash_edges = 0;

uint32_t mash_next() {
  uint32_t x = s_mash_rng;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  if (x == 0) x = 0xA5A5A5A5u;
  s_mash_rng = x;
  return x;
}

void free_blob() {
  std::free(s_blob);
  s_blob = nullptr;
  s_blob_len = 0;
}

void abort_window(const char* reason) {
  std::fprintf(stderr, "tessarin: selfcheck win#%u aborted (%s)\n", s_window_no, reason);
  free_blob();
  g_state_overlay_view.overlay_set_load_freeze(0);
  s_load_after_present = 0;
  s_warming = 0;
  s_phase = 1;
  s_next_window = s_boundary + s_interval;
}

// The digests of the machine now, from a copy of the CPU context without its
// resume PC (pad bytes left 0).
void take_digests(SelfCheckFrame* f) {
  std::memset(f->pads, 0, sizeof f->pads);
  if (s_cpu) {
    CPUState copy = *s_cpu;
    copy.pc = 0;
    state_digest_all(&copy, &f->d);
  } else {
    state_digest_all(nullptr, &f->d);
  }
}

// Names of the differing part words, joined by ","; their number.
int sc_diff_parts(const SelfCheckFrame& ref, const SelfCheckFrame& cur, char* text, size_t cap) {
  struct Part {
    const char* name;
    uint32_t StateDigestParts::*word;
  };
  static const Part parts[] = {
      {"cpu", &StateDigestParts::cpu},         {"clk", &StateDigestParts::clk},
      {"tim", &StateDigestParts::tim},         {"ram", &StateDigestParts::ram},
      {"dirty", &StateDigestParts::dirty},     {"av", &StateDigestParts::av},
      {"aux", &StateDigestParts::aux},         {"cd", &StateDigestParts::cd},
      {"spad", &StateDigestParts::spad},       {"dma", &StateDigestParts::dma},
      {"sioR", &StateDigestParts::sio_regs},   {"sioP", &StateDigestParts::sio_pads},
      {"sioM", &StateDigestParts::sio_cards},  {"sioT", &StateDigestParts::sio_transfer},
  };
  int n = 0;
  size_t len = 0;
  if (cap) text[0] = '\0';
  for (const Part& p : parts) {
    if (ref.d.*p.word == cur.d.*p.word) continue;
    ++n;
    const int w = std::snprintf(text + len, cap - len, "%s%s", len ? "," : "", p.name);
    if (w > 0 && size_t(w) < cap - len) len += size_t(w);
  }
  return n;
}

void sc_dump_gpr_diff(const uint32_t* ref, const CPUState* ctx, const char* label) {
  char list[512];
  size_t len = 0;
  int n = 0;
  const char* suffix = "";
  list[0] = '\0';
  for (int r = 0; r < 32 && ctx; ++r) {
    if (ref[r] == ctx->gpr[r]) continue;
    if (n == 12) {
      suffix = " ...";
      break;
    }
    const int w = std::snprintf(list + len, sizeof list - len, "%sr%d=%08x/%08x", n ? " " : "", r, ref[r], ctx->gpr[r]);
    if (w > 0 && size_t(w) < sizeof list - len) len += size_t(w);
    ++n;
  }
  std::fprintf(stderr, "tessarin: selfcheck %s gpr_diff n=%d %s%s\n", label, n, n ? list : "(none)", suffix);
}

void arm_load(uint32_t boundary) {
  s_phase = 4;
  s_load_after_present = 1;
  s_arm_deadline = boundary + 10;
}

bool candidate_ok(uint32_t pc) {
  if (!psx_is_dispatchable(pc) || (pc & 3u) || pc == 0x80000000u || pc == 0x80000080u || pc == 0xBFC00180u)
    return false;
  if (pc >= 0xBFC00000u && pc <= 0xBFCFFFFFu) return true;
  const uint32_t phys = pc & 0x1FFFFFFFu;
  return phys >= 0x1000u && phys <= 0x1FFFFFu;
}

void take_snapshot(CPUState* ctx, uint32_t hint) {
  const uint32_t candidates[5] = {hint, psx_last_irq_check_pc(), psx_compiled_irq_resume_pc(), ctx->gpr[31], ctx->pc};
  uint32_t pc = 0;
  for (uint32_t c : candidates)
    if (candidate_ok(c)) {
      pc = c;
      break;
    }
  if (!pc) return;
  CPUState copy = *ctx;
  copy.pc = pc;
  free_blob();
  if (!boot_state_save_buffer_raw(&copy, s_bios_checksum, s_entry_pc, &s_blob, &s_blob_len)) {
    abort_window("snap save failed");
    return;
  }
  s_cpu = ctx;
  s_snap_boundary = s_boundary;
  s_snap_csv = interrupts_get_cycles_since_vblank();
  s_snap_host_frame = s_frame_count;
  s_phase = 3;
  std::fprintf(stderr, "tessarin: selfcheck win#%u snap boundary=%u pc=0x%08x bytes=%zu span=%u csv=%u host_f=%llu%s\n",
               s_window_no, s_snap_boundary, pc, size_t(s_blob_len), s_span, s_snap_csv,
               (unsigned long long)s_snap_host_frame, pc != hint ? " (picked)" : "");
}

void sc_do_load(CPUState* ctx, const char* via) {
  s_load_after_present = 0;
  KernelBlessStats kb{};
  psx_kernel_bless_stats(&kb);
  std::fprintf(stderr,
               "tessarin: selfcheck win#%u load ambient pre pass=%d via=%s dirty_resume=%08x irq_resume=%08x "
               "irq_chk_pc=%08x irq_chk_cyc=%llu tot_chk=%llu fast_m=%u code_gen=%u stores=%llu irqctx=%llu ls_sup=%d "
               "ls_mode=%d idle_skip=%d ovl=%d txt_div=%u kb_clean=%llu kb_mism=%llu\n",
               s_window_no, s_warming ? 0 : int(s_pass + 1), via, g_dirty_safe_resume_pc, psx_compiled_irq_resume_pc(),
               psx_last_irq_check_pc(), (unsigned long long)psx_last_irq_check_cycle(),
               (unsigned long long)psx_interrupt_total_checks(), psx_interrupt_fast_maintenance(),
               g_dirty_ram_code_gen, (unsigned long long)PSX_LOAD(g_guest_store_count),
               (unsigned long long)g_irqctx_seq, g_ls_suppress_record, g_ls_mode, g_idle_skip_enabled,
               g_state_overlay_view.overlay_registered_count(), dirty_ram_text_diverged_pages(),
               (unsigned long long)kb.blessed, (unsigned long long)kb.mismatched);
  if (!boot_state_load_buffer(s_blob, s_blob_len, s_bios_checksum, s_entry_pc, ctx)) {
    abort_window("snap load failed");
    return;
  }
  psx_cycles_resync_after_restore(ctx);
  interrupts_resync_after_restore();
  interrupts_set_cycles_since_vblank(s_snap_csv);
  s_frame_count = s_snap_host_frame;
  g_state_overlay_view.overlay_clear_lazy_miss();
  spu_cd_audio_reset();
  g_state_frontend_view.rb_snap_loaded();
  gpu_vblank_release_present_flush_guard();
  gpu_vblank_clear_deferred_present();
  s_replay_idx = 0;
  s_cpu = ctx;
  s_phase = 5;
  if (s_warming) {
    std::fprintf(stderr, "tessarin: selfcheck win#%u ambient-prime begin pc=0x%08x span=%u via=%s\n", s_window_no,
                 ctx->pc, s_span, via);
  } else {
    if (s_pass == 0) {
      s_mismatches = s_first_bad_idx = 0;
      s_cold_mismatches = s_cold_first_idx = 0;
      s_drift = s_drift_first_idx = 0;
      s_drift_parts[0] = '\0';
      s_post_load_r1_valid = 0;
    }
    ++s_pass;
    SelfCheckFrame now;
    take_digests(&now);
    const unsigned long long cyc = PSX_LOAD(psx_cycle_count);
    if (s_pass == 1) {
      s_post_load_r1 = now;
      std::memcpy(s_post_load_r1_gpr, ctx->gpr, sizeof s_post_load_r1_gpr);
      s_post_load_r1_pc = ctx->pc;
      s_post_load_r1_cyc = cyc;
      s_post_load_r1_host_frame = s_frame_count;
      s_post_load_r1_valid = 1;
      std::fprintf(stderr,
                   "tessarin: selfcheck win#%u replay#1 begin pc=0x%08x span=%u post_load core=%08x ram=%08x cpu=%08x "
                   "clk=%08x cyc=%llu host_f=%llu ovl=%d freeze=%d\n",
                   s_window_no, ctx->pc, s_span, now.d.core, now.d.ram, now.d.cpu, now.d.clk, cyc,
                   (unsigned long long)s_frame_count, g_state_overlay_view.overlay_registered_count(),
                   g_state_overlay_view.overlay_load_frozen());
    } else if (s_post_load_r1_valid) {
      char parts[128];
      const SelfCheckFrame& ref = s_post_load_r1;
      const bool differ = sc_diff_parts(ref, now, parts, sizeof parts) > 0;
      std::fprintf(stderr,
                   "tessarin: selfcheck win#%u replay#%d begin pc=0x%08x span=%u post_load %s parts=%s core=%08x/%08x "
                   "ram=%08x/%08x cpu=%08x/%08x clk=%08x/%08x cyc=%llu/%llu host_f=%llu/%llu ovl=%d freeze=%d\n",
                   s_window_no, int(s_pass), ctx->pc, s_span, differ ? "MISMATCH" : "MATCH", differ ? parts : "-",
                   ref.d.core, now.d.core, ref.d.ram, now.d.ram, ref.d.cpu, now.d.cpu, ref.d.clk, now.d.clk,
                   (unsigned long long)s_post_load_r1_cyc, cyc, (unsigned long long)s_post_load_r1_host_frame,
                   (unsigned long long)s_frame_count, g_state_overlay_view.overlay_registered_count(),
                   g_state_overlay_view.overlay_load_frozen());
      char label[48];
      if (differ) {
        std::snprintf(label, sizeof label, "win#%u post_load", s_window_no);
        sc_dump_gpr_diff(s_post_load_r1_gpr, ctx, label);
      } else if (std::memcmp(s_post_load_r1_gpr, ctx->gpr, sizeof s_post_load_r1_gpr) != 0) {
        std::snprintf(label, sizeof label, "win#%u post_load_gpr", s_window_no);
        sc_dump_gpr_diff(s_post_load_r1_gpr, ctx, label);
      }
      if (ctx->pc != s_post_load_r1_pc)
        std::fprintf(stderr, "tessarin: selfcheck win#%u post_load PC 0x%08x vs 0x%08x\n", s_window_no,
                     s_post_load_r1_pc, ctx->pc);
    }
  }
  psx_scheduler_resume_at(ctx->pc);
}

void record_frame(uint32_t b) {
  const uint32_t i = b - s_snap_boundary;
  if (savestate_pending()) {
    abort_window("user savestate during record");
    return;
  }
  if (i >= 1 && i <= s_span) {
    SelfCheckFrame& f = s_rec[i - 1];
    take_digests(&f);
    std::memcpy(f.pads, s_staged, sizeof f.pads);
  }
  std::memset(s_staged, 0, sizeof s_staged);
  if (i < s_span) return;
  s_pass = 0;
  s_prime_left = s_prime;
  s_warming = s_prime > 0;
  arm_load(b);
}

void verdict(uint32_t b) {
  char drift[200];
  if (s_drift)
    std::snprintf(drift, sizeof drift, "restore-drift %u/%u (first idx=%u parts=%s)", s_drift, s_span,
                  s_drift_first_idx, s_drift_parts);
  else
    std::snprintf(drift, sizeof drift, "restore-drift 0/%u", s_span);
  char line[640];
  if (s_mismatches > 0) {
    ++s_windows_fail;
    std::snprintf(line, sizeof line,
                  "tessarin: selfcheck win#%u FAIL warm-resim(#2vs#3) mismatched=%u/%u first_idx=%u; cold(#1vs#2) "
                  "mismatched=%u/%u first_idx=%u; %s (pass=%u fail=%u)",
                  s_window_no, s_mismatches, s_span, s_first_bad_idx, s_cold_mismatches, s_span, s_cold_first_idx,
                  drift, s_windows_pass, s_windows_fail);
  } else {
    ++s_windows_pass;
    std::snprintf(line, sizeof line,
                  "tessarin: selfcheck win#%u PASS warm-resim(#2vs#3) %u/%u; cold(#1vs#2) mismatched=%u/%u; %s "
                  "(pass=%u fail=%u)",
                  s_window_no, s_span, s_span, s_cold_mismatches, s_span, drift, s_windows_pass, s_windows_fail);
  }
  if (s_mash) std::fprintf(stderr, "%s mash_edges=%u\n", line, s_mash_edges);
  else std::fprintf(stderr, "%s\n", line);
  g_state_overlay_view.overlay_set_load_freeze(0);
  free_blob();
  s_load_after_present = 0;
  s_phase = 1;
  s_next_window = b + s_interval;
}

void replay_frame(uint32_t b) {
  if (savestate_pending()) {
    abort_window("user savestate during replay");
    return;
  }
  const uint32_t t = s_replay_idx;
  const SelfCheckFrame& rec = s_rec[t];
  for (int slot = 0; slot < kPads; ++slot) {
    const SelfCheckPad& p = rec.pads[slot];
    if (!p.present) continue;
    if (sio_pad_on_multitap(slot)) sio_set_pad_config_capable(slot, 0);
    sio_set_pad_state_slot(slot, p.buttons);
    sio_set_pad_sticks(slot, p.sticks[0], p.sticks[1], p.sticks[2], p.sticks[3]);
    sio_request_pad_type(slot, p.analog ? 1 : 0);
  }
  SelfCheckFrame cur;
  take_digests(&cur);
  const uint32_t pc = s_cpu ? s_cpu->pc : 0;
  char parts[128];
  char label[48];
  if (s_warming) {
    s_replay_idx = t + 1;
    if (s_replay_idx < s_span) return;
    if (s_prime_left >= 2) {
      --s_prime_left;
      std::fprintf(stderr, "tessarin: selfcheck win#%u ambient-prime pass done (%u left)\n", s_window_no, s_prime_left);
    } else {
      s_prime_left = 0;
      std::fprintf(stderr, "tessarin: selfcheck win#%u ambient-prime done \xE2\x80\x94 starting counted resims\n",
                   s_window_no);
      s_warming = 0;
      s_pass = 0;
    }
    arm_load(b);
    return;
  }
  auto keep_reference = [&](const SelfCheckFrame& frame) {
    s_r1[t] = frame;
    if (s_cpu) std::memcpy(s_r1_gpr[t], s_cpu->gpr, sizeof s_r1_gpr[t]);
    else std::memset(s_r1_gpr[t], 0, sizeof s_r1_gpr[t]);
    s_r1_cyc[t] = PSX_LOAD(psx_cycle_count);
    s_r1_csv[t] = interrupts_get_cycles_since_vblank();
    s_r1_pc[t] = pc;
  };
  if (s_pass == 1) {
    SelfCheckFrame kept = cur;
    std::memcpy(kept.pads, rec.pads, sizeof kept.pads);
    keep_reference(kept);
    if (sc_diff_parts(rec, cur, parts, sizeof parts) > 0) {
      if (s_drift++ == 0) {
        s_drift_first_idx = t;
        std::snprintf(s_drift_parts, sizeof s_drift_parts, "%s", parts);
      }
    }
  } else if (s_pass == 2) {
    if (sc_diff_parts(s_r1[t], cur, parts, sizeof parts) > 0) {
      if (s_cold_mismatches++ == 0) {
        s_cold_first_idx = t;
        std::fprintf(stderr, "tessarin: selfcheck win#%u COLD idx=%u parts=%s raw_pc=%08x/%08x\n", s_window_no, t, parts,
                     s_r1_pc[t], pc);
        std::snprintf(label, sizeof label, "win#%u cold idx=%u", s_window_no, t);
        sc_dump_gpr_diff(s_r1_gpr[t], s_cpu, label);
        interrupts_log_last_vblank_irqctx(label);
      }
    }
    keep_reference(cur);
  } else if (s_pass == 3) {
    const SelfCheckFrame& ref = s_r1[t];
    if (sc_diff_parts(ref, cur, parts, sizeof parts) > 0) {
      const bool first = s_mismatches++ == 0;
      if (first) s_first_bad_idx = t;
      const unsigned long long cyc = PSX_LOAD(psx_cycle_count);
      std::fprintf(stderr,
                   "tessarin: selfcheck win#%u DIVERGE idx=%u parts=%s core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x "
                   "clk=%08x/%08x av=%08x/%08x cd=%08x/%08x sioT=%08x/%08x cyc=%llu/%llu d_cyc=%lld csv=%u/%u "
                   "host_f=%llu raw_pc=%08x/%08x\n",
                   s_window_no, t, parts, ref.d.core, cur.d.core, ref.d.ram, cur.d.ram, ref.d.cpu, cur.d.cpu, ref.d.clk,
                   cur.d.clk, ref.d.av, cur.d.av, ref.d.cd, cur.d.cd, ref.d.sio_transfer, cur.d.sio_transfer,
                   (unsigned long long)s_r1_cyc[t], cyc, (long long)(cyc - s_r1_cyc[t]), s_r1_csv[t],
                   interrupts_get_cycles_since_vblank(), (unsigned long long)s_frame_count, s_r1_pc[t], pc);
      if (first) {
        std::snprintf(label, sizeof label, "win#%u idx=%u", s_window_no, t);
        sc_dump_gpr_diff(s_r1_gpr[t], s_cpu, label);
        interrupts_log_last_vblank_irqctx(label);
      }
    }
  }
  s_replay_idx = t + 1;
  if (s_replay_idx < s_span) return;
  if (s_pass == 1) {
    if (s_fault) {
      s_r1[s_span / 2].d.ram ^= 1u;
      std::fprintf(stderr, "tessarin: selfcheck win#%u fault injected idx=%u\n", s_window_no, s_span / 2);
    }
    arm_load(b);
  } else if (s_pass == 2) {
    arm_load(b);
  } else {
    verdict(b);
  }
}

}  // namespace

void psx_selfcheck_init(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc) {
  const PsxSwitches& sw = psx_switches();
  if (!sw.rb_selfcheck) return;
  if (!psx_hle_scheduler_enabled()) {
    std::fprintf(stderr, "tessarin: selfcheck disabled \xE2\x80\x94 requires the HLE scheduler (rewind longjmp)\n");
    return;
  }
  s_cpu = ctx;
  s_bios_checksum = bios_checksum;
  s_entry_pc = entry_pc;
  s_interval = uint32_t(sw.rb_selfcheck_interval);
  s_span = uint32_t(sw.rb_selfcheck_span);
  s_fault = sw.rb_selfcheck_fault ? 1 : 0;
  s_prime = uint32_t(sw.rb_selfcheck_prime);
  s_mash = sw.rb_selfcheck_mash ? 1 : 0;
  s_mash_rate = uint32_t(sw.rb_selfcheck_mash_rate);
  s_mash_rng = uint32_t(sw.rb_selfcheck_mash_seed);
  s_mash_word = 0xFFFF;
  s_mash_hold_left = 0;
  s_mash_latched_boundary = -1;
  s_mash_edges = 0;
  s_phase = 1;
  s_next_window = 900;
  // Skipped idle loops would make the replays differ.
  if (psx_idle_skip_is_enabled()) {
    g_idle_skip_enabled = 0;
    std::fprintf(stderr, "tessarin: selfcheck \xE2\x80\x94 idle_skip forced off\n");
  }
  const uint32_t seed = s_mash_rng;
  std::fprintf(stderr, "tessarin: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n",
               s_interval, s_span, s_fault, s_prime, s_mash, s_mash_rate, seed);
}

void psx_selfcheck_finish_frame(int hold) {
  if (s_phase == 0) return;
  if (psx_netplay_active()) {
    std::fprintf(stderr, "tessarin: selfcheck off (netplay active)\n");
    free_blob();
    g_state_overlay_view.overlay_set_load_freeze(0);
    s_phase = 0;
    return;
  }
  if (s_phase == 5) psx_scheduler_top_level_resume_clear();
  const uint32_t b = ++s_boundary;
  switch (s_phase) {
    case 1:
      if (b >= s_next_window && !hold && fntrace_is_game_started() && !gpu_display_is_depth24() &&
          !savestate_pending()) {
        ++s_window_no;
        std::memset(s_staged, 0, sizeof s_staged);
        g_state_overlay_view.overlay_set_load_freeze(1);
        s_phase = 2;
        s_arm_deadline = b + 10;
      }
      break;
    case 2:
      std::memset(s_staged, 0, sizeof s_staged);
      if (b > s_arm_deadline) abort_window("no BB-edge save opportunity");
      break;
    case 3: record_frame(b); break;
    case 4:
      if (b > s_arm_deadline) abort_window("no BB-edge load opportunity");
      break;
    case 5: replay_frame(b); break;
    default: break;
  }
}

void psx_selfcheck_poll(CPUState* ctx, uint32_t pc) {
  if (!ctx || psx_netplay_active()) return;
  if (s_phase == 2) {
    take_snapshot(ctx, pc);
  } else if (s_phase == 4 && !s_load_after_present) {
    if (!s_blob) abort_window("no snap blob");
    else sc_do_load(ctx, "poll");
  }
}

void psx_selfcheck_flush_load(void) {
  if (s_phase != 4 || !s_load_after_present || psx_netplay_active()) return;
  if (!s_cpu) abort_window("load with null cpu");
  else if (!s_blob) abort_window("no snap blob");
  else sc_do_load(s_cpu, "present");
}

void psx_selfcheck_note_pad(int slot, uint16_t buttons, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry, int analog) {
  if ((s_phase != 2 && s_phase != 3) || slot < 0 || slot >= kPads) return;
  s_staged[slot] = SelfCheckPad{buttons, {lx, ly, rx, ry}, uint8_t(analog ? 1 : 0), 1};
}

int psx_selfcheck_mash_override(uint16_t* buttons) {
  if (!s_mash || !buttons || s_phase == 0 || s_phase == 4 || s_phase == 5) return 0;
  if (int64_t(s_boundary) != s_mash_latched_boundary) {
    s_mash_latched_boundary = s_boundary;
    if (s_mash_hold_left > 0) {
      --s_mash_hold_left;
    } else {
      int word;
      uint32_t hold;
      if (mash_next() % 100 >= s_mash_rate) {
        word = 0xFFFF;
        hold = mash_next() % 3;
      } else {
        const uint32_t more = mash_next() % 3;
        uint16_t pressed = sc_mash_bits[mash_next() % 12];
        for (uint32_t i = 0; i < more; ++i) pressed |= sc_mash_bits[mash_next() % 12];
        if (mash_next() % 100 < 8) pressed |= 0x0008;
        word = uint16_t(~pressed);
        hold = mash_next() % 3 + 1;
      }
      if (word != s_mash_word) ++s_mash_edges;
      s_mash_word = word;
      s_mash_hold_left = hold;
    }
  }
  *buttons = uint16_t(s_mash_word);
  return 1;
}

int psx_selfcheck_enabled(void) { return s_phase != 0 ? 1 : 0; }
int psx_selfcheck_resim_active(void) { return s_phase >= 3 && s_phase <= 5 ? 1 : 0; }
int psx_selfcheck_input_locked(void) { return s_phase >= 3 && s_phase <= 5 ? 1 : 0; }
int psx_selfcheck_replay_input(void) { return s_phase == 4 || s_phase == 5 ? 1 : 0; }
int psx_selfcheck_defer_present(void) { return s_phase >= 2 && s_phase <= 5 ? 1 : 0; }

void psx_selfcheck_counts(uint32_t* passed, uint32_t* failed) {
  if (passed) *passed = s_windows_pass;
  if (failed) *failed = s_windows_fail;
}

void psx_selfcheck_reset_for_test(void) {
  free_blob();
  s_phase = 0;
  s_cpu = nullptr;
  s_boundary = s_window_no = s_windows_pass = s_windows_fail = 0;
  s_next_window = 900;
  s_load_after_present = s_warming = 0;
  s_mash = 0;
}
