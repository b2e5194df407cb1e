#pragma once
// The deadline pacer the host frame waits on once per presented frame: it
// sleeps all but the last millisecond or so, then spins on the performance
// counter, and advances its deadline by exactly one period per call.
#include <cstdint>

struct FramePacer {
  uint64_t next;  // counter value at which the next frame is due; 0 = not started
};
// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.

// The front end's pacer (a save-state load sets it back to 0).
extern FramePacer s_frame_pacer;

// Returns when the frame's deadline has come, then moves it one period on. A
// frame more than twelve periods late restarts the phase from now.
void frame_pacer_wait(FramePacer* pacer, double period_ms);
// Whole milliseconds the pacer may sleep before spinning (the sleep rule on
// its own): with now < deadline and a frequency, d = min(deadline - now, cap)
// in ms; d - 1 when d > 1, else 0.
uint64_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t cap);

// The pacer's clock: the performance counter and its frequency, and the sleep.
// Tests and benches may replace them; null puts the host's back.
struct FramePacingClock {
  uint64_t (*counter)(void);
  uint64_t frequency;
  void (*sleep_ms)(uint32_t milliseconds);
};
void frame_pacing_set_clock(const FramePacingClock* clock);
