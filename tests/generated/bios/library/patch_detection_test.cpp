// Kernel patch detection: the hash's worked values and its selectors; and the
// scan as game code meets it, through the B0 and C0 table-address routines
// (under test) called from interpreted game code whose return address is the
// code hashed. Recognised code is patched by its record's handler (under
// test) and, patched, branches over its own sequence to the end of the run;
// a handler answering 2 leaves it, one answering 0 is retried until the
// records run out; unrecognised code is reported and either goes on or stops
// the system in the break-register spin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/library/library_rom.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_machine.h"

namespace patch_detection_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kWords = 0x80100000u, kMasks = 0x80100100u;
constexpr uint32_t kB0Records = 0xBFC0A480u, kB0Masks = 0xBFC0A4FCu;
constexpr uint32_t kC0Records = 0xBFC0A420u, kC0Masks = 0xBFC0A4F8u;
constexpr uint32_t kMatchMessage = 0xBFC09D2Cu, kNoMatchMessage = 0xBFC09D6Cu;
constexpr uint32_t kGoOnMessage = 0xBFC09DA0u, kStopMessage = 0xBFC09DC8u;
constexpr uint32_t kLabel = 0x4C414245u;
constexpr uint32_t kAnswerZero = 0x80140000u;  // a handler of the tests' own that answers 0

std::vector<const HwFunction*> with(std::vector<const char*> topics) {
  std::vector<const HwFunction*> out;
  for (const char* t : topics)
    for (const HwFunction* f : test_support::hw_part(t)) out.push_back(f);
  return out;
}

// The hash as the description gives it, for the records the tests place.
uint32_t reference_hash(const std::vector<uint32_t>& words, const std::vector<uint8_t>& masks) {
  uint32_t h = 0x5810D659u, m = 1;
  size_t next = 0;
  for (uint32_t w : words) {
    if (m == 1) m = uint32_t(masks[next++]) | 0x100u;
    const uint32_t sel = m & 3u;
    w = sel == 0 ? w : sel == 1 ? (w & 0xFFFF0000u) : sel == 2 ? (w & 0xFC000000u) : 0;
    uint32_t x = w ^ (w >> 16) ^ 0x3Du;
    x = 9 * x;
    x ^= x >> 4;
    x *= 0x27D4EB2Fu;
    x ^= x >> 15;
    h = (x + h) * 0xB503198Fu;
    m >>= 2;
  }
  return h;
}

TEST(LibPatchHash, TheWorkedValues) {
  struct Case {
    std::vector<uint32_t> words;
    std::vector<uint8_t> masks;
    uint32_t hash;
  };
  std::vector<uint32_t> counting;
  for (uint32_t i = 0; i < 16; i++) counting.push_back(i);
  const Case cases[] = {
      {{}, {}, 0x5810D659u},
      {{0}, {0}, 0x4CC2D51Fu},
      {std::vector<uint32_t>(16, 0), {0, 0, 0, 0}, 0x516A3159u},
      {counting, {0, 0, 0, 0}, 0xB3D7D11Bu},
      {std::vector<uint32_t>(16, 0x12345678u), {0x55, 0xAA, 0xFF, 0xE4}, 0x71296EBFu},
  };
  HwHarness h(with({"bios/library/patch_detection"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.size());
    for (size_t i = 0; i < c.words.size(); i++) h.write32(kWords + 4 * uint32_t(i), c.words[i]);
    h.write_bytes(kMasks, c.masks);
    const uint32_t n = uint32_t(c.words.size());
    const HwRun run = h.call(kPatchHash, {kWords, kMasks, n});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.hash);
    EXPECT_EQ(reference_hash(c.words, c.masks), c.hash) << "the tests' own reference agrees";
    EXPECT_EQ(run.reg(a0), kWords + 4 * (n + 1));
    EXPECT_EQ(run.reg(a1), kMasks + uint32_t(c.masks.size())) << "past the last mask byte read";
    EXPECT_EQ(run.reg(a2), 0u);
  }
}

