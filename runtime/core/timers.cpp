// Root counters 0-2: 16-bit counters stepped by guest cycles (or a fixed
// division of them), firing at the target and at the wrap.
#include "runtime/core/timers.h"

#include <atomic>

#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"

namespace {

// Fields the freeze heartbeat reads (through timers_get_debug) are relaxed
// atomics; only the guest thread writes them.
struct Counter {
  std::atomic<uint16_t> count{0};
  std::atomic<uint32_t> mode{0};
  std::atomic<uint16_t> target{0};
  std::atomic<uint64_t> fired{0};
  uint32_t toggle = 0;
  uint32_t fraction = 0;  // guest cycles not yet turned into ticks
};

Counter s_counters[3];
constexpr auto R = std::memory_order_relaxed;

constexpr uint32_t kModeResetAtTarget = 1u << 3;
constexpr uint32_t kModeIrqTarget = 1u << 4;
constexpr uint32_t kModeIrqWrap = 1u << 5;
constexpr uint32_t kModeRepeat = 1u << 6;
constexpr uint32_t kModeToggle = 1u << 7;
constexpr uint32_t kModeNoRequest = 1u << 10;
constexpr uint32_t kModeReachedTarget = 1u << 11;
constexpr uint32_t kModeWrapped = 1u << 12;

// Cycles per tick of counter n under its mode (1 for the system clock).
uint32_t divider(int n, uint32_t mode) {
  switch (n) {
    case 0: return (mode & 0x100) ? 5 : 1;
    case 1: return (mode & 0x100) ? 2146 : 1;
    default: return (mode & 0x200) ? 8 : 1;
  }
}

void set_mode_bits(Counter& c, uint32_t set, uint32_t clear) {
  c.mode.store((c.mode.load(R) & ~clear) | set, R);
}

void fire(int n) {
  Counter& c = s_counters[n];
  c.fired.store(c.fired.load(R) + 1, R);
  if (c.mode.load(R) & kModeToggle) {
    c.toggle ^= 1;
    if (c.toggle) {
      set_mode_bits(c, 0, kModeNoRequest);
      psx_irq_raise(PSX_IRQ_TIMER0 + n, n);
    } else {
      set_mode_bits(c, kModeNoRequest, 0);
    }
  } else {
    set_mode_bits(c, 0, kModeNoRequest);
    psx_irq_raise(PSX_IRQ_TIMER0 + n, n);
    set_mode_bits(c, kModeNoRequest, 0);
  }
  if (!(c.mode.load(R) & kModeRepeat)) set_mode_bits(c, 0, kModeIrqTarget | kModeIrqWrap);
  g_psx_hooks.event_ring_record_aux(10, 24 + n, c.count.load(R));
}

uint32_t distance_to_target(const Counter& c) {
  uint16_t count = c.count.load(R), target = c.target.load(R);
  return count == target ? 0x10000u : static_cast<uint16_t>(target - count);
}

void advance_ticks(int n, uint32_t t) {
  Counter& c = s_counters[n];
  uint32_t count = c.count.load(R);
  while (t > 0) {
    const uint32_t target = c.target.load(R);
    const uint32_t d_target = count == target ? 0x10000u : ((target - count) & 0xFFFFu);
    const uint32_t d_wrap = 0x10000u - count;
    if (t < d_target && t < d_wrap) {
      count += t;  // the common case: no event in this chunk
      break;
    }
    const uint32_t step = d_target < d_wrap ? d_target : d_wrap;
    count = (count + step) & 0xFFFFu;
    t -= step;
    c.count.store(static_cast<uint16_t>(count), R);
    if (step == d_target) {
      set_mode_bits(c, kModeReachedTarget, 0);
      if (c.mode.load(R) & kModeIrqTarget) fire(n);
      if (c.mode.load(R) & kModeResetAtTarget) c.count.store(0, R);
    }
    if (step == d_wrap) {
      set_mode_bits(c, kModeWrapped, 0);
      if (c.mode.load(R) & kModeIrqWrap) fire(n);
    }
    count = c.count.load(R);
  }
  c.count.store(static_cast<uint16_t>(count), R);
}

// The count of counter n after `cycles` more guest cycles, the state left as
// it is. Reaching the target resets the count when the mode says so, with or
// without an interrupt; the interrupt itself changes no count.
uint32_t count_after(int n, uint32_t cycles) {
  const Counter& c = s_counters[n];
  const uint32_t mode = c.mode.load(R);
  const uint32_t div = divider(n, mode);
  const uint64_t t = div == 1 ? cycles : (uint64_t{c.fraction} + cycles) / div;
  const uint32_t count = c.count.load(R), target = c.target.load(R);
  if (!(mode & kModeResetAtTarget) || target == 0) return static_cast<uint32_t>((count + t) & 0xFFFFu);
  const uint32_t d_target = count == target ? 0x10000u : ((target - count) & 0xFFFFu);
  if (t < d_target) return static_cast<uint32_t>((count + t) & 0xFFFFu);
  // From the reset the count runs from 0 to the target and starts again.
  return static_cast<uint32_t>((t - d_target) % target);
}

}  // namespace

uint32_t timers_read_ahead(uint32_t addr, uint32_t cycles) {
  if (addr < 0x1F801100u || addr >= 0x1F801130u) return 0;
  const int n = static_cast<int>((addr - 0x1F801100u) >> 4);
  switch (addr & 0xF) {
    case 0: return count_after(n, cycles);
    case 8: return s_counters[n].target.load(R);
    default: return 0;
  }
}

