// The stream ring's writer and frame completion: the early returns and
// their outcome codes, an accepted frame sector by sector (the header slot,
// the position bytes, the transfers and their flags by mode), the
// rejections (not a stream sector, another channel, out of sequence, the
// start-frame search, the end frame), the fit and wrap at the ring's end,
// and a stream of frames from a memory image through the ring to the reader.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/stream_fixture.h"
#include "tests/support/hw_harness.h"

namespace stream_sector_writer_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace stream_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kN = 48;
constexpr uint32_t kFrameCallback = 0x80017100u, kEndCallback = 0x80017200u;
constexpr uint32_t kFifoByte = 0x37;

std::vector<const HwFunction*> writer() {
  return parts({"stream_sector_writer", "stream_ring_setup", "sector_dma", "stream_frame_reader"});
}

// The drive: what the ready query answers, and the sector its DMA moves.
struct Drive {
  HwHarness& h;
  Sector sector;
  uint32_t kind = 1, status = 0x02;
  explicit Drive(HwHarness& harness) : h(harness) {
    h.stub(kCdWaitForward, [this](CPUState& c) {
      h.write_bytes(c.gpr[a1], {uint8_t(status), 0x5A, 1, 2, 3, 4, 5, 6});
      c.gpr[v0] = kind;
    });
    h.stub(kCdDmaStart, [this](CPUState& c) {
      if (c.gpr[a3] == 8) {
        h.write_bytes(c.gpr[a1], sector.header_bytes());
        return;
      }
      std::vector<uint8_t> d(2016);
      for (uint32_t i = 0; i < 2016; i++) d[i] = sector.data_byte(i);
      h.write_bytes(c.gpr[a1], d);
    });
    h.stub(kFrameCallback, 0);
    h.stub(kEndCallback, 0);
    wire_fake_ports(h);
    empty_ring(h, kN);
    h.write32(fake(sr::kCdPort2), kFifoByte);
    h.write32(kStreamDataOnly, 0);
    h.write32(kOutcome, 0xEE);
    h.write32(sr::kSearching, 1);
    h.write32(sr::kEndFrame, 0xFFFFFFFFu);
    h.write32(sr::kFrameCallback, kFrameCallback);
    h.write32(sr::kEndCallback, kEndCallback);
  }
  HwRun feed(const Sector& s) {
    sector = s;
    return h.call(kStreamSectorWriter, {0x77, 0x88});
  }
};

uint32_t state_of(HwHarness& h, uint32_t i) { return h.read16(header(kRing, i)); }

TEST(StreamSectorWriter, EarlyReturnsAndTheirOutcomes) {
  struct Case {
    const char* what;
    uint32_t last_dma_busy, mode, guarded, kind, status, slot0;
    uint32_t outcome, deferred, calls;
  } cases[] = {
      {"the frame's last transfer still running", 1, 0, 0, 1, 0x02, 0, 0xEE, 0, 0},
      {"mode 1, the guarded channel busy: deferred", 0, 1, 0x01000000u, 1, 0x02, 0, 1, 1, 0},
      {"mode 0 ignores the guarded channel", 0, 0, 0x01000000u, 5, 0x02, 0, 0xEE, 0, 1},
      {"the ready query's kind 5", 0, 1, 0, 5, 0x02, 0, 0xEE, 0, 1},
      {"a seek error in the status", 0, 0, 0, 1, 0x06, 0, 3, 0, 1},
      {"the slot is not free", 0, 0, 0, 1, 0x02, sr::kStored, 4, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(writer());
    Drive d(h);
    h.write32(sr::kLastDmaBusy, c.last_dma_busy);
    h.write32(sr::kMode, c.mode);
    h.write32(fake(sr::kGuardedControl), c.guarded);
    h.write16(header(kRing, 0), c.slot0);
    d.kind = c.kind;
    d.status = c.status;
    const HwRun run = d.feed(Sector{});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(kOutcome), c.outcome);
    EXPECT_EQ(h.read32(sr::kSectorDeferred), c.deferred);
    EXPECT_EQ(run.calls.size(), c.calls);
    EXPECT_EQ(h.read32(sr::kWriteIndex), 0u);
    EXPECT_EQ(state_of(h, 0), c.slot0);
    if (c.calls) {
      EXPECT_EQ(run.calls[0].a[0], 1u);
      EXPECT_EQ(run.calls[0].a[1], HwHarness::kStackTop - 64 + 48);
    }
  }
}

