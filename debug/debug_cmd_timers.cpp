// Interrupt controller, root counter and vertical-blank commands. They only
// read the core's state.
#include <cstdint>
#include <cstdio>

#include "debug/debug_server_internal.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/timers.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu.h"

namespace {

void cmd_irq_state(int id, const char*) {
  const uint32_t stat = i_stat;
  const uint32_t mask = i_mask;
  const CPUState* cpu = debug_server_cpu();
  const uint32_t sr = cpu ? cpu->cop0[12] : 0;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pending\":\"0x%08X\",\"cop0_sr\":\"0x%08X\","
      "\"IEc\":%d,\"IM2\":%d,\"BEV\":%d,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\"}",
      id, stat, mask, stat & mask, sr, static_cast<int>(sr & 1u), (sr >> 10) & 1u ? 1 : 0, (sr >> 22) & 1u ? 1 : 0,
      dma_get_dpcr(), dma_get_dicr());
}

void cmd_imask_trace(int id, const char* line) {
  const int count = json_get_int(line, "count", 64);
  const int only_b7c = json_get_int(line, "only_b7c", 0);
  int32_t write_index = 0, total = 0;
  const PsxImaskTraceRecord* ring = memory_get_imask_trace(&write_index, &total);
  const uint32_t want = count < 1 ? 1u : static_cast<uint32_t>(count);
  uint32_t n = total > 0 ? static_cast<uint32_t>(total) : 0u;
  if (n > PSX_IMASK_TRACE_SIZE) n = PSX_IMASK_TRACE_SIZE;
  if (n > want) n = want;
  if (!ring) n = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"bit7_sets\":%d,\"bit7_clears\":%d,\"total\":%d,\"count\":%u,\"entries\":[",
                        id, memory_get_imask_bit7_set_count(), memory_get_imask_bit7_clear_count(), total, n);
  // The write index is taken modulo the ring so a damaged index cannot reach
  // past it.
  const uint32_t wi = static_cast<uint32_t>(write_index) % PSX_IMASK_TRACE_SIZE;
  const uint32_t start = (wi + PSX_IMASK_TRACE_SIZE - n) % PSX_IMASK_TRACE_SIZE;
  bool first = true;
  for (uint32_t k = 0; k < n; ++k) {
    const PsxImaskTraceRecord& r = ring[(start + k) % PSX_IMASK_TRACE_SIZE];
    if (only_b7c && !r.bit7_cleared) continue;
    debug_server_send_fmt("%s{\"old\":\"0x%03X\",\"new\":\"0x%03X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"w\":%d,\"b7s\":%d,"
                          "\"b7c\":%d,\"exc\":%d}",
                          first ? "" : ",", r.old_mask & 0x7FFu, r.new_mask & 0x7FFu, r.func_addr, r.store_pc, r.width,
                          r.bit7_set, r.bit7_cleared, r.in_exception);
    first = false;
  }
  debug_server_send_fmt("]}\n");
}

void cmd_timers_state(int id, const char*) {
  uint16_t counts[3], targets[3];
  uint32_t modes[3], lines[3], fracs[3];
  timers_get_snapshot(counts, modes, targets, lines, fracs);
  char body[768];
  int p = 0;
  for (int c = 0; c < 3; ++c)
    p += snprintf(body + p, sizeof body - static_cast<size_t>(p),
                  "%s{\"ch\":%d,\"counter\":%u,\"mode\":\"0x%04X\",\"target\":%u,\"irq_line\":%d,\"frac\":%u}", c ? "," : "",
                  c, counts[c], modes[c] & 0xFFFFu, targets[c], static_cast<int>(lines[c]), fracs[c]);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"timers\":[%s]}", id, body);
}

void cmd_vblank_rate(int id, const char*) {
  uint64_t pollhack = 0;
  int32_t doff_min = 0, doff_max = 0;
  uint32_t doff_cnt = 0;
  gpu_get_vblank_diag(&pollhack, &doff_min, &doff_max, &doff_cnt);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"cycle_paced_raise\":%llu,\"delivered\":%llu,\"pollhack_raise\":%llu,\"doff_min\":%d,"
      "\"doff_max\":%d,\"doff_cnt\":%u}",
      id, static_cast<unsigned long long>(g_vblank_raise_count), static_cast<unsigned long long>(g_vblank_deliver_count),
      static_cast<unsigned long long>(pollhack), doff_min, doff_max, doff_cnt);
}

void cmd_cycles_to_next_event(int id, const char*) {
  const uint32_t mask = i_mask;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"cycles_to_next_event\":%u,\"timers\":%u,"
      "\"cdrom\":%u,\"dma\":%u,\"sio\":%u}",
      id, static_cast<uint32_t>(i_stat), mask, cycles_to_next_event(), timers_cycles_to_irq(mask),
      cdrom_cycles_to_irq(mask), dma_cycles_to_irq(mask), sio_cycles_to_irq(mask));
}

}  // namespace

const DebugCommand g_debug_timer_commands[] = {
    {"irq_state", cmd_irq_state},
    {"imask_trace", cmd_imask_trace},
    {"timers_state", cmd_timers_state},
    {"vblank_rate", cmd_vblank_rate},
    {"cycles_to_next_event", cmd_cycles_to_next_event},
    {nullptr, nullptr},
};
