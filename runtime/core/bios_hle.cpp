// BIOS shortcuts: kernel table B's event calls answered in host code, and the
// one-time skip of the boot shell. Both stay off unless start-up turns them on
// and the image descriptor has the anchor each needs.
#include "runtime/core/bios_hle.h"

#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_helpers.h"

int (*g_psx_bios_hle_hook)(CPUState* ctx, uint32_t phys) = nullptr;

namespace {

uint32_t s_call_hle_on = 0;
uint32_t s_boot_skip_on = 0;
uint32_t s_shell_skipped = 0;
HleRingRecord s_ring[PSX_HLE_RING_SIZE];
uint64_t s_ring_seq = 0;

constexpr uint32_t kEvcbSize = 28;
constexpr uint32_t kEvFree = 0, kEvDisabled = 0x1000, kEvEnabled = 0x2000, kEvReady = 0x4000;

uint32_t current_thread(CPUState* ctx) {
  const uint32_t p = ctx->read_word(0xA0000108u);
  if (p == 0 || (p & 0x1FE00000u)) return 0;
  return ctx->read_word((p & 0x1FFFFFFFu) | 0xA0000000u);
}

void hle_record(CPUState* ctx, uint32_t vector, uint32_t fn, uint32_t result, uint8_t kind) {
  const uint32_t* g = ctx->gpr;
  const uint32_t thread = current_thread(ctx);
  const uint8_t in_exc = psx_get_in_exception() ? 1 : 0;
  const uint64_t now = psx_get_cycle_count();
  for (uint64_t i = 0; i < 8 && i < s_ring_seq; ++i) {
    HleRingRecord& r = s_ring[(s_ring_seq - 1 - i) & (PSX_HLE_RING_SIZE - 1)];
    if (r.vector == vector && r.fn == fn && r.kind == kind && r.a0 == g[4] && r.a1 == g[5] && r.a2 == g[6] &&
        r.a3 == g[7] && r.ra == g[31] && r.result == result && r.thread == thread && r.in_exception == in_exc) {
      r.count++;
      r.last_cycle = now;
      return;
    }
  }
  s_ring[s_ring_seq & (PSX_HLE_RING_SIZE - 1)] = {s_ring_seq, now, now, vector, fn, g[4], g[5], g[6],
                                                  g[7], g[31], result, 1, thread, kind, in_exc};
  s_ring_seq++;
}

void hle_set_event_status(CPUState* ctx, uint32_t block, uint32_t status) {
  if (ctx->read_word(block + 4) != 0) ctx->write_word(block + 4, status);
}

// B0 calls 0x07-0x0D but 0x0A. Returns 0 to hand the call back to the BIOS.
int hle_event_call(CPUState* ctx) {
  const uint32_t fn = ctx->gpr[9];
  const uint32_t table = ctx->read_word(0xA0000120u);
  const uint32_t count = table ? ctx->read_word(0xA0000124u) / kEvcbSize : 0;
  if (!table || count == 0 || count > 4096 || fn < 0x07 || fn > 0x0D || fn == 0x0A) {
    hle_record(ctx, 0xB0, fn, 0, 0);
    return 0;
  }
  uint32_t* g = ctx->gpr;
  const uint32_t index = g[4] & 0xFFFFu;
  // An event index beyond the table is the BIOS's business, not ours: the
  // compiled BIOS reports it the way the real kernel does.
  if (fn != 0x07 && fn != 0x08 && index >= count) {
    hle_record(ctx, 0xB0, fn, 0, 0);
    return 0;
  }
  const uint32_t block = table + index * kEvcbSize;
  uint32_t v0 = 0, cost = 0;
  switch (fn) {
    case 0x07: {  // deliver event
      const uint32_t cls = g[4], spec = g[5];
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b = table + i * kEvcbSize;
        if (ctx->read_word(b + 4) != kEvEnabled || ctx->read_word(b) != cls || ctx->read_word(b + 8) != spec)
          continue;
        const uint32_t mode = ctx->read_word(b + 12);
        if (mode == 0x2000) {
          ctx->write_word(b + 4, kEvReady);
        } else if (mode == 0x1000) {
          const uint32_t handler = ctx->read_word(b + 16);
          const uint32_t back = psx_bios_image.deliver_event_ret;
          if (handler && back) {
            const uint32_t saved_ra = g[31];
            g[31] = back;
            const int phase = g_exec_phase;
            g_exec_phase = 3;
            psx_dispatch_call(ctx, handler, back);
            g_exec_phase = phase;
            g[31] = saved_ra;
          }
        }
      }
      v0 = 0;
      cost = 12 * count + 36;
      break;
    }
    case 0x08: {  // open event
      uint32_t i = 0;
      for (; i < count; ++i)
        if (ctx->read_word(table + i * kEvcbSize + 4) == kEvFree) break;
      if (i == count) {
        v0 = 0xFFFFFFFFu;
        cost = 6 * count + 40;
        break;
      }
      const uint32_t b = table + i * kEvcbSize;
      ctx->write_word(b, g[4]);
      ctx->write_word(b + 8, g[5]);
      ctx->write_word(b + 12, g[6]);
      ctx->write_word(b + 16, g[7]);
      ctx->write_word(b + 4, kEvDisabled);
      v0 = 0xF1000000u | i;
      cost = 6 * i + 46;
      break;
    }
    case 0x09:  // close event
      ctx->write_word(block + 4, kEvFree);
      v0 = 1;
      cost = 36;
      break;
    case 0x0B:  // test event
      if (ctx->read_word(block + 4) == kEvReady) {
        ctx->write_word(block + 4, kEvEnabled);
        v0 = 1;
      }
      cost = 40;
      break;
    case 0x0C:  // enable event
      hle_set_event_status(ctx, block, kEvEnabled);
      v0 = 1;
      cost = 40;
      break;
    case 0x0D:  // disable event
      hle_set_event_status(ctx, block, kEvDisabled);
      v0 = 1;
      cost = 40;
      break;
  }
  g[2] = v0;
  psx_advance_cycles(cost);
  hle_record(ctx, 0xB0, fn, v0, 1);
  return 1;
}

}  // namespace

