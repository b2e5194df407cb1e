// Interrupt, root-counter and vertical-blank commands against the core's own
// state at the same point.
#include <algorithm>
#include <cstdint>

#include "debug/debug_server.h"
#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/timers.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "tests/debug/debug_devices_support.h"
#include "tests/support/core_machine.h"

extern uint64_t g_pollhack_vblank_count;  // the GPU's poll-shortcut count

using debug_test::hex;
using psxgpu::g_doff_cnt_last;
using psxgpu::g_doff_max_last;
using psxgpu::g_doff_min_last;
using debug_test::run;

namespace {

class DebugTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&cpu_);
    debug_server_set_cpu(&cpu_);
  }
  void TearDown() override {
    debug_server_set_cpu(nullptr);
    test_support::reset_core();
  }
  CPUState cpu_{};
};

TEST_F(DebugTimers, IrqStateShowsTheControllerTheStatusBitsAndTheDmaRegisters) {
  psx_write_word(0x1F8010F0u, 0x07654321u);
  psx_write_word(0x1F8010F4u, 0x00FF0000u);
  psx_write_word(0x1F801074u, 0x0Du);
  i_stat = 0x05u;
  cpu_.cop0[12] = (1u << 0) | (1u << 10) | (1u << 22);
  auto j = run(R"({"cmd":"irq_state","id":3})");
  EXPECT_EQ(j["id"], 3);
  EXPECT_EQ(j["i_stat"], hex(static_cast<uint32_t>(i_stat), 8));
  EXPECT_EQ(j["i_mask"], hex(static_cast<uint32_t>(i_mask), 8));
  EXPECT_EQ(j["pending"], hex(static_cast<uint32_t>(i_stat & i_mask), 8));
  EXPECT_EQ(j["pending"], "0x00000005");
  EXPECT_EQ(j["cop0_sr"], hex(cpu_.cop0[12], 8));
  EXPECT_EQ(j["IEc"], 1);
  EXPECT_EQ(j["IM2"], 1);
  EXPECT_EQ(j["BEV"], 1);
  EXPECT_EQ(j["dpcr"], hex(dma_get_dpcr(), 8));
  EXPECT_EQ(j["dicr"], hex(dma_get_dicr(), 8));  // the read form, bit 31 computed

  debug_server_set_cpu(nullptr);
  j = run(R"({"cmd":"irq_state"})");
  EXPECT_EQ(j["cop0_sr"], "0x00000000");
  EXPECT_EQ(j["IEc"], 0);
  EXPECT_EQ(j["IM2"], 0);
  EXPECT_EQ(j["BEV"], 0);
}

TEST_F(DebugTimers, ImaskTraceListsTheNewestWritesOldestFirst) {
  // The trace lives as long as the process; earlier writes may be in it.
  int32_t index = 0, before = 0;
  memory_get_imask_trace(&index, &before);
  auto j = run(R"({"cmd":"imask_trace"})");
  EXPECT_EQ(j["total"], before);
  EXPECT_EQ(j["count"], std::min(before, 64));
  EXPECT_EQ(j["entries"].size(), static_cast<size_t>(std::min(before, 64)));

  // Ten writes; the even ones set bit 7, the odd ones clear it again.
  for (uint32_t k = 0; k < 10; ++k) psx_write_word(0x1F801074u, (k & 1) ? 0x001u : 0x081u);
  const int total = before + 10;
  const int all = std::min(total, 4096);
  struct Case {
    const char* request;
    int count;
    size_t listed;
  } cases[] = {
      {R"({"cmd":"imask_trace","count":0})", 1, 1},
      {R"({"cmd":"imask_trace","count":-7})", 1, 1},
      {R"({"cmd":"imask_trace","count":3})", 3, 3},
      {R"({"cmd":"imask_trace","count":10,"only_b7c":1})", 10, 5},
      {R"({"cmd":"imask_trace","count":5000})", all, static_cast<size_t>(all)},
  };
  for (const Case& c : cases) {
    j = run(c.request);
    EXPECT_EQ(j["total"], total) << c.request;
    EXPECT_EQ(j["count"], c.count) << c.request;
    ASSERT_EQ(j["entries"].size(), c.listed) << c.request;
    EXPECT_EQ(j["bit7_sets"], memory_get_imask_bit7_set_count());
    EXPECT_EQ(j["bit7_clears"], memory_get_imask_bit7_clear_count());
    // The last write listed is always the newest (odd: bit 7 cleared).
    EXPECT_EQ(j["entries"].back()["new"], "0x001") << c.request;
    EXPECT_EQ(j["entries"].back()["old"], "0x081") << c.request;
    EXPECT_EQ(j["entries"].back()["b7c"], 1) << c.request;
  }
  j = run(R"({"cmd":"imask_trace","count":10})");
  EXPECT_EQ(j["entries"][0]["new"], "0x081");
  EXPECT_EQ(j["entries"][0]["b7s"], 1);
  EXPECT_EQ(j["entries"][0]["w"], 32);  // in bits, as the memory map records it
  for (const auto& e : run(R"({"cmd":"imask_trace","count":5000,"only_b7c":1})")["entries"]) EXPECT_EQ(e["b7c"], 1);
}

