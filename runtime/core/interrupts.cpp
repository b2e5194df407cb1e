// Interrupt controller registers: I_STAT, I_MASK and the CAUSE.IP2 mirror.
#include "runtime/core/interrupts.h"

#include "state/device_trace.h"

PSX_ATOMIC(uint32_t) i_stat{0};
PSX_ATOMIC(uint32_t) i_mask{0};

namespace {
uint32_t* s_cause_ptr = nullptr;
}

void psx_irq_refresh_cause_ip2(void) {
  if (!s_cause_ptr) return;
  if (PSX_LOAD(i_stat) & PSX_LOAD(i_mask) & PSX_IRQ_LINE_MASK) *s_cause_ptr |= 0x400u;
  else *s_cause_ptr &= ~0x400u;
}

void psx_irq_set_cause_ptr(uint32_t* cause) {
  s_cause_ptr = cause;
  psx_irq_refresh_cause_ip2();
}

void psx_irq_raise(int line, int32_t detail) {
  PSX_STORE(i_stat, PSX_LOAD(i_stat) | (1u << (static_cast<unsigned>(line) & 31)));
  psx_irq_refresh_cause_ip2();
  device_trace_note(line, static_cast<uint32_t>(detail));
}

void interrupts_init(void) {
  PSX_STORE(i_stat, 0u);
  PSX_STORE(i_mask, 0u);
  interrupts_set_cycles_since_vblank(0);
  PSX_STORE(g_vblank_raise_count, uint64_t{0});
  psx_irq_refresh_cause_ip2();
}
