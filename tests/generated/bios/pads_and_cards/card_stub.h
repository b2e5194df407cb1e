#pragma once
// A memory card behind the card layer's kernel calls, for the tests of the
// card routines: B0 0x4F reads a sector of the card into the caller's buffer,
// B0 0x4E writes one, B0 0x4D accepts a probe, B0 0x50 is recorded; the
// wait routines report each transfer as the test asks (completed unless a
// failing sector says otherwise), and the library's zero fill and byte copy
// do what they do. Every request is listed in order.
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_stub {

struct Request {
  uint32_t call, channel, sector, buffer;
};

class Card {
 public:
  explicit Card(test_support::HwHarness& h) : h_(h), frames_(1024, std::vector<uint8_t>(128, 0xEE)) {
    using namespace hw::regs;
    using namespace bios_symbols;
    h.stub(kB0CallVector, [this](CPUState& c) { c.gpr[v0] = request(c); });
    h.stub(kCardWaitDone, [this](CPUState& c) { c.gpr[v0] = wait_failed() ? 0u : 1u; });
    h.stub(kCardWaitCode, [this](CPUState& c) { c.gpr[v0] = wait_failed() ? 2u : 0u; });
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
  // The byte 127 of a frame set to the XOR of bytes 0 to 126.
  void seal(uint32_t sector) {
    uint8_t x = 0;
    for (int i = 0; i < 127; i++) x ^= frames_[sector][i];
    frames_[sector][127] = x;
  }
  void format_like_the_bios() {
    frames_[0].assign(128, 0);
    frames_[0][0] = 0x4D;
    frames_[0][1] = 0x43;
    seal(0);
    for (uint32_t n = 1; n <= 15; n++) set_entry(n - 1, 0xA0, 0, -1);
    for (uint32_t s = 16; s < 36; s++) {
      frames_[s].assign(128, 0);
      for (int i = 0; i < 4; i++) frames_[s][i] = 0xFF;
      frames_[s][8] = frames_[s][9] = 0xFF;
      seal(s);
    }
  }
  void set_entry(uint32_t i, uint32_t state, int32_t size, int16_t next) {
    std::vector<uint8_t>& f = frames_[i + 1];
    f.assign(128, 0);
    for (int b = 0; b < 4; b++) {
      f[b] = static_cast<uint8_t>(state >> (8 * b));
      f[4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * b));
    }
    f[8] = static_cast<uint8_t>(next);
    f[9] = static_cast<uint8_t>(static_cast<uint16_t>(next) >> 8);
    f[10] = static_cast<uint8_t>('A' + i);
    seal(i + 1);
  }

  std::set<uint32_t> refuse_sectors;   // requests on these sectors are refused
  std::set<uint32_t> failing_sectors;  // transfers of these sectors report an error
  uint32_t failing_transfers = 0;      // the first n transfers report an error
  std::vector<Request> requests;
  std::vector<uint32_t> written;  // sectors written, in order

 private:
  uint32_t request(CPUState& c) {
    using namespace hw::regs;
    const Request r{c.gpr[t1], c.gpr[a0], c.gpr[a1], c.gpr[a2]};
    requests.push_back(r);
    last_ = r;
    if (r.call == 0x50) return 0;
    if (refuse_sectors.count(r.sector) && (r.call == 0x4E || r.call == 0x4F)) return 0;
    if (r.call == 0x4F) h_.write_bytes(r.buffer, frames_[r.sector]);
    if (r.call == 0x4E) {
      frames_[r.sector] = h_.read_bytes(r.buffer, 128);
      written.push_back(r.sector);
    }
    return 1;
  }
  bool wait_failed() {
    if (failing_transfers > 0) {
      failing_transfers--;
      return true;
    }
    return last_.call != 0x4D && failing_sectors.count(last_.sector) != 0;
  }

  test_support::HwHarness& h_;
  std::vector<std::vector<uint8_t>> frames_;
  Request last_{};
};

}  // namespace card_stub