void timers_init(void) {
  for (Counter& c : s_counters) {
    c.count.store(0, R);
    c.mode.store(0, R);
    c.target.store(0, R);
    c.fired.store(0, R);
    c.toggle = 0;
    c.fraction = 0;
  }
}

uint32_t timers_read(uint32_t addr) {
  if (addr < 0x1F801100u || addr >= 0x1F801130u) return 0;
  const int n = static_cast<int>((addr - 0x1F801100u) >> 4);
  Counter& c = s_counters[n];
  switch (addr & 0xF) {
    case 0: return c.count.load(R);
    case 4: {
      uint32_t mode = c.mode.load(R);
      c.mode.store(mode & ~(kModeReachedTarget | kModeWrapped), R);
      return mode;
    }
    case 8: return c.target.load(R);
    default: return 0;
  }
}

void timers_write(uint32_t addr, uint32_t value) {
  if (addr < 0x1F801100u || addr >= 0x1F801130u) return;
  const int n = static_cast<int>((addr - 0x1F801100u) >> 4);
  Counter& c = s_counters[n];
  switch (addr & 0xF) {
    case 0: c.count.store(static_cast<uint16_t>(value), R); break;
    case 4:
      c.mode.store((value & 0x3FF) | kModeNoRequest, R);
      c.count.store(0, R);
      c.fraction = 0;
      c.toggle = 0;
      g_psx_hooks.event_ring_record_aux(9, 24 + n, c.target.load(R));
      break;
    case 8: c.target.store(static_cast<uint16_t>(value), R); break;
    default: break;
  }
}

void timers_advance(uint32_t cycles) {
  if (cycles == 0) return;
  for (int n = 0; n < 3; n++) {
    Counter& c = s_counters[n];
    const uint32_t div = divider(n, c.mode.load(R));
    if (div == 1) {
      advance_ticks(n, cycles);
    } else {
      uint64_t f = static_cast<uint64_t>(c.fraction) + cycles;
      c.fraction = static_cast<uint32_t>(f % div);
      advance_ticks(n, static_cast<uint32_t>(f / div));
    }
  }
}

uint32_t timers_cycles_to_irq(uint32_t mask) {
  uint32_t best = 0xFFFFFFFFu;
  for (int n = 0; n < 3; n++) {
    const Counter& c = s_counters[n];
    const uint32_t mode = c.mode.load(R);
    if (!(mask & (1u << (PSX_IRQ_TIMER0 + n))) || !(mode & (kModeIrqTarget | kModeIrqWrap))) continue;
    const uint32_t d_target = distance_to_target(c);
    const uint32_t d_wrap = 0x10000u - c.count.load(R);
    uint32_t ticks;
    if (mode & kModeIrqTarget) ticks = (mode & kModeIrqWrap) && d_wrap < d_target ? d_wrap : d_target;
    else ticks = d_wrap;
    const uint64_t whole = static_cast<uint64_t>(ticks) * divider(n, mode);
    const uint64_t cycles = whole > c.fraction ? whole - c.fraction : 0;
    if (cycles >= 0x100000000ull) continue;
    if (cycles < best) best = static_cast<uint32_t>(cycles);
  }
  return best;
}

void timers_get_snapshot(uint16_t counts[3], uint32_t modes[3], uint16_t targets[3], uint32_t toggles[3],
                         uint32_t fractions[3]) {
  for (int n = 0; n < 3; n++) {
    counts[n] = s_counters[n].count.load(R);
    modes[n] = s_counters[n].mode.load(R);
    targets[n] = s_counters[n].target.load(R);
    toggles[n] = s_counters[n].toggle;
    fractions[n] = s_counters[n].fraction;
  }
}

int timers_set_snapshot(const uint16_t counts[3], const uint32_t modes[3], const uint16_t targets[3],
                        const uint32_t toggles[3], const uint32_t fractions[3]) {
  // Only states a counter can be in: a remainder at or past its divider would
  // make the next step count up to 2^32 ticks at once (one event each when the
  // target is near).
  for (int n = 0; n < 3; n++)
    if (modes[n] > 0x1FFFu || toggles[n] > 1 || fractions[n] >= divider(n, modes[n])) return 0;
  for (int n = 0; n < 3; n++) {
    s_counters[n].count.store(counts[n], R);
    s_counters[n].mode.store(modes[n], R);
    s_counters[n].target.store(targets[n], R);
    s_counters[n].toggle = toggles[n];
    s_counters[n].fraction = fractions[n];
  }
  return 1;
}

void timers_get_debug(int index, uint16_t* count, uint16_t* target, uint32_t* mode, uint64_t* fired) {
  if (index < 0 || index > 2) return;
  const Counter& c = s_counters[index];
  if (count) *count = c.count.load(R);
  if (target) *target = c.target.load(R);
  if (mode) *mode = c.mode.load(R);
  if (fired) *fired = c.fired.load(R);
}

// Older frame-based stepping, kept for its callers' interface: counter 1 moves
// 263 ticks per call while it counts horizontal blanks, the others one tick
// per unit of `ticks`.
void timers_tick(int ticks) {
  if (ticks <= 0) return;
  advance_ticks(0, static_cast<uint32_t>(ticks));
  advance_ticks(1, (s_counters[1].mode.load(R) & 0x100) ? 263u : static_cast<uint32_t>(ticks));
  advance_ticks(2, static_cast<uint32_t>(ticks));
}
