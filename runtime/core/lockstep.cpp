// Lockstep record and replay. One recorder, three users: the shadow
// verification of native overlay code, the block verifier and the function
// verifier. A replay runs the interpreter on a private copy of the registers
// with the memory accessors answering from the trace, so the replay never
// touches guest memory or the clock.
#include "runtime/core/lockstep.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/text_out.h"

int32_t g_ls_mode = 0;
int32_t g_ls_replay_active = 0;
int32_t g_ls_suppress_record = 0;
static uint32_t s_ls_cur_pc = 0;  // guest PC the replay is executing (mismatches report it)

void ls_set_mode(int32_t mode) {
  g_ls_mode = mode;
  psx_store_arm(PSX_STORE_ARM_LOCKSTEP, mode != 0);
}

namespace {

LsTraceEntry* s_ls_trace = nullptr;  // allocated on first use
int s_ls_trace_n = 0, s_ls_trace_idx = 0, s_ls_overflow = 0;
int s_ls_mismatch = 0, s_ls_replay_done = 0, s_ls_m_kind = 0;
uint32_t s_ls_m_pc = 0, s_ls_m_addr = 0, s_ls_m_exp = 0, s_ls_m_act = 0;
int s_ls_shadow_owner = 0, s_ls_shadow_saw_exception = 0;

// Effects verifier: the copy of memory as the recorded run found it, the
// replay's own writes over it, and where the replay stands in the recorded
// I/O accesses.
constexpr int kEffectsOwner = 3;
constexpr uint32_t kRamBytes = 0x200000u, kScratchBytes = 0x400u;
uint8_t* s_fx_ram = nullptr;
uint8_t s_fx_scratch[kScratchBytes];
CPUState s_fx_R0;
int s_fx_saw_exception = 0;
int s_fx_replaying = 0;
int s_fx_io_idx = 0;         // next trace entry to look at for I/O
int s_fx_io_mismatch = 0;    // first I/O difference seen by the replay
uint32_t s_fx_io_addr = 0, s_fx_io_native = 0, s_fx_io_replay = 0;
std::unordered_map<uint32_t, uint8_t> s_fx_replay_writes;  // memory key -> the replay's last byte
// The sandbox (a native run checked against a recorded guest run): where a
// run that strays is abandoned to, and how many safe points it may pass.
int s_sbx_active = 0;
std::jmp_buf s_sbx_escape;
uint32_t s_sbx_safe_points = 0, s_sbx_max_safe_points = 0;
enum SandboxEscape { kSbxIo = 1, kSbxBudget = 2, kSbxTrap = 3, kSbxSyscall = 4 };

struct Divergence {
  int found = 0, kind = 0;
  uint32_t frame = 0, block = 0, pc = 0, addr = 0, interp = 0, compiled = 0;
  int reg = 0;
  int idx = 0;
  LsTraceEntry trace[48];
  int trace_n = 0;
};

// Block verifier.
uint32_t s_ls_frame_lo = 0, s_ls_frame_hi = 0;
int s_ls_record_only = 0, s_ls_prev_valid = 0;
uint32_t s_ls_block = 0;
CPUState s_ls_R0;
Divergence s_ls_div;
uint64_t s_ls_blocks_checked = 0;

// Function verifier.
uint32_t s_lsf_frame_lo = 0, s_lsf_frame_hi = 0;
int s_lsf_record_only = 0, s_lsf_active = 0, s_lsf_recording = 0, s_lsf_saw_irq = 0;
uint32_t s_lsf_dispatch_entry = 0, s_lsf_entry = 0, s_lsf_frame = 0;
CPUState s_lsf_R0;
Divergence s_lsf_div;
uint64_t s_lsf_checked = 0, s_lsf_skip_irq = 0, s_lsf_skip_overflow = 0, s_lsf_skip_unhandled = 0,
         s_lsf_skip_conflict = 0, s_lsf_skip_disabled = 0;
uint32_t s_lsf_trace_ops = 0, s_lsf_replay_ops = 0, s_lsf_steps = 0;

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

bool ensure_trace() {
  if (!s_ls_trace) s_ls_trace = static_cast<LsTraceEntry*>(std::calloc(LS_TRACE_SIZE, sizeof(LsTraceEntry)));
  return s_ls_trace != nullptr;
}

void clear_trace_and_outcome() {
  s_ls_trace_n = s_ls_trace_idx = s_ls_overflow = 0;
  s_ls_mismatch = s_ls_replay_done = s_ls_m_kind = 0;
  s_ls_m_pc = s_ls_m_addr = s_ls_m_exp = s_ls_m_act = 0;
}

void reset_replay_outcome() {
  s_ls_trace_idx = 0;
  s_ls_mismatch = s_ls_replay_done = s_ls_m_kind = 0;
  s_ls_m_pc = s_ls_m_addr = s_ls_m_exp = s_ls_m_act = 0;
}

void append(uint8_t kind, uint32_t addr, uint32_t size, uint32_t value) {
  if (!ensure_trace() || s_ls_trace_n >= LS_TRACE_SIZE) {
    s_ls_overflow = 1;
    return;
  }
  s_ls_trace[s_ls_trace_n++] = LsTraceEntry{kind, static_cast<uint8_t>(size), addr, value};
}

void mismatch(int kind, uint32_t addr, uint32_t exp, uint32_t act) {
  if (s_ls_mismatch) return;
  s_ls_mismatch = 1;
  s_ls_m_kind = kind;
  s_ls_m_pc = s_ls_cur_pc;
  s_ls_m_addr = addr;
  s_ls_m_exp = exp;
  s_ls_m_act = act;
}

// Replay of the interpreter from a register copy. Stops at the first control
// transfer when `single_block`, at end_pc (low 29 bits, with every access
// consumed when `need_all`), after max_steps, or on a mismatch, an exhausted
// trace or a refused word.
enum ReplayEnd { kReachedEnd, kMismatch, kExhausted, kUnsupported, kCap, kLeftover, kTransfer };

// The refusal record, the load-delay record and the debug globals belong to
// the live run: a replay sets them aside, starts from clean ones and puts the
// live ones back when it ends.
struct LiveInterpreterRecords {
  int unsupported_seen;
  uint32_t unsupported_pc, unsupported_insn;
  const char* unsupported_reason;
  uint64_t dirty_ram_aborts;
  int pending_armed, pending_age;
  uint32_t pending_rt, pending_val;
  uint32_t last_store_pc, current_func_addr;
  uint64_t insns_run;

