#include "frontend/frame_pacing.h"

#include "platform/host_clock.h"

FramePacer s_frame_pacer = {0};

namespace {

FramePacingClock host_clock() { return {psx_host_perf_counter, psx_host_perf_frequency(), psx_host_sleep_ms}; }
FramePacingClock s_clock = host_clock();

void spin_until(uint64_t deadline) {
  while (s_clock.counter() < deadline) {
  }
}

}  // namespace

void frame_pacing_set_clock(const FramePacingClock* clock) { s_clock = clock ? *clock : host_clock(); }

uint64_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t cap) {
  if (now >= deadline || frequency == 0) return 0;
  const uint64_t left = deadline - now < cap ? deadline - now : cap;
  const uint64_t ms = left * 1000 / frequency;
  return ms > 1 ? ms - 1 : 0;
}

void frame_pacer_wait(FramePacer* pacer, double period_ms) {
  const uint64_t f = s_clock.frequency;
  const uint64_t period = uint64_t(period_ms / 1000.0 * double(f));
  const uint64_t now = s_clock.counter();
  // Not started, or a stall of twelve periods or more: restart the phase
  // instead of trying to catch up.
  if (pacer->next == 0 || now >= pacer->next + 12 * period) {
    pacer->next = now + period;
    return;
  }
  // Slightly late: keep the phase, so the next wait is shorter.
  if (now >= pacer->next) {
    pacer->next += period;
    return;
  }
  if (f != 0) {
    for (;;) {
      const uint64_t t = s_clock.counter();
      if (t >= pacer->next) break;
      const uint64_t ms = frame_pacing_sleep_ms(t, pacer->next, f, period);
      if (ms == 0) break;
      s_clock.sleep_ms(uint32_t(ms));
    }
  }
  // The last millisecond is spun, so a coarse sleep cannot make the frame late.
  spin_until(pacer->next);
  pacer->next += period;
}
