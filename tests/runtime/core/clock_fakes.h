#pragma once
// Scripted fake devices for the guest clock: each answers its next-event
// query from a list of absolute event cycles and records when it was stepped.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/psx_cycles.h"

namespace clock_fakes {

struct Step {
  std::string what;  // "step" (sio_advance of a chunk) or "sched" (scheduled events)
  uint32_t n;
  uint64_t clock;  // clock after the step
};

struct State {
  std::vector<uint64_t> cdrom_events;  // absolute cycles, ascending
  size_t cdrom_next = 0;
  std::vector<uint64_t> cdrom_fired;   // clock at which each event was reached
  uint32_t timer_distance = 0xFFFFFFFFu;  // fixed answer of the timers query
  uint64_t timer_event_at = 0;            // when nonzero: absolute cycle of an enabled timer IRQ
  std::vector<Step> log;
  uint64_t queries = 0;
};

State& state();
// Installs fresh fakes; uninstall() restores the real devices.
void install();
void uninstall();

}  // namespace clock_fakes