  static LiveInterpreterRecords set_aside() {
    LiveInterpreterRecords live{g_unsupported_seen,   g_unsupported_pc,   g_unsupported_insn,
                                g_unsupported_reason, g_dirty_ram_aborts, s_ld_pend_armed,
                                s_ld_pend_age,        s_ld_pend_rt,       s_ld_pend_val,
                                g_debug_last_store_pc, g_debug_current_func_addr, g_dirty_ram_insns_run};
    dirty_ram_ld_delay_discard();
    g_unsupported_seen = 0;
    return live;
  }
  void put_back() const {
    g_unsupported_seen = unsupported_seen;
    g_unsupported_pc = unsupported_pc;
    g_unsupported_insn = unsupported_insn;
    g_unsupported_reason = unsupported_reason;
    g_dirty_ram_aborts = dirty_ram_aborts;
    s_ld_pend_armed = pending_armed;
    s_ld_pend_age = pending_age;
    s_ld_pend_rt = pending_rt;
    s_ld_pend_val = pending_val;
    g_debug_last_store_pc = last_store_pc;
    g_debug_current_func_addr = current_func_addr;
    g_dirty_ram_insns_run = insns_run;
  }
};

struct ReplayResult {
  ReplayEnd end;
  CPUState regs;
  uint32_t pc;
  uint32_t steps;
  uint32_t refused_word;
};

ReplayResult replay(const CPUState& start, uint32_t from_pc, uint32_t end_pc, bool single_block, bool need_all,
                    uint32_t max_steps) {
  ReplayResult rr{};
  rr.regs = start;
  CPUState& c = rr.regs;
  psx_cyc_batch_flush();
  const LiveInterpreterRecords live = LiveInterpreterRecords::set_aside();
  const int32_t mode = g_ls_mode, rep = g_ls_replay_active;
  g_ls_replay_active = 1;
  ls_set_mode(2);
  uint32_t pc = from_pc;
  rr.end = kCap;
  while (rr.steps < max_steps) {
    if (!single_block && ((pc ^ end_pc) & 0x1FFFFFFFu) == 0) {
      if (!need_all || s_ls_trace_idx >= s_ls_trace_n) {
        rr.end = kReachedEnd;
        break;
      }
    }
    if (single_block && rr.steps > 0 && ((pc ^ end_pc) & 0x1FFFFFFFu) == 0) {
      rr.end = kReachedEnd;
      break;
    }
    // Replays run RAM code only: a replay that leaves RAM stops there.
    if ((pc & 0x1FFFFFFFu) > 0x1FFFFFu) break;
    const uint32_t w = fetch_word(pc & 0x1FFFFFFFu);
    s_ls_cur_pc = pc;
    uint32_t next;
    const int res = exec_one_fetched(&c, pc, w, &next);
    rr.steps++;
    if (g_unsupported_seen) {
      rr.end = kUnsupported;
      rr.refused_word = g_unsupported_insn;
      break;
    }
    if (s_ls_mismatch) {
      rr.end = kMismatch;
      break;
    }
    if (s_ls_replay_done) {
      rr.end = kExhausted;
      break;
    }
    pc = res ? c.pc : next;
    if (res && single_block) {
      rr.end = kTransfer;
      break;
    }
  }
  dirty_ram_ld_delay_flush(c.gpr);
  rr.pc = pc;
  ls_set_mode(mode);
  g_ls_replay_active = rep;
  live.put_back();
  return rr;
}

void copy_trace(Divergence& d) {
  d.idx = s_ls_trace_idx;
  d.trace_n = s_ls_trace_n < 48 ? s_ls_trace_n : 48;
  if (s_ls_trace) std::memcpy(d.trace, s_ls_trace, sizeof(LsTraceEntry) * static_cast<size_t>(d.trace_n));
}

// Block replay up to the leader end_pc.
void ls_replay_and_compare(uint32_t frame, uint32_t end_pc) {
  reset_replay_outcome();
  const ReplayResult rr = replay(s_ls_R0, s_ls_block | 0x80000000u, end_pc, true, false, 512);
  s_ls_blocks_checked++;
  if ((rr.end == kMismatch) && !s_ls_div.found) {
    Divergence& d = s_ls_div;
    d.found = 1;
    d.kind = s_ls_m_kind == 1 ? 5 : s_ls_m_kind == 2 ? 6 : 4;
    d.frame = frame;
    d.block = s_ls_block;
    d.pc = s_ls_m_pc;
    d.addr = s_ls_m_addr;
    d.interp = s_ls_m_exp;
    d.compiled = s_ls_m_act;
    d.reg = 0;
    copy_trace(d);
  }
}

void lsf_record(int kind, uint32_t pc, uint32_t addr, uint32_t interp, uint32_t compiled, int reg) {
  if (s_lsf_div.found) return;
  Divergence& d = s_lsf_div;
  d.found = 1;
  d.kind = kind;
  d.frame = s_lsf_frame;
  d.block = s_lsf_entry;
  d.pc = pc;
  d.addr = addr;
  d.interp = interp;
  d.compiled = compiled;
  d.reg = reg;
  copy_trace(d);
}

// Function replay: the interpreter from the entry registers to the compiled
// run's final PC, then the final registers.
void lsf_replay_and_compare(const CPUState* fin, uint32_t frame, uint32_t entry) {
  (void)frame;
  reset_replay_outcome();
  // A compiled function that returned left no resume PC: it went back to its
  // caller through register 31.
  const uint32_t final_pc = fin->pc ? fin->pc : fin->gpr[31];
  const ReplayResult rr = replay(s_lsf_R0, entry, final_pc, false, true, 250000);
  s_lsf_checked++;
  s_lsf_trace_ops = static_cast<uint32_t>(s_ls_trace_n);
  s_lsf_replay_ops = static_cast<uint32_t>(s_ls_trace_idx);
  s_lsf_steps = rr.steps;
  switch (rr.end) {
    case kMismatch:
      lsf_record(s_ls_m_kind == 1 ? 6 : s_ls_m_kind == 2 ? 7 : 5, s_ls_m_pc, s_ls_m_addr, s_ls_m_exp, s_ls_m_act, 0);
      return;
    case kExhausted:
      lsf_record(8, s_ls_cur_pc, 0, static_cast<uint32_t>(s_ls_trace_n), static_cast<uint32_t>(s_ls_trace_idx), 0);
      return;
    case kUnsupported:
      lsf_record(11, s_ls_cur_pc, 0, 0, rr.refused_word, 0);
      return;
    case kCap:
    case kTransfer:
      if (((rr.pc ^ final_pc) & 0x1FFFFFFFu) == 0 && s_ls_trace_idx < s_ls_trace_n)
        lsf_record(9, rr.pc, 0, static_cast<uint32_t>(s_ls_trace_n), static_cast<uint32_t>(s_ls_trace_idx), 0);
      else
        lsf_record(10, rr.pc, 0, final_pc, rr.pc, 0);
      return;
    case kLeftover:
    case kReachedEnd:
      break;
  }
  const CPUState& r = rr.regs;
  if (((rr.pc ^ final_pc) & 0x1FFFFFFFu) != 0) {
    lsf_record(4, rr.pc, 0, rr.pc, final_pc, 0);
    return;
  }
  for (int i = 0; i < 32; i++) {
    if (r.gpr[i] != fin->gpr[i]) {
      lsf_record(1, rr.pc, 0, r.gpr[i], fin->gpr[i], i);
      return;
    }
  }
  if (r.hi != fin->hi) lsf_record(2, rr.pc, 0, r.hi, fin->hi, 0);
  else if (r.lo != fin->lo) lsf_record(3, rr.pc, 0, r.lo, fin->lo, 0);
}

const char* block_kind_name(int k) {
  static const char* const n[] = {"none",      "reg",        "hi",          "lo",
                                  "write-val", "read-addr",  "write-addr", "trace-exhausted",
                                  "compiled-extra-ops", "path-cap"};
  return k >= 0 && k <= 9 ? n[k] : "none";
}
const char* func_kind_name(int k) {
  static const char* const n[] = {"none",       "gpr",        "hi",           "lo",
                                  "pc",         "write-val",  "read-addr",    "write-addr",
                                  "trace-exhausted", "trace-leftover", "path-cap", "unsupported"};
  return k >= 0 && k <= 11 ? n[k] : "none";
}

using Out = PsxTextOut;

void put_trace(Out& o, const Divergence& d) {
  o.put("\"trace\":[");
  for (int i = 0; i < d.trace_n; i++) {
    if (o.left() < 48) break;
    const LsTraceEntry& e = d.trace[i];
    o.put("%s\"%c%d:%08X=%08X\"", i ? "," : "", e.kind ? 'W' : 'R', e.size, e.addr, e.value);
  }
  o.put("]}");
}


// ---- effects verifier: memory model of the replay -----------------------------

// Where a guest address lives for the comparison: 1..0x200000 RAM bytes (key
// = offset + 1), 0x80000000 + offset for the scratchpad, 0 for anything else
// (I/O, the ROM and the rest, which the replay does not model as memory).
uint32_t fx_key(uint32_t addr) {
  if (addr > 0xBFFFFFFFu) return 0;
  const uint32_t p = addr & 0x1FFFFFFFu;
  if (p < 0x800000u) return (p & (kRamBytes - 1)) + 1;
  if (p >= 0x1F800000u && p < 0x1F800000u + kScratchBytes) return 0x80000000u + (p - 0x1F800000u);
  return 0;
}

uint8_t fx_initial(uint32_t key) {
  return key >= 0x80000000u ? s_fx_scratch[key - 0x80000000u] : s_fx_ram[key - 1];
}

uint8_t fx_byte(uint32_t key) {
  const auto it = s_fx_replay_writes.find(key);
  return it != s_fx_replay_writes.end() ? it->second : fx_initial(key);
}

bool fx_is_rom(uint32_t addr) {
  const uint32_t p = addr & 0x1FFFFFFFu;
  return addr <= 0xBFFFFFFFu && p >= 0x1FC00000u && p < 0x1FC80000u;
}

void fx_io_differs(uint32_t addr, uint32_t native, uint32_t replay) {
  if (s_fx_io_mismatch) return;
  s_fx_io_mismatch = 1;
  s_fx_io_addr = addr;
  s_fx_io_native = native;
  s_fx_io_replay = replay;
  // A native run in the sandbox has no device to talk to past this point: it
  // is abandoned here rather than left to run on made-up values.
  if (s_sbx_active) std::longjmp(s_sbx_escape, kSbxIo);
}

// The next recorded I/O access (memory accesses are skipped), or null.
const LsTraceEntry* fx_next_io() {
  while (s_fx_io_idx < s_ls_trace_n) {
    const LsTraceEntry& e = s_ls_trace[s_fx_io_idx++];
    if (fx_key(e.addr) == 0 && !(e.kind == 0 && fx_is_rom(e.addr))) return &e;
  }
  return nullptr;
}

uint32_t fx_read(uint32_t addr, uint32_t size) {
  if (fx_key(addr) != 0) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; i++) v |= static_cast<uint32_t>(fx_byte(fx_key(addr + i))) << (8 * i);
    return v;
  }
  if (fx_is_rom(addr)) {
    uint32_t v = 0;
    std::memcpy(&v, memory_get_bios_ptr() + ((addr & 0x1FFFFFFFu) - 0x1FC00000u), size);
    return v;
  }
  const LsTraceEntry* e = fx_next_io();
  if (!e || e->kind != 0 || e->size != size || e->addr != addr) {
    fx_io_differs(addr, e ? e->addr : 0, addr);
    return 0;
  }
  return e->value;
}

