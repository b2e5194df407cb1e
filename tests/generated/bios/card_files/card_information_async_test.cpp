// The asynchronous card information load on the harness: the start and its
// refusal, then whole loads driven by completions of the transfer-finished
// handler over a card image (the frame routines' real code): a fresh card,
// a bad directory checksum, files kept and entries freed by the count pass,
// a card without "MC", refused reads, and port 1's words.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"

namespace card_information_async_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
namespace cd = card_directory;
using card_kernel::Event;
using card_kernel::Kernel;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f;
  for (const char* t : {"bios/card_files/card_information_async", "bios/card_files/card_completion_handlers",
                        "bios/card_files/card_events", "bios/pads_and_cards/card_frames"})
    for (const HwFunction* g : hw_part(t)) f.push_back(g);
  return f;
}

struct Load {
  uint32_t completions = 0;
  bool started = false;
};

// The start, then one completion per accepted read until the operation ends.
Load run_load(HwHarness& h, Kernel& k, uint32_t port) {
  Load l;
  k.channel = port * 16;
  const HwRun start = h.call(kCardLoadInfoAsync, {port * 16});
  EXPECT_TRUE(start.completed) << start.missing;
  l.started = start.reg(v0) == 1;
  if (!l.started) return l;
  while (k.events.empty() && l.completions < 50) {
    const HwRun run = h.call(kCardTransferFinished);
    EXPECT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    l.completions++;
  }
  return l;
}

uint32_t state(HwHarness& h, uint32_t port, uint32_t i) { return h.read32(cd::dir_entry(port, i) + cd::kState); }
uint32_t next(HwHarness& h, uint32_t port, uint32_t i) { return h.read16(cd::dir_entry(port, i) + cd::kNext); }

TEST(CardLoadInfoAsync, StartQueuesTheHeaderOrIsRefused) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    HwHarness h(all(), card_kernel::state_table_options());
    Kernel k(h);
    if (refused) k.refuse.insert(0);
    const HwRun run = h.call(kCardLoadInfoAsync, {0x10});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), refused ? 0u : 1u);
    ASSERT_EQ(k.requests.size(), 1u);
    EXPECT_EQ(k.requests[0].channel, 0x10u);
    EXPECT_EQ(k.requests[0].sector, 0u);
    EXPECT_EQ(k.requests[0].buffer, cd::frame_buffer(1));
    EXPECT_EQ(h.read32(co::op_state(1)), refused ? 0u : co::kAsyncLoad);
    EXPECT_EQ(h.read32(co::load_phase(1)), refused ? 0u : 1u);
    EXPECT_TRUE(k.events.empty());
  }
}

TEST(CardLoadInfoAsync, FreshCardLoadsInThirtySixCompletions) {
  for (uint32_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    HwHarness h(all(), card_kernel::state_table_options());
    Kernel k(h);
    k.format();
    for (uint32_t b = 0; b < 480; b++) h.write8(cd::dir_cache(port) + b, 0x5A);
    const Load l = run_load(h, k, port);
    ASSERT_TRUE(l.started);
    EXPECT_EQ(l.completions, 36u);
    EXPECT_EQ(k.events, (std::vector<Event>{{co::kSoftwareClass, co::kSpecDone}}));
    EXPECT_EQ(k.requests.size(), 36u);
    for (uint32_t s = 0; s < k.requests.size(); s++) EXPECT_EQ(k.requests[s].sector, s);
    for (uint32_t i = 0; i < 15; i++) {
      EXPECT_EQ(state(h, port, i), 0xA0u) << i;
      EXPECT_EQ(h.read32(cd::dir_entry(port, i) + cd::kSize), 0u) << i;
      EXPECT_EQ(next(h, port, i), 0xFFFFu) << i;
      for (uint32_t b = 10; b < 32; b++) EXPECT_EQ(h.read8(cd::dir_entry(port, i) + b), 0u);
    }
    for (uint32_t j = 0; j < 20; j++) EXPECT_EQ(h.read32(cd::remap_table(port) + 4 * j), 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(co::op_state(port)), 0u);
    EXPECT_EQ(h.read32(co::load_phase(port)), 0u);
    EXPECT_EQ(h.read32(co::load_frame(port)), 0u);
  }
}

