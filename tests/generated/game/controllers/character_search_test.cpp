// The two character searches: the first and the last occurrence, an absent
// character, a search for the terminator, only the low byte of the
// character counting (signed on both sides), the empty string and a null
// string; the walk charged per byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace character_search_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwListing;
using test_support::HwListingCase;
using test_support::HwListingCompare;
using test_support::HwRun;

constexpr uint32_t kS = 0x80100101u;  // an odd address: the walk is bytewise

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> out = test_support::hw_part("game/controllers/character_search");
  for (const HwFunction* f : test_support::hw_part("game/controllers/block_transfer_handler")) out.push_back(f);
  return out;
}

TEST(GameCharacterSearch, FirstAndLastOccurrence) {
  struct Case {
    const char* name;
    std::vector<uint8_t> text;  // with its terminator
    uint32_t c;
    uint32_t first, last;  // offsets from kS, or ~0 for none
  } cases[] = {
      {"hello, l", {0x68, 0x65, 0x6C, 0x6C, 0x6F, 0}, 0x6C, 2, 3},
      {"hello, absent", {0x68, 0x65, 0x6C, 0x6C, 0x6F, 0}, 0x7A, ~0u, ~0u},
      {"hello, the terminator", {0x68, 0x65, 0x6C, 0x6C, 0x6F, 0}, 0, 5, 5},
      {"only the low byte counts", {0x68, 0x65, 0x6C, 0x6C, 0x6F, 0}, 0x16C, 2, 3},
      {"a high byte, signed on both sides", {0x41, 0xE9, 0x42, 0xE9, 0x43, 0}, 0xE9, 1, 3},
      {"a high byte given sign-extended", {0x41, 0xE9, 0x42, 0}, 0xFFFFFFE9u, 1, 1},
      {"first byte", {0x61, 0x62, 0x61, 0}, 0x61, 0, 2},
      {"empty string", {0}, 0x61, ~0u, ~0u},
      {"empty string, the terminator", {0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write8(kS - 1, c.c & 0xFF);  // the byte before the string is never looked at
    h.write_bytes(kS, c.text);
    h.write8(kS + static_cast<uint32_t>(c.text.size()), c.c & 0xFF);
    const HwRun first = h.call(kCharSearchForward, {kS, c.c});
    ASSERT_TRUE(first.completed) << first.missing;
    EXPECT_EQ(first.reg(v0), c.first == ~0u ? 0u : kS + c.first);
    const HwRun last = h.call(kCharSearchBackward, {kS, c.c});
    ASSERT_TRUE(last.completed) << last.missing;
    EXPECT_EQ(last.reg(v0), c.last == ~0u ? 0u : kS + c.last);
    EXPECT_EQ(last.reg(a2), kS);  // the start, kept
  }
}

TEST(GameCharacterSearch, NullStringFindsNothing) {
  HwHarness h(all());
  for (uint32_t entry : {kCharSearchForward, kCharSearchBackward}) {
    for (uint32_t c : {0u, 0x61u}) {
      const HwRun run = h.call(entry, {0, c});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(run.reg(v0), 0u);
    }
  }
}

// The forward search against its instructions (it shares its routine with
// the block transfer's exception return).
TEST(GameCharacterSearch, ForwardSearchAsItsInstructions) {
  const HwListing listing{"generated/game/controllers/exception_return_and_search", HW_AREA_GAME,
                          kCardExceptionReturn};
  HwListingCompare c{listing, kCardExceptionReturn, kCharSearchBackward, all()};
  c.entry = kCharSearchForward;
  c.setup = [](HwHarness& h) { h.write_bytes(kS, {0x68, 0x65, 0x6C, 0x6C, 0xE9, 0}); };
  test_support::hw_expect_listing(c, {{"found", {kS, 0x6C}},
                                      {"found, high byte", {kS, 0xE9}},
                                      {"the low byte only", {kS, 0x16C}},
                                      {"absent", {kS, 0x7A}},
                                      {"the terminator", {kS, 0}},
                                      {"null string", {0, 0x6C}}});
}

// Each byte walked costs at least its load, test and step.
TEST(GameCharacterSearch, WalkIsChargedPerByte) {
  for (uint32_t entry : {kCharSearchForward, kCharSearchBackward}) {
    SCOPED_TRACE(entry);
    uint64_t cycles[2] = {};
    const uint32_t lengths[2] = {4, 204};
    for (int i = 0; i < 2; i++) {
      HwHarness h(all());
      h.write_string(kS, std::string(lengths[i], 'x'));
      const HwRun run = h.call(entry, {kS, 'z'});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(run.reg(v0), 0u);
      cycles[i] = run.cycles;
    }
    EXPECT_GE(cycles[1] - cycles[0], 200u * 3u);
    HwHarness h(all());
    h.write_string(kS, "hello");
    const auto report = h.call_restarting(entry, {kS, 'l'});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace character_search_test
