#pragma once
// What the stream ring's tests share: a ring in RAM, the register words of
// the writer pointed at RAM stand-ins, stream sectors (a 32-byte header and
// 2016 bytes of data) built in memory, and the ring's state by name.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace stream_fixture {

namespace sr = stream_ring;

inline constexpr uint32_t kRing = 0x80100000u;  // 48 x 2048 bytes at most
inline constexpr uint32_t kImage = 0x80140000u;  // a memory image of a stream
// RAM stand-ins of GameStreamPorts, one word each, in the order of the words.
inline constexpr uint32_t kFake = 0x80124000u;
inline constexpr uint32_t fake(uint32_t word) { return kFake + (word - sr::kPorts); }
inline constexpr uint32_t kOutcome = 0x800A4270u;

inline uint32_t header(uint32_t base, uint32_t i) { return sr::header_address(base, i); }
inline uint32_t data(uint32_t base, uint32_t n, uint32_t i) { return sr::data_address(base, n, i); }

// The port words at stand-ins: the drive's data waiting, every channel idle.
inline void wire_fake_ports(test_support::HwHarness& h) {
  for (uint32_t w = sr::kPorts; w < sr::kPorts + 0x34; w += 4) {
    h.write32(w, fake(w));
    h.write32(fake(w), 0);
  }
  h.write32(fake(sr::kCdIndexPort), sr::kDataWaiting);
}

// The ring's state words all 0, the ring at kRing of n slots, every slot free.
inline void empty_ring(test_support::HwHarness& h, uint32_t n) {
  for (uint32_t a = sr::kBase; a < sr::kBase + 0x68; a += 4) h.write32(a, 0);
  h.write32(sr::kRingBase, kRing);
  h.write32(sr::kRingSectors, n);
  for (uint32_t i = 0; i < n; i++) h.write32(header(kRing, i), 0);
}

// A stream sector's 32-byte header.
struct Sector {
  uint32_t frame = 1, number = 0, count = 1, channel = 0;
  uint32_t first = sr::kStreamSector;
  std::vector<uint8_t> header_bytes() const {
    std::vector<uint8_t> b(32, 0);
    const uint32_t type = 0x8001u | (channel << 10);
    auto half = [&](uint32_t at, uint32_t v) {
      b[at] = uint8_t(v);
      b[at + 1] = uint8_t(v >> 8);
    };
    half(0, first);
    half(2, type);
    half(4, number);
    half(6, count);
    half(8, frame);
    half(10, frame >> 16);
    for (uint32_t i = 12; i < 32; i++) b[i] = uint8_t(0xA0 + i);
    return b;
  }
  // Its data: a pattern of the frame, the sector and the byte index.
  uint8_t data_byte(uint32_t i) const { return uint8_t(frame * 31 + number * 7 + i); }
};

// Sectors laid out as a memory image of 2048 bytes each.
inline void write_image(test_support::HwHarness& h, const std::vector<Sector>& sectors) {
  for (size_t k = 0; k < sectors.size(); k++) {
    const uint32_t at = kImage + 2048u * static_cast<uint32_t>(k);
    h.write_bytes(at, sectors[k].header_bytes());
    std::vector<uint8_t> d(2016);
    for (uint32_t i = 0; i < 2016; i++) d[i] = sectors[k].data_byte(i);
    h.write_bytes(at + 32, d);
  }
}

// Every sector of each frame, in order.
inline std::vector<Sector> frames(std::initializer_list<std::pair<uint32_t, uint32_t>> frame_and_count) {
  std::vector<Sector> out;
  for (const auto& [frame, count] : frame_and_count)
    for (uint32_t s = 0; s < count; s++) out.push_back(Sector{frame, s, count, 0});
  return out;
}

inline std::vector<test_support::HwStubCall> calls_to(const test_support::HwRun& run, uint32_t target) {
  std::vector<test_support::HwStubCall> out;
  for (const test_support::HwStubCall& c : run.calls)
    if (((c.target ^ target) & 0x1FFFFFFFu) == 0) out.push_back(c);
  return out;
}

inline std::vector<const HwFunction*> parts(std::initializer_list<const char*> topics) {
  std::vector<const HwFunction*> out;
  for (const char* t : topics)
    for (const HwFunction* f : test_support::hw_part(std::string("game/mdec_cdrom/") + t)) out.push_back(f);
  return out;
}

}  // namespace stream_fixture
