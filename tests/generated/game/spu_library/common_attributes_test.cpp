// The common attribute setter: everything with mask 0 in its order on the
// SPU, the main volume modes through the game's tables (the eighth case and
// every other mode direct), the input volumes and the control switches one
// attribute at a time.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace common_attributes_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80150000u;  // a register block in RAM stands in for the SPU's
constexpr uint32_t kSpu = 0x1F801C00u;
constexpr uint32_t kReq = 0x80140000u;
constexpr uint32_t kLeftTable = 0x80011DE4u, kRightTable = 0x80011E04u;
constexpr uint32_t kLeftCase = 0x8008CFF8u, kRightCase = 0x8008D0B8u;  // case j at + 8j

// Request fields.
enum : uint32_t {
  kMask = 0, kLeft = 4, kRight = 6, kLeftMode = 8, kRightMode = 10, kCdLeft = 16, kCdRight = 18, kCdReverb = 20,
  kCdOn = 24, kExtLeft = 28, kExtRight = 30, kExtReverb = 32, kExtOn = 36
};
// Registers.
enum : uint32_t { kMainLeft = 0x180, kMainRight = 0x182, kControl = 0x1AA, kCdVolL = 0x1B0, kCdVolR = 0x1B2,
                  kExtVolL = 0x1B4, kExtVolR = 0x1B6 };
constexpr uint32_t kWatched[] = {kMainLeft, kMainRight, kControl, kCdVolL, kCdVolR, kExtVolL, kExtVolR};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/common_attributes"); }

// The tables as the game has them (reversed: entry k leads to case 7 - k),
// the registers in RAM filled with a pattern and a cleared request.
struct Setter {
  HwHarness h{all()};
  explicit Setter(bool reversed = false, uint32_t base = kRegs) {
    for (uint32_t k = 0; k < 8; k++) {
      const uint32_t j = reversed ? 7 - k : k;
      h.write32(kLeftTable + 4 * k, kLeftCase + 8 * j);
      h.write32(kRightTable + 4 * k, kRightCase + 8 * j);
    }
    h.write32(kSpuRegisterBasePtr, base);
    for (uint32_t off : kWatched) h.write16(kRegs + off, pattern(off));
    for (uint32_t a = 0; a < 40; a += 4) h.write32(kReq + a, 0);
  }
  static uint32_t pattern(uint32_t off) { return off == kControl ? 0xC05Au : 0xEE00u | off; }
  HwRun run(uint32_t mask) {
    h.write32(kReq + kMask, mask);
    HwRun r = h.call(kSetSpuCommonAttributes, {kReq});
    EXPECT_TRUE(r.completed) << r.missing;
    EXPECT_TRUE(r.kept.empty()) << r.kept[0];
    EXPECT_TRUE(r.calls.empty());
    return r;
  }
};

void full_request(HwHarness& h) {
  h.write16(kReq + kLeft, 50);
  h.write16(kReq + kLeftMode, 2);
  h.write16(kReq + kRight, 0x8123);
  h.write16(kReq + kRightMode, 7);  // the table's eighth case: direct
  h.write16(kReq + kCdLeft, 0x1111);
  h.write16(kReq + kCdRight, 0x2222);
  h.write16(kReq + kExtLeft, 0x3333);
  h.write16(kReq + kExtRight, 0x4444);
  h.write32(kReq + kCdReverb, 0);
  h.write32(kReq + kCdOn, 0x80000000u);
  h.write32(kReq + kExtReverb, 1);
  h.write32(kReq + kExtOn, 0);
}

TEST(SpuCommonAttributes, EverythingInOrderOnTheSpu) {
  Setter s(false, kSpu);
  s.h.write16(kSpu + kControl, 0xC006);  // CD reverb and external audio on
  full_request(s.h);
  const HwRun run = s.run(0);
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const auto& w : run.io_writes) {
    const uint32_t a = w.addr & 0x1FFFFFFFu;
    if (a >= kSpu && a < kSpu + 0x200) writes.push_back({a - kSpu, w.value & 0xFFFF});
  }
  // The control register read and written four times: CD reverb off, CD on, external reverb on, external off.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {kMainLeft, 0xA032}, {kMainRight, 0x0123}, {kCdVolL, 0x1111},  {kCdVolR, 0x2222},  {kExtVolL, 0x3333},
      {kExtVolR, 0x4444},  {kControl, 0xC002},   {kControl, 0xC003}, {kControl, 0xC00B}, {kControl, 0xC009},
  };
  EXPECT_EQ(writes, want);
}

