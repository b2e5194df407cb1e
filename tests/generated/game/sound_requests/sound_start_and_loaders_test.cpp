// The sound start-up's calls and levels, and the two loaders: slot checks
// before any table read, every slot entry's buffer and capacities through
// the jump tables, the capacity boundary, both bank sizes tested before any
// copy, the library's refusals and the wait flag.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/sound_requests/sound_fixture.h"
#include "tests/support/hw_harness.h"

namespace sound_start_and_loaders_test {

using namespace game_symbols;
using namespace hw::regs;
using sound_fixture::calls_to;
using sound_fixture::kArea;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPack = 0x80150000u, kData = 0x80151000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/sound_requests/sound_start_and_loaders"); }

TEST(GameSoundStartUp, ClearsStartsAndSetsTheLevels) {
  HwHarness h(all());
  h.write32(kSoundAreaPtr, kArea);
  for (uint32_t t : {kByteFill, kSetTickMode, kScheduleSeqTickTimer, kSndDriverInit, kSndSpuSetUp, kSetReverbDepth, kSetInputVolume})
    h.stub(t);
  const HwRun run = h.call(kSoundStartUp);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 127u);
  struct Want {
    uint32_t target, a0, a1, a2, args;
  } want[] = {{kByteFill, 0x800A69F0u, 0, 0x18000, 3}, {kSetTickMode, 4096, 0, 0, 1}, {kScheduleSeqTickTimer, 0, 0, 0, 0},
              {kSndDriverInit, kArea, 0, 0, 1},       {kSndSpuSetUp, 4, 0, 0, 1},    {kSetReverbDepth, 48, 48, 0, 2},
              {kSetInputVolume, 0, 127, 127, 3}};
  ASSERT_EQ(run.calls.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    EXPECT_EQ(run.calls[i].target, want[i].target) << i;
    const uint32_t a[3] = {want[i].a0, want[i].a1, want[i].a2};
    for (uint32_t k = 0; k < want[i].args; k++) EXPECT_EQ(run.calls[i].a[k], a[k]) << i << " a" << k;
  }
  EXPECT_EQ(h.read16(kArea + 17948), 127u);
  EXPECT_EQ(h.read16(kArea + 17950), 127u);
}

// A slot's entry by the order the tests give the jump tables (slot s takes entry kOrder[s]).
constexpr uint32_t kOrder[5] = {2, 0, 4, 1, 3};

struct Rig {
  HwHarness h{all()};
  uint32_t header_size = 0, body_size = 0, open_result = 0, send_result = 0;
  Rig() {
    h.write32(kSoundAreaPtr, kArea);
    const uint32_t sequences[5] = {kSequenceEntry0, kSequenceEntry1, kSequenceEntry2, kSequenceEntry3, kSequenceEntry4};
    const uint32_t banks[5] = {kBankEntry0, kBankEntry1, kBankEntry2, kBankEntry3, kBankEntry4};
    for (uint32_t s = 0; s < 5; s++) {
      h.write32(0x80010528u + 4 * s, sequences[kOrder[s]]);
      h.write32(0x80010540u + 4 * s, banks[kOrder[s]]);
    }
    // Entry 5 is the header, entry 6 the body; sizes per case.
    h.stub(kPackEntrySize, [this](CPUState& c) { c.gpr[v0] = c.gpr[a0] == 5 ? header_size : body_size; });
    h.stub(kPackEntryData, [](CPUState& c) { c.gpr[v0] = kData + 0x100 * c.gpr[a0]; });
    h.stub(kUnpackImage);
    h.stub(kDiagnosticPrint, 0);
    h.stub(kSndRegisterBank, 0);
    h.stub(kSndReleaseToneBank);
    h.stub(kSndRegisterToneBank, [this](CPUState& c) { c.gpr[v0] = open_result; });
    h.stub(kSpuSendBankBody, [this](CPUState& c) { c.gpr[v0] = send_result; });
    h.stub(kSpuTransferState, 1);
  }
};