TEST_F(DebugTimers, TimersStateEqualsTheCounterSnapshot) {
  psx_write_word(0x1F801108u, 0x1234u);  // counter 0 target
  psx_write_word(0x1F801114u, 0x0058u);  // counter 1 mode
  psx_write_word(0x1F801120u, 0x0777u);  // counter 2 value
  uint16_t counts[3], targets[3];
  uint32_t modes[3], lines[3], fracs[3];
  timers_get_snapshot(counts, modes, targets, lines, fracs);
  auto j = run(R"({"cmd":"timers_state"})");
  ASSERT_EQ(j["timers"].size(), 3u);
  for (int c = 0; c < 3; ++c) {
    const auto& t = j["timers"][c];
    EXPECT_EQ(t["ch"], c);
    EXPECT_EQ(t["counter"], counts[c]);
    EXPECT_EQ(t["mode"], hex(modes[c] & 0xFFFF, 4));
    EXPECT_EQ(t["target"], targets[c]);
    EXPECT_EQ(t["irq_line"], static_cast<int>(lines[c]));
    EXPECT_EQ(t["frac"], fracs[c]);
  }
  EXPECT_EQ(j["timers"][0]["target"], 0x1234);
  EXPECT_EQ(j["timers"][2]["counter"], 0x777);
}

TEST_F(DebugTimers, VblankRateReadsTheThreeCountersAndTheDrawOffsetRange) {
  g_vblank_raise_count = 1234567890123ull;
  g_vblank_deliver_count = 77;
  g_pollhack_vblank_count = 5;
  g_doff_min_last = -8;
  g_doff_max_last = 240;
  g_doff_cnt_last = 3;
  auto j = run(R"({"cmd":"vblank_rate"})");
  EXPECT_EQ(j["cycle_paced_raise"], 1234567890123ull);
  EXPECT_EQ(j["delivered"], 77u);
  EXPECT_EQ(j["pollhack_raise"], 5u);
  EXPECT_EQ(j["doff_min"], -8);
  EXPECT_EQ(j["doff_max"], 240);
  EXPECT_EQ(j["doff_cnt"], 3u);
  g_vblank_raise_count = 0;
  g_vblank_deliver_count = 0;
  g_pollhack_vblank_count = 0;
  g_doff_min_last = g_doff_max_last = g_doff_cnt_last = 0;
}

TEST_F(DebugTimers, CyclesToNextEventEqualsTheDeviceQueries) {
  psx_write_word(0x1F801074u, 0u);
  auto j = run(R"({"cmd":"cycles_to_next_event"})");
  for (const char* k : {"cycles_to_next_event", "timers", "cdrom", "dma", "sio"}) EXPECT_EQ(j[k], 4294967295u) << k;

  // Vertical blank and counter 0 reaching a near target with its interrupt on.
  psx_write_word(0x1F801108u, 100u);
  psx_write_word(0x1F801104u, 0x0058u);
  psx_write_word(0x1F801074u, 0x7Fu);
  const uint32_t mask = i_mask;
  j = run(R"({"cmd":"cycles_to_next_event"})");
  EXPECT_EQ(j["i_mask"], hex(mask, 8));
  EXPECT_EQ(j["cycles_to_next_event"], cycles_to_next_event());
  EXPECT_EQ(j["timers"], timers_cycles_to_irq(mask));
  EXPECT_EQ(j["cdrom"], cdrom_cycles_to_irq(mask));
  EXPECT_EQ(j["dma"], dma_cycles_to_irq(mask));
  EXPECT_EQ(j["sio"], sio_cycles_to_irq(mask));
  EXPECT_LT(j["timers"].get<uint32_t>(), 4294967295u);
  EXPECT_LE(j["cycles_to_next_event"].get<uint32_t>(), j["timers"].get<uint32_t>());
}

}  // namespace