TEST(SpuCommonAttributes, MainVolumeModes) {
  constexpr uint32_t kNone = 0xFFFFFFFFu;  // the register keeps its value
  struct Case {
    const char* name;
    uint32_t mask, mode, volume, written;
    bool reversed;
  } cases[] = {
      {"mode 0", 0x5, 0, 100, 0x8064, false},
      {"mode 1", 0x5, 1, 100, 0x9064, false},
      {"mode 2", 0x5, 2, 100, 0xA064, false},
      {"mode 3", 0x5, 3, 100, 0xB064, false},
      {"mode 4", 0x5, 4, 100, 0xC064, false},
      {"mode 5", 0x5, 5, 100, 0xD064, false},
      {"mode 6", 0x5, 6, 100, 0xE064, false},
      {"mode 7 is the direct case", 0x5, 7, 0xFFFF, 0x7FFF, false},
      {"mode 8 is direct", 0x5, 8, 0x8123, 0x0123, false},
      {"mode 0xFFFF is direct", 0x5, 0xFFFF, 0x0123, 0x0123, false},
      {"mode 0x8000 is direct", 0x5, 0x8000, 0x0123, 0x0123, false},
      {"rate -1 gives 0", 0x5, 0, 0xFFFF, 0x8000, false},
      {"rate 0x7FFF gives 127", 0x5, 0, 0x7FFF, 0x807F, false},
      {"rate 128 gives 127", 0x5, 0, 128, 0x807F, false},
      {"mode not selected", 0x1, 2, 0x8123, 0x0123, false},
      {"mode alone writes nothing", 0x4, 2, 100, kNone, false},
      {"all attributes", 0, 2, 100, 0xA064, false},
      {"the table decides the case", 0x5, 0, 100, 0x0064, true},
      {"the table decides the case, last", 0x5, 7, 100, 0x8064, true},
  };
  for (const Case& c : cases) {
    for (uint32_t side = 0; side < 2; side++) {
      SCOPED_TRACE(testing::Message() << c.name << (side ? " (right)" : " (left)"));
      Setter s(c.reversed);
      s.h.write16(kReq + (side ? kRight : kLeft), c.volume);
      s.h.write16(kReq + (side ? kRightMode : kLeftMode), c.mode);
      s.h.write16(kReq + (side ? kLeft : kRight), 0x0777);
      s.run(side && c.mask ? c.mask << 1 : c.mask);
      const uint32_t mine = side ? kMainRight : kMainLeft, other = side ? kMainLeft : kMainRight;
      EXPECT_EQ(s.h.read16(kRegs + mine), c.written == kNone ? Setter::pattern(mine) : c.written);
      if (c.mask != 0) {
        for (uint32_t off : kWatched) {
          if (off != mine) {
            EXPECT_EQ(s.h.read16(kRegs + off), Setter::pattern(off)) << off;
          }
        }
      } else {
        EXPECT_EQ(s.h.read16(kRegs + other), 0x807Fu);  // mode 0 on the other side: a sweep, 0x777 limited
      }
    }
  }
}

TEST(SpuCommonAttributes, InputVolumesAndSwitches) {
  struct Case {
    uint32_t mask, field, value, reg, written;
  } cases[] = {
      {0x40, kCdLeft, 0xFFFF, kCdVolL, 0xFFFF},
      {0x80, kCdRight, 0x8001, kCdVolR, 0x8001},
      {0x400, kExtLeft, 0x1234, kExtVolL, 0x1234},
      {0x800, kExtRight, 0, kExtVolR, 0},
      {0x100, kCdReverb, 1, kControl, 0xC05E},
      {0x100, kCdReverb, 0, kControl, 0xC05A},
      {0x200, kCdOn, 0x80000000u, kControl, 0xC05B},
      {0x200, kCdOn, 0, kControl, 0xC05A},
      {0x1000, kExtReverb, 0x100, kControl, 0xC05A},
      {0x1000, kExtReverb, 0, kControl, 0xC052},
      {0x2000, kExtOn, 7, kControl, 0xC05A},
      {0x2000, kExtOn, 0, kControl, 0xC058},
      {0x30, kCdLeft, 0x1234, kCdVolL, 0xEE00 | kCdVolL},  // selects nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask << " " << c.value);
    Setter s;
    full_request(s.h);
    if (c.field == kCdLeft || c.field == kCdRight || c.field == kExtLeft || c.field == kExtRight) {
      s.h.write16(kReq + c.field, c.value);
    } else {
      s.h.write32(kReq + c.field, c.value);
    }
    s.run(c.mask);
    for (uint32_t off : kWatched) EXPECT_EQ(s.h.read16(kRegs + off), off == c.reg ? c.written : Setter::pattern(off)) << off;
  }
}

TEST(SpuCommonAttributes, RestartsEndTheSame) {
  Setter s;
  full_request(s.h);
  s.h.write32(kReq + kMask, 0);
  const auto report = s.h.call_restarting(kSetSpuCommonAttributes, {kReq});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace common_attributes_test
