// The directory write-back, the probe request and the bad-sector remap on
// the harness, with a memory card behind the kernel calls and the frame
// routines' real code: the entries each predicate writes and what their
// frames carry, the probe and its wait, the failures through the caller's
// jump buffer, the probe's operation state, and the remap's slots on a fresh
// card, after failed data writes and when none is free.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/card_stub.h"
#include "tests/support/hw_harness.h"

namespace card_write_back_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace cd = card_directory;
using card_stub::Card;

constexpr uint32_t kMarks = 0x80110000u, kJumpBuffer = 0x80110100u, kData = 0x80110200u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/pads_and_cards/card_write_back");
  for (const HwFunction* g : hw_part("bios/pads_and_cards/card_frames")) f.push_back(g);
  return f;
}

// The caller's registers, and a jump buffer filled with them that returns to
// the harness's sentinel: the non-local jump's stub reloads them from it.
void caller_with_jump_buffer(HwHarness& h, uint32_t* longjmps, uint32_t* value) {
  const unsigned saved[12] = {ra, sp, fp, s0, s1, s2, s3, s4, s5, s6, s7, gp};
  for (unsigned i = 3; i < 12; i++) h.cpu().gpr[saved[i]] = 0x5EED0000u + i;
  for (unsigned i = 0; i < 12; i++) {
    const uint32_t v = i == 0 ? HwHarness::kSentinel : i == 1 ? HwHarness::kStackTop : 0x5EED0000u + i;
    h.write32(kJumpBuffer + 4 * i, v);
  }
  h.cpu().gpr[fp] = 0x5EED0002u;
  h.stub(kRestoreJumpBuffer, [longjmps, value, saved](CPUState& c) {
    ++*longjmps;
    *value = c.gpr[a1];
    for (unsigned i = 0; i < 12; i++) c.gpr[saved[i]] = c.read_word(c.gpr[a0] + 4 * i);
    c.gpr[v0] = *value;
  });
}

void fill_cache(HwHarness& h, uint32_t port) {
  for (uint32_t i = 0; i < 15; i++)
    for (uint32_t b = 0; b < 32; b++) h.write8(cd::dir_entry(port, i) + b, (i << 4) | (b & 15));
}