void fx_write(uint32_t addr, uint32_t size, uint32_t value) {
  if (fx_key(addr) != 0) {
    for (uint32_t i = 0; i < size; i++)
      s_fx_replay_writes[fx_key(addr + i)] = static_cast<uint8_t>(value >> (8 * i));
    return;
  }
  const LsTraceEntry* e = fx_next_io();
  if (!e || e->kind != 1 || e->size != size || e->addr != addr) {
    fx_io_differs(addr, e ? e->addr : 0, addr);
    return;
  }
  if (e->value != value) fx_io_differs(addr, e->value, value);
}

// The replay over the copy of memory: accesses answered by the model, the
// clock and the devices left alone.
void fx_replay_begin() {
  s_fx_replay_writes.clear();
  s_fx_io_idx = 0;
  s_fx_io_mismatch = 0;
  s_fx_replaying = 1;
  g_ls_replay_active = 1;
  ls_set_mode(2);
}

void fx_replay_end() {
  s_fx_replaying = 0;
  ls_set_mode(0);
  g_ls_replay_active = 0;
}

// The effects of two finished runs of one stretch, one recorded live (the
// trace) and one replayed over the copy of memory (its own writes), once both
// reached the same exit: I/O the recorded run made that the replayed one did
// not, the final value of every byte either wrote (unwritten: as found), then
// the registers in compare_mask. Which of the two is the hand-written code's
// is given by `trace_is_native`; the outcome's native and replay values are
// always the hand-written code's and the guest code's.
void compare_effects(const CPUState& native_final, const CPUState& guest_final, bool trace_is_native,
                     uint32_t compare_mask, LsEffectsOutcome& r) {
  r.verdict = LS_EFFECTS_DIFFERENT;
  auto put = [&](int kind, uint32_t addr, uint32_t traced, uint32_t replayed) {
    r.kind = kind;
    r.addr = addr;
    r.native = trace_is_native ? traced : replayed;
    r.replay = trace_is_native ? replayed : traced;
  };
  if (const LsTraceEntry* left = fx_next_io()) return put(LS_EFFECT_IO, left->addr, left->value, 0);
  std::map<uint32_t, uint8_t> traced_bytes, replayed_bytes;
  for (int i = 0; i < s_ls_trace_n; i++) {
    const LsTraceEntry& e = s_ls_trace[i];
    if (e.kind != 1 || fx_key(e.addr) == 0) continue;
    for (uint32_t b = 0; b < e.size; b++) traced_bytes[fx_key(e.addr + b)] = static_cast<uint8_t>(e.value >> (8 * b));
  }
  for (const auto& [key, v] : s_fx_replay_writes) replayed_bytes[key] = v;
  uint32_t diff_key = 0;
  uint8_t diff_traced = 0, diff_replayed = 0;
  auto consider = [&](uint32_t key) {
    const auto t = traced_bytes.find(key);
    const auto p = replayed_bytes.find(key);
    const uint8_t tv = t != traced_bytes.end() ? t->second : fx_initial(key);
    const uint8_t pv = p != replayed_bytes.end() ? p->second : fx_initial(key);
    if (tv != pv && (diff_key == 0 || key < diff_key)) {
      diff_key = key;
      diff_traced = tv;
      diff_replayed = pv;
    }
  };
  for (const auto& kv : traced_bytes) consider(kv.first);
  for (const auto& kv : replayed_bytes) consider(kv.first);
  if (diff_key != 0)
    return put(LS_EFFECT_MEMORY, diff_key >= 0x80000000u ? 0x1F800000u + (diff_key - 0x80000000u) : diff_key - 1,
               diff_traced, diff_replayed);
  for (uint32_t i = 1; i < 32; i++) {
    if (!(compare_mask & (1u << i)) || native_final.gpr[i] == guest_final.gpr[i]) continue;
    r.kind = LS_EFFECT_REGISTER;
    r.addr = i;
    r.native = native_final.gpr[i];
    r.replay = guest_final.gpr[i];
    return;
  }
  r.verdict = LS_EFFECTS_SAME;
  r.kind = LS_EFFECT_NONE;
}

}  // namespace

