// The driver's VRAM rectangle routines: the cut written back into the
// rectangle, the fill's packets (aligned fill, or a rectangle framed by a
// drawing area that is put back), the copies' split between the CPU and
// block DMA, their waits and time-outs, and images that go to VRAM and come
// back through the console's GPU and DMA.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace driver_rectangles_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRect = 0x80130000u, kData = 0x80140000u, kBack = 0x80150000u;
constexpr uint32_t kFillBuffer = 0x800E54A0u, kRestore = 0x800E54C8u;

std::vector<const HwFunction*> all() { return parts({"driver_rectangles", "driver_ports"}); }

void setup(HwHarness& h) {
  wire_driver(h);
  wire_real_ports(h);
  h.write16(gpu_state::kVramWidth, 1024);
  h.write16(gpu_state::kVramHeight, 512);
  h.stub(kGpuTimeoutStart, 0);
  h.stub(kGpuTimeoutCheck, 0);
  CPUState& cpu = h.cpu();
  cpu.write_word(kDmaEnable, cpu.read_word(kDmaEnable) | 0x800u);
}

void rect(HwHarness& h, int x, int y, int w, int hh) {
  h.write16(kRect + 0, static_cast<uint32_t>(x));
  h.write16(kRect + 2, static_cast<uint32_t>(y));
  h.write16(kRect + 4, static_cast<uint32_t>(w));
  h.write16(kRect + 6, static_cast<uint32_t>(hh));
}

// Lets a started DMA transfer finish.
void finish_dma(HwHarness& h) {
  for (int i = 0; i < 400 && (h.cpu().read_word(kDma2Control) & 0x01000000u); i++) h.call(kDriverNothing);
  ASSERT_EQ(h.cpu().read_word(kDma2Control) & 0x01000000u, 0u);
}

// A pixel of VRAM read through GPUREAD.
uint32_t pixel(HwHarness& h, uint32_t x, uint32_t y) {
  CPUState& cpu = h.cpu();
  cpu.write_word(kGp1, 0x04000000u);
  cpu.write_word(kGp0, 0xC0000000u);
  cpu.write_word(kGp0, y << 16 | x);
  cpu.write_word(kGp0, 0x00010001u);
  return cpu.read_word(kGp0) & 0xFFFFu;
}