// A three-sector frame, sector by sector, then its completion as the DMA
// interrupt would call it.
TEST(StreamSectorWriter, AFrameIsStoredSectorBySectorAndCompletedByItsLastTransfer) {
  for (const uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    HwHarness h(writer());
    Drive d(h);
    h.write32(sr::kMode, mode);
    h.write32(sr::kNextChannel, 0);
    for (uint32_t s = 0; s < 3; s++) {
      SCOPED_TRACE(s);
      const HwRun run = d.feed(Sector{0x4321, s, 3, 0});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(h.read32(kOutcome), 10u);
      EXPECT_EQ(state_of(h, s), sr::kStored);
      EXPECT_EQ(h.read32(sr::kWriteIndex), s + 1);
      EXPECT_EQ(h.read32(sr::kFrameStart), 0u);
      // The slot: the sector's header, the state and the position bytes over it.
      std::vector<uint8_t> slot = Sector{0x4321, s, 3, 0}.header_bytes();
      slot[0] = sr::kStored;
      slot[1] = 0;
      for (uint32_t i = 28; i < 32; i++) slot[i] = kFifoByte;
      EXPECT_EQ(h.read_bytes(header(kRing, s), 32), slot);
      const auto dma = calls_to(run, kCdDmaStart);
      ASSERT_EQ(dma.size(), 2u);
      EXPECT_EQ(dma[0].a[1], header(kRing, s));
      EXPECT_EQ(dma[0].a[3], 8u);
      EXPECT_EQ(dma[0].stack[0], 0x11000000u);
      EXPECT_EQ(dma[0].stack[1], 0u);
      EXPECT_EQ(dma[1].a[0], 3u);
      EXPECT_EQ(dma[1].a[1], data(kRing, kN, s));
      EXPECT_EQ(dma[1].a[2], 0u);
      EXPECT_EQ(dma[1].a[3], 504u);
      EXPECT_EQ(dma[1].stack[0], mode ? 0x11000000u : 0x11400100u);
      EXPECT_EQ(dma[1].stack[1], s == 2 ? 1u : 0u);  // the last sector's transfer interrupts
      EXPECT_EQ(h.read32(sr::kLastDmaBusy), s == 2 ? 1u : 0u);
      EXPECT_EQ(h.read16(sr::kNextSector), s == 2 ? 0u : s + 1);
      EXPECT_EQ(h.read32(sr::kCurFrame), s == 2 ? 0u : 0x4321u);
      EXPECT_EQ(h.read32(sr::kCurData), data(kRing, kN, s));
      EXPECT_EQ(h.read32(fake(sr::kCommonDelay)), 0x1325u);
      EXPECT_EQ(h.read32(fake(sr::kCdDelaySize)), mode ? 0x00020943u : 0x21020843u);
      EXPECT_EQ(h.read32(fake(sr::kCdPort3)), 0x80u);
      EXPECT_TRUE(calls_to(run, kStreamFrameComplete).empty());
    }
    // While the last transfer runs, sectors are ignored.
    HwRun run = d.feed(Sector{0x4322, 0, 1, 0});
    EXPECT_TRUE(run.calls.empty());
    run = h.call(kStreamFrameComplete);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(state_of(h, 0), sr::kReady);
    EXPECT_EQ(h.read32(sr::kLastFrame), 0x4321u);
    EXPECT_EQ(h.read_bytes(sr::kLastPosition, 4), std::vector<uint8_t>(4, kFifoByte));
    EXPECT_EQ(h.read32(sr::kFrameStart), 3u);
    EXPECT_EQ(h.read32(sr::kLastDmaBusy), 0u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kFrameCallback);
  }
}

// The position bytes: four bytes off the data FIFO (then eight more dropped)
// while the drive puts them before the data; with 2048-byte sectors nothing
// is read and the slot gets whatever the stack held at sp+40..+43.
TEST(StreamSectorWriter, ThePositionBytesComeFromTheFifoOrAreTheStacksLeftovers) {
  const std::vector<uint8_t> leftovers = {0xD1, 0xD2, 0xD3, 0xD4};
  for (const uint32_t data_only : {0u, 1u}) {
    SCOPED_TRACE(data_only);
    HwHarness h(writer());
    Drive d(h);
    h.write32(kStreamDataOnly, data_only);
    h.write_bytes(HwHarness::kStackTop - 64 + 40, leftovers);
    const HwRun run = d.feed(Sector{0x55, 0, 2, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kOutcome), 10u);
    EXPECT_EQ(h.read_bytes(header(kRing, 0) + 28, 4),
              data_only ? leftovers : std::vector<uint8_t>(4, kFifoByte));
    const std::vector<uint8_t> sent = Sector{0x55, 0, 2, 0}.header_bytes();
    EXPECT_EQ(h.read_bytes(header(kRing, 0) + 2, 26), std::vector<uint8_t>(sent.begin() + 2, sent.begin() + 28));
  }
}

