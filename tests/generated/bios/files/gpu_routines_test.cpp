// The BIOS GPU routines on the harness against the console's GPU and DMA,
// the console print stubbed: the register writes of each routine in order,
// the uploads' word counts (odd pixel counts, cut coordinates, dropped
// blocks), the wait's three roads (no direction, a direction with the
// channel idle, a channel that never finishes, entered at its loop with a
// small pass count: the report, -1 and the cost of each pass), the
// resume of the single-word write, and restarts.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/bios/files/file_layer_fixture.h"

namespace gpu_routines_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace files_fixture;
using test_support::HwIoWrite;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/files/gpu_routines"); }

constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;
constexpr uint32_t kMadr2 = 0x1F8010A0u, kBcr2 = 0x1F8010A4u, kChcr2 = 0x1F8010A8u;
constexpr uint32_t kDpcr = 0x1F8010F0u, kDicr = 0x1F8010F4u;
constexpr uint32_t kPixels = 0x80140000u;

// The words a run wrote to one register, in order.
std::vector<uint32_t> written(const HwRun& run, uint32_t reg) {
  std::vector<uint32_t> out;
  for (const HwIoWrite& w : run.io_writes)
    if (w.addr == reg) out.push_back(w.value);
  return out;
}
// Every register write as (register, value), in order.
std::vector<std::pair<uint32_t, uint32_t>> sequence(const HwRun& run) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const HwIoWrite& w : run.io_writes) out.push_back({w.addr, w.value});
  return out;
}

TEST(BiosGpu, Gp1AbortAndStatus) {
  HwHarness h(all());
  const HwRun gp1 = h.call(kGpuWriteGp1, {0x02000000u});
  EXPECT_EQ(sequence(gp1), (std::vector<std::pair<uint32_t, uint32_t>>{{kGp1, 0x02000000u}}));
  EXPECT_EQ(gp1.reg(v0), 0x1F800000u);
  const HwRun reset = h.call(kGpuAbortReset);
  EXPECT_EQ(sequence(reset), (std::vector<std::pair<uint32_t, uint32_t>>{
                                 {kChcr2, 0x401u}, {kGp1, 0x04000000u}, {kGp1, 0x02000000u}, {kGp1, 0x01000000u}}));
  EXPECT_EQ(h.call(kGpuReadStatus).reg(v0) & 0x14000000u, 0x14000000u);
}

TEST(BiosGpu, TheReportPrintsTheTextAndStatusThenAbortsAndResets) {
  HwHarness h(all());
  h.stub(kFormattedPrint, 0);
  const HwRun run = h.call(kGpuTimeoutReport, {0xBFC097CCu});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0xBFC097B4u);
  EXPECT_EQ(run.calls[0].a[1], 0xBFC097CCu);
  EXPECT_EQ(run.calls[0].a[2] & 0x14000000u, 0x14000000u) << "GPUSTAT";
  // Then the abort and reset, reached by a jump: it returns to the caller.
  EXPECT_EQ(sequence(run), (std::vector<std::pair<uint32_t, uint32_t>>{
                               {kChcr2, 0x401u}, {kGp1, 0x04000000u}, {kGp1, 0x02000000u}, {kGp1, 0x01000000u}}));
  EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
}

TEST(BiosGpu, UploadByWritesSendsHalfThePixelCountInWords) {
  struct Case {
    uint32_t x, y, w, h;
    uint32_t position, size, words;
  } cases[] = {
      {0x10, 0x20, 4, 3, 0x00200010u, 0x00030004u, 6},
      {0, 0, 3, 3, 0, 0x00030003u, 4},  // odd: the last pixel is not sent
      {5, 6, 1, 1, 0x00060005u, 0x00010001u, 0},
      {5, 6, 0, 7, 0x00060005u, 0x00070000u, 0},
      {0x12345u, 0x10020u, 0x10002u, 0, 0x00202345u, 0x00000002u, 0},  // x and w cut, y's upper half shifted out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    HwHarness h(all());
    for (uint32_t i = 0; i < 16; i++) h.write32(kPixels + 4 * i, 0x11110000u + i);
    const HwRun run = h.call(kGpuUploadByWrites, {c.x, c.y, c.w, c.h}, {kPixels});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    std::vector<uint32_t> want = {0xA0000000u, c.position, c.size};
    for (uint32_t i = 0; i < c.words; i++) want.push_back(0x11110000u + i);
    EXPECT_EQ(written(run, kGp0), want);
    EXPECT_TRUE(run.calls.empty()) << "the GPU was ready";
  }
}