TEST(GpuLibraryDriverFill, AnAlignedFillIsOnePacketOfTheFillCommand) {
  HwHarness h(all());
  setup(h);
  rect(h, 64, 8, 128, 4);
  const uint32_t status = h.cpu().read_word(kGp1) & 0x7FFu;
  const HwRun run = h.call(kDriverFillRect, {kRect, 0x80112233u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  const uint32_t want[6] = {0x05FFFFFFu, 0xE6000000u, 0xE1000400u | status, 0x02112233u, 0x00080040u, 0x00040080u};
  for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(h.read32(kFillBuffer + 4 * i), want[i]) << i;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kDriverSendList);
  EXPECT_EQ(run.calls[0].a[0], kFillBuffer);
  finish_dma(h);
  // Red in the colour word's low byte, blue in its third.
  const uint32_t colour = (0x11u >> 3) << 10 | (0x22u >> 3) << 5 | (0x33u >> 3);
  EXPECT_EQ(pixel(h, 64, 8), colour);
  EXPECT_EQ(pixel(h, 191, 11), colour);
}

TEST(GpuLibraryDriverFill, AnUnalignedFillIsFramedAndTheDrawingAreaPutBack) {
  struct Case {
    int x, w;
  } cases[] = {{65, 128}, {64, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.w);
    HwHarness h(all());
    setup(h);
    // The game's drawing area and offset before the fill.
    CPUState& cpu = h.cpu();
    cpu.write_word(kGp0, 0xE3000000u | 16u << 10 | 8u);
    cpu.write_word(kGp0, 0xE4000000u | 255u << 10 | 319u);
    cpu.write_word(kGp0, 0xE5000000u | 4u << 11 | 2u);
    rect(h, c.x, 20, c.w, 2);
    const HwRun run = h.call(kDriverFillRect, {kRect, 0x001F00FFu});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kFillBuffer + 0), 0x080E54C8u);
    EXPECT_EQ(h.read32(kFillBuffer + 4), 0xE3000000u);
    EXPECT_EQ(h.read32(kFillBuffer + 8), 0xE4FFFFFFu);
    EXPECT_EQ(h.read32(kFillBuffer + 12), 0xE5000000u);
    EXPECT_EQ(h.read32(kFillBuffer + 16), 0xE6000000u);
    EXPECT_EQ(h.read32(kFillBuffer + 20) & 0xFFFFFC00u, 0xE1000000u);
    EXPECT_EQ(h.read32(kFillBuffer + 24), 0x601F00FFu);
    EXPECT_EQ(h.read32(kFillBuffer + 28), 20u << 16 | static_cast<uint32_t>(c.x));
    EXPECT_EQ(h.read32(kFillBuffer + 32), 2u << 16 | static_cast<uint32_t>(c.w));
    EXPECT_EQ(h.read32(kRestore + 0), 0x03FFFFFFu);
    EXPECT_EQ(h.read32(kRestore + 4), 0xE3000000u | 16u << 10 | 8u);
    EXPECT_EQ(h.read32(kRestore + 8), 0xE4000000u | 255u << 10 | 319u);
    EXPECT_EQ(h.read32(kRestore + 12), 0xE5000000u | 4u << 11 | 2u);
    // The queries 3, 4, 5 in order, then the list.
    std::vector<uint32_t> asked;
    for (const auto& q : calls_to(run, kDriverGpuInfo)) asked.push_back(q.a[0]);
    EXPECT_EQ(asked, (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(run.calls.back().target, kDriverSendList);
    finish_dma(h);
    // Drawn at its absolute place (the offset was 0 for it), outside the game's area too.
    EXPECT_EQ(pixel(h, static_cast<uint32_t>(c.x), 21), (0x1Fu >> 3) << 10 | 31u);
    EXPECT_EQ(pixel(h, static_cast<uint32_t>(c.x + c.w), 21), 0u);
    // The game's area and offset are back.
    cpu.write_word(kGp1, 0x10000004u);
    EXPECT_EQ(cpu.read_word(kGp0) & 0xFFFFFFu, 255u << 10 | 319u);
    cpu.write_word(kGp1, 0x10000005u);
    EXPECT_EQ(cpu.read_word(kGp0) & 0xFFFFFFu, 4u << 11 | 2u);
  }
}

TEST(GpuLibraryDriverRectangles, TheCutIsWrittenBackIntoTheRectangle) {
  struct Case {
    uint32_t entry;
    int w, h;
    uint32_t w_cut, h_cut;
  } cases[] = {{kDriverFillRect, 2000, 600, 1023, 511}, {kDriverLoadImage, 2000, 600, 1024, 512},
               {kDriverStoreImage, 1024, 512, 1024, 512}, {kDriverFillRect, -1, -7, 0, 0},
               {kDriverLoadImage, 0, 5, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry << std::dec << " " << c.w << "x" << c.h);
    HwHarness h(all());
    setup(h);
    wire_fake_ports(h);
    // GP1 writes land in the status stand-in: each check plays the GPU, ready again.
    h.stub(kGpuTimeoutCheck, [&h](CPUState&) { h.write32(kFakeGp1, kReadyStatus); });
    rect(h, 0, 0, c.w, c.h);
    const HwRun run = h.call(c.entry, {kRect, kData});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read16(kRect + 4), c.w_cut);
    EXPECT_EQ(h.read16(kRect + 6), c.h_cut);
    if (c.entry != kDriverFillRect && (c.w_cut == 0 || c.h_cut == 0)) {
      EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);  // an empty copy sends nothing
      EXPECT_EQ(h.read32(kFakeGp0), 0u);
      EXPECT_EQ(h.read32(kFakeGp1), kReadyStatus);
    }
  }
}