TEST(StreamSectorWriter, SectorsThatDoNotBelongAreRejected) {
  struct Case {
    const char* what;
    Sector sector;
    uint32_t channel, start_frame;
    uint32_t outcome, searching;
  } cases[] = {
      {"not a stream sector", Sector{1, 0, 2, 0, 0x0161}, 0, 0, 5, 1},
      {"another channel", Sector{1, 0, 2, 1}, 0, 0, 5, 1},
      {"channel 1 accepted when it is the stream's", Sector{1, 0, 2, 1}, 1, 0, 10, 1},
      {"before the start frame: freed, no outcome", Sector{6, 0, 2, 0}, 0, 7, 0xEE, 1},
      {"the start frame found", Sector{7, 0, 2, 0}, 0, 7, 10, 0},
      {"a start frame above 0xFFFF never matches", Sector{7, 0, 2, 0}, 0, 0x10007, 0xEE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(writer());
    Drive d(h);
    h.write32(sr::kChannel, c.channel);
    h.write32(sr::kStartFrame, c.start_frame);
    const HwRun run = d.feed(c.sector);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kOutcome), c.outcome);
    EXPECT_EQ(h.read32(sr::kSearching), c.searching);
    EXPECT_EQ(state_of(h, 0), c.outcome == 10 ? sr::kStored : sr::kFree);
    EXPECT_EQ(h.read32(sr::kWriteIndex), c.outcome == 10 ? 1u : 0u);
  }
}

// Sector 2 of a frame is lost: sector 3 arrives while sector 2 is expected.
TEST(StreamSectorWriter, ABrokenSequenceThrowsThePartialFrameAway) {
  HwHarness h(writer());
  Drive d(h);
  h.write32(sr::kWriteIndex, 5);
  h.write32(sr::kFrameStart, 5);
  for (const uint32_t s : {0u, 1u}) d.feed(Sector{9, s, 4, 0});
  EXPECT_EQ(h.read32(sr::kWriteIndex), 7u);
  const HwRun run = d.feed(Sector{9, 3, 4, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read32(kOutcome), 6u);
  const auto clears = calls_to(run, kStreamClearSlots);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].a[0], 5u);
  EXPECT_EQ(clears[0].a[1], 2u);
  for (uint32_t i = 5; i < 8; i++) EXPECT_EQ(state_of(h, i), sr::kFree) << i;
  EXPECT_EQ(h.read32(sr::kWriteIndex), 5u);
  EXPECT_EQ(h.read32(sr::kCurFrame), 0u);
  EXPECT_EQ(h.read16(sr::kNextSector), 0u);
  // A new frame's first sector that arrives out of sequence is dropped too.
  d.feed(Sector{10, 0, 2, 0});
  const HwRun again = d.feed(Sector{11, 0, 2, 0});
  EXPECT_EQ(h.read32(kOutcome), 6u);
  EXPECT_EQ(h.read32(sr::kWriteIndex), 5u);
  EXPECT_EQ(calls_to(again, kCdDmaStart).size(), 1u);  // the header only
}

TEST(StreamSectorWriter, TheEndFrameEndsTheStream) {
  HwHarness h(writer());
  Drive d(h);
  h.write32(sr::kEndFrame, 20);
  h.write32(sr::kSearching, 0);
  d.feed(Sector{19, 0, 2, 0});
  d.feed(Sector{19, 1, 2, 0});
  h.call(kStreamFrameComplete);
  d.feed(Sector{20, 0, 2, 0});
  EXPECT_EQ(h.read32(kOutcome), 7u);
  EXPECT_EQ(h.read32(sr::kSearching), 1u);
  EXPECT_EQ(state_of(h, 0), sr::kReady);
  EXPECT_EQ(state_of(h, 2), sr::kFree);
  EXPECT_EQ(h.read32(sr::kWriteIndex), 2u);
  EXPECT_EQ(h.read32(sr::kCurFrame), 0u);
}