TEST(BiosGpu, AnUploadOutOfPassesReportsKeepsItsArgumentsAndWaitsOn) {
  // Entered where the pass count has run out (this GPU is always ready, so a
  // run from the entry never gets there): the report, then the upload.
  HwHarness h(all());
  h.stub(kFormattedPrint, [](CPUState& c) {
    for (unsigned r : {a1, a2, a3}) c.gpr[r] = 0xBAD0BAD0u;  // what a print may leave
  });
  const uint32_t frame = HwHarness::kStackTop - 48;
  h.write32(frame + 44, HwHarness::kSentinel);
  for (uint32_t i = 0; i < 2; i++) h.write32(kPixels + 4 * i, 0x22220000u + i);
  CPUState& c = h.cpu();
  c.gpr[sp] = frame;
  c.gpr[s0] = 0x10;  // x
  c.gpr[s1] = 0;     // no passes left
  c.gpr[s2] = kPixels;
  c.gpr[s3] = 0x04000000u;
  c.gpr[a0] = 0xBFC097CCu;
  c.gpr[a1] = 0x20;  // y
  c.gpr[a2] = 2;     // w
  c.gpr[a3] = 2;     // h
  const HwRun run = h.run_from(0xBFC05240u);
  ASSERT_TRUE(run.completed) << run.missing;
  const std::vector<HwStubCall> prints = calls_to(run, kFormattedPrint);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].a[1], 0xBFC097CCu);
  EXPECT_EQ(h.read32(frame + 52), 0x20u);
  EXPECT_EQ(h.read32(frame + 56), 2u);
  EXPECT_EQ(h.read32(frame + 60), 2u);
  EXPECT_EQ(h.read32(frame + 16), 0xBFC097CCu);
  EXPECT_EQ(written(run, kGp0), (std::vector<uint32_t>{0xA0000000u, 0x00200010u, 0x00020002u, 0x22220000u,
                                                        0x22220001u}));
  EXPECT_EQ(run.reg(v0), 0u);
}

TEST(BiosGpu, TheWaitTurnsAPendingDirectionOffOnceTheChannelIsIdle) {
  HwHarness h(all());
  h.stub(kFormattedPrint, 0);
  const HwRun idle = h.call(kGpuWaitReady);
  ASSERT_TRUE(idle.completed) << idle.missing;
  EXPECT_EQ(idle.reg(v0), 0u);
  EXPECT_TRUE(idle.io_writes.empty());
  h.cpu().write_word(kGp1, 0x04000002u);
  const HwRun pending = h.call(kGpuWaitReady);
  EXPECT_EQ(pending.reg(v0), 0u);
  EXPECT_EQ(sequence(pending), (std::vector<std::pair<uint32_t, uint32_t>>{{kGp1, 0x04000000u}}));
  EXPECT_TRUE(pending.kept.empty()) << pending.kept[0];
}

// Channel 2 started while it is not enabled in DPCR never finishes; the wait
// is entered at its channel loop with a pass count of its own.
struct StuckChannel {
  StuckChannel() : h(all()) {
    h.stub(kFormattedPrint, 0);
    h.cpu().write_word(kDpcr, 0);
    h.cpu().write_word(kChcr2, 0x01000401u);
    EXPECT_NE(h.cpu().read_word(kChcr2) & 0x01000000u, 0u);
  }
  HwRun run(uint32_t passes) {
    const uint32_t frame = HwHarness::kStackTop - 24;
    h.write32(frame + 20, HwHarness::kSentinel);
    h.cpu().gpr[sp] = frame;
    h.cpu().gpr[v1] = passes;
    return h.run_from(0xBFC05370u);
  }
  HwHarness h;
};

