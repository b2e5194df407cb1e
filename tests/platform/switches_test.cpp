// The switch registry: one parsing rule per kind, read once, reload for tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <set>
#include <string>

#include "platform/switches.h"

namespace {

std::string show(bool v) { return v ? "on" : "off"; }
std::string show(const std::optional<bool>& v) { return v ? show(*v) : "none"; }
std::string show(int64_t v) { return std::to_string(v); }
std::string show(const std::optional<int64_t>& v) { return v ? show(*v) : "none"; }
std::string show(const std::optional<double>& v) { return v ? std::to_string(*v) : "none"; }
std::string show(const std::string& v) { return "'" + v + "'"; }

class SwitchEnv : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& n : touched_) unsetenv(n.c_str());
    psx_switches_reload();
  }
  void set(const char* name, const char* value) {
    touched_.insert(name);
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  std::set<std::string> touched_;
};

TEST_F(SwitchEnv, EachKindParsesByOneRule) {
  using Get = std::function<std::string(const PsxSwitches&)>;
  const Get load_delay = [](const PsxSwitches& s) { return show(s.load_delay); };
  const Get gpu_strict = [](const PsxSwitches& s) { return show(s.gpu_strict); };
  const Get idle_skip = [](const PsxSwitches& s) { return show(s.idle_skip); };
  const Get audio_shadow = [](const PsxSwitches& s) { return show(s.audio_shadow); };
  const Get fiber_kb = [](const PsxSwitches& s) { return show(s.fiber_stack_kb); };
  const Get mixed_kb = [](const PsxSwitches& s) { return show(s.mixed_stack_kb); };
  const Get restore = [](const PsxSwitches& s) { return show(s.same_thread_restore); };
  const Get tcb = [](const PsxSwitches& s) { return show(s.parity_tcb); };
  const Get delay = [](const PsxSwitches& s) { return show(s.net_delay); };
  const Get slot = [](const PsxSwitches& s) { return show(s.load_slot); };
  const Get strength = [](const PsxSwitches& s) { return show(s.scanline_strength); };
  const Get peer = [](const PsxSwitches& s) { return show(s.net_peer); };
  const struct Case {
    const char* name;
    const char* value;  // nullptr: unset
    const Get& get;
    const char* expect;
  } cases[] = {
      // A flag that is on by default.
      {"PSX_LOAD_DELAY", nullptr, load_delay, "on"},
      {"PSX_LOAD_DELAY", "", load_delay, "on"},
      {"PSX_LOAD_DELAY", "0", load_delay, "off"},
      {"PSX_LOAD_DELAY", "off", load_delay, "off"},
      {"PSX_LOAD_DELAY", "FALSE", load_delay, "off"},
      {"PSX_LOAD_DELAY", "No", load_delay, "off"},
      {"PSX_LOAD_DELAY", "00", load_delay, "on"},
      {"PSX_LOAD_DELAY", "0ff", load_delay, "on"},
      // A flag that is off by default.
      {"PSX_GPU_STRICT", "1", gpu_strict, "on"},
      {"PSX_GPU_STRICT", "ON", gpu_strict, "on"},
      {"PSX_GPU_STRICT", "true", gpu_strict, "on"},
      {"PSX_GPU_STRICT", "yEs", gpu_strict, "on"},
      {"PSX_GPU_STRICT", "10", gpu_strict, "off"},
      {"PSX_GPU_STRICT", "2", gpu_strict, "off"},
      {"PSX_GPU_STRICT", " 1", gpu_strict, "off"},
      {"PSX_GPU_STRICT", "", gpu_strict, "off"},
      // Flags over a setting: no value unless a flag word.
      {"PSX_IDLE_SKIP", nullptr, idle_skip, "none"},
      {"PSX_IDLE_SKIP", "", idle_skip, "none"},
      {"PSX_IDLE_SKIP", "yes", idle_skip, "on"},
      {"PSX_IDLE_SKIP", "0", idle_skip, "off"},
      {"PSX_IDLE_SKIP", "x", idle_skip, "none"},
      {"PSX_AUDIO_SHADOW", "", audio_shadow, "off"},
      {"PSX_AUDIO_SHADOW", nullptr, audio_shadow, "none"},
      {"PSX_AUDIO_SHADOW", "Y", audio_shadow, "none"},
      // A count with a lower bound, hexadecimal accepted.
      {"PSX_FIBER_STACK_KB", nullptr, fiber_kb, "1024"},
      {"PSX_FIBER_STACK_KB", "", fiber_kb, "1024"},
      {"PSX_FIBER_STACK_KB", "64", fiber_kb, "256"},
      {"PSX_FIBER_STACK_KB", "-5", fiber_kb, "256"},
      {"PSX_FIBER_STACK_KB", "2048", fiber_kb, "2048"},
      {"PSX_FIBER_STACK_KB", "0x800", fiber_kb, "2048"},
      {"PSX_FIBER_STACK_KB", "12abc", fiber_kb, "1024"},
      {"PSX_FIBER_STACK_KB", "99999999999999999999", fiber_kb, "1024"},
      {"PSX_FIBER_STACK_KB", "0x", fiber_kb, "1024"},
      // A decimal count with a lower bound.
      {"PSX_MIXED_STACK_KB", "100", mixed_kb, "100"},
      {"PSX_MIXED_STACK_KB", "10", mixed_kb, "64"},
      {"PSX_MIXED_STACK_KB", "0x100", mixed_kb, "700"},
      {"PSX_MIXED_STACK_KB", "abc", mixed_kb, "700"},
      {"PSX_MIXED_STACK_KB", "+128", mixed_kb, "128"},
      // A range whose outside leaves the default.
      {"PSX_SAME_THREAD_RESTORE", "3", restore, "3"},
      {"PSX_SAME_THREAD_RESTORE", "0", restore, "0"},
      {"PSX_SAME_THREAD_RESTORE", "4", restore, "-1"},
      {"PSX_SAME_THREAD_RESTORE", "-2", restore, "-1"},
      {"PSX_SAME_THREAD_RESTORE", "x", restore, "-1"},
      // A 32-bit address.
      {"PSX_PARITY_TCB", nullptr, tcb, "2684412764"},
      {"PSX_PARITY_TCB", "0x80001000", tcb, "2147487744"},
      {"PSX_PARITY_TCB", "0X80001000", tcb, "2147487744"},
      {"PSX_PARITY_TCB", "2147487744", tcb, "2147487744"},
      {"PSX_PARITY_TCB", "0x100000000", tcb, "2684412764"},
      {"PSX_PARITY_TCB", "zz", tcb, "2684412764"},
      // Numbers over a setting.
      {"PSX_NET_DELAY", "-3", delay, "-3"},
      {"PSX_NET_DELAY", "", delay, "none"},
      {"PSX_NET_DELAY", "3abc", delay, "none"},
      {"PSX_NET_DELAY", "0x3", delay, "none"},
      {"PSX_NET_DELAY", "3000000000", delay, "none"},
      {"PSX_LOAD_SLOT", "11", slot, "11"},
      {"PSX_LOAD_SLOT", "12", slot, "none"},
      {"PSX_LOAD_SLOT", "-1", slot, "none"},
      // A real number within its range.
      {"PSX_SCANLINE_STRENGTH", "0.25", strength, "0.250000"},
      {"PSX_SCANLINE_STRENGTH", "1", strength, "1.000000"},
      {"PSX_SCANLINE_STRENGTH", "1.5", strength, "none"},
      {"PSX_SCANLINE_STRENGTH", "0.5x", strength, "none"},
      {"PSX_SCANLINE_STRENGTH", "nan", strength, "none"},
      // Text.
      {"PSX_NET_PEER", "10.0.0.2:7777", peer, "'10.0.0.2:7777'"},
      {"PSX_NET_PEER", nullptr, peer, "''"},
  };
  for (const Case& c : cases) {
    set(c.name, c.value);
    psx_switches_reload();
    EXPECT_EQ(c.get(psx_switches()), c.expect) << c.name << "=" << (c.value ? c.value : "(unset)");
  }
}

TEST_F(SwitchEnv, ReadOnceUntilReloaded) {
  set("PSX_POLL_PROOF", "3");
  psx_switches_reload();
  const PsxSwitches& first = psx_switches();
  EXPECT_EQ(first.poll_proof, 3);
  set("PSX_POLL_PROOF", "5");
  EXPECT_EQ(psx_switches().poll_proof, 3) << "the environment is read once";
  EXPECT_EQ(&psx_switches(), &first);
  psx_switches_reload();
  EXPECT_EQ(psx_switches().poll_proof, 5);
  EXPECT_EQ(&psx_switches(), &first) << "references taken earlier stay valid";
}

int s_refreshes = 0;
bool s_icache_seen = true;
void count_refresh() {
  s_icache_seen = psx_switches().icache;
  ++s_refreshes;
}

TEST_F(SwitchEnv, ReloadRunsEachRegisteredRefreshOnce) {
  set("PSX_ICACHE", "off");
  psx_switches_on_reload(count_refresh);
  psx_switches_on_reload(count_refresh);
  s_refreshes = 0;
  psx_switches_reload();
  EXPECT_EQ(s_refreshes, 1);
  EXPECT_FALSE(s_icache_seen) << "a refresh sees the new values";
}

}  // namespace
