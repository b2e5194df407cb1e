// The debug server while the guest runs wholly in compiled code with
// interrupts off and never reaches a vertical blank (tests/guest/debug_wait.S):
// only the safe points of the native code can serve a request that needs the
// emulation thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "debug/debug_server.h"
#include "platform/host_clock.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "tests/support/debug_client.h"
#include "tests/support/guest_run.h"

TESSARIN_COMPILED_PROGRAM(recomp_debug_wait)

namespace debug_native_poll_test {

// The passes after which the waits give up: outside the handler, inside it.
constexpr uint32_t kGiveUpOutside = 1u << 28, kGiveUpInside = 1u << 22;

uint32_t word(const test_support::GuestMachine& m, uint32_t addr) {
  uint32_t v;
  std::memcpy(&v, m.ram.data() + (addr & 0x1FFFFFu), 4);
  return v;
}

// The program waits twice for a byte only these writes set: first with the
// status register cleared, then inside its interrupt handler. A client writes
// both bytes in turn for as long as the program runs; every write is answered
// within a second, and each wait ends by the write, not by giving up.
TEST(DebugServerNativePoll, AWaitWithInterruptsOffAnswersTheDebuggerOutsideAndInsideItsHandler) {
  const int port = test_support::free_loopback_port();
  debug_server_init(port);
  int listening = 0;
  debug_server_get_status(&listening, nullptr, nullptr);
  ASSERT_EQ(listening, 1);
  std::atomic<bool> running{true}, client_done{false};
  std::atomic<uint64_t> worst_ms{0};
  std::atomic<int> answered{0}, failed{0};
  std::thread client([&] {
    for (int i = 0; running.load(); i++) {
      const std::string line = i % 2 ? R"({"cmd":"write_ram","id":2,"addr":"0x80011001","val":"0x01"})" "\n"
                                     : R"({"cmd":"write_ram","id":1,"addr":"0x80011000","val":"0x01"})" "\n";
      const uint64_t t0 = psx_host_mono_ms();
      const std::string reply = test_support::debug_port_ask(port, line);
      const uint64_t took = psx_host_mono_ms() - t0;
      if (reply.find("\"ok\":true") == std::string::npos) failed++;
      else answered++;
      if (took > worst_ms.load()) worst_ms = took;
      psx_host_sleep_ms(1);
    }
    client_done = true;
  });
  const test_support::GuestMachine m = test_support::run_guest_program(
      std::string(TESSARIN_GUEST_DIR) + "/debug_wait.elf", &recomp_debug_wait::compiled, 1'000'000, false,
      [](CPUState&) { g_psx_hooks.debug_server_poll = debug_server_poll; });
  running = false;
  // The client's last request is served here, as the emulation loop would.
  while (!client_done.load()) {
    debug_server_poll();
    psx_host_sleep_micros(200);
  }
  client.join();
  debug_server_shutdown();
  g_psx_hooks.debug_server_poll = [] {};
  ASSERT_TRUE(m.finished);
  EXPECT_GT(m.native_runs, 0u);
  ASSERT_EQ(m.deliveries.size(), 1u) << "the handler ran once";
  EXPECT_EQ(word(m, 0x80011008u), 1u) << "the handler finished";
  const uint32_t outside = word(m, 0x80011010u), inside = word(m, 0x80011014u);
  EXPECT_GT(outside, 0u);
  EXPECT_LT(outside, kGiveUpOutside) << "the wait outside a handler gave up: no write reached it";
  EXPECT_GT(inside, 0u);
  EXPECT_LT(inside, kGiveUpInside) << "the wait inside the handler gave up: no write reached it";
  EXPECT_EQ(failed.load(), 0);
  EXPECT_GE(answered.load(), 2);
  EXPECT_LT(worst_ms.load(), 1000u) << "a request waited for the emulation thread for a second or more";
}

}  // namespace debug_native_poll_test