// ---- hooks -------------------------------------------------------------------

uint32_t ls_read_hook(uint32_t addr, uint32_t size, uint32_t value) {
  if (g_ls_mode == 1) {
    append(0, addr, size, value);
    return value;
  }
  if (g_ls_mode != 2) return value;
  if (s_fx_replaying) return fx_read(addr, size);
  if (!s_ls_trace || s_ls_trace_idx >= s_ls_trace_n) {
    s_ls_replay_done = 1;
    return 0;
  }
  const LsTraceEntry& e = s_ls_trace[s_ls_trace_idx];
  if (e.kind == 0 && e.size == size && e.addr == addr) {
    s_ls_trace_idx++;
    return e.value;
  }
  mismatch(1, addr, addr, e.addr);
  return 0;
}

void ls_write_hook(uint32_t addr, uint32_t size, uint32_t value) {
  if (g_ls_mode == 1) {
    append(1, addr, size, value);
    return;
  }
  if (g_ls_mode != 2) return;
  if (s_fx_replaying) {
    fx_write(addr, size, value);
    return;
  }
  if (!s_ls_trace || s_ls_trace_idx >= s_ls_trace_n) {
    s_ls_replay_done = 1;
    return;
  }
  const LsTraceEntry& e = s_ls_trace[s_ls_trace_idx];
  if (e.kind == 1 && e.size == size && e.addr == addr) {
    s_ls_trace_idx++;
    if (e.value != value) mismatch(3, addr, value, e.value);
    return;
  }
  mismatch(2, addr, addr, e.addr);
}