TEST(GpuLibraryDriverCopies, TheCpuTakesTheRestAndDmaTheWholeBlocks) {
  struct Case {
    bool load;
    int w, h;
    uint32_t cpu_words, blocks;
  } cases[] = {{true, 16, 16, 0, 8}, {true, 3, 3, 5, 0}, {true, 17, 2, 1, 1},
               {false, 16, 16, 0, 8}, {false, 3, 3, 5, 0}, {false, 17, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.load ? "load " : "store ") << c.w << "x" << c.h);
    HwHarness h(all());
    setup(h);
    rect(h, 100, 200, c.w, c.h);
    for (uint32_t i = 0; i < 200; i++) h.write32(kData + 4 * i, 0x00010001u * (i + 1));
    const HwRun run = h.call(c.load ? kDriverLoadImage : kDriverStoreImage, {kRect, kData});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    const std::vector<uint32_t> gp0 = writes_to(run, kGp0);
    ASSERT_GE(gp0.size(), 4u);
    EXPECT_EQ(gp0[0], 0x01000000u);
    EXPECT_EQ(gp0[1], c.load ? 0xA0000000u : 0xC0000000u);
    EXPECT_EQ(gp0[2], 200u << 16 | 100u);
    EXPECT_EQ(gp0[3], static_cast<uint32_t>(c.h) << 16 | static_cast<uint32_t>(c.w));
    EXPECT_EQ(gp0.size(), 4u + (c.load ? c.cpu_words : 0u));
    for (uint32_t i = 0; c.load && i < c.cpu_words; i++) EXPECT_EQ(gp0[4 + i], 0x00010001u * (i + 1));
    std::vector<uint32_t> gp1 = {0x04000000u};
    if (c.blocks) gp1.push_back(c.load ? 0x04000002u : 0x04000003u);
    EXPECT_EQ(writes_to(run, kGp1), gp1);
    if (c.blocks) {
      EXPECT_EQ(writes_to(run, kDma2Address), (std::vector<uint32_t>{kData + 4 * c.cpu_words}));
      EXPECT_EQ(writes_to(run, kDma2Block), (std::vector<uint32_t>{c.blocks << 16 | 16u}));
      EXPECT_EQ(writes_to(run, kDma2Control), (std::vector<uint32_t>{c.load ? 0x01000201u : 0x01000200u}));
    } else {
      EXPECT_TRUE(writes_to(run, kDma2Control).empty());
    }
    finish_dma(h);
  }
}

TEST(GpuLibraryDriverCopies, AnImageGoesToVramAndComesBackUnchanged) {
  struct Case {
    int w, h;
  } cases[] = {{3, 3}, {17, 2}, {16, 16}, {40, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    HwHarness h(all());
    setup(h);
    const uint32_t pixels = static_cast<uint32_t>(c.w * c.h), bytes = (pixels + 1) / 2 * 4;
    for (uint32_t i = 0; i < pixels; i++) h.write16(kData + 2 * i, (i * 2654435761u >> 16) & 0x7FFF);
    if (pixels & 1) h.write16(kData + 2 * pixels, 0);
    for (uint32_t i = 0; i < bytes; i++) h.write8(kBack + i, 0xEE);
    rect(h, 512, 300, c.w, c.h);
    ASSERT_EQ(h.call(kDriverLoadImage, {kRect, kData}).reg(v0), 0u);
    finish_dma(h);
    ASSERT_EQ(h.call(kDriverStoreImage, {kRect, kBack}).reg(v0), 0u);
    finish_dma(h);
    EXPECT_EQ(h.read_bytes(kBack, 2 * pixels), h.read_bytes(kData, 2 * pixels));
    EXPECT_EQ(pixel(h, 512, 300), h.read16(kData));
  }
}

TEST(GpuLibraryDriverCopies, TheWaitsForTheGpuEndWithTheTimeOut) {
  struct Case {
    bool load;
    uint32_t status;     // GPUSTAT as the stand-in holds it
    int checks_to_give;  // the check that reports the expiry
    bool commands_sent;
  } cases[] = {{true, 0, 3, false}, {false, 0, 2, false}, {false, 0x04000000u, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.load << " " << std::hex << c.status);
    HwHarness h(all());
    setup(h);
    wire_fake_ports(h);
    h.write32(kFakeGp1, c.status);
    int checks = 0;
    h.stub(kGpuTimeoutCheck, [&](CPUState& cpu) { cpu.gpr[v0] = ++checks < c.checks_to_give ? 0u : 0xFFFFFFFFu; });
    rect(h, 0, 0, 16, 16);
    const HwRun run = h.call(c.load ? kDriverLoadImage : kDriverStoreImage, {kRect, kData});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(checks, c.checks_to_give);
    EXPECT_EQ(h.read32(kFakeGp0) != 0, c.commands_sent);  // the size word is the last sent
    EXPECT_EQ(h.read32(kFakeDma2Control), 0u);
  }
}

TEST(GpuLibraryDriverRectangles, EveryRoutineEndsAlikeWhenRestarted) {
  for (uint32_t entry : {kDriverFillRect, kDriverLoadImage, kDriverStoreImage}) {
    SCOPED_TRACE(::testing::Message() << std::hex << entry);
    HwHarness h(all());
    setup(h);
    wire_fake_ports(h);
    h.stub(kGpuTimeoutCheck, [&h](CPUState&) { h.write32(kFakeGp1, kReadyStatus); });
    rect(h, 65, 0, 17, 2);
    const auto rep = h.call_restarting(entry, {kRect, kData});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace driver_rectangles_test
