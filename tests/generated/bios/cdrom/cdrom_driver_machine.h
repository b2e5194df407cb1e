#pragma once
// The kernel's CD-ROM driver on the harness: all four of its topic files
// under test, the image's cause and command tables in the ROM, a scripted
// controller, the interrupt lines quiet (and the status register's interrupt
// enable off, so no line is taken while a test sets them), and the B0 vector
// stubbed: its calls are the driver's deliveries (t1 7), take-backs (t1 0x20)
// and the end of an exception (t1 0x17, which goes on at the sentinel, as the
// exception's end goes on in the interrupted code).
#include <cstdint>
#include <memory>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_cd_controller.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"
#include "tests/support/hw_machine.h"

namespace cdrom_driver_machine {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

inline constexpr uint32_t kEventClass = 0xF0000003u;
inline constexpr uint32_t kIdle = 0xFFFFu;
inline constexpr uint32_t kIStat = 0x1F801070u, kIMask = 0x1F801074u;
inline constexpr uint32_t kCdLine = 4u, kDmaLine = 8u;
inline constexpr uint32_t kCdIndex = 0x1F801800u, kCdRequest = 0x1F801803u;

inline std::vector<const HwFunction*> driver_functions() {
  std::vector<const HwFunction*> all;
  for (const char* topic : {"bios/cdrom/driver_commands", "bios/cdrom/driver_interrupts", "bios/cdrom/sector_transfer",
                            "bios/cdrom/track_table"})
    for (const HwFunction* f : test_support::hw_part(topic)) all.push_back(f);
  return all;
}

// The image's tables: the cause handlers, and the acknowledge handlers by
// operation code (the driver relies on code 1 storing the status, 0x13 the
// track count and 0x14 a track's start; the others lead to the handler that
// marks a read acknowledged).
inline test_support::HwHarnessOptions driver_tables() {
  test_support::HwHarnessOptions o;
  const uint32_t causes[5] = {kCdDataReady, kCdComplete, kCdAcknowledge, kCdDataEnd, kCdError};
  for (uint32_t i = 0; i < 5; i++) o.rom_words[kCdCauseTable + 4 * i] = causes[i];
  for (uint32_t code = 1; code <= 0x19; code++) {
    uint32_t handler = kCdAckReadAcknowledged;
    if (code == 0x01) handler = kCdAckStoreStatus;
    if (code == 0x13) handler = kCdTrackCount;
    if (code == 0x14) handler = kCdTrackStart;
    o.rom_words[kCdCommandTable + 4 * (code - 1)] = handler;
  }
  return o;
}

struct Machine {
  explicit Machine(std::vector<const HwFunction*> functions = driver_functions(),
                   test_support::HwHarnessOptions options = driver_tables())
      : h(std::move(functions), std::move(options)) {
    h.cpu().cop0[PSX_COP0_SR] = 0;
    h.stub(kB0CallVector, [](CPUState& c) {
      if (c.gpr[t1] == 0x17u) test_support::hw_resume_at(HwHarness::kSentinel);
    });
    h.write32(kCdState, kIdle);
    h.write32(kCdNextState, kIdle);
  }
  // An interrupt of the CD-ROM line with the controller's flags (the cause)
  // and its response bytes, entered as the chain walk enters the test routine.
  HwRun interrupt(uint32_t flags, std::vector<uint8_t> responses = {}) {
    test_support::hw_set_interrupt_mask(kCdLine);
    test_support::hw_set_interrupt_status(kCdLine);
    cd.flags = flags;
    cd.responses.assign(responses.begin(), responses.end());
    return h.call(kCdIrqTest);
  }
  test_support::HwQuietInterrupts quiet;
  HwHarness h;
  test_support::HwCdController cd;  // after the harness, whose machine reset installs the real drive
};

// The controller is not part of the machine a restart rewinds: a restart run
// of an interrupt calls kRewind, whose row sets the controller as the case has
// it and goes on into the test routine.
inline constexpr uint32_t kRewind = 0x1FC7F000u;  // a ROM address without code
inline uint32_t g_rewind_flags = 0;
inline std::vector<uint8_t> g_rewind_responses;
inline void rewind(CPUState* ctx) {
  test_support::HwCdController* cd = test_support::HwCdController::active();
  cd->flags = g_rewind_flags;
  cd->responses.assign(g_rewind_responses.begin(), g_rewind_responses.end());
  cd->acknowledges.clear();
  ctx->pc = kCdIrqTest;
}
// A machine whose restart runs of an interrupt (call_restarting(kRewind | KSEG1)) begin alike.
inline Machine* rewinding_machine(uint32_t flags, std::vector<uint8_t> responses) {
  test_support::HwHarnessOptions o = driver_tables();
  o.extra_rows = {{kRewind, rewind}};
  g_rewind_flags = flags;
  g_rewind_responses = std::move(responses);
  Machine* m = new Machine(driver_functions(), o);
  test_support::hw_set_interrupt_mask(kCdLine);
  test_support::hw_set_interrupt_status(kCdLine);
  return m;
}

// The B0 calls of a run: (number, a0, a1).
struct TableCall {
  uint32_t number, a0, a1;
  bool operator==(const TableCall& o) const { return number == o.number && a0 == o.a0 && a1 == o.a1; }
};
inline std::vector<TableCall> b0_calls(const HwRun& run) {
  std::vector<TableCall> out;
  for (const HwStubCall& c : run.calls)
    if (c.target == kB0CallVector) out.push_back({c.gpr[t1], c.a[0], c.a[1]});
  return out;
}
inline std::vector<TableCall> deliveries(std::initializer_list<uint32_t> specs) {
  std::vector<TableCall> out;
  for (uint32_t s : specs) out.push_back({7u, kEventClass, s});
  return out;
}
inline std::vector<TableCall> take_backs(std::initializer_list<uint32_t> specs) {
  std::vector<TableCall> out;
  for (uint32_t s : specs) out.push_back({0x20u, kEventClass, s});
  return out;
}

// The controller writes of a run, as "register=value" in order.
inline std::vector<std::string> controller_writes(const HwRun& run) {
  std::vector<std::string> out;
  static const char* const names[4] = {"index", "command", "parameter", "request"};
  for (const auto& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFCu) == kCdIndex) {
      char b[40];
      std::snprintf(b, sizeof b, "%s=%02X", names[w.addr & 3u], w.value & 0xFFu);
      out.push_back(b);
    }
  return out;
}

}  // namespace cdrom_driver_machine