void ls_note_exception_entry(void) {
  if (s_lsf_active) s_lsf_saw_irq = 1;
  if (s_ls_shadow_owner == kEffectsOwner) s_fx_saw_exception = 1;
  if (s_ls_shadow_owner == 1) s_ls_shadow_saw_exception = 1;
}

void ls_suppress_begin(void) { g_ls_suppress_record++; }
void ls_suppress_end(void) {
  if (g_ls_suppress_record > 0) g_ls_suppress_record--;
}

void ls_get_outcome(LsReplayOutcome* out) {
  *out = LsReplayOutcome{s_ls_mismatch, s_ls_replay_done, s_ls_m_kind, s_ls_m_pc, s_ls_m_addr, s_ls_m_exp,
                         s_ls_m_act,    s_ls_trace_n,     s_ls_trace_idx, s_ls_overflow};
}

// ---- shadow API ----------------------------------------------------------------

int ls_shadow_record_begin(void) {
  if (s_ls_shadow_owner || g_ls_mode || g_ls_replay_active || s_lsf_active || s_ls_prev_valid) return 0;
  if (!ensure_trace()) return 0;
  clear_trace_and_outcome();
  s_ls_shadow_owner = 1;
  s_ls_shadow_saw_exception = 0;
  ls_set_mode(1);
  return 1;
}

int ls_shadow_record_end(int* count, int* saw_exception) {
  if (s_ls_shadow_owner != 1) return 0;
  ls_set_mode(0);
  s_ls_shadow_owner = 0;
  if (count) *count = s_ls_trace_n;
  if (saw_exception) *saw_exception = s_ls_shadow_saw_exception;
  return s_ls_overflow ? 0 : 1;
}

int ls_shadow_replay_begin(void) {
  if (s_ls_shadow_owner || g_ls_mode || g_ls_replay_active || s_lsf_active || s_ls_prev_valid || s_ls_overflow)
    return 0;
  reset_replay_outcome();
  s_ls_shadow_owner = 2;
  g_ls_replay_active = 1;
  ls_set_mode(2);
  return 1;
}