// A ring of 48 at write index 40: a frame of 7 fits (the last slot stays
// free); one of 8 wraps to slot 0, or ends the stream without an end frame,
// or is lost while slot 0 is in use.
TEST(StreamSectorWriter, AFrameFitsBeforeTheRingsLastSlotOrWraps) {
  struct Case {
    const char* what;
    uint32_t count, end_frame, slot0;
    uint32_t outcome, slot40, write_index, end_callbacks;
  } cases[] = {
      {"seven sectors fit", 7, 0xFFFFFFFFu, 0, 10, sr::kStored, 41, 0},
      {"eight wrap to slot 0", 8, 0xFFFFFFFFu, 0, 10, sr::kWrapMarker, 1, 0},
      {"eight without an end frame end the stream", 8, 0, 0, 8, sr::kWrapMarker, 40, 1},
      {"eight while slot 0 is in use are lost", 8, 0xFFFFFFFFu, sr::kTaken, 9, sr::kFree, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(writer());
    Drive d(h);
    h.write32(sr::kWriteIndex, 40);
    h.write32(sr::kFrameStart, 40);
    h.write32(sr::kEndFrame, c.end_frame);
    h.write16(header(kRing, 0), c.slot0);
    const HwRun run = d.feed(Sector{3, 0, c.count, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kOutcome), c.outcome);
    EXPECT_EQ(state_of(h, 40), c.slot40);
    EXPECT_EQ(h.read32(sr::kWriteIndex), c.write_index);
    EXPECT_EQ(calls_to(run, kEndCallback).size(), c.end_callbacks);
    if (c.outcome == 10 && c.count == 8) {
      // The header went along to slot 0 (marker included, then stored over).
      std::vector<uint8_t> expect = h.read_bytes(header(kRing, 40), 32);
      expect[0] = sr::kStored;
      EXPECT_EQ(h.read_bytes(header(kRing, 0), 32), expect);
      EXPECT_EQ(h.read32(sr::kFrameStart), 0u);
      EXPECT_EQ(h.read32(sr::kCurHeader), header(kRing, 0));
      EXPECT_EQ(calls_to(run, kCdDmaStart).back().a[1], data(kRing, kN, 0));
    }
    if (c.outcome == 8) {
      EXPECT_EQ(h.read32(sr::kSearching), 1u);
    }
  }
}

// The memory-source mode end to end: frames copied from an image into a ring
// of 8 (which wraps), completed by the writer itself, taken by the reader
// and given back, their data intact and in order.
TEST(StreamSectorWriter, FramesFromAMemoryImageReachTheReaderIntact) {
  HwHarness h(writer());
  Drive d(h);
  h.write32(fake(sr::kCdIndexPort), 0);
  h.call(kStreamSetRing, {kRing, 8});
  h.call(kStreamPrepare, {0, 0, 0xFFFFFFFFu, kFrameCallback}, {kEndCallback});
  const std::vector<Sector> image = frames({{1, 3}, {2, 2}, {3, 3}, {4, 1}, {5, 4}, {6, 2}});
  write_image(h, image);
  h.write32(sr::kEmuSource, kImage);
  h.write32(sr::kEmuSector, 0);
  constexpr uint32_t kD = 0x80130000u, kH = 0x80130004u;
  std::vector<uint32_t> seen;
  for (size_t k = 0; k < image.size(); k++) {
    const HwRun run = h.call(kStreamSectorWriter);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kOutcome), 10u) << k;
    EXPECT_TRUE(calls_to(run, kCdDmaStart).empty());
    // Whatever is ready is read and given back at once.
    while (h.call(kStreamTakeFrame, {kD, kH}).reg(v0) == 0) {
      const uint32_t hdr = h.read32(kH), dat = h.read32(kD);
      const uint32_t frame = h.read32(hdr + sr::kFrameNumber), count = h.read16(hdr + sr::kSectorCount);
      seen.push_back(frame);
      for (uint32_t s = 0; s < count; s++) {
        const Sector want{frame, s, count, 0};
        const std::vector<uint8_t> got = h.read_bytes(dat + 2016 * s, 2016);
        for (uint32_t i = 0; i < 2016; i += 97) ASSERT_EQ(got[i], want.data_byte(i)) << frame << "/" << s << "@" << i;
      }
      ASSERT_EQ(h.call(kStreamReleaseFrame, {dat}).reg(v0), 0u);
    }
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(h.read32(sr::kEmuSector), image.size());
  EXPECT_EQ(h.read32(sr::kLastFrame), 6u);
}

TEST(StreamSectorWriter, RestartsEndAsTheFirstRun) {
  HwHarness h(writer());
  Drive d(h);
  d.sector = Sector{0x55, 0, 1, 0};
  auto report = h.call_restarting(kStreamSectorWriter);
  EXPECT_GE(report.restarts, 3u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  report = h.call_restarting(kStreamFrameComplete);
  EXPECT_GE(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace stream_sector_writer_test
