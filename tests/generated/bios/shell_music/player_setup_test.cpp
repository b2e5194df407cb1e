// The shell module player's set-up (the sample table, the pattern count from
// all 128 order bytes, the three sample sources, the start state, the calls
// in order) and its refusal of an unknown signature; the silence; the stub
// of kernel call A0 0x3F.
#include <gtest/gtest.h>

#include "generated/bios/shell_music/shell_snd_module.h"
#include "tests/generated/bios/shell_music/shell_snd_fixture.h"

namespace player_setup_test {

using namespace shell_snd_fixture;
namespace md = shell_snd_module;

constexpr uint32_t kModule = 0x80110000u;
constexpr uint32_t kDma4Madr = 0x1F8010C0u, kDma4Bcr = 0x1F8010C4u, kSpuControl = 0x1F801DAAu;

std::vector<const HwFunction*> setup() { return player({"player_setup", "spu_access", "module_tempo"}); }

// A module of `channels` channels ("HIT" and a digit), song length 3, order
// 2, 0, 1 and a stray 5 past the song: six patterns. Sample i (0-30) is
// 0x40 * (i % 3) bytes long (0, 64, 128, ...), finetune i % 16, volume 30 + i.
void write_module(HwHarness& h, uint32_t channels, const char* signature = nullptr) {
  for (uint32_t i = 0; i < md::kSampleCount; i++) {
    const uint32_t rec = kModule + md::kSampleRecords + md::kSampleRecordSize * i;
    const uint32_t len = 0x40u * (i % 3);
    h.write8(rec + md::kRecordLength, len >> 8);
    h.write8(rec + md::kRecordLength + 1, len & 0xFF);
    h.write8(rec + md::kRecordFinetune, i % 16);
    h.write8(rec + md::kRecordVolume, 30 + i);
  }
  h.write8(kModule + md::kSongLength, 3);
  for (uint32_t i = 0; i < 128; i++) h.write8(kModule + md::kOrderTable + i, 0);
  h.write8(kModule + md::kOrderTable, 2);
  h.write8(kModule + md::kOrderTable + 2, 1);
  h.write8(kModule + md::kOrderTable + 100, 5);
  const char sig[5] = {'H', 'I', 'T', static_cast<char>('0' + channels), 0};
  for (uint32_t i = 0; i < 4; i++) h.write8(kModule + md::kSignature + i, (signature ? signature : sig)[i]);
}

uint32_t io_value(const HwRun& run, uint32_t addr, bool* seen = nullptr) {
  uint32_t v = 0;
  if (seen) *seen = false;
  for (const auto& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == addr) {
      v = w.value;
      if (seen) *seen = true;
    }
  return v;
}

TEST(ShellPlayerSetup, BuildsTheTablesAndStartStateForEachSampleSource) {
  struct Case {
    uint32_t source;
    bool upload;
    uint32_t madr;  // 0: the module's own
  } cases[] = {{0, true, 0}, {0x80150000u, true, 0x80150000u}, {0xFFFFFFFFu, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.source);
    HwHarness h(setup());
    write_module(h, 4);
    h.write32(kShellSndBreakPending, 1);
    h.write32(kShellSndJumpPending, 1);
    h.write32(kShellSndLoopRow, 7);
    h.write32(kShellSndLoopCount, 2);
    h.write8(kShellSndPatternDelay, 3);
    h.stub(kShellByteFill);
    const HwRun run = h.call(kShellSndSetup, {kModule, c.source});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    const uint32_t distance = 132 + 256 * 6 * 4;
    EXPECT_EQ(run.reg(v0), distance);
    EXPECT_EQ(h.read32(kShellSndChannelCountValue), 4u);
    EXPECT_EQ(h.read32(kShellSndSongLength), 3u);
    EXPECT_EQ(h.read32(kShellSndOrderTable), kModule + 952);
    EXPECT_EQ(h.read32(kShellSndOrderPos), 0u);
    EXPECT_EQ(h.read32(kShellSndPattern), 2u);
    EXPECT_EQ(h.read32(kShellSndRow), 0u);
    EXPECT_EQ(h.read32(kShellSndSpeed), 6u);
    EXPECT_EQ(h.read32(kShellSndTickCount), 6u);
    EXPECT_EQ(h.read32(kShellSndRowCells), kModule + 952 + 132 + 256 * 2 * 4);
    for (uint32_t a : {kShellSndBreakPending, kShellSndJumpPending, kShellSndLoopRow, kShellSndLoopCount})
      EXPECT_EQ(h.read32(a), 0u);
    EXPECT_EQ(h.read8(kShellSndPatternDelay), 0u);
    EXPECT_EQ(h.read32(kShellSndTempoValue), 125u);
    // The sample table: a running sound-RAM address from 0x1010, a zero-length sample shares the next one's start.
    uint32_t at = 0x1010;
    for (uint32_t i = 0; i < 31; i++) {
      const uint32_t s = kShellSndSamples + 4 * i;
      EXPECT_EQ(h.read16(s + md::kSampleStart), at >> 4) << i;
      EXPECT_EQ(h.read8(s + md::kSampleFinetune), i % 16) << i;
      EXPECT_EQ(h.read8(s + md::kSampleVolume), 30 + i) << i;
      at += 0x40u * (i % 3);
    }
    EXPECT_EQ(h.read16(kShellSndSamples), h.read16(kShellSndSamples + 4));  // the first sample has length 0
    // The calls in order (functions under test are recorded too): the
    // reset, the signature, the upload as the source says, the 24 voices,
    // the byte fill of the channel records, the tempo.
    std::vector<uint32_t> want{kShellSpuReset, kShellSndChannelCount};
    if (c.upload) want.push_back(kShellSpuUpload);
    for (int v = 0; v < 24; v++) want.push_back(kShellSpuVoiceClear);
    want.push_back(kShellByteFill);
    want.push_back(kShellSndTempo);
    std::vector<uint32_t> got;
    for (const auto& call : run.calls) got.push_back(call.target);
    EXPECT_EQ(got, want);
    for (uint32_t v = 0; v < 24; v++) EXPECT_EQ(run.calls[got.size() - 26 + v].a[0], v);
    const auto& fill = run.calls[got.size() - 2];
    EXPECT_EQ(fill.a[0], kShellSndChannels);
    EXPECT_EQ(fill.a[1], 0u);
    EXPECT_EQ(fill.a[2], 384u);
    EXPECT_EQ(run.calls.back().a[0], 125u);
    bool uploaded = false;
    const uint32_t madr = io_value(run, kDma4Madr, &uploaded);
    EXPECT_EQ(uploaded, c.upload);
    if (c.upload) {
      EXPECT_EQ(madr, c.madr ? c.madr : kModule + 952 + distance);
      EXPECT_EQ(io_value(run, kDma4Bcr), (((at - 0x1010) / 64) << 16) | 0x10u);
    }
    EXPECT_EQ(io_value(run, kSpuControl), 0xC000u);  // the last control write: unmuted
    // Every voice cleared: 24 envelope high words.
    uint32_t cleared = 0;
    for (const auto& w : run.io_writes)
      if ((w.addr & 0x1FFFFFFFu) >= 0x1F801C00u && (w.addr & 0x1FFFFFFFu) < 0x1F801D80u && (w.addr & 0xFu) == 0xA)
        cleared++;
    EXPECT_EQ(cleared, 24u);
  }
}

TEST(ShellPlayerSetup, RefusesAnUnknownSignatureAfterTheReset) {
  HwHarness h(setup());
  write_module(h, 4, "M.K.");
  h.write32(kShellSndSongLength, 0x77);
  h.write32(kShellSndSpeed, 3);
  const HwRun run = h.call(kShellSndSetup, {kModule, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(kShellSndChannelCountValue), 0u);
  EXPECT_EQ(h.read32(kShellSndSongLength), 0x77u);
  EXPECT_EQ(h.read32(kShellSndSpeed), 3u);
  ASSERT_EQ(run.calls.size(), 2u);  // the reset and the signature only
  EXPECT_EQ(run.calls[1].target, kShellSndChannelCount);
  EXPECT_EQ(io_value(run, kSpuControl), 0x8000u);  // the reset ran, muted
}

TEST(ShellPlayerSetup, OwnSamplesEntryAndRestarts) {
  HwHarness h(setup());
  write_module(h, 2);
  h.stub(kShellByteFill);
  const HwRun run = h.call(kShellSndSetupOwn, {kModule, 0xFFFFFFFFu});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 132u + 256u * 6u * 2u);
  EXPECT_EQ(io_value(run, kDma4Madr), kModule + 952 + 132 + 256 * 6 * 2);  // a1 = 0 whatever it was
  const auto report = h.call_restarting(kShellSndSetup, {kModule, 0xFFFFFFFFu});
  EXPECT_GT(report.restarts, 100u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ShellPlayerSetup, SilenceClearsEveryVoiceAndKeepsThePlayer) {
  HwHarness h(setup());
  h.write32(kShellSndRow, 17);
  h.write32(kShellSndSpeed, 4);
  const HwRun run = h.call(kShellSndSilence);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  std::vector<uint32_t> voices;
  for (const auto& w : run.io_writes) {
    const uint32_t a = w.addr & 0x1FFFFFFFu;
    if (a >= 0x1F801C00u && a < 0x1F801D80u && (a & 0xFu) == 0xA) voices.push_back((a - 0x1F801C00u) >> 4);
  }
  ASSERT_EQ(voices.size(), 24u);
  for (uint32_t v = 0; v < 24; v++) EXPECT_EQ(voices[v], v);
  EXPECT_EQ(io_value(run, 0x1F801D8Cu), 0xFFFFu);  // every voice keyed off by the reset
  EXPECT_EQ(h.read32(kShellSndRow), 17u);
  EXPECT_EQ(h.read32(kShellSndSpeed), 4u);
  const auto report = h.call_restarting(kShellSndSilence);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ShellPlayerSetup, KernelCallStubPassesThrough) {
  HwHarness h(setup());
  h.stub(kA0CallVector, 0x1234);
  const HwRun run = h.call(kShellA0Call3F, {0x80043588u, 0x80030000u});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[t1], 0x3Fu);
  EXPECT_EQ(run.calls[0].gpr[t2], 0xA0u);
  EXPECT_EQ(run.calls[0].a[0], 0x80043588u);
  EXPECT_EQ(run.calls[0].a[1], 0x80030000u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  EXPECT_EQ(run.reg(v0), 0x1234u);
}

}  // namespace player_setup_test