int ls_shadow_replay_end(int* consumed, int* kind, int* pc, int* addr, int* expected, int* actual) {
  if (s_ls_shadow_owner != 2) return 0;
  if (consumed) *consumed = s_ls_trace_idx;
  if (kind) *kind = s_ls_m_kind;
  if (pc) *pc = static_cast<int>(s_ls_m_pc);
  if (addr) *addr = static_cast<int>(s_ls_m_addr);
  if (expected) *expected = static_cast<int>(s_ls_m_exp);
  if (actual) *actual = static_cast<int>(s_ls_m_act);
  const int ok = !s_ls_mismatch && !s_ls_replay_done && s_ls_trace_idx == s_ls_trace_n;
  ls_shadow_abort();
  return ok ? 1 : 0;
}

void ls_shadow_abort(void) {
  ls_set_mode(0);
  g_ls_replay_active = 0;
  s_ls_shadow_owner = 0;
  s_ls_shadow_saw_exception = 0;
}

// ---- verifiers -----------------------------------------------------------------

void ls_set_window(uint32_t lo, uint32_t hi) {
  s_ls_frame_lo = lo;
  s_ls_frame_hi = hi;
}
void ls_set_record_only(int on) { s_ls_record_only = on; }
void ls_func_set_window(uint32_t lo, uint32_t hi) {
  s_lsf_frame_lo = lo;
  s_lsf_frame_hi = hi;
}
void ls_func_set_record_only(int on) { s_lsf_record_only = on; }

void ls_func_enter(uint32_t pc, const CPUState* ctx) {
  if ((s_lsf_frame_lo == 0 && s_lsf_frame_hi == 0) || s_lsf_div.found || !ctx) return;
  if (g_ls_replay_active || g_ls_mode || s_lsf_active || s_ls_shadow_owner) {
    s_lsf_skip_conflict++;
    return;
  }
  if (psx_get_in_exception()) {
    s_lsf_skip_irq++;
    return;
  }
  const uint32_t f = frame_now();
  const uint32_t phys = pc & 0x1FFFFFFFu;
  if (f >= s_lsf_frame_lo && f <= s_lsf_frame_hi && phys >= 0x10000u && phys <= 0x1FFFFFu) {
    s_lsf_dispatch_entry = pc;
    s_lsf_entry = pc;
    s_lsf_frame = f;
    s_lsf_saw_irq = 0;
    s_lsf_active = 1;
    s_lsf_recording = 0;
  } else {
    s_lsf_skip_disabled++;
  }
}

void ls_func_exit(uint32_t pc, const CPUState* ctx, int ran) {
  if (!s_lsf_active) return;
  ls_set_mode(0);
  s_lsf_active = 0;
  const int recording = s_lsf_recording;
  s_lsf_recording = 0;
  if (pc != s_lsf_dispatch_entry) {
    s_lsf_skip_conflict++;
    return;
  }
  if (!recording || !ran || !ctx) s_lsf_skip_unhandled++;
  else if (s_lsf_saw_irq) s_lsf_skip_irq++;
  else if (s_ls_overflow) s_lsf_skip_overflow++;
  else if (s_lsf_record_only) s_lsf_checked++;
  else lsf_replay_and_compare(ctx, s_lsf_frame, s_lsf_entry);
}

void ls_at_leader(uint32_t phys_pc, const CPUState* ctx) {
  if (s_lsf_active) {
    if (!s_lsf_recording && ctx && ensure_trace()) {
      s_lsf_R0 = *ctx;
      s_lsf_entry = phys_pc | 0x80000000u;
      clear_trace_and_outcome();
      s_lsf_recording = 1;
      ls_set_mode(1);
    }
    return;
  }
  const uint32_t f = frame_now();
  const bool in_window = (s_ls_frame_lo || s_ls_frame_hi) && f >= s_ls_frame_lo && f <= s_ls_frame_hi;
  if (!in_window) {
    if (s_ls_prev_valid) {
      ls_set_mode(0);
      s_ls_prev_valid = 0;
    }
    return;
  }
  if (s_ls_div.found) return;
  if (s_ls_prev_valid) {
    ls_set_mode(0);
    s_ls_prev_valid = 0;
    if (!s_ls_record_only && !s_ls_overflow) ls_replay_and_compare(f, phys_pc | 0x80000000u);
  }
  if (ctx && phys_pc >= 0x10000u && phys_pc <= 0x1FFFFFu && ensure_trace() && !s_ls_div.found) {
    s_ls_R0 = *ctx;
    s_ls_block = phys_pc;
    clear_trace_and_outcome();
    s_ls_prev_valid = 1;
    ls_set_mode(1);
  }
}

int ls_get_diverge_json(char* buf, int size) {
  const Divergence& d = s_ls_div;
  Out o{buf, size};
  o.put("{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"block\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
        "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d,\"blocks_checked\":%llu,"
        "\"window\":[%u,%u],\"div_idx\":%d,",
        d.found, block_kind_name(d.kind), d.frame, d.block, d.pc, d.addr, d.interp, d.compiled, d.reg,
        static_cast<unsigned long long>(s_ls_blocks_checked), s_ls_frame_lo, s_ls_frame_hi, d.idx);
  put_trace(o, d);
  return o.len;
}

