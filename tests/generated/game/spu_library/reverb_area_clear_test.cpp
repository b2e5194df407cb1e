// The reverb work-area clear: the pieces each mode's area is sent in, the
// refusals, and the transfer method and callback set aside for the pieces
// and given back afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_reverb_area_clear_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEventDescriptor = 0x800A58E0u, kTransferMethod = 0x800A5974u, kAddressShift = 0x800A5980u,
                   kTransferCallback = 0x800A5990u, kClearBlock = 0x800A59C8u, kAreaStarts = 0x800A5EE8u;
constexpr uint32_t kDescriptor = 0xF1000003u;
// Each mode's first unit: mode 1's area is 0x6000 bytes, mode 2's 4,232.
constexpr uint32_t kStarts[10] = {0xFFFE, 0xF400, 0xFDEF, 0xF000, 0xE000, 0xD000, 0xC000, 0xB000, 0xA000, 0x9000};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/reverb_area_clear"); }

struct Seen {
  uint32_t method, callback;  // as each wait found them
};

void state(HwHarness& h, uint32_t method, uint32_t callback) {
  for (uint32_t m = 0; m < 10; m++) h.write32(kAreaStarts + 4 * m, kStarts[m]);
  h.write32(kEventDescriptor, kDescriptor);
  h.write32(kAddressShift, 3);
  h.write32(kTransferMethod, method);
  h.write32(kTransferCallback, callback);
}

void stubs(HwHarness& h, uint32_t overlap, std::vector<Seen>& seen) {
  h.stub(kReverbAreaInUse, overlap);
  h.stub(kSpuCommand, 0xFFFFFFFEu);  // a time-out the routine does not look at
  h.stub(kB0Call0A, [&h, &seen](CPUState& cpu) {
    seen.push_back({h.read32(kTransferMethod), h.read32(kTransferCallback)});
    cpu.gpr[v0] = 1;
  });
}

// The calls a clear of `bytes` from byte `start` makes after the overlap test.
void expect_pieces(const HwRun& run, uint32_t start, uint32_t bytes) {
  const uint32_t pieces = (bytes + 1023) / 1024;
  ASSERT_EQ(run.calls.size(), 1 + 4 * pieces);
  for (uint32_t p = 0; p < pieces; p++) {
    SCOPED_TRACE(p);
    const auto* c = &run.calls[1 + 4 * p];
    EXPECT_EQ(c[0].target, kSpuCommand);
    EXPECT_EQ(c[0].a[0], 2u);
    EXPECT_EQ(c[0].a[1], start + 1024 * p);
    EXPECT_EQ(c[1].target, kSpuCommand);
    EXPECT_EQ(c[1].a[0], 1u);
    EXPECT_EQ(c[2].target, kSpuCommand);
    EXPECT_EQ(c[2].a[0], 3u);
    EXPECT_EQ(c[2].a[1], kClearBlock);
    EXPECT_EQ(c[2].a[2], p + 1 < pieces ? 1024u : bytes - 1024 * p);
    EXPECT_EQ(c[3].target, kB0Call0A);
    EXPECT_EQ(c[3].a[0], kDescriptor);
  }
}

TEST(SpuReverbAreaClear, PiecesOfEachArea) {
  struct Case {
    const char* name;
    uint32_t mode, start, bytes;
  } cases[] = {
      {"mode 0: the last 16 units", 0, 0x7FF80, 128},
      {"0x6000 bytes: 24 whole pieces", 1, 0x7A000, 0x6000},
      {"a remainder of 136", 2, 0x7EF78, 4232},
      {"mode 9", 9, 0x48000, 0x38000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    state(h, 0, 0);
    std::vector<Seen> seen;
    stubs(h, 0, seen);
    const HwRun run = h.call(kClearReverbWorkArea, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    ASSERT_GE(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kReverbAreaInUse);
    EXPECT_EQ(run.calls[0].a[0], kStarts[c.mode]);  // mode 0's table entry too
    expect_pieces(run, c.start, c.bytes);
  }
}

TEST(SpuReverbAreaClear, MethodAndCallbackSetAside) {
  struct Case {
    const char* name;
    uint32_t method, callback, method_during, callback_during;
  } cases[] = {
      {"I/O method", 1, 0, 0, 0},
      {"method 2 is left", 2, 0, 2, 0},
      {"a callback", 0, 0x80123450u, 0, 0},
      {"both", 1, 0x80123450u, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    state(h, c.method, c.callback);
    std::vector<Seen> seen;
    stubs(h, 0, seen);
    const HwRun run = h.call(kClearReverbWorkArea, {2});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    ASSERT_EQ(seen.size(), 5u);
    for (const Seen& s : seen) {
      EXPECT_EQ(s.method, c.method_during);
      EXPECT_EQ(s.callback, c.callback_during);
    }
    EXPECT_EQ(h.read32(kTransferMethod), c.method);
    EXPECT_EQ(h.read32(kTransferCallback), c.callback);
  }
  HwHarness h(all());
  state(h, 1, 0x80123450u);
  std::vector<Seen> seen;
  stubs(h, 0, seen);
  const auto report = h.call_restarting(kClearReverbWorkArea, {2});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuReverbAreaClear, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    uint32_t mode, overlap;
    size_t calls;
  } cases[] = {
      {"mode 10", 10, 0, 0},
      {"mode -1", 0xFFFFFFFFu, 0, 0},
      {"mode 7 overlaps", 7, 1, 1},
      {"mode 0 overlaps", 0, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    state(h, 1, 0x80123450u);
    std::vector<Seen> seen;
    stubs(h, c.overlap, seen);
    const HwRun run = h.call(kClearReverbWorkArea, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(run.calls.size(), c.calls);
    if (c.calls == 1) {
      EXPECT_EQ(run.calls[0].a[0], kStarts[c.mode]);
    }
    EXPECT_EQ(h.read32(kTransferMethod), 1u);
    EXPECT_EQ(h.read32(kTransferCallback), 0x80123450u);
  }
}

}  // namespace spu_reverb_area_clear_test
