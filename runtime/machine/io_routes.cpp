// The real devices behind the I/O ports and the guest clock's event service.
#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/timers.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/machine/machine.h"

// Adapters, so each device keeps its own parameter types.
const PsxIoRoutes* machine_io_routes() {
  static const PsxIoRoutes kReal = {
      [](uint32_t a) { return static_cast<uint32_t>(sio_read(a)); },
      [](uint32_t a, uint32_t v) { sio_write(a, v); },
      [](uint32_t n) { sio_tick(static_cast<int32_t>(n)); },
      [] { return static_cast<int>(sio_card_should_hold_imask_bit7()); },
      [](uint32_t o, uint32_t n) { sio_card_handoff_on_imask(o, n); },
      [](uint32_t a) { return static_cast<uint32_t>(cdrom_read(a)); },
      [](uint32_t a, uint32_t v) { cdrom_write(a, v); },
      [](uint32_t a) { return static_cast<uint32_t>(spu_read(a)); },
      [](uint32_t a, uint32_t v) { spu_write(a, v); },
      [](uint32_t a) { return static_cast<uint32_t>(mdec_read(a)); },
      [](uint32_t a, uint32_t v) { mdec_write(a, v); },
      [](uint32_t a) { return static_cast<uint32_t>(dma_read(a)); },
      [](uint32_t a, uint32_t v) { dma_write(a, v); },
      [](uint32_t a, uint32_t v, uint32_t m) { dma_write_masked(a, v, m); },
      [](uint32_t a) { return static_cast<uint32_t>(timers_read(a)); },
      [](uint32_t a, uint32_t v) { timers_write(a, v); },
      [] { return static_cast<uint32_t>(gpu_read_gpuread()); },
      [] { return static_cast<uint32_t>(gpu_read_gpustat()); },
      [](uint32_t v) { gpu_write_gp0(v); },
      [](uint32_t v) { gpu_write_gp1(v); },
      [](uint32_t s) { gpu_set_gp0_source(s); },
      [](uint32_t a, uint32_t cycles) { return timers_read_ahead(a, cycles); },
      [] { return gpu_peek_gpustat(); },
      [](uint32_t n) { return gpu_count_gpustat_reads(n); },
      [] { return sio_istat_read_quiet(); },
  };
  return &kReal;
}

const PsxClockDevices* machine_clock_devices() {
  static const PsxClockDevices kReal = {
      [] { return static_cast<uint32_t>(interrupts_cycles_to_vblank()); },
      [](uint32_t m) { return static_cast<uint32_t>(timers_cycles_to_irq(m)); },
      [](uint32_t m) { return static_cast<uint32_t>(cdrom_cycles_to_irq(m)); },
      [] { return static_cast<uint32_t>(dma_cycles_to_internal_event()); },
      [](uint32_t m) { return static_cast<uint32_t>(dma_cycles_to_deliverable_irq(m)); },
      [](uint32_t m) { return static_cast<uint32_t>(sio_cycles_to_irq(m)); },
      [] { return static_cast<uint32_t>(psx_spu_sample_event_cycles_to_next()); },
      [](uint32_t n) { sio_advance(static_cast<int32_t>(n)); },
      [](uint32_t n) { cdrom_advance(n); },
      [](uint32_t n) { dma_advance(n); },
      [](uint32_t n) { timers_advance(n); },
      [](uint32_t n) { interrupts_advance_cycles(n); },
      [] { psx_spu_sample_event_service(); },
      [] { interrupts_service_scheduled_events(); },
      [] { return dma_steps_deferrable() && cdrom_is_idle() && sio_steps_deferrable() ? 1 : 0; },
  };
  return &kReal;
}