// Selector 1 drops the immediate, 2 keeps the opcode, 3 ignores the word.
TEST(LibPatchHash, SelectorsMaskTheWords) {
  struct Case {
    uint8_t mask;
    uint32_t first, second;
  } const cases[] = {{0x01, 0x24021234u, 0x2402FFFFu}, {0x02, 0x8C000000u, 0x8FFFFFFFu}, {0x03, 0, 0xDEADBEEFu}};
  HwHarness h(with({"bios/library/patch_detection"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mask));
    h.write_bytes(kMasks, {c.mask});
    h.write32(kWords, c.first);
    const uint32_t a = h.call(kPatchHash, {kWords, kMasks, 1}).reg(v0);
    h.write32(kWords, c.second);
    EXPECT_EQ(h.call(kPatchHash, {kWords, kMasks, 1}).reg(v0), a);
    h.write_bytes(kMasks, {0});
    EXPECT_NE(h.call(kPatchHash, {kWords, kMasks, 1}).reg(v0), a) << "the whole word differs";
  }
}

// ---- the scan over game code --------------------------------------------------

constexpr uint32_t kGame = 0x80010000u;     // the game's call of the table-address routine
constexpr uint32_t kCode = kGame + 16;      // its return address: the code hashed
const std::vector<uint8_t> kMaskBytes = {0x04, 0x00, 0x00, 0x00};

// Game code: t0 := the routine, jalr, then 16 words: twelve harmless ones
// (writes to the zero register) and, at +48, a jump to the harness's end.
std::vector<uint32_t> game_code(uint32_t table_routine) {
  std::vector<uint32_t> w = {0x3C080000u | (table_routine >> 16), 0x35080000u | (table_routine & 0xFFFFu),
                             0x0100F809u, 0};
  for (uint32_t i = 0; i < 12; i++) w.push_back(0x24000001u + i);
  const uint32_t end = HwHarness::kSentinel;
  w.insert(w.end(), {0x3C090000u | (end >> 16), 0x35290000u | (end & 0xFFFFu), 0x01200008u, 0});
  return w;
}
std::vector<uint32_t> hashed(const std::vector<uint32_t>& code) { return {code.begin() + 4, code.end()}; }

struct Scan {
  uint32_t table_routine = kGetB0Table;
  uint32_t records = kB0Records, masks = kB0Masks;
  uint32_t handler = kPatchSerialWaitLong;
  bool matches = true;
  uint32_t go_on = 1;  // the kernel word 0x4C70
};

HwHarnessOptions image(const Scan& s) {
  HwHarnessOptions o;
  const std::vector<uint32_t> code = game_code(s.table_routine);
  for (uint32_t i = 0; i < code.size(); i++) o.text_words[kGame + 4 * i] = code[i];
  library_rom::rom_bytes(o, s.masks, kMaskBytes);
  const uint32_t hash = reference_hash(hashed(code), kMaskBytes);
  const uint32_t count = s.records == kB0Records ? 10 : 8;
  for (uint32_t i = 0; i < count; i++) {
    const bool mine = s.matches && i == 3;
    library_rom::rom_word(o, s.records + 12 * i, mine ? hash : hash ^ (i + 1));
    library_rom::rom_word(o, s.records + 12 * i + 4, mine ? s.handler : 0);
    library_rom::rom_word(o, s.records + 12 * i + 8, kLabel);
  }
  return o;
}

HwHarness* harness(const Scan& s, HwHarnessOptions o) {
  HwHarness* h = new HwHarness(with({"bios/library/patch_detection", "bios/library/patch_handlers",
                                     "bios/library/kernel_settings", "bios/kernel_services/kernel_install"}),
                               std::move(o));
  h->stub(kA0Call3FForwarder, 0x3Fu);
  h->stub(kA0CallVector, 0x44u);
  h->stub(kAnswerZero, 0u);
  h->write32(kPatchGoOn, s.go_on);
  return h;
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> t;
  for (const HwStubCall& c : run.calls) t.push_back(c.target);
  return t;
}

