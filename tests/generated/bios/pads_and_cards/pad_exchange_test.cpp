// The pad exchange on the harness against the machine's own SIO0 with a
// digital pad on the port (or none): the buffer it fills, the bytes it
// sends from the send buffer in both modes, the failure routine's marks and
// select pulse, and the delay calls it makes between the bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/sio_run.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"
#include "tests/support/hw_sio.h"

namespace pad_exchange_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
using namespace sio_run;

constexpr uint32_t kBuffer = 0x80100000u, kSend = 0x80100100u;

std::vector<const HwFunction*> functions() {
  std::vector<const HwFunction*> f = hw_part("bios/pads_and_cards/pad_exchange");
  f.push_back(hw_function("VedoDAZU_func_00002B20"));  // the delay loop it calls
  return f;
}

std::vector<uint32_t> controls(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const HwIoWrite& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == kCtrl && !(w.value & 0x10u)) out.push_back(w.value);
  return out;
}

std::vector<uint32_t> delays(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const HwStubCall& c : run.calls)
    if (c.target == kSioDelay) out.push_back(c.a[0]);
  return out;
}

struct Exchange {
  explicit Exchange(uint32_t port) : h(functions()) {
    h.write32(kPadBufferPtrs + 4 * port, kBuffer);
    h.write32(kPadBufferPtrs + 4 * (1 - port), 0);
    h.write32(kPadSendPtrs + 4 * port, 0);
    h.write32(kCardSettingAltPath, 0);  // the raw send mode
    h.write32(kCardSettingPortKept, 0);  // the failure's select pulse
    for (uint32_t i = 0; i < 40; i++) h.write8(kBuffer + i, 0xEE);
    hw_set_interrupt_mask(0);
  }
  HwQuietInterrupts quiet;
  HwQuietSio quiet_sio;
  HwHarness h;
};

TEST(PadExchange, DigitalPadFillsTheBuffer) {
  for (uint32_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    Exchange e(port);
    hw_sio_connect_pad(static_cast<int>(port), 0xBEEF);
    const HwRun run = e.h.call(kPadExchange, {port});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(e.h.read8(kBuffer), 0x00u);  // a complete answer
    EXPECT_EQ(e.h.read8(kBuffer + 1), 0x41u);
    EXPECT_EQ(e.h.read8(kBuffer + 2), 0xEFu);
    EXPECT_EQ(e.h.read8(kBuffer + 3), 0xBEu);
    EXPECT_EQ(e.h.read8(kBuffer + 4), 0xEEu);  // nothing behind the answer
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x01, 0x42, 0x00, 0x00, 0x00}));
    EXPECT_EQ(delays(run), (std::vector<uint32_t>{40, 20, 40, 25, 20, 10, 10}));
    const uint32_t sel = port << 13;
    EXPECT_EQ(e.h.read32(kSioPortSelect), sel);
    const std::vector<uint32_t> ctrl = controls(run);
    ASSERT_GE(ctrl.size(), 3u);
    EXPECT_EQ(ctrl.front(), sel | 0x0002u);
    EXPECT_EQ(ctrl[1], sel | 0x1003u);
    EXPECT_EQ(ctrl.back(), 0u);
    EXPECT_EQ(hw_sio_control(), 0u);
  }
}

// An analog pad answers 0x73: three halfwords, exchanged as three pairs with
// an acknowledge wait before each byte but the last's answer.
TEST(PadExchange, AnalogPadFillsThreeHalfwords) {
  Exchange e(1);
  const uint8_t sticks[4] = {0x10, 0x20, 0x30, 0x40};
  hw_sio_connect_analog_pad(1, 0x7FFE, sticks);
  const HwRun run = e.h.call(kPadExchange, {1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(e.h.read8(kBuffer), 0x00u);
  EXPECT_EQ(e.h.read8(kBuffer + 1), 0x73u);
  const std::vector<uint8_t> data = e.h.read_bytes(kBuffer + 2, 7);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xFE, 0x7F, 0x10, 0x20, 0x30, 0x40, 0xEE}));
  EXPECT_EQ(sent(run).size(), 3u + 6u);
  EXPECT_EQ(delays(run), (std::vector<uint32_t>{40, 20, 40, 25, 20, 10, 10, 10, 10, 10, 10}));
}

