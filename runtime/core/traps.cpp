// Traps: system calls, BREAK, overflow, misaligned accesses and dispatch
// targets for which nothing can run. Fatal paths leave a crash note and end
// through the run-report path.
#include "runtime/core/traps.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fatal.h"
#include "platform/fs.h"
#include "platform/switches.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/core/scheduler.h"

uint64_t g_sentinel_reach_traps = 0;

namespace {

inline uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

PSX_NORETURN void misaligned_target_report(CPUState* ctx, uint32_t pc, uint32_t key) {
  constexpr size_t kCap = 16384;
  static char buf[kCap];
  size_t n = 0;
  auto put = [&](const char* fmt, auto... args) {
    if (n >= kCap) return;
    const int w = std::snprintf(buf + n, kCap - n, fmt, args...);
    if (w > 0) n = std::min(kCap - 1, n + static_cast<size_t>(w));
  };
  const uint32_t* g = ctx->gpr;
  put("DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
      "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
      "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
      "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
      pc, pc & ~3u, key, ctx->pc, g[31], g[25], g[2], g[4], g[5], g[6], g[7], ctx->cop0[PSX_COP0_EPC],
      ctx->cop0[PSX_COP0_SR], ctx->cop0[PSX_COP0_CAUSE]);
  const uint64_t seq = g_psx_hooks.dispatch_ring_seq();
  const int tail = static_cast<int>(seq < 32 ? seq : 32);
  put("\n  dispatch_tail (last %d of %llu):\n", tail, static_cast<unsigned long long>(seq));
  for (int i = 0; i < tail && n <= 16335; ++i)
    put("    [%3d] 0x%08X\n", i, g_psx_hooks.dispatch_ring_get(static_cast<uint16_t>(seq - tail + i)));
  const uint8_t* ram = memory_get_ram_ptr();
  for (uint32_t value : {pc, pc & ~3u}) {
    put("\n  RAM scan for 0x%08X:\n", value);
    int found = 0;
    for (uint32_t off = 0; ram && off < PSX_RAM_SIZE && found < 16; off += 4) {
      uint32_t w;
      std::memcpy(&w, ram + off, 4);
      if (w != value) continue;
      if (n > 16319) break;
      put("    RAM[0x%08X] = 0x%08X\n", 0x80000000u + off, w);
      found++;
    }
    if (!found) put("    (not found in 2MB PSX RAM)\n");
  }
  std::fputs(buf, stderr);
  std::fflush(stderr);
  trap_crash(buf);
}

// The jump stubs an unknown target may be made of. Returns true when decoded.
bool decode_stub(CPUState* ctx, uint32_t pc) {
  const uint32_t w0 = ctx->read_word(pc);
  const uint32_t w1 = ctx->read_word(pc + 4);
  const uint32_t w2 = ctx->read_word(pc + 8);
  const uint32_t op0 = w0 >> 26;
  if (op0 == 2) {  // J
    ctx->pc = (pc & 0xF0000000u) | ((w0 & 0x03FFFFFFu) << 2);
    return true;
  }
  if (op0 == 0 && (w0 & 0x3Fu) == 8) {  // JR rs
    ctx->pc = ctx->gpr[(w0 >> 21) & 31];
    return true;
  }
  const uint32_t rt0 = (w0 >> 16) & 31;
  // addiu rt, r0, imm; jr rt: the BIOS-call stub.
  if (op0 == 9 && ((w0 >> 21) & 31) == 0 && (w1 & 0xFC1FFFFFu) == 8 && ((w1 >> 21) & 31) == rt0) {
    if ((w2 & 0xFFE00000u) == 0x24000000u) {
      const uint32_t rd = (w2 >> 16) & 31;
      if (rd != 0) ctx->gpr[rd] = sext16(w2 & 0xFFFFu);
    }
    ctx->pc = sext16(w0 & 0xFFFFu);
    return true;
  }
  // lui rt, hi; ori/addiu rt, rt, lo; ...
  if (op0 == 15) {
    const uint32_t op1 = w1 >> 26;
    const bool same = ((w1 >> 21) & 31) == rt0 && ((w1 >> 16) & 31) == rt0;
    if (!same || (op1 != 13 && op1 != 9)) return false;
    const uint32_t value = op1 == 13 ? (w0 << 16) | (w1 & 0xFFFFu) : (w0 << 16) + sext16(w1 & 0xFFFFu);
    if ((w2 >> 26) == 0 && (w2 & 0x3Fu) == 8) {  // a JR
      if (((w2 >> 21) & 31) != rt0 || (w2 & 0x001FFFC0u) != 0) return false;
      ctx->pc = value;
      return true;
    }
    // Jump-table idiom: sll rd, rt2, 2; addu rt, rt, rd; lw rt, off(rt); [nop;] jr rt.
    if ((w2 & 0xFC0007FFu) != 0x80u) return false;
    const uint32_t sll_rd = (w2 >> 11) & 31;
    const uint32_t rt2 = (w2 >> 16) & 31;
    const uint32_t w3 = ctx->read_word(pc + 12);
    if ((w3 & 0xFC0007FEu) != 0x20u || ((w3 >> 21) & 31) != rt0 || ((w3 >> 11) & 31) != rt0 ||
        ((w3 >> 16) & 31) != sll_rd)
      return false;
    const uint32_t w4 = ctx->read_word(pc + 16);
    if ((w4 & 0xFFFF0000u) != (0x8C000000u | (rt0 << 21) | (rt0 << 16))) return false;
    uint32_t w5 = ctx->read_word(pc + 20);
    if (w5 == 0) w5 = ctx->read_word(pc + 24);
    if (w5 != ((rt0 << 21) | 8u)) return false;
    ctx->pc = ctx->read_word(value + 4 * ctx->gpr[rt2] + sext16(w4 & 0xFFFFu));
    return true;
  }
  return false;
}

}  // namespace

