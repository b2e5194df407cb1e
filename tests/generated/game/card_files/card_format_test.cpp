// The card format: the frames written in order with their contents and check
// bytes, the tables left formatted, the attempt limits, the new-card
// acknowledgement, the directory reload.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "generated/game/card_files/card_directory.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_format_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_directory;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> fns = test_support::hw_part("game/card_files/card_format");
  for (const HwFunction* f : test_support::hw_part("game/card_files/library_memory_routines")) fns.push_back(f);
  return fns;
}

struct Card {
  HwHarness h{all()};
  std::deque<uint32_t> write_codes, reload_codes;  // wait codes in order; 0 when none is left
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> writes;  // frame and its bytes
  uint32_t acks = 0, reloads = 0;
  bool last_was_ack = false;
  Card() {
    h.stub(kMemCardEventsClear, 0);
    h.stub(kB0Call4E, [this](CPUState& c) {
      EXPECT_EQ(c.gpr[a0], 0x10u);
      EXPECT_EQ(c.gpr[a2], kBuffer);
      writes.push_back({c.gpr[a1], h.read_bytes(kBuffer, kFrameSize)});
    });
    h.stub(kMemCardWaitSecondEvents, [this](CPUState& c) {
      if (last_was_ack) {
        last_was_ack = false;
        c.gpr[v0] = 0;
        return;
      }
      c.gpr[v0] = write_codes.empty() ? 0 : write_codes.front();
      if (!write_codes.empty()) write_codes.pop_front();
    });
    h.stub(kMemCardAcknowledge, [this](CPUState& c) {
      EXPECT_EQ(c.gpr[a0], 0x10u);
      acks++;
      last_was_ack = true;
    });
    h.stub(kA0CallAC, [this](CPUState& c) {
      EXPECT_EQ(c.gpr[a0], 0x10u);
      reloads++;
    });
    h.stub(kMemCardWaitFirstEvents, [this](CPUState& c) {
      c.gpr[v0] = reload_codes.empty() ? 0 : reload_codes.front();
      if (!reload_codes.empty()) reload_codes.pop_front();
    });
  }
  uint32_t format() {
    const HwRun run = h.call(kMemCardFormatWorker, {0x10});
    EXPECT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run.reg(v0);
  }
};

uint8_t check_byte(const std::vector<uint8_t>& frame) {
  uint8_t x = 0;
  for (size_t i = 0; i < 127; i++) x ^= frame[i];
  return x;
}

TEST(CardFormat, EveryFrameInOrderThenTheReload) {
  Card card;
  for (uint32_t a = kTable; a < kBuffer + kFrameSize; a += 4) card.h.write32(a, 0x12345678u);
  EXPECT_EQ(card.format(), 0u);
  ASSERT_EQ(card.writes.size(), 36u);
  for (uint32_t n = 0; n < 36; n++) {
    SCOPED_TRACE(n);
    const auto& [frame, bytes] = card.writes[n];
    EXPECT_EQ(frame, n < 35 ? n + 1 : 0u);
    std::vector<uint8_t> want(kFrameSize, 0);
    if (frame >= 1 && frame <= 15) {
      want[0] = 0xA0;
      want[8] = want[9] = 0xFF;
    } else if (frame >= 16) {
      want[0] = want[1] = want[2] = want[3] = 0xFF;
    } else {
      want[0] = 'M';
      want[1] = 'C';
    }
    want[127] = check_byte(want);
    EXPECT_EQ(bytes, want);
  }
  EXPECT_EQ(card.writes[0].second[127], 0xA0);
  EXPECT_EQ(card.writes[20].second[127], 0x00);
  EXPECT_EQ(card.writes[35].second[127], 0x0E);
  EXPECT_EQ(card.reloads, 1u);
  EXPECT_EQ(card.acks, 0u);
  for (uint32_t i = 0; i < 15; i++) {
    EXPECT_EQ(card.h.read32(kTable + 32 * i), 0xA0u);
    EXPECT_EQ(card.h.read32(kTable + 32 * i + 4), 0u);
    EXPECT_EQ(card.h.read16(kTable + 32 * i + 8), 0xFFFFu);
    for (uint32_t b = 10; b < 32; b++) EXPECT_EQ(card.h.read8(kTable + 32 * i + b), 0u);
  }
  for (uint32_t j = 0; j < 20; j++) EXPECT_EQ(card.h.read32(kSecondTable + 4 * j), 0xFFFFFFFFu);
}

TEST(CardFormat, FailuresStopAtTheirFrameAfterEightAttempts) {
  {
    Card card;
    card.h.write32(kTable + 32, 0x51);
    card.write_codes.assign(8, 2);
    EXPECT_EQ(card.format(), 2u);
    ASSERT_EQ(card.writes.size(), 8u);
    for (const auto& w : card.writes) EXPECT_EQ(w.first, 1u);
    EXPECT_EQ(card.reloads, 0u);
    EXPECT_EQ(card.h.read32(kTable), 0xA0u);
    EXPECT_EQ(card.h.read32(kTable + 32), 0x51u);  // the second entry untouched
  }
  {
    // A new card on a frame's first write: acknowledged once, then written again.
    Card card;
    card.write_codes = {0, 0, 4, 0};
    EXPECT_EQ(card.format(), 0u);
    EXPECT_EQ(card.acks, 1u);
    ASSERT_EQ(card.writes.size(), 37u);
    EXPECT_EQ(card.writes[2].first, 3u);
    EXPECT_EQ(card.writes[3].first, 3u);
  }
  {
    // Codes 5 to 7 retry without the acknowledgement.
    Card card;
    card.write_codes = {5, 6, 7};
    EXPECT_EQ(card.format(), 0u);
    EXPECT_EQ(card.acks, 0u);
    EXPECT_EQ(card.writes.size(), 39u);
  }
  // A reload that keeps failing: eight reloads, each acknowledged, then its code.
  Card card;
  card.reload_codes.assign(8, 1);
  EXPECT_EQ(card.format(), 1u);
  EXPECT_EQ(card.reloads, 8u);
  EXPECT_EQ(card.acks, 8u);
  EXPECT_EQ(card.writes.size(), 36u);
}

TEST(CardFormat, SurvivesRestarts) {
  Card card;
  const auto report = card.h.call_restarting(kMemCardFormatWorker, {0x10});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_format_test