TEST(BiosGpu, AChannelThatNeverFinishesEndsTheWaitWithOneReportAndMinusOne) {
  StuckChannel s;
  const HwRun run = s.run(100);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
  ASSERT_EQ(calls_to(run, kFormattedPrint).size(), 1u);
  EXPECT_EQ(calls_to(run, kFormattedPrint)[0].a[1], 0xBFC097E4u);
  EXPECT_EQ(written(run, kChcr2), (std::vector<uint32_t>{0x401u})) << "the report's abort stops the channel";
}

TEST(BiosGpu, EachPassOfTheChannelWaitCostsAtLeastItsLoop) {
  // 1000 more passes: at least the loop's six instructions each (the register
  // read, the count, the two tests and their slots).
  uint64_t spent[2] = {};
  for (int i = 0; i < 2; i++) {
    StuckChannel s;
    const HwRun run = s.run(1000u * (i + 1));
    ASSERT_TRUE(run.completed) << run.missing;
    spent[i] = run.cycles;
  }
  EXPECT_GE((spent[1] - spent[0]) / 1000, 6u) << "cycles per pass";
}

TEST(BiosGpu, UploadByDmaStartsABlockTransferAndTheNextWaitEndsIt) {
  struct Case {
    uint32_t w, h, bcr;
  } cases[] = {{8, 8, 0x00020010u}, {8, 5, 0x00010010u}, {4, 4, 0x00000010u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bcr);
    HwHarness h(all());
    h.stub(kFormattedPrint, 0);
    const HwRun run = h.call(kGpuUploadByDma, {0x30, 0x40, c.w, c.h}, {kPixels});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x1F800000u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kGpuWaitReady);
    const auto seq = sequence(run);
    ASSERT_EQ(seq.size(), 8u);
    EXPECT_EQ(seq[0], std::make_pair(kGp0, 0xA0000000u));
    EXPECT_EQ(seq[1], std::make_pair(kGp0, 0x00400030u));
    EXPECT_EQ(seq[2], std::make_pair(kGp0, (c.h << 16) | c.w));
    EXPECT_EQ(seq[3], std::make_pair(kGp1, 0x04000002u));
    EXPECT_EQ(seq[4].first, kDpcr);
    EXPECT_NE(seq[4].second & 0x800u, 0u);
    EXPECT_EQ(seq[5], std::make_pair(kMadr2, kPixels));
    EXPECT_EQ(seq[6], std::make_pair(kBcr2, c.bcr));
    EXPECT_EQ(seq[7], std::make_pair(kChcr2, 0x01000201u));
    const HwRun next = h.call(kGpuWaitReady);
    EXPECT_EQ(next.reg(v0), 0u);
    EXPECT_EQ(written(next, kGp1), (std::vector<uint32_t>{0x04000000u}));
  }
}

TEST(BiosGpu, WordWritesAfterTheWait) {
  HwHarness h(all());
  const HwRun one = h.call(kGpuWriteGp0, {0xE1000000u});
  ASSERT_TRUE(one.completed) << one.missing;
  EXPECT_EQ(one.reg(v0), 0u) << "the wait's result";
  EXPECT_EQ(written(one, kGp0), (std::vector<uint32_t>{0xE1000000u}));
  h.write32(kPixels, 0xE1000001u);
  h.write32(kPixels + 4, 0xE2000002u);
  h.write32(kPixels + 8, 0xE3000003u);
  const HwRun three = h.call(kGpuWriteGp0Words, {kPixels, 3});
  EXPECT_TRUE(three.kept.empty()) << three.kept[0];
  EXPECT_EQ(written(three, kGp0), (std::vector<uint32_t>{0xE1000001u, 0xE2000002u, 0xE3000003u}));
  EXPECT_EQ(three.reg(v0), 0x1F800000u);
  const HwRun none = h.call(kGpuWriteGp0Words, {kPixels, 0});
  EXPECT_TRUE(none.io_writes.empty());
  EXPECT_EQ(calls_to(none, kGpuWaitReady).size(), 1u) << "it still waits";
  // Resumed after the wait with the word in its home slot.
  const uint32_t frame = HwHarness::kStackTop - 24;
  h.write32(frame + 24, 0xE1000000u);
  h.write32(frame + 20, HwHarness::kSentinel);
  h.cpu().gpr[sp] = frame;
  const HwRun resumed = h.run_from(0xBFC05484u);
  ASSERT_TRUE(resumed.completed) << resumed.missing;
  EXPECT_EQ(written(resumed, kGp0), (std::vector<uint32_t>{0xE1000000u}));
  EXPECT_EQ(resumed.reg(sp), HwHarness::kStackTop);
}

