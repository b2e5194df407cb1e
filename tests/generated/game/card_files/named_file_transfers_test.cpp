// Reading and writing named card files: the starters' refusals in order and
// the record they fill, the too-long name refused, the open-transfer-close
// step routine, the write transfer, the channel's device prefix.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/card_files/card_events_fixture.h"
#include "tests/support/hw_harness.h"

namespace named_file_transfers_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using namespace card_events_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTemplate = 0x80011FE8u, kName = 0x80150000u, kBufferAddress = 0x80160000u;
constexpr uint32_t kWriteTransfers = 0x800A6230u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/named_file_transfers"); }

void set_template(HwHarness& h) { h.write_bytes(kTemplate, {'b', 'u', '0', '0', ':', 0}); }

TEST(CardNamedFiles, TheStartersRefuseInOrderAndFillTheRecord) {
  struct Case {
    const char* what;
    uint32_t entry, kind, descriptor, offset, count, message;
    std::string name;
  } cases[] = {
      {"read", kMemCardReadFileStart, 0, 0xFFFFFFFFu, 0x100, 0x80, 0, "SAVE"},
      {"write, nothing to move", kMemCardWriteFileStart, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, "SAVE"},
      {"busy before bad arguments", kMemCardReadFileStart, 2, 0, 100, 200, kMsgOperationBusy, "SAVE"},
      {"a file open", kMemCardWriteFileStart, 0, 3, 100, 200, kMsgAlreadyOpen, "SAVE"},
      {"count 200", kMemCardReadFileStart, 0, 0xFFFFFFFFu, 0, 200, kMsgCountUnaligned, "SAVE"},
      {"offset 100", kMemCardReadFileStart, 0, 0xFFFFFFFFu, 100, 256, kMsgOffsetUnaligned, "SAVE"},
      {"the longest name", kMemCardReadFileStart, 0, 0xFFFFFFFFu, 0, 0, 0, std::string(26, 'N')},
      {"a name too long", kMemCardReadFileStart, 0, 0xFFFFFFFFu, 0, 0, 1, std::string(27, 'N')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    set_template(h);
    h.write_string(kName, c.name);
    for (uint32_t off = 0; off < 92; off += 4) h.write32(field(off), 0x77777777u);
    h.write32(field(kKind), c.kind);
    h.write32(field(kDescriptor), c.descriptor);
    auto prints = std::make_shared<std::vector<uint32_t>>();
    h.stub(kGameFormattedPrint, [prints](CPUState& cpu) { prints->push_back(cpu.gpr[a0]); });
    HwHarness* hp = &h;
    h.stub(kStringAppend, [hp](CPUState& cpu) {
      hp->write_string(cpu.gpr[a0], hp->read_string(cpu.gpr[a0]) + hp->read_string(cpu.gpr[a1]));
    });
    h.stub(kMemCardStackPush, 0);
    const HwRun run = h.call(c.entry, {0x10, kName, kBufferAddress, c.offset}, {c.count});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    if (c.message) {
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_EQ(*prints, c.message == 1 ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.message});
      EXPECT_EQ(h.read32(field(kKind)), c.kind);
      EXPECT_EQ(h.read32(field(kPath)), 0x77777777u);
      EXPECT_EQ(h.read32(field(kCallback)), 0x77777777u);
      continue;
    }
    const bool read = c.entry == kMemCardReadFileStart;
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(run.calls.back().target, kMemCardStackPush);
    EXPECT_EQ(run.calls.back().a[0], read ? kMemCardReadFileStep : kMemCardWriteFileStep);
    EXPECT_EQ(h.read32(field(kKind)), read ? kKindReadFile : kKindWriteFile);
    EXPECT_EQ(h.read32(field(kResult)), 0u);
    EXPECT_EQ(h.read32(field(kDone)), 0u);
    EXPECT_EQ(h.read32(field(kOffset)), c.offset);
    EXPECT_EQ(h.read32(field(kCount)), c.count);
    EXPECT_EQ(h.read32(field(kBuffer)), kBufferAddress);
    EXPECT_EQ(h.read32(field(kChannel)), 0x10u);
    EXPECT_EQ(h.read_string(field(kPath)), "bu10:" + c.name);
    EXPECT_EQ(h.read32(field(kCallback)), 0x77777777u);
  }
}