TEST(LibPatchScan, RecognisedCodeIsPatchedAndBranchesOverItsSequence) {
  const Scan s;
  std::unique_ptr<HwHarness> h(harness(s, image(s)));
  const uint32_t hash = reference_hash(hashed(game_code(kGetB0Table)), kMaskBytes);
  HwRun run = h->call(kGame);
  ASSERT_TRUE(run.completed) << "the patched code branched to its end";
  EXPECT_EQ(run.reg(v0), kB0Table) << "the table's address whatever the scan did";
  ASSERT_EQ(targets(run), (std::vector<uint32_t>{kGetB0Table, kPatchScan, kPatchHash, kA0Call3FForwarder,
                                                 kPatchSerialWaitLong, kA0CallVector}));
  const HwStubCall& scan = run.calls[1];
  EXPECT_EQ(scan.a[0], kCode) << "the return address in the game's code";
  EXPECT_EQ(scan.a[1], 0u);
  const HwStubCall& hash_call = run.calls[2];
  EXPECT_EQ(hash_call.a[0], kCode);
  EXPECT_EQ(hash_call.a[1], kB0Masks);
  EXPECT_EQ(hash_call.a[2], 16u);
  EXPECT_EQ(hash_call.ra, 0xBFC07EF8u);
  const HwStubCall& message = run.calls[3];
  EXPECT_EQ(message.a[0], kMatchMessage);
  EXPECT_EQ(message.a[1], 0x42u);
  EXPECT_EQ(message.a[2], hash);
  EXPECT_EQ(message.a[3], kLabel);
  EXPECT_EQ(message.stack[0], kCode);
  EXPECT_EQ(message.ra, 0xBFC07FB8u);
  EXPECT_EQ(run.calls[4].a[0], kCode);
  EXPECT_EQ(run.calls[4].ra, 0xBFC07FC8u);
  const HwStubCall& flush = run.calls[5];
  EXPECT_EQ(flush.gpr[t1], 0x44u);
  EXPECT_EQ(flush.a[0], kCode) << "as the handler left it";
  EXPECT_EQ(flush.a[2], hash);
  EXPECT_EQ(flush.ra, 0xBFC05BC4u) << "a tail call: it returns to the table-address routine";
  EXPECT_EQ(h->read32(kCode), 0u);
  EXPECT_EQ(h->read32(kCode + 4), 0u);
  EXPECT_EQ(h->read32(kCode + 8), 0x10000009u);
  EXPECT_EQ(h->read32(kCode + 12), 0u);
  EXPECT_EQ(h->read32(kCode + 16), 0x24000005u) << "the rest of the code as it was";
  EXPECT_EQ(h->read32(kSerialBusyWait), 200u);
  // A second request from the same code: the scan returns at once.
  run = h->call(kGame);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kGetB0Table, kPatchScan}));
  EXPECT_EQ(run.reg(v0), kB0Table);
}

TEST(LibPatchScan, TheC0TableHasItsOwnRecordsMasksAndLetter) {
  Scan s;
  s.table_routine = kGetC0Table;
  s.records = kC0Records;
  s.masks = kC0Masks;
  s.handler = kPatchHoldDataWrite;
  std::unique_ptr<HwHarness> h(harness(s, image(s)));
  const HwRun run = h->call(kGame);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kC0Table);
  ASSERT_EQ(run.calls.size(), 6u);
  EXPECT_EQ(run.calls[1].a[1], 1u);
  EXPECT_EQ(run.calls[2].a[1], kC0Masks);
  EXPECT_EQ(run.calls[3].a[1], 0x43u);
  EXPECT_EQ(run.calls[5].ra, 0xBFC05BECu);
  EXPECT_EQ(h->read32(kCardSkipDataWrite), 1u);
  EXPECT_EQ(h->read32(kCode + 8), 0x10000000u);
  EXPECT_EQ(h->read32(kCode + 20), 0u);
}

TEST(LibPatchScan, AnAnswerOfTwoLeavesTheCode) {
  Scan s;
  s.handler = kPatchNoChangeA;
  std::unique_ptr<HwHarness> h(harness(s, image(s)));
  const HwRun run = h->call(kGame);
  ASSERT_TRUE(run.completed) << "the unchanged code runs to its end";
  EXPECT_EQ(targets(run),
            (std::vector<uint32_t>{kGetB0Table, kPatchScan, kPatchHash, kA0Call3FForwarder, kPatchNoChangeA}));
  EXPECT_EQ(h->read32(kCode), 0x24000001u);
  EXPECT_EQ(h->read32(kCode + 8), 0x24000003u);
}

