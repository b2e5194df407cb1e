#pragma once
// The kernel behind the card layer's calls, for the tests of the card file
// routines: B0 0x58 answers the done channel, B0 0x07 and 0x20 are recorded
// as deliveries and undeliveries, B0 0x4F reads a frame of the card image
// into the caller's buffer, B0 0x4E writes one, B0 0x4D accepts a probe
// (each refused on request), C0 0x1A and 0x1D answer as the tests ask, and
// the library's zero fill and byte copy do what they do. The state table of
// the transfer-finished handler is placed into the synthetic ROM.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_kernel {

struct Request {
  uint32_t call, channel, sector, buffer;
};
struct Event {
  uint32_t cls, spec;
  bool operator==(const Event&) const = default;
};

// The image's state table as the handler needs it.
inline test_support::HwHarnessOptions state_table_options() {
  using namespace bios_symbols;
  test_support::HwHarnessOptions o;
  const uint32_t pieces[9] = {kCardHandlerExit,      kCardOperationDone,   kCardAsyncReadNext,
                              kCardAsyncWriteNext,   kCardAsyncLoadStep,   kCardAsyncWriteState,
                              kCardAsyncWriteSector, kCardRequestEnded,    kCardHandlerStop};
  for (uint32_t i = 0; i < 9; i++) o.rom_words[0xBFC09FACu + 4 * i] = pieces[i];
  return o;
}

class Kernel {
 public:
  explicit Kernel(test_support::HwHarness& h) : h_(h), frames_(1024, std::vector<uint8_t>(128, 0xEE)) {
    using namespace hw::regs;
    using namespace bios_symbols;
    h.stub(kB0CallVector, [this](CPUState& c) { c.gpr[v0] = b0(c); });
    h.stub(kC0CallVector, [this](CPUState& c) {
      c0_calls.push_back(c.gpr[t1]);
      c.gpr[v0] = c.gpr[t1] == 0x1D ? deleted_mode : 0;
    });
    h.stub(kGuardedZeroFill, [](CPUState& c) {
      for (uint32_t i = 0; i < c.gpr[a1]; i++) c.write_byte(c.gpr[a0] + i, 0);
      c.gpr[v0] = c.gpr[a0];
    });
    h.stub(kBlockCopy, [](CPUState& c) {
      for (uint32_t i = 0; i < c.gpr[a2]; i++) c.write_byte(c.gpr[a0] + i, c.read_byte(c.gpr[a1] + i));
      c.gpr[v0] = c.gpr[a0];
    });
  }

  std::vector<uint8_t>& frame(uint32_t sector) { return frames_[sector]; }
  void seal(uint32_t sector) {
    uint8_t x = 0;
    for (int i = 0; i < 127; i++) x ^= frames_[sector][i];
    frames_[sector][127] = x;
  }
  // A freshly formatted card: "MC", free directory frames, unused remap frames.
  void format() {
    frames_[0].assign(128, 0);
    frames_[0][0] = 0x4D;
    frames_[0][1] = 0x43;
    seal(0);
    for (uint32_t i = 0; i < 15; i++) set_entry(i, 0xA0, 0, -1, "");
    for (uint32_t s = 16; s < 36; s++) {
      frames_[s].assign(128, 0);
      for (int b = 0; b < 4; b++) frames_[s][b] = 0xFF;
      seal(s);
    }
  }
  void set_entry(uint32_t i, uint32_t state, int32_t size, int16_t next, const char* name) {
    std::vector<uint8_t>& f = frames_[i + 1];
    f.assign(128, 0);
    for (int b = 0; b < 4; b++) {
      f[b] = static_cast<uint8_t>(state >> (8 * b));
      f[4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * b));
    }
    f[8] = static_cast<uint8_t>(next);
    f[9] = static_cast<uint8_t>(static_cast<uint16_t>(next) >> 8);
    for (int b = 0; name[b]; b++) f[10 + b] = static_cast<uint8_t>(name[b]);
    seal(i + 1);
  }

  uint32_t channel = 0;       // what B0 0x58 answers
  uint32_t deleted_mode = 0;  // what C0 0x1D answers
  std::set<uint32_t> refuse;  // sectors whose read or write start is refused; 0xFFFF: probes
  std::vector<Request> requests;
  std::vector<Event> events, undelivered;
  std::vector<uint32_t> c0_calls;
  std::vector<uint32_t> written;

 private:
  uint32_t b0(CPUState& c) {
    using namespace hw::regs;
    const uint32_t call = c.gpr[t1];
    if (call == card_operation::kDoneChannel) return channel;
    if (call == card_operation::kDeliver) {
      events.push_back({c.gpr[a0], c.gpr[a1]});
      return 1;
    }
    if (call == card_operation::kUndeliver) {
      undelivered.push_back({c.gpr[a0], c.gpr[a1]});
      return 0;
    }
    const Request r{call, c.gpr[a0], c.gpr[a1], c.gpr[a2]};
    requests.push_back(r);
    if (call == card_operation::kProbe) return refuse.count(0xFFFF) ? 0 : 1;
    if (refuse.count(r.sector) || r.sector > 1024) return 0;
    if (call == card_operation::kReadSector) h_.write_bytes(r.buffer, frames_[r.sector & 1023]);
    if (call == card_operation::kWriteSector) {
      frames_[r.sector & 1023] = h_.read_bytes(r.buffer, 128);
      written.push_back(r.sector);
    }
    return 1;
  }

  test_support::HwHarness& h_;
  std::vector<std::vector<uint8_t>> frames_;
};

}  // namespace card_kernel
