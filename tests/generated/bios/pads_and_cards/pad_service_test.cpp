// The pad service's control routines on the harness: the two setters, the
// initialisation's buffers, record and flags, and the start and stop with
// their calls inside the critical section and the interrupt controller
// writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/sio_run.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"

namespace pad_service_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
using test_support::HwStubCall;

constexpr uint32_t kBuf0 = 0x80100000u, kBuf1 = 0x80100100u;

std::vector<const HwFunction*> all() { return hw_part("bios/pads_and_cards/pad_service"); }

TEST(PadServiceSetters, AcknowledgeFlagAndSendBuffers) {
  HwHarness h(all());
  h.write32(kPadVblankAck, 0x33);
  HwRun run = h.call(kSetPadVblankAck, {0x44});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0x33u);
  EXPECT_EQ(h.read32(kPadVblankAck), 0x44u);

  run = h.call(kSetCardHookWords, {0x80110000u, 0x80119999u, 0x80120000u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read32(kPadSendPtrs), 0x80110000u);
  EXPECT_EQ(h.read32(kPadSendPtrs + 4), 0x80120000u);  // a2, not a1
  EXPECT_EQ(run.reg(v0), kPadSendPtrs);
}

TEST(PadServiceInit, ClearsTheBuffersAndBuildsTheRecord) {
  struct Case {
    const char* name;
    uint32_t buf0, len0, buf1, len1;
    uint32_t cleared0, cleared1;
  } cases[] = {
      {"both", kBuf0, 34, kBuf1, 8, 34, 8},
      {"zero length", kBuf0, 0, kBuf1, 1, 0, 1},
      {"negative length", kBuf0, 0xFFFFFFFEu, kBuf1, 34, 0, 34},
      {"null port 1", kBuf0, 3, 0, 34, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.stub(kKernelA0Call3FForwarder, 0);
    for (uint32_t i = 0; i < 40; i++) {
      h.write8(kBuf0 + i, 0xAA);
      h.write8(kBuf1 + i, 0xBB);
    }
    h.write32(0, 0x11223344u);
    h.write32(kPadWordPtr, 0x80120000u);
    h.write32(kPadSendPtrs, 1);
    h.write32(kPadSendPtrs + 4, 2);
    h.write32(kCardSettingExtraCall, 0);
    for (uint32_t i = 0; i < 16; i += 4) h.write32(kPadVblankRecord + i, 0xEEEEEEEEu);
    const HwRun run = h.call(kPadInit, {c.buf0, c.len0, c.buf1, c.len1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 1u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 0xBFC09B80u);
    EXPECT_EQ(run.calls[0].a[1], 0xBFC09C70u);
    EXPECT_EQ(h.read32(kPadWordPtr), 0u);
    EXPECT_EQ(h.read32(kPadSendPtrs), 0u);
    EXPECT_EQ(h.read32(kPadSendPtrs + 4), 0u);
    EXPECT_EQ(h.read32(kPadBufferPtrs), c.buf0);
    EXPECT_EQ(h.read32(kPadBufferPtrs + 4), c.buf1);
    for (uint32_t i = 0; i < 40; i++) {
      EXPECT_EQ(h.read8(kBuf0 + i), i < c.cleared0 ? 0u : 0xAAu) << i;
      EXPECT_EQ(h.read8(kBuf1 + i), i < c.cleared1 ? 0u : 0xBBu) << i;
    }
    EXPECT_EQ(h.read32(0), 0x11223344u);  // a null buffer is not cleared
    EXPECT_EQ(h.read32(kPadVblankRecord), 0u);
    EXPECT_EQ(h.read32(kPadVblankRecord + 4), kPadCardVblankService);
    EXPECT_EQ(h.read32(kPadVblankRecord + 8), kPadVblankTest);
    EXPECT_EQ(h.read32(kPadVblankRecord + 12), 0u);
    EXPECT_EQ(h.read32(kCardSettingExtraCall), 1u);
  }
  HwHarness h(all());
  h.stub(kKernelA0Call3FForwarder, 0);
  const HwRestartReport report = h.call_restarting(kPadInit, {kBuf0, 34, kBuf1, 34});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The calls into the stubs, without the other entries the run records.
std::vector<HwStubCall> stub_calls(const HwRun& run) {
  return sio_run::calls_to(run, {kSioReset, kChainDequeue, kChainEnqueue, kExchangeCounterTail});
}

// The queue calls and the kernel flag run inside the critical section.
struct Control {
  Control() : h(all()) {
    auto inside = [this](CPUState& c) {
      calls_inside += (c.cop0[12] & 1u) == 0 ? 1 : 0;
      c.gpr[v0] = 0;
    };
    h.stub(kSioReset, 0);
    h.stub(kChainDequeue, inside);
    h.stub(kChainEnqueue, inside);
    h.stub(kExchangeCounterTail, inside);
    h.cpu().cop0[12] |= 1u;
    // No line both pending and enabled once the critical section is left.
    hw_set_interrupt_mask(0x04);
    hw_set_interrupt_status(0x03);
  }
  HwQuietInterrupts quiet;
  HwHarness h;
  int calls_inside = 0;
};

TEST(PadServiceControl, StartLinksTheRecordOnceAndTakesTheVerticalBlank) {
  Control t;
  t.h.write32(kPadVblankAck, 0);
  const HwRun full = t.h.call(kPadStart);
  ASSERT_TRUE(full.completed) << full.missing;
  EXPECT_TRUE(full.kept.empty());
  EXPECT_EQ(full.reg(v0), 0u);
  EXPECT_EQ(full.cpu.cop0[12] & 0x401u, 0x401u);  // the critical section left
  struct {
    std::vector<HwStubCall> calls;
  } run{stub_calls(full)};
  ASSERT_EQ(run.calls.size(), 4u);
  EXPECT_EQ(run.calls[0].target, kSioReset);
  EXPECT_EQ(run.calls[1].target, kChainDequeue);
  EXPECT_EQ(run.calls[2].target, kChainEnqueue);
  for (int i = 1; i <= 2; i++) {
    EXPECT_EQ(run.calls[i].a[0], 2u);
    EXPECT_EQ(run.calls[i].a[1], kPadVblankRecord);
  }
  EXPECT_EQ(run.calls[3].target, kExchangeCounterTail);
  EXPECT_EQ(run.calls[3].a[0], 3u);
  EXPECT_EQ(run.calls[3].a[1], 0u);
  EXPECT_EQ(t.calls_inside, 3);
  EXPECT_EQ(hw_interrupt_status(), 0x02u);  // a pending vertical blank acknowledged
  EXPECT_EQ(hw_interrupt_mask(), 0x05u);
  EXPECT_EQ(t.h.read32(kPadVblankAck), 1u);
}

TEST(PadServiceControl, StopUnlinksTheRecordAndGivesTheVerticalBlankBack) {
  Control t;
  const HwRun full = t.h.call(kPadStop);
  ASSERT_TRUE(full.completed) << full.missing;
  EXPECT_TRUE(full.kept.empty());
  EXPECT_EQ(full.reg(v0), 0u);
  EXPECT_TRUE(full.io_writes.empty());
  struct {
    std::vector<HwStubCall> calls;
  } run{stub_calls(full)};
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kExchangeCounterTail);
  EXPECT_EQ(run.calls[0].a[0], 3u);
  EXPECT_EQ(run.calls[0].a[1], 1u);
  EXPECT_EQ(run.calls[1].target, kChainDequeue);
  EXPECT_EQ(run.calls[1].a[0], 2u);
  EXPECT_EQ(run.calls[1].a[1], kPadVblankRecord);
  EXPECT_EQ(t.calls_inside, 2);
  EXPECT_EQ(hw_interrupt_mask(), 0x04u);
  EXPECT_EQ(hw_interrupt_status(), 0x03u);
  for (uint32_t entry : {kPadStart, kPadStop}) {
    Control r;
    const HwRestartReport report = r.h.call_restarting(entry);
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace pad_service_test