TEST(CardNamedFiles, ThePrefixTakesTheChannelsDigits) {
  const uint32_t cases[][3] = {{0x10, '1', '0'}, {0x00, '0', '0'}, {0x23, '2', '3'}, {0x1F, '1', '0' + 15}};
  for (const auto& c : cases) {
    HwHarness h(all());
    h.write_bytes(kTemplate, {'b', 'u', 'x', 'y', ':', 0});
    h.write_bytes(0x80150001u, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
    h.call(kMemCardPathPrefix, {c[0], 0x80150001u});  // an unaligned destination
    EXPECT_EQ(h.read_bytes(0x80150001u, 7),
              (std::vector<uint8_t>{'b', 'u', uint8_t(c[1]), uint8_t(c[2]), ':', 0, 0xAA}));
  }
}

TEST(CardNamedFiles, TheStepOpensTransfersAndCloses) {
  for (uint32_t entry : {kMemCardReadFileStep, kMemCardWriteFileStep}) {
    SCOPED_TRACE(entry);
    HwHarness h(all());
    auto s = stub_card_events(h);
    auto opens = std::make_shared<std::vector<uint32_t>>();
    h.stub(kFileOpen, [opens](CPUState& c) {
      opens->push_back(c.gpr[a1]);
      c.gpr[v0] = 6;
    });
    h.stub(kFileClose, [s](CPUState& c) { s->prints.push_back(c.gpr[a0]); });  // closes noted with the prints
    h.write32(kLevel, 0);
    h.write32(field(kDescriptor), 0xFFFFFFFFu);
    EXPECT_EQ(step(h, entry), 0u);
    EXPECT_EQ(s->pushes, (std::vector<uint32_t>{kMemCardCheckStep}));
    EXPECT_EQ(h.read32(kLevel), 10u);
    h.write32(field(kResult), 0);
    EXPECT_EQ(step(h, entry), 0u);
    EXPECT_EQ(*opens, (std::vector<uint32_t>{0x8001}));
    EXPECT_EQ(h.read32(field(kDescriptor)), 6u);
    EXPECT_EQ(s->pushes.back(), entry == kMemCardReadFileStep ? kMemCardReadStep : kMemCardWriteStep);
    EXPECT_EQ(h.read32(kLevel), 20u);
    h.write32(field(kResult), 0x8006);  // the transfer's own result stays
    EXPECT_EQ(step(h, entry), 1u);
    EXPECT_EQ(s->prints, (std::vector<uint32_t>{6}));
    EXPECT_EQ(h.read32(field(kDescriptor)), 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(field(kResult)), 0x8006u);
    h.write32(kLevel, 7);
    EXPECT_EQ(step(h, entry), 0u);
    EXPECT_EQ(h.read32(kLevel), 7u);
  }
  // The check's failure ends it without an open; a failed open ends it with 5.
  HwHarness h(all());
  auto s = stub_card_events(h);
  h.stub(kFileOpen, 0xFFFFFFFEu);
  h.write32(kLevel, 10);
  h.write32(field(kResult), 3);
  EXPECT_EQ(step(h, kMemCardReadFileStep), 1u);
  EXPECT_EQ(h.read32(field(kResult)), 3u);
  h.write32(field(kResult), 0);
  EXPECT_EQ(step(h, kMemCardReadFileStep), 1u);
  EXPECT_EQ(h.read32(field(kResult)), 5u);
  EXPECT_EQ(h.read32(field(kDescriptor)), 0xFFFFFFFEu);
  EXPECT_TRUE(s->pushes.empty());
}

TEST(CardNamedFiles, TheWriteTransferRetriesFourTimes) {
  struct Case {
    std::vector<uint32_t> answers;
    uint32_t result, writes;
  } cases[] = {{{2, 2, 2, 0}, 0, 4}, {{1, 1, 1, 1}, 2, 4}, {{2, 2, 2, 2}, 1, 4}, {{0}, 0, 1}};
  for (const Case& c : cases) {
    HwHarness h(all());
    auto s = stub_card_events(h);
    auto writes = std::make_shared<std::vector<std::vector<uint32_t>>>();
    h.stub(kMemCardFileSeek, [](CPUState& cpu) { cpu.gpr[v0] = cpu.gpr[a1]; });
    h.stub(kFileWrite, [writes](CPUState& cpu) {
      writes->push_back({cpu.gpr[a0], cpu.gpr[a1], cpu.gpr[a2]});
      cpu.gpr[v0] = 0;
    });
    h.write32(kLevel, 0);
    h.write32(kWriteTransfers, 9);
    h.write32(field(kDescriptor), 2);
    h.write32(field(kOffset), 0x80);
    h.write32(field(kCount), 0x180);
    h.write32(field(kBuffer), kBufferAddress);
    EXPECT_EQ(step(h, kMemCardWriteStep), 0u);
    EXPECT_EQ(h.read32(kWriteTransfers), 0u);
    h.write32(field(kResult), 0);
    s->answers.assign(c.answers.begin(), c.answers.end());
    run_until_done(h, kMemCardWriteStep);
    EXPECT_EQ(h.read32(field(kResult)), c.result);
    ASSERT_EQ(writes->size(), c.writes);
    EXPECT_EQ(writes->front(), (std::vector<uint32_t>{2, kBufferAddress, 0x180}));
  }
}

TEST(CardNamedFiles, StartStepAndPrefixSurviveRestarts) {
  HwHarness h(all());
  set_template(h);
  h.write_string(kName, "SAVE");
  h.write32(field(kKind), 0);
  h.write32(field(kDescriptor), 0xFFFFFFFFu);
  HwHarness* hp = &h;
  h.stub(kGameFormattedPrint, 0);
  h.stub(kStringAppend, [hp](CPUState& cpu) {
    hp->write_string(cpu.gpr[a0], hp->read_string(cpu.gpr[a0]) + hp->read_string(cpu.gpr[a1]));
  });
  h.stub(kMemCardStackPush, 0);
  h.stub(kFileOpen, 4);
  h.stub(kFileClose, 0);
  auto report = h.call_restarting(kMemCardWriteFileStart, {0x10, kName, kBufferAddress, 0x80}, {0x100});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  for (uint32_t state : {0u, 10u, 20u}) {
    h.write32(kLevel, state);
    h.write32(field(kResult), 0);
    report = h.call_restarting(kMemCardReadFileStep, {kLevel});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
  report = h.call_restarting(kMemCardPathPrefix, {0x10, 0x80150001u});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace named_file_transfers_test