TEST(CardWriteBack, WritesTheMarkedEntriesThenProbes) {
  struct Case {
    const char* name;
    uint32_t predicate;
    std::vector<uint32_t> marks;
    std::vector<uint32_t> sectors;
  } cases[] = {
      {"linked first", kCardMarkIsLinked, {0x51, 0x52, 0x52}, {2, 3}},
      {"then the first", kCardMarkIsFirst, {0x51, 0x52, 0x52}, {1}},
      {"nothing marked", kCardMarkIsLinked, {}, {}},
      {"last entry", kCardMarkIsFirst, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x51}, {15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    Card card(h);
    uint32_t longjmps = 0, value = 0;
    caller_with_jump_buffer(h, &longjmps, &value);
    for (uint32_t i = 0; i < 15; i++) h.write32(kMarks + 4 * i, i < c.marks.size() ? c.marks[i] : 0);
    fill_cache(h, 1);
    for (uint32_t b = 0; b < 128; b++) h.write8(cd::frame_buffer(1) + b, 0xC0 | (b & 0x3F));
    h.write32(kCardOpState + 4, 0);
    const HwRun run = h.call(kCardWriteBack, {0x10, kJumpBuffer, c.predicate, kMarks});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(longjmps, 0u);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(card.written, c.sectors);
    for (uint32_t s : c.sectors) {
      SCOPED_TRACE(s);
      std::vector<uint8_t> f = card.frame(s);
      for (uint32_t b = 0; b < 32; b++) EXPECT_EQ(f[b], ((s - 1) << 4) | (b & 15)) << b;
      for (uint32_t b = 32; b < 127; b++) EXPECT_EQ(f[b], 0xC0 | (b & 0x3F)) << b;  // what the buffer held
      uint8_t x = 0;
      for (uint32_t b = 0; b < 127; b++) x ^= f[b];
      EXPECT_EQ(f[127], x);
    }
    ASSERT_FALSE(card.requests.empty());
    EXPECT_EQ(card.requests.back().call, 0x4Du);
    EXPECT_EQ(card.requests.back().channel, 0x10u);
    EXPECT_EQ(h.read32(kCardOpState + 4), 1u);
  }
}

TEST(CardWriteBack, FailuresLeaveThroughTheJumpBufferWithOne) {
  struct Case {
    const char* name;
    uint32_t refuse, fail;  // sectors; 1024 none
    bool probe_refused, probe_fails;
    std::vector<uint32_t> written;
  } cases[] = {
      {"second write refused", 3, 1024, false, false, {2}},
      {"first write's wait fails", 1024, 2, false, false, {2}},
      {"probe refused", 1024, 1024, true, false, {2, 3}},
      {"probe's wait fails", 1024, 1024, false, true, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    Card card(h);
    uint32_t longjmps = 0, value = 0;
    caller_with_jump_buffer(h, &longjmps, &value);
    for (uint32_t i = 0; i < 15; i++) h.write32(kMarks + 4 * i, i == 1 || i == 2 ? 0x52 : 0);
    card.refuse_sectors.insert(c.refuse);
    card.failing_sectors.insert(c.fail);
    if (c.probe_refused) {
      h.stub(kB0CallVector, [&card](CPUState& cpu) {
        cpu.gpr[v0] = 0;
        if (cpu.gpr[t1] == 0x4E) {
          card.written.push_back(cpu.gpr[a1]);
          cpu.gpr[v0] = 1;
        }
      });
    }
    if (c.probe_fails) {
      // The third wait (after two writes) is the probe's.
      h.stub(kCardWaitDone, [n = 0](CPUState& cpu) mutable { cpu.gpr[v0] = ++n < 3 ? 1u : 0u; });
    }
    const HwRun run = h.call(kCardWriteBack, {0x00, kJumpBuffer, kCardMarkIsLinked, kMarks});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(longjmps, 1u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(card.written, c.written);
  }
}

TEST(CardWriteBack, RestartsAlike) {
  HwHarness h(all());
  Card card(h);
  uint32_t longjmps = 0, value = 0;
  caller_with_jump_buffer(h, &longjmps, &value);
  for (uint32_t i = 0; i < 15; i++) h.write32(kMarks + 4 * i, i == 4 ? 0x52 : 0);
  const HwRestartReport report = h.call_restarting(kCardWriteBack, {0x10, kJumpBuffer, kCardMarkIsLinked, kMarks});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardProbeRequest, KeepsThePortsOperationState) {
  struct Case {
    uint32_t channel, accepted, port;
  } cases[] = {{0x00, 1, 0}, {0x10, 1, 1}, {0x10, 0, 1}, {0x1F, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    SCOPED_TRACE(c.accepted);
    HwHarness h(all());
    uint32_t state_at_call = 0;
    h.stub(kB0CallVector, [&](CPUState& cpu) {
      state_at_call = cpu.read_word(kCardOpState + 4 * c.port);
      cpu.gpr[v0] = c.accepted;
    });
    h.write32(kCardOpState, 9);
    h.write32(kCardOpState + 4, 9);
    const HwRun run = h.call(kCardProbe, {c.channel, 0xA1, 0xA2, 0xA3});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.accepted ? 1u : 0u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].gpr[t1], 0x4Du);
    EXPECT_EQ(run.calls[0].a[0], c.channel);
    EXPECT_EQ(run.calls[0].a[1], 0xA1u);
    EXPECT_EQ(run.calls[0].a[2], 0xA2u);
    EXPECT_EQ(run.calls[0].a[3], 0xA3u);
    EXPECT_EQ(state_at_call, 1u);
    EXPECT_EQ(h.read32(kCardOpState + 4 * c.port), c.accepted ? 1u : 0u);
    EXPECT_EQ(h.read32(kCardOpState + 4 * (1 - c.port)), 9u);
  }
}

std::vector<uint32_t> remap_words(const HwHarness& h, uint32_t port) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < 20; i++) out.push_back(h.read32(cd::remap_table(port) + 4 * i));
  return out;
}