int ls_get_func_json(char* buf, int size) {
  const Divergence& d = s_lsf_div;
  Out o{buf, size};
  o.put("{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"entry\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
        "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d,\"segments_checked\":%llu,"
        "\"skipped_irq\":%llu,\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,\"skipped_conflict\":%llu,"
        "\"skipped_disabled\":%llu,\"window\":[%u,%u],\"trace_ops\":%u,\"replay_ops\":%u,\"steps\":%u,"
        "\"div_idx\":%d,",
        d.found, func_kind_name(d.kind), d.frame, d.block, d.pc, d.addr, d.interp, d.compiled, d.reg,
        static_cast<unsigned long long>(s_lsf_checked), static_cast<unsigned long long>(s_lsf_skip_irq),
        static_cast<unsigned long long>(s_lsf_skip_overflow), static_cast<unsigned long long>(s_lsf_skip_unhandled),
        static_cast<unsigned long long>(s_lsf_skip_conflict), static_cast<unsigned long long>(s_lsf_skip_disabled),
        s_lsf_frame_lo, s_lsf_frame_hi, s_lsf_trace_ops, s_lsf_replay_ops, s_lsf_steps, d.idx);
  put_trace(o, d);
  return o.len;
}

// ---- effects verifier ----------------------------------------------------------

int ls_effects_begin(const CPUState* ctx) {
  if (!ctx || s_ls_shadow_owner || g_ls_mode || g_ls_replay_active || s_lsf_active || s_ls_prev_valid) return 0;
  if (!ensure_trace()) return 0;
  if (!s_fx_ram) s_fx_ram = static_cast<uint8_t*>(std::malloc(kRamBytes));
  if (!s_fx_ram) return 0;
  std::memcpy(s_fx_ram, memory_get_ram_ptr(), kRamBytes);
  std::memcpy(s_fx_scratch, memory_get_scratchpad_ptr(), kScratchBytes);
  s_fx_R0 = *ctx;
  clear_trace_and_outcome();
  s_fx_saw_exception = 0;
  s_ls_shadow_owner = kEffectsOwner;
  ls_set_mode(1);
  return 1;
}

void ls_effects_end_native(void) {
  if (s_ls_shadow_owner == kEffectsOwner) ls_set_mode(0);
}

int ls_effects_recording(void) { return s_ls_shadow_owner == kEffectsOwner && g_ls_mode == 1 ? 1 : 0; }

void ls_effects_abort(void) {
  if (s_ls_shadow_owner != kEffectsOwner) return;
  ls_set_mode(0);
  g_ls_replay_active = 0;
  s_fx_replaying = 0;
  s_ls_shadow_owner = 0;
}

void ls_effects_compare(const CPUState* fin, uint32_t start_pc, uint32_t lo, uint32_t hi, uint32_t compare_mask,
                        LsEffectsOutcome* out) {
  LsEffectsOutcome r{};
  r.verdict = LS_EFFECTS_SKIPPED;
  if (s_ls_shadow_owner != kEffectsOwner || !fin) {
    if (out) *out = r;
    return;
  }
  ls_set_mode(0);
  if (s_fx_saw_exception || s_ls_overflow) {
    ls_effects_abort();
    if (out) *out = r;
    return;
  }
  const LiveInterpreterRecords live = LiveInterpreterRecords::set_aside();
  psx_cyc_batch_flush();
  fx_replay_begin();
  CPUState c = s_fx_R0;
  c.pc = 0;
  const uint32_t end_pc = fin->pc;
  uint32_t pc = start_pc;
  bool reached = false, stopped = false;
  while (r.steps < 250000u) {
    if (((pc ^ end_pc) & 0x1FFFFFFFu) == 0 && (r.steps > 0 || ((start_pc ^ end_pc) & 0x1FFFFFFFu) != 0)) {
      reached = true;
      break;
    }
    uint32_t w = 0;
    if (!interp_fetch(pc, &w) || ls_word_not_replayable(w)) {
      stopped = true;
      break;
    }
    s_ls_cur_pc = pc;
    uint32_t next = 0;
    const int res = exec_one_fetched(&c, pc, w, &next);
    r.steps++;
    if (g_unsupported_seen) {
      r.kind = LS_EFFECT_REFUSED;
      r.addr = pc;
      r.replay = g_unsupported_insn;
      break;
    }
    if (s_fx_io_mismatch) break;
    if (res) {
      pc = c.pc;
      c.pc = 0;
      const uint32_t p = pc & 0x1FFFFFFFu;
      if (((pc ^ end_pc) & 0x1FFFFFFFu) != 0 && (p < (lo & 0x1FFFFFFFu) || p >= (hi & 0x1FFFFFFFu))) break;
    } else {
      pc = next;
    }
  }
  dirty_ram_ld_delay_flush(c.gpr);
  fx_replay_end();
  live.put_back();
  s_ls_shadow_owner = 0;

  if (stopped) {
    if (out) *out = r;
    return;
  }
  r.verdict = LS_EFFECTS_DIFFERENT;
  if (r.kind == LS_EFFECT_REFUSED) {
    if (out) *out = r;
    return;
  }
  if (s_fx_io_mismatch) {
    r.kind = LS_EFFECT_IO;
    r.addr = s_fx_io_addr;
    r.native = s_fx_io_native;
    r.replay = s_fx_io_replay;
    if (out) *out = r;
    return;
  }
  if (!reached) {
    r.kind = LS_EFFECT_PATH;
    r.addr = pc;
    r.native = end_pc;
    r.replay = pc;
    if (out) *out = r;
    return;
  }
  compare_effects(*fin, c, true, compare_mask, r);
  if (out) *out = r;
}