TEST(GameSequenceLoader, EachSlotsBufferAndTheCapacityBoundary) {
  const uint32_t offsets[5] = {50848, 54944, 82080, 84128, 86176};
  const uint32_t capacities[5] = {4096, 27136, 2048, 2048, 8192};
  for (uint32_t slot = 0; slot < 5; slot++) {
    const uint32_t e = kOrder[slot];
    for (uint32_t extra : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << " extra " << extra);
      Rig g;
      g.body_size = capacities[e] + extra;
      const HwRun run = g.h.call(kSequenceLoader, {slot, kPack, 0x10006u});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      const auto size = calls_to(run, kPackEntrySize);
      ASSERT_EQ(size.size(), 1u);
      EXPECT_EQ(size[0].a[0], 6u) << "the entry index's low 16 bits";
      EXPECT_EQ(size[0].a[1], kPack);
      if (extra) {
        EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
        const auto diag = calls_to(run, kDiagnosticPrint);
        ASSERT_EQ(diag.size(), 2u);
        EXPECT_EQ(diag[0].a[0], 0x8001008Cu);
        EXPECT_EQ(diag[0].a[1], capacities[e] + 1);
        EXPECT_EQ(diag[0].a[2], capacities[e]);
        EXPECT_EQ(diag[1].a[0], 0x800100D8u);
        EXPECT_EQ(diag[1].a[1], slot);
        EXPECT_EQ(diag[1].a[2], kPack);
        EXPECT_TRUE(calls_to(run, kUnpackImage).empty());
        EXPECT_TRUE(calls_to(run, kSndRegisterBank).empty());
        continue;
      }
      EXPECT_EQ(run.reg(v0), 0u);
      const auto expand = calls_to(run, kUnpackImage);
      ASSERT_EQ(expand.size(), 1u);
      EXPECT_EQ(expand[0].a[0], kData + 0x600);
      EXPECT_EQ(expand[0].a[1], kArea + offsets[e]);
      const auto reg = calls_to(run, kSndRegisterBank);
      ASSERT_EQ(reg.size(), 1u);
      EXPECT_EQ(reg[0].a[0], slot);
      EXPECT_EQ(reg[0].a[1], kArea + offsets[e]);
    }
  }
  for (uint32_t slot : {5u, 0xFFFFFFFFu}) {
    Rig g;
    g.h.write32(0x80010528u + 4 * 5, 0);  // a table read past the end would jump nowhere
    const HwRun run = g.h.call(kSequenceLoader, {slot, kPack, 6});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 0x8001003Cu);
    EXPECT_EQ(run.calls[0].a[1], slot);
  }
  Rig g;
  g.body_size = 100;
  const auto report = g.h.call_restarting(kSequenceLoader, {3, kPack, 6});
  EXPECT_GT(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameBankLoader, EachSlotsRegionsAndTheRefusals) {
  struct Entry {
    uint32_t offset, header_capacity, spu, body_capacity;
  } entries[5] = {{17952, 6144, 0x1010, 8192},
                  {24096, 10304, 0x3010, 131072},
                  {34400, 4128, 0x23010, 47360},
                  {38528, 4128, 0x2E910, 47360},
                  {42656, 8192, 0x3A210, 249856}};
  for (uint32_t slot = 0; slot < 5; slot++) {
    const Entry& e = entries[kOrder[slot]];
    for (uint32_t wait : {0u, 7u}) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << " wait " << wait);
      Rig g;
      g.header_size = e.header_capacity;
      g.body_size = e.body_capacity;
      g.open_result = 0xABCD0000u | slot;  // compared as its low 16 bits
      g.send_result = slot;
      const HwRun run = g.h.call(kBankLoader, {slot, kPack, 0x20005u, 0x30006u}, {wait});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.reg(v0), 0u);
      std::vector<uint32_t> order;
      for (const auto& c : run.calls) order.push_back(c.target);
      std::vector<uint32_t> want = {kPackEntrySize, kPackEntrySize, kPackEntryData, kUnpackImage,
                                    kSndReleaseToneBank,  kSndRegisterToneBank,   kPackEntryData, kSpuSendBankBody};
      if (wait) want.push_back(kSpuTransferState);
      EXPECT_EQ(order, want);
      EXPECT_EQ(run.calls[3].a[1], kArea + e.offset);
      EXPECT_EQ(run.calls[4].a[0], slot);
      EXPECT_EQ(run.calls[5].a[0], kArea + e.offset);
      EXPECT_EQ(run.calls[5].a[1], slot);
      EXPECT_EQ(run.calls[5].a[2], e.spu);
      EXPECT_EQ(run.calls[7].a[0], kData + 0x600) << "the body straight from the pack";
      EXPECT_EQ(run.calls[7].a[1], slot);
      if (wait) {
        EXPECT_EQ(run.calls[8].a[0], 1u);
      }
    }
  }
  struct Refusal {
    const char* what;
    uint32_t header_extra, body_extra, open, send;
    std::vector<uint32_t> formats;
    bool header_copied;
  } refusals[] = {
      {"header too large", 1, 0, 2, 2, {0x80010194u, 0x800101D4u}, false},
      {"body too large", 0, 1, 2, 2, {0x80010230u, 0x800101D4u}, false},
      {"open refused", 0, 0, 0xFFFFFFFFu, 2, {0x8001028Cu}, true},
      {"open under another id", 0, 0, 3, 2, {0x8001028Cu}, true},
      {"send refused", 0, 0, 2, 0xFFFFFFFFu, {0x800102C4u}, true},
  };
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.what);
    Rig g;
    const Entry& e = entries[kOrder[2]];
    g.header_size = e.header_capacity + f.header_extra;
    g.body_size = e.body_capacity + f.body_extra;
    g.open_result = f.open;
    g.send_result = f.send;
    const HwRun run = g.h.call(kBankLoader, {2, kPack, 5, 6}, {9});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    const auto diag = calls_to(run, kDiagnosticPrint);
    ASSERT_EQ(diag.size(), f.formats.size());
    for (size_t i = 0; i < diag.size(); i++) EXPECT_EQ(diag[i].a[0], f.formats[i]);
    if (f.formats.size() == 2) {
      EXPECT_EQ(diag[0].a[1], f.header_extra ? e.header_capacity + 1 : e.body_capacity + 1);
      EXPECT_EQ(diag[0].a[2], f.header_extra ? e.header_capacity : e.body_capacity);
      EXPECT_EQ(diag[1].a[1], 2u);
      EXPECT_EQ(diag[1].a[2], kPack);
      EXPECT_EQ(diag[1].a[3], 9u) << "the wait flag";
    }
    EXPECT_EQ(calls_to(run, kUnpackImage).size(), f.header_copied ? 1u : 0u);
    EXPECT_TRUE(calls_to(run, kSpuTransferState).empty());
  }
  {
    Rig g;
    const HwRun run = g.h.call(kBankLoader, {5, kPack, 5, 6}, {0});
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 0x80010138u);
  }
  Rig g;
  g.open_result = 1;
  g.send_result = 1;
  const auto report = g.h.call_restarting(kBankLoader, {1, kPack, 5, 6}, {1});
  EXPECT_GT(report.restarts, 6u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sound_start_and_loaders_test
