#pragma once
// What the CD-ROM core's tests share: the port words pointed either at the
// console's controller (its real answers; writes show in run.io_writes) or at
// RAM stand-ins a test sets, the name and per-command tables, and the run's
// calls and writes by target and register.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace cd_fixture {

namespace st = cd_library_state;

// The console's registers.
inline constexpr uint32_t kCdIndex = 0x1F801800u, kCdPort1 = 0x1F801801u, kCdPort2 = 0x1F801802u,
                          kCdPort3 = 0x1F801803u, kCommonDelayReg = 0x1F801020u, kSpu = 0x1F801C00u,
                          kDma3Control = 0x1F8010B8u;
// RAM stand-ins (one word each).
inline constexpr uint32_t kFake = 0x80124000u;
inline constexpr uint32_t kFakeIndex = kFake + 0x00, kFakePort1 = kFake + 0x04, kFakePort2 = kFake + 0x08,
                          kFakePort3 = kFake + 0x0C, kFakeDelay = kFake + 0x10, kFakeDmaControl = kFake + 0x14,
                          kFakeSpu = 0x80125000u;

// Name texts: command n's at kNameText + 16 n, state s's at kStateText + 16 s.
inline constexpr uint32_t kNameText = 0x80126000u, kStateText = 0x80126400u;
inline constexpr uint32_t command_name(uint32_t n) { return kNameText + 16 * n; }
inline constexpr uint32_t state_name(uint32_t s) { return kStateText + 16 * s; }

inline void wire_real_ports(test_support::HwHarness& h) {
  h.write32(st::kIndexPort, kCdIndex);
  h.write32(st::kPort1, kCdPort1);
  h.write32(st::kPort2, kCdPort2);
  h.write32(st::kPort3, kCdPort3);
  h.write32(st::kCommonDelayPort, kCommonDelayReg);
  h.write32(st::kSpuBase, kSpu);
  h.write32(st::kDmaControlPort, kDma3Control);
}
// Stand-ins: nothing pending (cause 0), no response.
inline void wire_fake_ports(test_support::HwHarness& h) {
  h.write32(st::kIndexPort, kFakeIndex);
  h.write32(st::kPort1, kFakePort1);
  h.write32(st::kPort2, kFakePort2);
  h.write32(st::kPort3, kFakePort3);
  h.write32(st::kCommonDelayPort, kFakeDelay);
  h.write32(st::kSpuBase, kFakeSpu);
  h.write32(st::kDmaControlPort, kFakeDmaControl);
  for (uint32_t a = kFake; a < kFake + 0x18; a += 4) h.write32(a, 0);
}

// The tables: names, then per command its flags and parameter count (every
// other command: none of them).
struct CommandRow {
  uint32_t command;
  bool second_response, clears_data, ack_status;
  int32_t parameters;
};
inline void write_tables(test_support::HwHarness& h, std::initializer_list<CommandRow> rows = {}) {
  for (uint32_t n = 0; n < 32; n++) {
    h.write32(st::kCommandNames + 4 * n, command_name(n));
    h.write32(st::kSecondResponse + 4 * n, 0);
    h.write32(st::kClearsData + 4 * n, 0);
    h.write32(st::kAckCarriesStatus + 4 * n, 0);
    h.write32(st::kParameterCounts + 4 * n, 0);
  }
  for (uint32_t s = 0; s < 8; s++) h.write32(st::kStateNames + 4 * s, state_name(s));
  for (const CommandRow& c : rows) {
    h.write32(st::kSecondResponse + 4 * c.command, c.second_response);
    h.write32(st::kClearsData + 4 * c.command, c.clears_data);
    h.write32(st::kAckCarriesStatus + 4 * c.command, c.ack_status);
    h.write32(st::kParameterCounts + 4 * c.command, static_cast<uint32_t>(c.parameters));
  }
}

// The state a test starts from: no callbacks, debug level 0, status 0.
inline void clear_state(test_support::HwHarness& h) {
  for (uint32_t a = st::kState; a < st::kState + 0x20; a += 4) h.write32(a, 0);
  h.write8(st::kCommandState, 2);
  h.write8(st::kDataState, 0);
  h.write8(st::kDataEndState, 0);
}

inline std::vector<uint8_t> bytes_at(const test_support::HwHarness& h, uint32_t addr, uint32_t n = 8) {
  return h.read_bytes(addr, n);
}

// The writes of a run to one register, in order.
inline std::vector<uint32_t> writes_to(const test_support::HwRun& run, uint32_t reg) {
  std::vector<uint32_t> out;
  for (const test_support::HwIoWrite& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == reg) out.push_back(w.value);
  return out;
}
// The calls of a run to one target.
inline std::vector<test_support::HwStubCall> calls_to(const test_support::HwRun& run, uint32_t target) {
  std::vector<test_support::HwStubCall> out;
  for (const test_support::HwStubCall& c : run.calls)
    if (((c.target ^ target) & 0x1FFFFFFFu) == 0) out.push_back(c);
  return out;
}
inline std::vector<uint32_t> call_targets(const test_support::HwRun& run) {
  std::vector<uint32_t> out;
  for (const test_support::HwStubCall& c : run.calls) out.push_back(c.target);
  return out;
}

// The functions of several topic files of the folder ("cd_waits" ...).
inline std::vector<const HwFunction*> parts(std::initializer_list<const char*> topics) {
  std::vector<const HwFunction*> out;
  for (const char* t : topics)
    for (const HwFunction* f : test_support::hw_part(std::string("game/mdec_cdrom/") + t)) out.push_back(f);
  return out;
}

}  // namespace cd_fixture