TEST(CardLoadInfoAsync, CountPassKeepsReachedBlocksAndSkipsBadFrames) {
  HwHarness h(all(), card_kernel::state_table_options());
  Kernel k(h);
  k.format();
  k.set_entry(4, 0x51, 16384, 9, "TWO");  // two blocks: 4 then 9
  k.set_entry(9, 0x53, 0, -1, "");
  k.set_entry(6, 0x52, 0, -1, "");  // reached by no first block
  k.set_entry(1, 0xA1, 16384, 11, "GONE");  // a deleted file: freed here
  k.set_entry(11, 0xA3, 0, -1, "");
  k.set_entry(12, 0x51, 100, 13, "ONE");  // one block: its link gets no count
  k.set_entry(13, 0x53, 0, -1, "");
  k.set_entry(2, 0x51, 8192, -1, "BAD");
  k.frame(3)[127] ^= 0xFF;  // entry 2's frame: a bad checksum
  k.frame(17)[0] = 44;  // remap slot 1 holds sector 44
  k.frame(17)[1] = k.frame(17)[2] = k.frame(17)[3] = 0;
  k.seal(17);
  k.frame(18)[0] = 45;  // slot 2: a bad checksum
  const Load l = run_load(h, k, 0);
  EXPECT_EQ(l.completions, 36u);
  EXPECT_EQ(k.events, (std::vector<Event>{{co::kSoftwareClass, co::kSpecDone}}));
  EXPECT_EQ(state(h, 0, 4), 0x51u);
  EXPECT_EQ(next(h, 0, 4), 9u);
  EXPECT_EQ(state(h, 0, 9), 0x53u);
  EXPECT_EQ(state(h, 0, 6), 0xA0u);
  EXPECT_EQ(state(h, 0, 1), 0xA0u);
  EXPECT_EQ(h.read8(cd::dir_entry(0, 1) + 10), static_cast<uint32_t>('G'));  // the name stays
  EXPECT_EQ(state(h, 0, 11), 0xA0u);
  EXPECT_EQ(state(h, 0, 12), 0x51u);
  EXPECT_EQ(state(h, 0, 13), 0xA0u);
  EXPECT_EQ(state(h, 0, 2), 0xA0u);  // the bad frame left the reset entry
  EXPECT_EQ(h.read8(cd::dir_entry(0, 2) + 10), 0u);
  EXPECT_EQ(h.read32(cd::remap_table(0) + 4), 44u);
  EXPECT_EQ(h.read32(cd::remap_table(0) + 8), 0xFFFFFFFFu);
}

TEST(CardLoadInfoAsync, MissingHeaderAndRefusedReadsEndTheLoad) {
  struct Case {
    const char* name;
    bool no_header;
    uint32_t refuse;
    uint32_t completions, spec, flag0, flag2, done, phase;
  } cases[] = {
      {"no MC", true, 1024, 1, co::kSpecNewCard, 0, 1, 0, 0},
      {"directory frame 5 refused", false, 5, 5, co::kSpecFailed, 1, 0, 0, 0},
      {"remap frame 16 refused", false, 16, 16, co::kSpecFailed, 0, 0, 1, 3},
      {"remap frame 20 refused", false, 20, 20, co::kSpecFailed, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all(), card_kernel::state_table_options());
    Kernel k(h);
    k.format();
    if (c.no_header) k.frame(0)[1] = 'X';
    k.refuse.insert(c.refuse);
    for (uint32_t b = 0; b < 480; b++) h.write8(cd::dir_cache(1) + b, 0x5A);
    const Load l = run_load(h, k, 1);
    EXPECT_EQ(l.completions, c.completions);
    EXPECT_EQ(k.events, (std::vector<Event>{{co::kSoftwareClass, c.spec}}));
    EXPECT_EQ(h.read32(co::result_flag(0)), c.flag0);
    EXPECT_EQ(h.read32(co::result_flag(2)), c.flag2);
    EXPECT_EQ(h.read32(kCardOpDone), c.done);
    EXPECT_EQ(h.read32(co::op_state(1)), 0u);
    EXPECT_EQ(h.read32(co::load_phase(1)), c.phase);
    if (c.no_header) {
      EXPECT_EQ(h.read8(cd::dir_cache(1)), 0x5Au);  // the cache as it was
    }
  }
}

TEST(CardLoadInfoAsync, StepsRestartAlike) {
  for (uint32_t phase : {1u, 2u, 3u}) {
    SCOPED_TRACE(phase);
    HwHarness h(all(), card_kernel::state_table_options());
    Kernel k(h);
    k.format();
    h.write_bytes(cd::frame_buffer(0), k.frame(phase == 1 ? 0 : phase == 2 ? 15 : 35));
    h.write32(co::op_state(0), co::kAsyncLoad);
    h.write32(co::load_phase(0), phase);
    h.write32(co::load_frame(0), phase == 1 ? 0 : phase == 2 ? 14 : 19);
    const auto report = h.call_restarting(kCardTransferFinished);
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace card_information_async_test