void psx_bios_hle_configure(uint32_t call_hle, uint32_t boot_skip) {
  s_call_hle_on = call_hle && psx_bios_image.deliver_event_ret != 0 ? 1 : 0;
  s_boot_skip_on = boot_skip && psx_bios_image.shell_entry_phys != 0 ? 1 : 0;
  g_psx_bios_hle_hook = (s_call_hle_on || s_boot_skip_on) ? bios_hle_dispatch : nullptr;
  s_shell_skipped = 0;
}

int psx_bios_hle_enabled(void) { return static_cast<int>(s_call_hle_on); }
int psx_bios_hle_boot_skip_enabled(void) { return static_cast<int>(s_boot_skip_on); }
const char* psx_bios_hle_backend_name(void) {
  return s_call_hle_on ? "HLE (LLE fallback)" : "LLE (recompiled BIOS)";
}
int psx_bios_hle_boot_turbo_active(void) { return s_boot_skip_on && !fntrace_is_game_started() ? 1 : 0; }

int bios_hle_dispatch(CPUState* ctx, uint32_t phys) {
  if (phys == 0xB0u) {
    if (!s_call_hle_on) {
      hle_record(ctx, 0xB0, ctx->gpr[9], 0, 0);
      return 0;
    }
    return hle_event_call(ctx);
  }
  if (phys == 0xA0u || phys == 0xC0u) {
    hle_record(ctx, phys, ctx->gpr[9], 0, 0);
    return 0;
  }
  const uint32_t shell = psx_bios_image.shell_entry_phys;
  if (shell != 0 && phys == shell) {
    if (s_boot_skip_on && !s_shell_skipped && !fntrace_is_game_started()) {
      s_shell_skipped = 1;
      ctx->gpr[2] = 0;
      hle_record(ctx, shell, 0, 0, 2);
      return 1;
    }
  }
  return 0;
}

uint64_t psx_hle_ring_seq(void) { return s_ring_seq; }

const HleRingRecord* psx_hle_ring_entry(uint64_t seq) {
  if (seq >= s_ring_seq || s_ring_seq - seq > PSX_HLE_RING_SIZE) return nullptr;
  return &s_ring[seq & (PSX_HLE_RING_SIZE - 1)];
}
