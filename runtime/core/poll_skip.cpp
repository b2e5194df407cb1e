// Exact skipping of polling loops (see poll_skip.h).
//
// A loop qualifies by its words alone: straight-line register arithmetic and
// loads ending in a conditional branch back to its first word, with a delay
// slot of the same kind. Such a pass changes nothing but registers and the
// clock, so it is a function of the registers at its top and of the values
// its loads read. The watch below runs on real passes first: it needs two
// passes in a row whose timing state (load-delay windows) and cycle count
// agree, each checked against a pass worked out from the previous top, before
// it works out passes itself. It then works out the passes that end before
// the next device event, reading each load's value as the pass would (RAM
// does not change without a store; the registers it may read change only at
// an event, or follow from the clock); when a pass leaves the registers as it
// found them and nothing it reads moves with the clock, every later pass is
// that pass. The first pass that would leave the loop, and the pass the event
// falls in, run for real.
#include "runtime/core/poll_skip.h"

#include <cstring>

#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/precise_slice.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/r3000_isa.h"
#include "runtime/core/scheduler.h"

int32_t g_poll_skip_enabled = -1;
uint32_t g_poll_skip_quiet_top = 0, g_poll_skip_quiet_branch = 0;
uint64_t g_poll_skip_passes = 0;

namespace {

constexpr uint32_t kMaxWords = PSX_POLL_LOOP_MAX_WORDS;
// Passes worked out one by one when a load moves with the clock.
constexpr uint64_t kMaxWorkedPasses = 1u << 16;
// Longest pass watched, in cycles.
constexpr uint64_t kMaxPassCycles = 1u << 16;

// What a pass needs to be run again exactly: the load-delay bookkeeping.
struct Timing {
  uint8_t load_absorb[33];
  uint8_t absorb_reg, last_load_reg, pending_load_reg;
  uint32_t pending_absorb;
  bool operator==(const Timing& o) const {
    return std::memcmp(load_absorb, o.load_absorb, sizeof load_absorb) == 0 && absorb_reg == o.absorb_reg &&
           last_load_reg == o.last_load_reg && pending_load_reg == o.pending_load_reg &&
           pending_absorb == o.pending_absorb;
  }
};

Timing timing_of(const CPUState* ctx) {
  Timing t;
  std::memcpy(t.load_absorb, ctx->load_absorb, sizeof t.load_absorb);
  t.absorb_reg = ctx->absorb_reg;
  t.last_load_reg = ctx->last_load_reg;
  t.pending_load_reg = ctx->pending_load_reg;
  t.pending_absorb = ctx->pending_absorb;
  return t;
}

// The loop being watched and the top of its last pass.
struct Loop {
  uint32_t pc = 0, branch = 0;
  uint32_t words[kMaxWords] = {};
  uint32_t count = 0;     // words, delay slot included
  bool pure = false;      // the polling shape, in RAM where nothing delays loads
  int io_word = -1;       // its one load from an I/O register in the last pass checked, -1 none
  bool have_top = false;  // the fields below hold the last top
  uint64_t cycle = 0;
  uint32_t gpr[32] = {};
  uint32_t hi = 0, lo = 0;
  Timing timing{};
  uint64_t stores = 0, io_reads = 0, entries = 0, insns = 0;
  uint32_t pass_cycles = 0;  // of the last pass (0: unknown)
  uint32_t io_offset = 0;    // cycles from the top to the I/O load's read
  uint32_t alike = 0;        // checked passes in a row with those two figures
};
Loop s_loop;

// ---- the shape --------------------------------------------------------------

bool pure_word(uint32_t w) {
  switch (r3k_op(w)) {
    case R3K_OP_SPECIAL:
      switch (r3k_funct(w)) {
        case R3K_FN_SLL: case R3K_FN_SRL: case R3K_FN_SRA: case R3K_FN_SLLV: case R3K_FN_SRLV:
        case R3K_FN_SRAV: case R3K_FN_ADD: case R3K_FN_ADDU: case R3K_FN_SUB: case R3K_FN_SUBU:
        case R3K_FN_AND: case R3K_FN_OR: case R3K_FN_XOR: case R3K_FN_NOR: case R3K_FN_SLT:
        case R3K_FN_SLTU:
          return true;
        default:
          return false;
      }
    case R3K_OP_ADDI: case R3K_OP_ADDIU: case R3K_OP_SLTI: case R3K_OP_SLTIU: case R3K_OP_ANDI:
    case R3K_OP_ORI: case R3K_OP_XORI: case R3K_OP_LUI:
    case R3K_OP_LB: case R3K_OP_LBU: case R3K_OP_LH: case R3K_OP_LHU: case R3K_OP_LW:
      return true;
    default:
      return false;
  }
}

bool is_load(uint32_t w) {
  const uint32_t op = r3k_op(w);
  return op == R3K_OP_LB || op == R3K_OP_LBU || op == R3K_OP_LH || op == R3K_OP_LHU || op == R3K_OP_LW;
}

bool conditional_branch(uint32_t w) {
  const uint32_t op = r3k_op(w);
  if (op == R3K_OP_BEQ || op == R3K_OP_BNE || op == R3K_OP_BLEZ || op == R3K_OP_BGTZ) return true;
  return op == R3K_OP_REGIMM && (r3k_rt(w) == R3K_RI_BLTZ || r3k_rt(w) == R3K_RI_BGEZ);
}

// ---- one pass, worked out --------------------------------------------------

uint32_t load_width(uint32_t w) {
  switch (r3k_op(w)) {
    case R3K_OP_LW: return 4;
    case R3K_OP_LH: case R3K_OP_LHU: return 2;
    default: return 1;
  }
}

uint32_t extend(uint32_t w, uint32_t v) {
  switch (r3k_op(w)) {
    case R3K_OP_LB: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    case R3K_OP_LBU: return v & 0xFFu;
    case R3K_OP_LH: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    case R3K_OP_LHU: return v & 0xFFFFu;
    default: return v;
  }
}

// A RAM or scratchpad value, the way the interpreter's loads read it; false
// for any other address.
bool memory_value(uint32_t addr, uint32_t width, uint32_t* v) {
  if (addr > 0xBFFFFFFFu) return false;
  const uint8_t* base;
  uint32_t off;
  if ((addr & 0x1F800000u) == 0) {
    base = memory_get_ram_ptr();
    off = addr & (PSX_RAM_SIZE - 1);
    if (off > PSX_RAM_SIZE - width) return false;
  } else {
    const uint32_t p = addr & 0x1FFFFFFFu;
    if (p < 0x1F800000u || p > 0x1F800400u - width) return false;
    base = memory_get_scratchpad_ptr();
    off = p - 0x1F800000u;
  }
  uint32_t x = 0;
  std::memcpy(&x, base + off, width);
  *v = x;
  return true;
}

// How a worked-out pass values its one load from a register that is not
// memory: as it reads `ahead` cycles past the devices' state, or as the value
// a real read gave.
struct IoSource {
  bool recorded;
  uint32_t ahead;
  uint32_t value;
};

struct Pass {
  bool ok = false;          // every word could be worked out
  bool unreadable = false;  // a register it reads cannot be read ahead
  bool taken = false;       // the branch goes back to the top
  int io_word = -1;    // the load that read a register, -1 none
  uint32_t io_addr = 0;
};

// Runs the loop's words once on r, as the interpreter would run them.
Pass work_out(const Loop& loop, uint32_t* r, const IoSource& io) {
  Pass out;
  const uint32_t last = loop.count - 2;  // the branch; the delay slot follows it
  for (uint32_t i = 0; i < loop.count; ++i) {
    const uint32_t w = loop.words[i];
    const uint32_t rs = r3k_rs(w), rt = r3k_rt(w), rd = r3k_rd(w);
    const uint32_t a = r[rs], b = r[rt], simm = r3k_simm(w), imm = r3k_imm16(w);
    if (i == last) {
      switch (r3k_op(w)) {
        case R3K_OP_BEQ: out.taken = a == b; break;
        case R3K_OP_BNE: out.taken = a != b; break;
        case R3K_OP_BLEZ: out.taken = static_cast<int32_t>(a) <= 0; break;
        case R3K_OP_BGTZ: out.taken = static_cast<int32_t>(a) > 0; break;
        default: out.taken = (rt == R3K_RI_BGEZ) == (static_cast<int32_t>(a) >= 0); break;
      }
      continue;
    }
    if (is_load(w)) {
      const uint32_t addr = a + simm;
      const uint32_t width = load_width(w);
      if ((width == 2 && (addr & 1u)) || (width == 4 && (addr & 3u))) return out;  // an address error
      uint32_t v;
      if (!memory_value(addr, width, &v)) {
        if (out.io_word >= 0) return out;  // a second register read
        out.io_word = static_cast<int>(i);
        out.io_addr = addr & 0x1FFFFFFFu;
        if (io.recorded) {
          v = io.value;
        } else if (!memory_io_peek(addr, width, io.ahead, &v)) {
          out.unreadable = true;
          return out;
        }
      }
      if (rt) r[rt] = extend(w, v);
      continue;
    }
    uint32_t v = 0, dst = rd;
    switch (r3k_op(w)) {
      case R3K_OP_SPECIAL:
        switch (r3k_funct(w)) {
          case R3K_FN_SLL: v = b << r3k_sa(w); break;
          case R3K_FN_SRL: v = b >> r3k_sa(w); break;
          case R3K_FN_SRA: v = static_cast<uint32_t>(static_cast<int32_t>(b) >> r3k_sa(w)); break;
          case R3K_FN_SLLV: v = b << (a & 31u); break;
          case R3K_FN_SRLV: v = b >> (a & 31u); break;
          case R3K_FN_SRAV: v = static_cast<uint32_t>(static_cast<int32_t>(b) >> (a & 31u)); break;
          case R3K_FN_ADD: case R3K_FN_ADDU: v = a + b; break;
          case R3K_FN_SUB: case R3K_FN_SUBU: v = a - b; break;
          case R3K_FN_AND: v = a & b; break;
          case R3K_FN_OR: v = a | b; break;
          case R3K_FN_XOR: v = a ^ b; break;
          case R3K_FN_NOR: v = ~(a | b); break;
          case R3K_FN_SLT: v = static_cast<int32_t>(a) < static_cast<int32_t>(b) ? 1u : 0u; break;
          default: v = a < b ? 1u : 0u; break;  // SLTU
        }
        break;
      case R3K_OP_ADDI: case R3K_OP_ADDIU: v = a + simm; dst = rt; break;
      case R3K_OP_SLTI: v = static_cast<int32_t>(a) < static_cast<int32_t>(simm) ? 1u : 0u; dst = rt; break;
      case R3K_OP_SLTIU: v = a < simm ? 1u : 0u; dst = rt; break;
      case R3K_OP_ANDI: v = a & imm; dst = rt; break;
      case R3K_OP_ORI: v = a | imm; dst = rt; break;
      case R3K_OP_XORI: v = a ^ imm; dst = rt; break;
      default: v = imm << 16; dst = rt; break;  // LUI
    }
    if (dst) r[dst] = v;
  }
  out.ok = true;
  return out;
}

// ---- when passes may be skipped at all ----------------------------------------

// Nothing that records, replays, traces or substitutes guest work per
// instruction or access, and no handler running: skipped passes would be seen
// to be missing.
bool machine_allows() {
  if ((g_ls_mode | g_ls_replay_active | g_psx_cycle_replay_active | g_precise_mode | g_psx_call_bail |
       g_idle_note_suppress | g_event_step_conservative | g_ds_recording | g_ram_read_watch_active |
       (g_psx_store_armed & PSX_STORE_ARM_WRITE_CHECK) | g_pgxp_active | ws_mode) != 0)
    return false;
  if (g_psx_cyc_local_acc || psx_get_in_exception() || psx_in_device_service) return false;
  if (g_psx_hooks.netplay_active() || g_psx_hooks.selfcheck_enabled()) return false;
  // The inexact idle skip, when it is on, keeps the loops it knows.
  if (g_idle_skip_enabled < 0) (void)psx_idle_skip_is_enabled();
  return g_idle_skip_enabled != 1;
}

// An interrupt the check at the loop's back edge could deliver now or once a
// cool-down ends (nothing pending changes until a device event).
bool interrupt_deliverable(const CPUState* ctx) {
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  const uint32_t pending = PSX_LOAD(i_stat) & PSX_LOAD(i_mask) & PSX_IRQ_LINE_MASK;
  const uint32_t software = sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u;
  if (psx_irq_defer_switch_pending(nullptr, nullptr)) return true;
  return (sr & 1u) && ((pending && (sr & 0x400u)) || software);
}

void learn(uint32_t loop_pc, uint32_t branch_pc) {
  s_loop = Loop{};
  s_loop.pc = loop_pc;
  s_loop.branch = branch_pc;
  const uint32_t phys = loop_pc & 0x1FFFFFFFu;
  // RAM only, and above the kernel's first 64 KiB, where no load is delayed.
  if (branch_pc < loop_pc || (loop_pc & 3u) || loop_pc > 0xBFFFFFFFu || (loop_pc & 0x1F800000u) || phys < 0x10000u ||
      ((loop_pc ^ branch_pc) & 0xFFE00000u))
    return;
  const uint32_t count = (branch_pc - loop_pc) / 4 + 2;
  if (count > kMaxWords) return;
  for (uint32_t i = 0; i < count; ++i) s_loop.words[i] = fetch_word(phys + 4 * i);
  s_loop.count = count;
  const uint32_t b = s_loop.words[count - 2];
  s_loop.pure = psx_poll_loop_shape(s_loop.words, count) && branch_pc + 4 + (r3k_simm(b) << 2) == loop_pc;
}

bool same_words(const Loop& loop) {
  const uint32_t phys = loop.pc & 0x1FFFFFFFu;
  for (uint32_t i = 0; i < loop.count; ++i)
    if (fetch_word(phys + 4 * i) != loop.words[i]) return false;
  return true;
}

void note_top(const CPUState* ctx, uint64_t now, uint64_t insns) {
  Loop& l = s_loop;
  l.have_top = true;
  l.cycle = now;
  std::memcpy(l.gpr, ctx->gpr, sizeof l.gpr);
  l.hi = ctx->hi;
  l.lo = ctx->lo;
  l.timing = timing_of(ctx);
  l.stores = PSX_LOAD(g_guest_store_count);
  l.io_reads = PSX_LOAD(g_mmio_access_count);
  l.entries = psx_exception_entries_total();
  l.insns = insns;
}

// Checks the pass that ended at this top against the same pass worked out
// from the last top. Gives its cycle count and the offset of its register
// read from the top; false when it was not a clean pass of the loop.
bool check_pass(const CPUState* ctx, uint64_t now, uint64_t insns, bool count_insns, uint32_t* cycles,
                uint32_t* io_offset) {
  Loop& l = s_loop;
  if (!l.have_top || now <= l.cycle || now - l.cycle > kMaxPassCycles) return false;
  if (count_insns && insns - l.insns != l.count) return false;
  if (PSX_LOAD(g_guest_store_count) != l.stores || psx_exception_entries_total() != l.entries) return false;
  if (ctx->hi != l.hi || ctx->lo != l.lo || !(timing_of(ctx) == l.timing)) return false;
  const PsxIoReadRecord rec = g_psx_io_last_read;
  const uint32_t keep = rec.width == 4 ? 0xFFFFFFFFu : (rec.width == 2 ? 0xFFFFu : 0xFFu);
  uint32_t r[32];
  std::memcpy(r, l.gpr, sizeof r);
  const Pass p = work_out(l, r, IoSource{true, 0, rec.value & keep});
  if (!p.ok || !p.taken || std::memcmp(r, ctx->gpr, sizeof r) != 0) return false;
  const uint64_t reads = PSX_LOAD(g_mmio_access_count) - l.io_reads;
  if (reads != (p.io_word >= 0 ? 1u : 0u)) return false;
  *io_offset = 0;
  if (p.io_word >= 0) {
    if (rec.width != load_width(l.words[p.io_word]) || (rec.addr & 0x1FFFFFFFu) != p.io_addr ||
        rec.cycle < l.cycle || rec.cycle > now)
      return false;
    *io_offset = static_cast<uint32_t>(rec.cycle - l.cycle);
  }
  l.io_word = p.io_word;
  *cycles = static_cast<uint32_t>(now - l.cycle);
  return true;
}

// Works out the passes that end before the next device event and stops short
// of the first that would leave the loop. Returns the passes skipped.
uint32_t skip(CPUState* ctx, uint64_t now) {
  Loop& l = s_loop;
  if (interrupt_deliverable(ctx) || !psx_devices_steps_deferrable()) return 0;
  const uint64_t horizon = psx_devices_next_event_cycle();
  const uint64_t q = l.pass_cycles;
  if (horizon <= q) return 0;
  const uint64_t max_passes = (horizon - 1) / q;  // each ends before the event
  const uint32_t io_width = l.io_word >= 0 ? load_width(l.words[l.io_word]) : 0;
  const uint32_t io_addr = g_psx_io_last_read.addr & 0x1FFFFFFFu;
  // A counter's count follows the clock; every other register it may read
  // holds still until an event.
  const bool moves = l.io_word >= 0 && io_addr >= 0x1F801100u && io_addr <= 0x1F80112Fu && (io_addr & 0xFu) < 4u;
  const uint64_t synced = psx_cycles_devices_synced_cycle();
  if (now < synced) return 0;
  uint32_t r[32], next[32];
  std::memcpy(r, ctx->gpr, sizeof r);
  uint64_t n = 0;
  while (n < max_passes) {
    std::memcpy(next, r, sizeof next);
    const uint64_t ahead = now + n * q + l.io_offset - synced;
    if (ahead > 0xFFFFFFFFu) break;
    const Pass p = work_out(l, next, IoSource{false, static_cast<uint32_t>(ahead), 0});
    if (p.unreadable) {
      // A register whose reads need the devices (or have effects): not a
      // loop to watch.
      l.pure = false;
      return 0;
    }
    if (!p.ok || !p.taken || p.io_word != l.io_word || (p.io_word >= 0 && p.io_addr != io_addr)) break;
    const bool same = std::memcmp(next, r, sizeof r) == 0;
    std::memcpy(r, next, sizeof r);
    ++n;
    if (same && !moves) {
      n = max_passes;  // a pass that changes nothing it will read again
      break;
    }
    if (n >= kMaxWorkedPasses) break;
  }
  if (n == 0) return 0;
  std::memcpy(ctx->gpr, r, sizeof r);
  if (l.io_word >= 0) memory_io_count_skipped_reads(io_addr, io_width, static_cast<uint32_t>(n));
  const uint64_t cycles = n * q;
  g_poll_skip_passes += n;
  psx_advance_cycles(static_cast<uint32_t>(cycles));
  return static_cast<uint32_t>(n);
}

// Loops found not to poll, by their first word's address, so that the back
// edges of nested loops taking turns are not decoded again each time (until
// code in RAM is marked again).
struct NotPolling {
  uint32_t pc = 0, branch = 0;
};
NotPolling s_not_polling[16];
uint32_t s_not_polling_gen = 0;

NotPolling& not_polling_slot(uint32_t loop_pc) {
  if (s_not_polling_gen != g_dirty_ram_code_gen) {
    for (NotPolling& n : s_not_polling) n = NotPolling{};
    s_not_polling_gen = g_dirty_ram_code_gen;
  }
  return s_not_polling[(loop_pc >> 2) & 15u];
}

// A loop not watched: its back edge need not come here again.
uint32_t quiet(uint32_t loop_pc, uint32_t branch_pc) {
  g_poll_skip_quiet_top = loop_pc;
  g_poll_skip_quiet_branch = branch_pc;
  return 0;
}

uint32_t at_top(CPUState* ctx, uint32_t loop_pc, uint32_t branch_pc, bool interpreted) {
  if (!psx_poll_skip_is_enabled()) return 0;
  Loop& l = s_loop;
  const bool same_loop = loop_pc == l.pc && branch_pc == l.branch;
  if (same_loop && !l.pure) return quiet(loop_pc, branch_pc);
  if (!same_loop) {
    NotPolling& n = not_polling_slot(loop_pc);
    if (n.pc == loop_pc && n.branch == branch_pc) return quiet(loop_pc, branch_pc);
  }
  g_poll_skip_quiet_top = g_poll_skip_quiet_branch = 0;
  const uint64_t insns = interpreted ? g_dirty_ram_insns_run : 0;
  const uint64_t now = psx_get_cycle_count();
  if (!same_loop || !same_words(l)) {
    learn(loop_pc, branch_pc);
    if (!l.pure) {
      not_polling_slot(loop_pc) = NotPolling{loop_pc, branch_pc};
      return quiet(loop_pc, branch_pc);
    }
    if (machine_allows()) {
      note_top(ctx, now, insns);
      return 0;
    }
    l.pure = false;  // not watched while the machine runs so, until another loop comes
    return quiet(loop_pc, branch_pc);
  }
  if (!machine_allows()) {
    l.pure = false;
    return quiet(loop_pc, branch_pc);
  }
  uint32_t cycles = 0, io_offset = 0;
  if (check_pass(ctx, now, insns, interpreted, &cycles, &io_offset)) {
    if (l.alike > 0 && cycles == l.pass_cycles && io_offset == l.io_offset) {
      if (l.alike < 2) l.alike++;
    } else {
      l.alike = 1;
      l.pass_cycles = cycles;
      l.io_offset = io_offset;
    }
  } else {
    l.alike = 0;
  }
  uint32_t n = 0;
  if (l.alike >= 2) {
    n = skip(ctx, now);
    if (n && interpreted) {
      // The skipped passes' instructions count as run, and each pass ended
      // at the pump this top is.
      const uint64_t insns_skipped = uint64_t{n} * l.count;
      g_dirty_ram_insns_run += insns_skipped;
      s_last_dirty_irq_pump_insns += insns_skipped;
    }
  }
  note_top(ctx, psx_get_cycle_count(), interpreted ? g_dirty_ram_insns_run : 0);
  return n;
}

}  // namespace

int psx_poll_skip_is_enabled(void) {
  if (g_poll_skip_enabled < 0) g_poll_skip_enabled = psx_switches().poll_skip ? 1 : 0;
  return g_poll_skip_enabled;
}

int psx_poll_loop_shape(const uint32_t* words, uint32_t count) {
  if (!words || count < 2 || count > kMaxWords) return 0;
  if (!conditional_branch(words[count - 2])) return 0;
  bool loads = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == count - 2) continue;
    if (!pure_word(words[i])) return 0;
    loads |= is_load(words[i]);
  }
  return loads ? 1 : 0;  // a loop that reads nothing polls nothing
}

uint32_t psx_poll_skip_at(CPUState* ctx, uint32_t loop_pc, uint32_t branch_pc) {
  return at_top(ctx, loop_pc, branch_pc, false);
}

uint32_t psx_poll_skip_interpreted(CPUState* ctx, uint32_t loop_pc, uint32_t branch_pc) {
  return at_top(ctx, loop_pc, branch_pc, true);
}

void psx_poll_skip_forget(void) {
  s_loop = Loop{};
  g_poll_skip_quiet_top = g_poll_skip_quiet_branch = 0;
}