TEST(LibPatchScan, UnrecognisedCodeIsReportedAndGoesOnWhenTheKernelWordSaysSo) {
  struct Case {
    const char* what;
    bool matches;
    uint32_t handler;
    uint32_t handler_runs;
  } const cases[] = {{"no record", false, 0, 0}, {"a handler answering 0 on every retry", true, kAnswerZero, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scan s;
    s.matches = c.matches;
    s.handler = c.handler;
    std::unique_ptr<HwHarness> h(harness(s, image(s)));
    const uint32_t hash = reference_hash(hashed(game_code(kGetB0Table)), kMaskBytes);
    const HwRun run = h->call(kGame);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kB0Table);
    std::vector<HwStubCall> messages;
    uint32_t handler_runs = 0;
    for (const HwStubCall& k : run.calls) {
      if (k.target == kA0Call3FForwarder) messages.push_back(k);
      if (k.target == kAnswerZero) handler_runs++;
    }
    EXPECT_EQ(handler_runs, c.handler_runs) << "the same record, once per record left";
    ASSERT_EQ(messages.size(), c.handler_runs + 2);
    const HwStubCall& none = messages[c.handler_runs];
    EXPECT_EQ(none.a[0], kNoMatchMessage);
    EXPECT_EQ(none.a[1], 0x42u);
    EXPECT_EQ(none.a[2], hash);
    EXPECT_EQ(none.a[3], kCode);
    EXPECT_EQ(none.ra, 0xBFC07F20u);
    const HwStubCall& go_on = messages.back();
    EXPECT_EQ(go_on.a[0], kGoOnMessage);
    EXPECT_EQ(go_on.a[1], 0x42u);
    EXPECT_EQ(go_on.a[2], hash);
    EXPECT_EQ(go_on.ra, 0xBFC05BC4u) << "a tail call of the print";
    EXPECT_EQ(h->read32(kCode), 0x24000001u) << "the code as it was";
  }
}

TEST(LibPatchScan, UnrecognisedCodeStopsTheSystemOtherwise) {
  Scan s;
  s.matches = false;
  s.go_on = 0;
  HwHarnessOptions o = image(s);
  uint32_t spins = 0;
  // The spin never ends by itself: after some passes the test leaves it.
  o.on_safe_point = [&spins](uint32_t, uint32_t pc) {
    if (pc == 0xBFC08030u && ++spins == 4) test_support::hw_resume_at(HwHarness::kSentinel);
  };
  std::unique_ptr<HwHarness> h(harness(s, std::move(o)));
  h->cpu().cop0[PSX_COP0_SR] = 0x401u;
  const HwRun run = h->call(kGame);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(spins, 4u);
  std::vector<uint32_t> messages;
  for (const HwStubCall& k : run.calls)
    if (k.target == kA0Call3FForwarder) messages.push_back(k.a[0]);
  EXPECT_EQ(messages, (std::vector<uint32_t>{kNoMatchMessage, kStopMessage}));
  EXPECT_EQ(run.calls.back().ra, 0xBFC08020u);
  EXPECT_EQ(run.cpu.cop0[PSX_COP0_SR] & 1u, 0u) << "in a critical section";
  ASSERT_FALSE(run.io_writes.empty());
  EXPECT_EQ(run.io_writes.back().addr & 0x1FFFFFFFu, 0x1F802081u);
  EXPECT_EQ(run.io_writes.back().value, 0u);
  EXPECT_EQ(run.io_writes.back().width, 1u);
}

TEST(LibPatchScan, PatchedCodeAndOtherSelectors) {
  std::unique_ptr<HwHarness> h(harness(Scan{}, image(Scan{})));
  // The words at +0, +4 and +12 zero: at once, whatever +8 holds.
  for (uint32_t i = 0; i < 16; i++) h->write32(kWords + 4 * i, i == 2 ? 0x1234u : 0);
  HwRun run = h->call(kPatchScan, {kWords, 0});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(run.calls.empty());
  // Only +0 zero: hashed as any code (and not recognised).
  h->write32(kWords + 4, 0x77u);
  run = h->call(kPatchScan, {kWords, 0});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kPatchHash, kA0Call3FForwarder, kA0Call3FForwarder}));
  // Selector 2: the mask bytes from address 0, no record, the letter x.
  h->write_bytes(0, {1, 2, 3, 4});
  run = h->call(kPatchScan, {kWords, 2});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].a[1], 0u);
  const uint32_t hash = reference_hash(std::vector<uint32_t>{0, 0x77u, 0x1234u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                       {1, 2, 3, 4});
  EXPECT_EQ(run.calls[1].a[1], 0x78u);
  EXPECT_EQ(run.calls[1].a[2], hash);
  EXPECT_EQ(run.calls[2].a[0], kGoOnMessage);
}

// The scan called directly on the code (restarting across the interpreted
// caller's own call is not what is tested here).
TEST(LibPatchScan, RestartsEndTheSame) {
  for (uint32_t handler : {kPatchSerialWaitShort, kPatchNoChangeB}) {
    Scan s;
    s.handler = handler;
    std::unique_ptr<HwHarness> h(harness(s, image(s)));
    const auto rep = h->call_restarting(kPatchScan, {kCode, 0});
    EXPECT_GT(rep.restarts, 100u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace patch_detection_test
