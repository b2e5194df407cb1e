// The CD-ROM core's line handler and hook set-up: nothing pending (one
// decode, the interrupted code's index restored), the controller's own
// acknowledge drained with the completion callback, the callbacks per event,
// the hook set-up's stores and calls, and the word nothing reads.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/cd_fixture.h"
#include "tests/support/hw_harness.h"

namespace cd_interrupt_handler_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCompletion = 0x80017300u, kData = 0x80017400u;
constexpr uint32_t kCauseTable = 0x80011BC4u;

std::vector<const HwFunction*> handler() { return parts({"cd_interrupt_handler"}); }
std::vector<const HwFunction*> with_decoder() { return parts({"cd_interrupt_handler", "cd_interrupt_decoding"}); }

void setup(HwHarness& h) {
  wire_real_ports(h);
  write_tables(h);
  clear_state(h);
  const uint32_t handlers[5] = {kCdCauseDataReady, kCdCauseComplete, kCdCauseAcknowledge, kCdCauseDataEnd,
                                kCdCauseError};
  for (uint32_t i = 0; i < 5; i++) h.write32(kCauseTable + 4 * i, handlers[i]);
  h.stub(kCompletion, 0);
  h.stub(kData, 0);
  h.stub(kGameFormattedPrint, 0);
  h.stub(kStringOutput, 0);
  h.write32(st::kCompletionCallback, kCompletion);
  h.write32(st::kDataCallback, kData);
}

TEST(CdInterruptHandler, NothingPendingDecodesOnceAndRestoresTheIndex) {
  HwHarness h(with_decoder());
  setup(h);
  h.cpu().write_byte(kCdIndex, 2);  // the interrupted code's index
  const HwRun run = h.call(kCdInterruptHandler);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  // One decode: its index select, then the handler's restore. (The decoder's
  // entries are not recorded as calls: it is one body with entry functions.)
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(writes_to(run, kCdIndex), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(h.cpu().read_byte(kCdIndex) & 3u, 2u);
  EXPECT_EQ(run.reg(v0), kCdIndex);  // left holding the port's address
}

// The controller's answer to a command written straight to it, drained by
// the handler: decoded, acknowledged, the completion callback called.
TEST(CdInterruptHandler, TheControllersAcknowledgeReachesTheCompletionCallback) {
  HwHarness h(with_decoder());
  setup(h);
  h.cpu().write_byte(kCdIndex, 0);
  h.cpu().write_byte(kCdPort1, 0x01);
  h.write8(st::kLastCommand, 0x01);
  h.write8(st::kCommandState, 0);
  const HwRun run = h.call(kCdInterruptHandler);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(call_targets(run), (std::vector<uint32_t>{kCompletion}));
  EXPECT_EQ(writes_to(run, kCdIndex), (std::vector<uint32_t>{1, 1, 1, 0}));  // two decodes, the restore
  EXPECT_EQ(calls_to(run, kCompletion)[0].a[0], 2u);
  EXPECT_EQ(calls_to(run, kCompletion)[0].a[1], cd_result::kCommand);
  EXPECT_EQ(h.read8(cd_result::kCommand), 0x10u);
  h.cpu().write_byte(kCdIndex, 1);
  EXPECT_EQ(h.cpu().read_byte(kCdPort3) & 7u, 0u);  // acknowledged
}

TEST(CdInterruptHandler, CallbacksPerDecodedEvent) {
  struct Case {
    const char* what;
    std::vector<uint32_t> results;
    bool data_callback;
    std::vector<uint32_t> calls;
  } cases[] = {
      {"acknowledged, more to come: no callback", {1}, true, {kCdDecodeInterrupt, kCdDecodeInterrupt}},
      {"an error: data first, then completion",
       {6},
       true,
       {kCdDecodeInterrupt, kData, kCompletion, kCdDecodeInterrupt}},
      {"a zero callback is skipped, the loop goes on",
       {4, 2},
       false,
       {kCdDecodeInterrupt, kCdDecodeInterrupt, kCompletion, kCdDecodeInterrupt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(handler());
    setup(h);
    std::deque<uint32_t> results(c.results.begin(), c.results.end());
    h.stub(kCdDecodeInterrupt, [&](CPUState& cpu) {
      cpu.gpr[v0] = 0;
      if (!results.empty()) {
        cpu.gpr[v0] = results.front();
        results.pop_front();
      }
    });
    if (!c.data_callback) h.write32(st::kDataCallback, 0);
    h.write8(st::kDataState, 4);
    h.write8(st::kCommandState, 5);
    const HwRun run = h.call(kCdInterruptHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(call_targets(run), c.calls);
    for (const auto& d : calls_to(run, kData)) {
      EXPECT_EQ(d.a[0], 4u);
      EXPECT_EQ(d.a[1], cd_result::kData);
    }
    for (const auto& d : calls_to(run, kCompletion)) EXPECT_EQ(d.a[0], 5u);
  }
}

TEST(CdInterruptHandler, TheHookSetUpClearsTheCallbacksAndInstallsTheHandler) {
  HwHarness h(handler());
  setup(h);
  h.write32(st::kStatus, 0x12);
  h.write32(st::kStatusSecond, 0x34);
  h.write32(st::kDebugLevel, 3);
  uint32_t callbacks_at_reset = 0xFFFFFFFFu;
  h.stub(kIrqCallStart, [&](CPUState&) {
    callbacks_at_reset = h.read32(st::kCompletionCallback) | h.read32(st::kDataCallback) | h.read32(st::kStatus);
  });
  h.stub(kIrqCallSetHandler, 0x80017500u);
  const HwRun run = h.call(kCdHookSetUp);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0x80017500u);
  ASSERT_EQ(call_targets(run), (std::vector<uint32_t>{kIrqCallStart, kIrqCallSetHandler}));
  EXPECT_EQ(run.calls[1].a[0], 2u);
  EXPECT_EQ(run.calls[1].a[1], kCdInterruptHandler);
  for (const uint32_t w : {st::kCompletionCallback, st::kDataCallback, st::kStatus, st::kStatusSecond})
    EXPECT_EQ(h.read32(w), 0u);
  EXPECT_EQ(h.read32(st::kDebugLevel), 3u);
  EXPECT_EQ(callbacks_at_reset, 0u);  // cleared before the manager is reset

  const HwRun set = h.call(kCdSetUnusedWord, {0xABCD1234u});
  EXPECT_EQ(h.read32(st::kUnusedWord), 0xABCD1234u);
  EXPECT_TRUE(set.calls.empty());
}

TEST(CdInterruptHandler, RestartsEndAsTheFirstRun) {
  HwHarness h(handler());
  setup(h);
  wire_fake_ports(h);
  h.write32(kFakeIndex, 0x1B);
  h.write32(0x80130100u, 3);
  h.stub(kCdDecodeInterrupt, [&h](CPUState& cpu) {
    const uint32_t left = h.read32(0x80130100u);
    cpu.gpr[v0] = left ? 6 : 0;
    if (left) h.write32(0x80130100u, left - 1);
  });
  const auto report = h.call_restarting(kCdInterruptHandler);
  EXPECT_GE(report.restarts, 5u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace cd_interrupt_handler_test
