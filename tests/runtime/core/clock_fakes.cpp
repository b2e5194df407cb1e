#include "clock_fakes.h"

#include "runtime/machine/machine.h"

namespace clock_fakes {

State& state() {
  static State s;
  return s;
}

namespace {
uint64_t now() { return PSX_LOAD(psx_cycle_count); }
uint32_t none() { return 0xFFFFFFFFu; }
uint32_t none_m(uint32_t) { return 0xFFFFFFFFu; }
void nop(uint32_t) {}
void nop0() {}

uint32_t cdrom_query(uint32_t) {
  State& s = state();
  s.queries++;
  if (s.cdrom_next >= s.cdrom_events.size()) return 0xFFFFFFFFu;
  uint64_t t = s.cdrom_events[s.cdrom_next];
  return t <= now() ? 0 : static_cast<uint32_t>(t - now());
}
void cdrom_step(uint32_t) {
  State& s = state();
  while (s.cdrom_next < s.cdrom_events.size() && s.cdrom_events[s.cdrom_next] <= now()) {
    s.cdrom_fired.push_back(now());
    s.cdrom_next++;
  }
}
uint32_t timers_query(uint32_t mask) {
  State& s = state();
  if (!(mask & 0x70u)) return 0xFFFFFFFFu;
  if (s.timer_event_at) return s.timer_event_at <= now() ? 0 : static_cast<uint32_t>(s.timer_event_at - now());
  return s.timer_distance;
}
void sio_step(uint32_t n) { state().log.push_back({"step", n, now()}); }
void sched() { state().log.push_back({"sched", 0, now()}); }

const PsxClockDevices kFakes = {
    none, timers_query, cdrom_query, none, none_m, none_m, none,
    sio_step, cdrom_step, nop, nop, nop, nop0, sched,
    nullptr,  // the scripted devices are stepped at every access
};
}  // namespace

void install() {
  state() = State{};
  psx_cycles_set_devices(&kFakes);
}

void uninstall() { psx_cycles_set_devices(machine_clock_devices()); }

}  // namespace clock_fakes
