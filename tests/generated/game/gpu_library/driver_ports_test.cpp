// The driver's port routines against the console's registers: the words each
// writes and their order, what each returns, a list the DMA start sends
// through to VRAM, the information query's answer, and the queue shortcut.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace driver_ports_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kWords = 0x80130000u;

std::vector<const HwFunction*> all() { return parts({"driver_ports"}); }

TEST(GpuLibraryDriverPorts, TheControlWriteLeavesThePortsAddress) {
  HwHarness h(all());
  wire_real_ports(h);
  const HwRun run = h.call(kDriverWriteControl, {0x03000001u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(writes_to(run, kGp1), (std::vector<uint32_t>{0x03000001u}));
  EXPECT_EQ(run.reg(v0), kGp1);
}

TEST(GpuLibraryDriverPorts, TheEmptyRoutineChangesNoRegister) {
  HwHarness h(all());
  for (uint32_t k = 1; k < 32; k++) h.cpu().gpr[k] = 0x1000u + k;
  const HwRun run = h.call(kDriverNothing, {5, 6, 7, 8});
  ASSERT_TRUE(run.completed);
  for (uint32_t k : {v0, v1, a0, a1, a2, a3, t0, t9, s0, gp}) EXPECT_EQ(run.reg(k), k >= a0 && k <= a3 ? k + 1 : 0x1000u + k);
  EXPECT_TRUE(run.io_writes.empty());
}

TEST(GpuLibraryDriverPorts, WriteWordsTurnsTheDmaOffThenSendsTheWordsInOrder) {
  for (uint32_t count : {0u, 3u}) {
    SCOPED_TRACE(count);
    HwHarness h(all());
    wire_real_ports(h);
    // Three GP0 words that set the drawing offset, area corners: harmless to the GPU.
    const uint32_t words[3] = {0xE5000000u, 0xE3000000u, 0xE4000000u | 239u << 10 | 319u};
    for (uint32_t i = 0; i < 3; i++) h.write32(kWords + 4 * i, words[i]);
    const HwRun run = h.call(kDriverWriteWords, {kWords, count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(writes_to(run, kGp1), (std::vector<uint32_t>{0x04000000u}));
    EXPECT_EQ(writes_to(run, kGp0), std::vector<uint32_t>(words, words + count));
    EXPECT_EQ(run.io_writes.front().addr, kGp1);  // the direction first
  }
}

TEST(GpuLibraryDriverPorts, TheListStartProgramsChannelTwoAndTheListReachesVram) {
  HwHarness h(all());
  wire_real_ports(h);
  CPUState& cpu = h.cpu();
  cpu.write_word(0x1F8010F0u, cpu.read_word(0x1F8010F0u) | 0x800u);  // channel 2 enabled
  // One packet, the end of its list: a 16 x 1 fill of pure red at (0, 0).
  h.write32(kWords + 0, 0x03FFFFFFu);
  h.write32(kWords + 4, 0x020000FFu);
  h.write32(kWords + 8, 0x00000000u);
  h.write32(kWords + 12, 0x00010010u);
  const HwRun run = h.call(kDriverSendList, {kWords});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kDma2Control);
  std::vector<uint32_t> order;
  for (const auto& w : run.io_writes) order.push_back(w.addr & 0x1FFFFFFFu);
  EXPECT_EQ(order, (std::vector<uint32_t>{kGp1, kDma2Address, kDma2Block, kDma2Control}));
  EXPECT_EQ(writes_to(run, kGp1), (std::vector<uint32_t>{0x04000002u}));
  EXPECT_EQ(writes_to(run, kDma2Address), (std::vector<uint32_t>{kWords}));
  EXPECT_EQ(writes_to(run, kDma2Block), (std::vector<uint32_t>{0}));
  EXPECT_EQ(writes_to(run, kDma2Control), (std::vector<uint32_t>{0x01000401u}));
  // Let the transfer run, then read the first two pixels back through GPUREAD.
  for (int i = 0; i < 200 && (cpu.read_word(kDma2Control) & 0x01000000u); i++) h.call(kDriverNothing);
  ASSERT_EQ(cpu.read_word(kDma2Control) & 0x01000000u, 0u);
  cpu.write_word(kGp1, 0x04000000u);
  cpu.write_word(kGp0, 0xC0000000u);
  cpu.write_word(kGp0, 0x00000000u);
  cpu.write_word(kGp0, 0x00010002u);
  EXPECT_EQ(cpu.read_word(kGp0), 0x001F001Fu);
}

TEST(GpuLibraryDriverPorts, TheInformationQueryAsksAndKeepsTwentyFourBits) {
  HwHarness h(all());
  wire_real_ports(h);
  h.cpu().write_word(kGp0, 0xE4000000u | 239u << 10 | 319u);
  h.cpu().write_word(kGp0, 0xE5000000u | 0x7FFu << 11 | 5u);
  HwRun run = h.call(kDriverGpuInfo, {4});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(writes_to(run, kGp1), (std::vector<uint32_t>{0x10000004u}));
  EXPECT_EQ(run.reg(v0), 239u << 10 | 319u);
  run = h.call(kDriverGpuInfo, {5});
  EXPECT_EQ(run.reg(v0), 0x7FFu << 11 | 5u);
  run = h.call(kDriverGpuInfo, {7});
  EXPECT_EQ(run.reg(v0), 2u);  // the GPU's version
}

TEST(GpuLibraryDriverPorts, TheShortcutQueuesTheArgumentItself) {
  HwHarness h(all());
  h.stub(kGpuQueueCommand, 3);
  const HwRun run = h.call(kDriverQueueDirect, {0x8007CAA4u, 0x80130000u, 7, 0x99});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 3u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x8007CAA4u);
  EXPECT_EQ(run.calls[0].a[1], 0x80130000u);
  EXPECT_EQ(run.calls[0].a[2], 0u);
  EXPECT_EQ(run.calls[0].a[3], 7u);
  const auto rep = h.call_restarting(kDriverQueueDirect, {0x8007CAA4u, 0x80130000u, 7});
  EXPECT_GT(rep.restarts, 0u);
  for (const auto& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace driver_ports_test