TEST(PadExchange, NoPadRunsOutOfAcknowledgeWaitsAndFails) {
  struct Case {
    uint32_t port, pulse;
    std::vector<uint32_t> tail;  // control writes after the first two
  } cases[] = {{0, 0, {0}}, {1, 0, {0}}, {0, 1, {0x0002, 0}}, {1, 1, {0x2002, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    SCOPED_TRACE(c.pulse);
    Exchange e(c.port);
    e.h.write32(kCardSettingPortKept, c.pulse);
    const HwRun run = e.h.call(kPadExchange, {c.port});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(e.h.read8(kBuffer), 0xFFu);
    EXPECT_EQ(e.h.read8(kBuffer + 1), 0xEEu);  // no ID byte came
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x01}));
    std::vector<uint32_t> expected_delays{40, 20, 40};
    if (c.pulse) expected_delays.push_back(10);
    EXPECT_EQ(delays(run), expected_delays);
    std::vector<uint32_t> ctrl = controls(run);
    ASSERT_GE(ctrl.size(), 2u);
    ctrl.erase(ctrl.begin(), ctrl.begin() + 2);
    EXPECT_EQ(ctrl, c.tail);
  }
}

// A third answer other than 0x5A fails at once, with the ID byte already
// stored and nothing sent after the third byte.
TEST(PadExchange, WrongThirdAnswerFailsAfterTheIdByte) {
  HwHarnessOptions o;
  o.on_safe_point = [](uint32_t, uint32_t pc) {
    if (is_kernel_pc(pc, 0x3C00u)) hw_sio_latch(0x5B);  // the answer to byte 3, spoilt
  };
  HwQuietInterrupts quiet;
  HwQuietSio quiet_sio;
  HwHarness h(functions(), std::move(o));
  h.write32(kPadBufferPtrs, kBuffer);
  h.write32(kPadSendPtrs, 0);
  h.write32(kCardSettingPortKept, 0);
  for (uint32_t i = 0; i < 8; i++) h.write8(kBuffer + i, 0xEE);
  hw_sio_connect_pad(0, 0x1234);
  const HwRun run = h.call(kPadExchange, {0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(h.read8(kBuffer), 0xFFu);
  EXPECT_EQ(h.read8(kBuffer + 1), 0x41u);
  EXPECT_EQ(h.read8(kBuffer + 2), 0xEEu);
  EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x01, 0x42, 0x00}));
  EXPECT_EQ(hw_sio_control(), 0u);
}

// Without a pad the acknowledge wait before byte 2 reads I_STAT 82 times,
// each pass going round through its tail, and each pass costs at least its
// read, countdown, test and branches (seven instructions) on top of the
// delay loops' passes (six instructions each, 41 + 21 + 41 of them).
TEST(PadExchange, AcknowledgeWaitIsBoundedAndChargedPerPass) {
  uint32_t passes = 0;
  HwHarnessOptions o;
  o.on_safe_point = [&passes](uint32_t, uint32_t pc) {
    if (is_kernel_pc(pc, 0x3B60u)) passes++;
  };
  HwQuietInterrupts quiet;
  HwHarness h(functions(), std::move(o));
  h.write32(kPadBufferPtrs, kBuffer);
  h.write32(kPadSendPtrs, 0);
  h.write32(kCardSettingPortKept, 0);
  const HwRun run = h.call(kPadExchange, {0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read8(kBuffer), 0xFFu);
  EXPECT_EQ(passes, 81u);  // re-entered after each of the first 81 reads
  EXPECT_GE(run.cycles, 82u * 7u + (41u + 21u + 41u) * 6u);
}

// Send values: raw mode sends the send byte AND the enable mask; the other
// mode sends 1 for a nonzero send byte while enabled; disabled sends zeros.
TEST(PadExchange, SendBufferBytesGoOutInTheDataPhase) {
  struct Case {
    const char* name;
    bool send_buffer;
    uint8_t enable;
    uint32_t raw;
    std::vector<uint32_t> data_phase;
  } cases[] = {
      {"raw, enabled", true, 1, 1, {0x40, 0x00}},
      {"ones, enabled", true, 1, 0, {0x01, 0x00}},
      {"raw, disabled", true, 0, 1, {0x00, 0x00}},
      {"ones, disabled", true, 0, 0, {0x00, 0x00}},
      {"raw, no send buffer", false, 0, 1, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange e(0);
    hw_sio_connect_pad(0, 0xFFFF);
    e.h.write32(kCardSettingAltPath, c.raw);
    if (c.send_buffer) {
      e.h.write32(kPadSendPtrs, kSend);
      e.h.write8(kSend, c.enable);
      e.h.write8(kSend + 1, 0x40);
      e.h.write8(kSend + 2, 0x00);
    }
    const HwRun run = e.h.call(kPadExchange, {0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(e.h.read8(kBuffer), 0x00u);
    std::vector<uint32_t> bytes = sent(run);
    ASSERT_EQ(bytes.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(bytes.begin() + 3, bytes.end()), c.data_phase);
  }
}

TEST(PadExchange, RestartsAlike) {
  Exchange e(1);
  hw_sio_connect_pad(1, 0x1234);
  const HwRestartReport report = e.h.call_restarting(kPadExchange, {1});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace pad_exchange_test