TEST(CardRemap, TakesTheFirstUnusedSlot) {
  for (uint32_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    HwHarness h(all());
    Card card(h);
    for (uint32_t p = 0; p < 2; p++)
      for (uint32_t i = 0; i < 20; i++) h.write32(cd::remap_table(p) + 4 * i, 0xFFFFFFFFu);
    h.write32(cd::remap_table(port), 0x100);     // slot 0 in use
    h.write32(cd::remap_table(port) + 4, 0xFFFFFFFEu);  // slot 1 reserved
    for (uint32_t b = 0; b < 128; b++) h.write8(kData + b, b ^ 0x5A);
    for (uint32_t b = 0; b < 128; b++) h.write8(cd::frame_buffer(port) + b, 0x77);
    const HwRun run = h.call(kCardRemapSector, {port * 16, 0x2A7, kData});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 1u);  // the wait's result, by the tail jump
    EXPECT_EQ(card.written, (std::vector<uint32_t>{38, 18}));
    EXPECT_EQ(card.frame(38), h.read_bytes(kData, 128));
    std::vector<uint8_t> list(128, 0);
    list[0] = 0xA7;
    list[1] = 0x02;
    list[127] = 0xA5;
    EXPECT_EQ(card.frame(18), list);
    std::vector<uint32_t> want(20, 0xFFFFFFFFu);
    want[0] = 0x100;
    want[1] = 0xFFFFFFFEu;
    want[2] = 0x2A7;
    EXPECT_EQ(remap_words(h, port), want);
    EXPECT_EQ(remap_words(h, 1 - port), std::vector<uint32_t>(20, 0xFFFFFFFFu));
    EXPECT_EQ(h.read_bytes(cd::frame_buffer(port), 128), list);
  }
}

TEST(CardRemap, FailedDataWritesTryTheNextSlotAndRefusalsGiveUp) {
  struct Case {
    const char* name;
    uint32_t failing_data_writes;
    uint32_t refuse;  // sector; 1024 none
    uint32_t list_wait_fails;
    uint32_t result;
    std::vector<uint32_t> written;
    uint32_t reserved;  // slots left -2
  } cases[] = {
      {"one failed data write", 1, 1024, 0, 1, {36, 37, 17}, 1},
      {"data write refused", 0, 36, 0, 0, {}, 1},
      {"list write refused", 0, 16, 0, 0, {36}, 0},
      {"list write's wait fails", 0, 1024, 1, 0, {36, 16}, 0},
      {"every data write fails", 20, 1024, 0, 0, {36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55},
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    Card card(h);
    for (uint32_t i = 0; i < 20; i++) h.write32(cd::remap_table(0) + 4 * i, 0xFFFFFFFFu);
    uint32_t waits = 0;
    h.stub(kCardWaitDone, [&](CPUState& cpu) {
      ++waits;
      const bool data = waits <= c.failing_data_writes;
      cpu.gpr[v0] = data ? 0u : (c.list_wait_fails && waits > c.failing_data_writes + 1) ? 0u : 1u;
    });
    card.refuse_sectors.insert(c.refuse);
    const HwRun run = h.call(kCardRemapSector, {0x00, 0x155, kData});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(card.written, c.written);
    uint32_t reserved = 0;
    for (uint32_t w : remap_words(h, 0)) reserved += w == 0xFFFFFFFEu ? 1 : 0;
    EXPECT_EQ(reserved, c.reserved);
  }
  HwHarness h(all());
  Card card(h);
  for (uint32_t i = 0; i < 20; i++) h.write32(cd::remap_table(0) + 4 * i, i < 19 ? 0x10 + i : 0xFFFFFFFFu);
  card.failing_transfers = 1;
  EXPECT_EQ(h.call(kCardRemapSector, {0x00, 0x155, kData}).reg(v0), 0u);  // the last slot failed: none left
  const HwRestartReport report = h.call_restarting(kCardRemapSector, {0x00, 0x156, kData});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_write_back_test
