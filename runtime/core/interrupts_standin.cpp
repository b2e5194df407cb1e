// Stand-in for the interrupt safe point and the scheduled events until the
// exception-delivery side exists: the safe point only folds the cycle batch
// into the clock and never delivers; the vertical blank raises line 0 every
// frame period; the SPU sample event is off.
#include <algorithm>

#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/timers.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"

uint32_t vblank_cycles = 564480;
PSX_ATOMIC(uint64_t) g_vblank_raise_count{0};

namespace {
uint32_t s_cycles_since_vblank = 0;
void (*s_midframe_audio_pump)(void) = nullptr;

void service_vblank() {
  while (s_cycles_since_vblank >= vblank_cycles) {
    s_cycles_since_vblank -= vblank_cycles;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    PSX_ADD(g_vblank_raise_count, uint64_t{1});
    if (s_midframe_audio_pump) s_midframe_audio_pump();
  }
}
}  // namespace

void psx_check_interrupts(CPUState*) { psx_cyc_batch_flush(); }
void psx_check_interrupts_at(CPUState* ctx, uint32_t) { psx_check_interrupts(ctx); }
int psx_get_in_exception(void) { return 0; }

uint32_t cycles_to_next_event(void) {
  const uint32_t m = PSX_LOAD(i_mask);
  uint32_t e = 0xFFFFFFFFu;
  if (m & 1u) e = interrupts_cycles_to_vblank();
  e = std::min(e, timers_cycles_to_irq(m));
  e = std::min(e, cdrom_cycles_to_irq(m));
  e = std::min(e, sio_cycles_to_irq(m));
  e = std::min(e, dma_cycles_to_irq(m));
  return e;
}

void interrupts_advance_cycles(uint32_t cycles) {
  s_cycles_since_vblank += cycles;
  service_vblank();
}
void interrupts_service_scheduled_events(void) { service_vblank(); }
uint32_t interrupts_cycles_to_vblank(void) {
  return s_cycles_since_vblank >= vblank_cycles ? 0 : vblank_cycles - s_cycles_since_vblank;
}
uint32_t interrupts_get_cycles_since_vblank(void) { return s_cycles_since_vblank; }
void interrupts_set_cycles_since_vblank(uint32_t cycles) { s_cycles_since_vblank = cycles; }
void psx_set_midframe_audio_pump(void (*pump)(void)) { s_midframe_audio_pump = pump; }
uint32_t psx_spu_sample_event_cycles_to_next(void) { return 0xFFFFFFFFu; }
void psx_spu_sample_event_service(void) {}