void trap_crash(const char* message) {
  // A sandboxed run that traps is abandoned, not the program.
  ls_sandbox_trap(0);
  if (FILE* f = std::fopen(platform_report_path("psx_crash.txt").c_str(), "w")) {
    std::fputs(message, f);
    std::fputc('\n', f);
    std::fclose(f);
  }
  psx_fatal_halt(message);
}

uint32_t traps_parity_rw(CPUState* ctx, uint32_t addr) { return ctx->read_word(addr); }

int psx_fail_fast_unknown_dispatch(void) { return psx_switches().fail_fast_unknown_dispatch; }

void traps_reset_switches(void) { psx_switches_reload(); }

int psx_syscall(CPUState* ctx, uint32_t) {
  const uint32_t a0 = ctx->gpr[4];
  uint32_t& sr = ctx->cop0[PSX_COP0_SR];
  if (a0 == 1) {  // enter critical section
    ctx->gpr[2] = sr & 1u;
    sr &= ~1u;
    g_pc0_reason = 3;
    ctx->pc = 0;
    return 0;
  }
  if (a0 == 2) {  // leave critical section
    ctx->gpr[2] = 0;
    sr |= 0x401u;
    g_pc0_reason = 3;
    ctx->pc = 0;
    return 0;
  }
  // A thread switch or an exception cannot happen in a sandbox.
  ls_sandbox_trap(1);
  if (a0 == 3) return psx_syscall_thread_switch(ctx);
  if (ctx->read_word(0x80000080u) == 0) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "SYSCALL %u with no handler @ PC=0x%08X", a0, ctx->pc);
    trap_crash(msg);
  }
  // EPC is the SYSCALL's own address: the kernel's handler steps past it.
  ctx->cop0[PSX_COP0_EPC] = ctx->pc;
  ctx->cop0[PSX_COP0_CAUSE] = (ctx->cop0[PSX_COP0_CAUSE] & ~0x7Cu) | 0x20u;
  sr = (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu);
  const uint32_t vector = (sr & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
  psx_dispatch(ctx, vector);
  return 1;
}

void psx_break(CPUState*, uint32_t code, uint32_t pc) {
  char msg[64];
  std::snprintf(msg, sizeof msg, "BREAK @ PC=0x%08X, code=0x%05X", pc, code);
  trap_crash(msg);
}

void psx_arith_overflow(CPUState* ctx) {
  char msg[48];
  std::snprintf(msg, sizeof msg, "OVERFLOW @ PC=0x%08X", ctx->pc);
  trap_crash(msg);
}

void psx_unaligned_access(CPUState* ctx, uint32_t addr, uint32_t pc) {
  char buf[1024];
  const uint32_t* g = ctx->gpr;
  int n = std::snprintf(buf, sizeof buf,
                        "ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)\n"
                        "  Callback table at 0x800DFEE0:",
                        addr, pc, g[31], g[2], g[4], g[25], 1);
  for (int i = 0; i <= 10 && n > 0 && n < static_cast<int>(sizeof buf); ++i)
    n += std::snprintf(buf + n, sizeof buf - n, " [%d]=0x%08X", i, ctx->read_word(0x800DFEE0u + 4u * i));
  if (n > 0 && n < static_cast<int>(sizeof buf))
    std::snprintf(buf + n, sizeof buf - n, "\n  Mask=0x%08X s0=0x%08X s1=0x%08X s2=0x%08X",
                  ctx->read_word(0x800DFF0Cu), g[16], g[17], g[18]);
  trap_crash(buf);
}

void psx_unknown_dispatch(CPUState* ctx, uint32_t pc, uint32_t key) {
  if (pc == 0) {
    g_pc0_reason = 4;
    ctx->pc = 0;
    return;
  }
  bool decode_only = false;
  if (pc == PSX_EXCEPTION_SENTINEL) {
    if (psx_get_in_exception()) {
      ctx->pc = 0;
      psx_exception_longjmp();
    }
    g_sentinel_reach_traps++;
    if (key == 0xE10u) {
      ctx->pc = 0;
      return;
    }
    decode_only = true;
  }
  if (!decode_only) {
    if (key == 0xE10u) {
      ctx->pc = 0;
      return;
    }
    if (pc & 3u) misaligned_target_report(ctx, pc, key);
  }
  if (decode_stub(ctx, pc)) return;
  g_psx_hooks.unknown_dispatch_record(pc, key, ctx->gpr[31], ctx->gpr[4], ctx->gpr[5]);
  if (!psx_fail_fast_unknown_dispatch()) {
    g_pc0_reason = 4;
    ctx->pc = 0;
    return;
  }
  g_psx_hooks.crash_trace_dump("fail_fast_unknown_dispatch", 0);
  char msg[640];
  std::snprintf(msg, sizeof msg,
                "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X "
                "\xE2\x80\x94 see psx_last_run_report.json\n"
                "(recompiler discovery gap: if addr is BIOS ROM, seed it \xE2\x80\x94 recompiler/seeds/ "
                "\xE2\x80\x94 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n",
                pc, key, ctx->gpr[31], ctx->gpr[4], ctx->gpr[5]);
  trap_crash(msg);
}
