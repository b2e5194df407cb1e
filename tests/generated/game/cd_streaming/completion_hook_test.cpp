// The completion hook: the command in flight ended whatever the event, the
// completion mark (not for queries, not for a pause while playback or
// reading goes on, not for other events), the open lid turned into an error
// for the handler, the handler by phase, and the phase back to idle unless
// the handler issued a follow-up.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace completion_hook_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kResultBlock = kGameCdResults;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/completion_hook"); }

struct Hook {
  HwHarness h{all()};
  // The decoder stand-in stores this status byte and its bits.
  Hook(uint8_t status, uint32_t command, uint32_t phase, bool follow_up = false) {
    h.write8(kCommand, command);
    h.write32(kPhase, phase);
    h.write32(kTimeout, 40);
    h.write32(kRetryCount, 3);
    h.write8(kCompleted, 0);
    h.stub(kStreamDecodeStatus, [this, status](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a1], kResultBlock);
      h.write8(kStatus, status);
      h.write8(kBit7, status >> 7 & 1);
      h.write8(kBit6, status >> 6 & 1);
      h.write8(kBit5, status >> 5 & 1);
      h.write8(kMotor, status >> 1 & 1);
    });
    for (uint32_t handler : {kStreamPathHandler, kStreamSupervisionHandler, kStreamIdleHandler})
      h.stub(handler, [this, follow_up](CPUState&) {
        // The command in flight has ended before the handler runs.
        EXPECT_EQ(h.read32(kTimeout), 0u);
        EXPECT_EQ(h.read32(kRetryCount), 0u);
        if (follow_up) {
          h.write32(kPhase, kPhaseSupervision);
          h.write32(kTimeout, 30);
        }
      });
  }
};

TEST(CdCompletionHook, MarksCompletionsAndRoutesByPhase) {
  struct Case {
    const char* what;
    uint32_t state;
    uint8_t status;
    uint32_t command, phase;
    uint32_t mark, handler, handler_state;
  } cases[] = {
      {"motor on completes", 2, 0x02, kMotorOn, kPhaseStreaming, 1, kStreamPathHandler, 2},
      {"a pause while playing", 2, 0x82, kPause, kPhaseStreaming, 0, kStreamPathHandler, 2},
      {"a pause while reading", 2, 0x22, kPause, kPhaseStreaming, 0, kStreamPathHandler, 2},
      {"a pause, bit 6 only", 2, 0x42, kPause, kPhaseStreaming, 1, kStreamPathHandler, 2},
      {"a query", 2, 0x02, kGetStatus, kPhaseSupervision, 0, kStreamSupervisionHandler, 2},
      {"an acknowledge", 3, 0x02, kMotorOn, kPhaseSupervision, 0, kStreamSupervisionHandler, 3},
      {"an error", 0x105, 0x02, kMotorOn, kPhaseIdle, 0, kStreamIdleHandler, 5},
      {"complete with the lid open: marked, then an error", 2, 0x12, kMotorOn, kPhaseIdle, 1, kStreamIdleHandler, 5},
      {"phase 0 goes to the idle handler", 2, 0x02, kStop, 0, 1, kStreamIdleHandler, 2},
      {"the state's high bits are dropped", 0x302, 0x02, kStop, 0, 1, kStreamIdleHandler, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hook k(c.status, c.command, c.phase);
    const HwRun run = k.h.call(kStreamCompletionHook, {c.state, kResultBlock});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), kPhaseIdle);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].a[0], c.state & 0xFFu);
    EXPECT_EQ(run.calls[1].target, c.handler);
    EXPECT_EQ(run.calls[1].a[0], c.handler_state);
    EXPECT_EQ(run.calls[1].a[1], kResultBlock);
    EXPECT_EQ(k.h.read8(kCompleted), c.mark);
    EXPECT_EQ(k.h.read32(kTimeout), 0u);
    EXPECT_EQ(k.h.read32(kRetryCount), 0u);
    EXPECT_EQ(k.h.read32(kPhase), kPhaseIdle);
  }
}

TEST(CdCompletionHook, AFollowUpCommandKeepsItsPhase) {
  Hook k(0x02, kGetStatus, kPhaseSupervision, true);
  const HwRun run = k.h.call(kStreamCompletionHook, {2, kResultBlock});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kPhaseIdle);  // whatever happened
  EXPECT_EQ(k.h.read32(kPhase), kPhaseSupervision);
  EXPECT_EQ(k.h.read32(kTimeout), 30u);
  Hook r(0x12, kPause, kPhaseStreaming);
  const auto report = r.h.call_restarting(kStreamCompletionHook, {2, kResultBlock});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace completion_hook_test