void ls_effects_sandbox(const CPUState* guest_final, CPUState* sandbox, void (*run)(CPUState*, void*), void* arg,
                        uint32_t compare_mask, uint32_t max_safe_points, LsEffectsOutcome* out) {
  LsEffectsOutcome r{};
  r.verdict = LS_EFFECTS_SKIPPED;
  if (s_ls_shadow_owner != kEffectsOwner || !guest_final || !sandbox || !run || s_sbx_active) {
    if (out) *out = r;
    return;
  }
  ls_set_mode(0);
  if (s_fx_saw_exception || s_ls_overflow) {
    ls_effects_abort();
    if (out) *out = r;
    return;
  }
  // The live clock keeps what ran before; the native run's charges go nowhere.
  psx_cyc_batch_flush();
  const uint32_t batch = PSX_LOAD(g_psx_cyc_batch), batch_limit = g_psx_cyc_batch_limit;
  const int32_t bb_defer = g_psx_cyc_bb_defer;
  const uint32_t last_fn = g_psx_last_fn_entry;
  const LiveInterpreterRecords live = LiveInterpreterRecords::set_aside();
  fx_replay_begin();
  *sandbox = s_fx_R0;
  s_sbx_safe_points = 0;
  s_sbx_max_safe_points = max_safe_points;
  s_sbx_active = 1;
  const int escape = setjmp(s_sbx_escape);
  if (escape == 0) run(sandbox, arg);
  s_sbx_active = 0;
  fx_replay_end();
  PSX_STORE(g_psx_cyc_batch, batch);
  g_psx_cyc_batch_limit = batch_limit;
  g_psx_cyc_bb_defer = bb_defer;
  g_psx_last_fn_entry = last_fn;
  live.put_back();
  s_ls_shadow_owner = 0;

  if (escape == kSbxSyscall) {
    if (out) *out = r;
    return;
  }
  r.verdict = LS_EFFECTS_DIFFERENT;
  if (escape == kSbxIo || s_fx_io_mismatch) {
    // The record's sides are the other way round here: its "replay" is the
    // native run, its "native" the recorded guest run.
    r.kind = LS_EFFECT_IO;
    r.addr = s_fx_io_addr;
    r.native = s_fx_io_replay;
    r.replay = s_fx_io_native;
  } else if (escape != 0) {
    // It ran on past every safe point the guest's run needed, or trapped.
    r.kind = LS_EFFECT_PATH;
    r.addr = sandbox->pc;
    r.native = sandbox->pc;
    r.replay = guest_final->pc;
  } else if (((sandbox->pc ^ guest_final->pc) & 0x1FFFFFFFu) != 0) {
    r.kind = LS_EFFECT_PATH;
    r.addr = sandbox->pc;
    r.native = sandbox->pc;
    r.replay = guest_final->pc;
  } else {
    compare_effects(*sandbox, *guest_final, false, compare_mask, r);
  }
  if (out) *out = r;
}

int ls_sandbox_active(void) { return s_sbx_active; }

int ls_word_not_replayable(uint32_t w) {
  const uint32_t op = w >> 26;
  if (op == 0 && ((w & 63u) == 12u || (w & 63u) == 13u)) return 1;
  if ((w & 0xFFE00000u) == 0x40800000u || (w & 0xFFE00000u) == 0x40C00000u) {
    const uint32_t rd = (w >> 11) & 31u;
    return rd == 12 || rd == 13;
  }
  return 0;
}

void ls_replay_safe_point(void) {
  if (s_sbx_active && ++s_sbx_safe_points > s_sbx_max_safe_points) std::longjmp(s_sbx_escape, kSbxBudget);
}

void ls_sandbox_trap(int system_call) {
  if (s_sbx_active) std::longjmp(s_sbx_escape, system_call ? kSbxSyscall : kSbxTrap);
}

void ls_reset_for_tests(void) {
  ls_set_mode(0);
  g_ls_replay_active = 0;
  g_ls_suppress_record = 0;
  clear_trace_and_outcome();
  s_ls_shadow_owner = s_ls_shadow_saw_exception = 0;
  s_ls_frame_lo = s_ls_frame_hi = 0;
  s_ls_record_only = s_ls_prev_valid = 0;
  s_ls_div = Divergence{};
  s_ls_blocks_checked = 0;
  s_lsf_frame_lo = s_lsf_frame_hi = 0;
  s_lsf_record_only = s_lsf_active = s_lsf_recording = s_lsf_saw_irq = 0;
  s_lsf_div = Divergence{};
  s_lsf_checked = s_lsf_skip_irq = s_lsf_skip_overflow = s_lsf_skip_unhandled = s_lsf_skip_conflict =
      s_lsf_skip_disabled = 0;
  s_lsf_trace_ops = s_lsf_replay_ops = s_lsf_steps = 0;
  s_fx_replaying = 0;
  s_fx_saw_exception = 0;
  s_fx_replay_writes.clear();
  s_sbx_active = 0;
}