TEST(BiosGpu, TheListTransferStartsTheChannelBetweenThreePrints) {
  HwHarness h(all());
  h.write32(kPixels, 0x00FFFFFFu);  // one node: the end marker, no words
  uint32_t prints = 0;
  h.stub(kFormattedPrint, [&prints](CPUState& c) {
    c.gpr[v0] = 0x70u + prints++;
    c.gpr[a1] = 0xA1A1A1A1u;  // what a print leaves in a1
  });
  h.cpu().write_word(kDicr, 0x00FF0000u);
  const HwRun run = h.call(kGpuSendList, {kPixels});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  const std::vector<HwStubCall> p = calls_to(run, kFormattedPrint);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].a[0], 0xBFC097F4u);
  EXPECT_EQ(p[0].a[1], kPixels);
  EXPECT_EQ(p[1].a[0], 0xBFC09800u);
  EXPECT_EQ(p[1].a[1], kPixels);
  EXPECT_EQ(p[2].a[0], 0xBFC09808u);
  EXPECT_EQ(p[2].a[1], 0xA1A1A1A1u) << "not set up";
  EXPECT_EQ(p[2].ra, HwHarness::kSentinel) << "a tail call";
  EXPECT_EQ(run.reg(v0), 0x72u);
  EXPECT_EQ(calls_to(run, kGpuWaitReady).size(), 1u);
  const auto seq = sequence(run);
  ASSERT_GE(seq.size(), 6u);
  EXPECT_EQ(seq[0], std::make_pair(kGp1, 0x04000002u));
  EXPECT_EQ(seq[1], std::make_pair(kDicr, 0u));
  EXPECT_EQ(seq[2].first, kDpcr);
  EXPECT_EQ(seq[3], std::make_pair(kMadr2, kPixels));
  EXPECT_EQ(seq[4], std::make_pair(kBcr2, 0u));
  EXPECT_EQ(seq[5], std::make_pair(kChcr2, 0x01000401u));
}

TEST(BiosGpu, RestartsAtEverySafePointEndTheSame) {
  HwHarness h(all());
  h.stub(kFormattedPrint, 0);
  h.write32(kPixels, 0x00FFFFFFu);
  for (uint32_t i = 1; i < 8; i++) h.write32(kPixels + 4 * i, 0xE1000000u + i);
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
  };
  const Case cases[] = {{kGpuUploadByWrites, {1, 2, 3, 4}}, {kGpuUploadByDma, {1, 2, 8, 8}}, {kGpuWaitReady, {}},
                        {kGpuWriteGp0Words, {kPixels + 4, 5}}, {kGpuSendList, {kPixels}},
                        {kGpuTimeoutReport, {0xBFC097D4u}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const uint32_t a[4] = {c.args.size() > 0 ? c.args[0] : 0, c.args.size() > 1 ? c.args[1] : 0,
                           c.args.size() > 2 ? c.args[2] : 0, c.args.size() > 3 ? c.args[3] : 0};
    const auto rep = h.call_restarting(c.entry, {a[0], a[1], a[2], a[3]}, {kPixels});
    EXPECT_GT(rep.restarts, 0u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
}

}  // namespace gpu_routines_test
