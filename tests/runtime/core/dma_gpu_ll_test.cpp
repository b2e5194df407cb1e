// The linked-list walker's timing on lists in a small guest RAM, and a whole
// ordering table walked into GP0 compared with the same words sent directly.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/dma_gpu_ll.h"
#include "tests/runtime/gpu/gpu_fixture.h"

namespace {

// A guest RAM for the walker, with a clock advanced as the test steps it.
struct Walk {
  std::vector<uint32_t> ram = std::vector<uint32_t>(0x10000, 0);
  uint64_t now = 0;
  std::vector<std::string> events;
  bool refuse = false;
  bool to_gpu = false;
  int completes = 0, aborted = -1;

  static Walk* self(void* u) { return static_cast<Walk*>(u); }
  static DmaGpuLlOps ops() {
    DmaGpuLlOps o{};
    o.resolve_address = [](void*, uint32_t a) { return a & 0x3FFFCu; };
    o.read_word = [](void* u, uint32_t a) { return self(u)->ram[(a >> 2) & 0xFFFF]; };
    o.begin_node = [](void* u, uint32_t node, uint32_t count) {
      Walk* w = self(u);
      w->events.push_back("begin " + std::to_string(node) + " " + std::to_string(count) + " @" +
                          std::to_string(w->now));
      return w->refuse ? 0 : 1;
    };
    o.emit_word = [](void* u, uint32_t a, uint32_t word) {
      Walk* w = self(u);
      if (w->to_gpu) {
        gpu_set_gp0_source(a);
        gpu_write_gp0(word);
        return;
      }
      w->events.push_back("word " + std::to_string(word) + " @" + std::to_string(w->now));
    };
    o.complete = [](void* u, int ab) {
      Walk* w = self(u);
      w->completes++;
      w->aborted = ab;
      w->events.push_back("complete " + std::to_string(ab) + " @" + std::to_string(w->now));
    };
    return o;
  }
  // Steps the walker event by event, as the device service does.
  void run(DmaGpuLlState* st, uint64_t max_cycles = 1u << 26) {
    const DmaGpuLlOps o = ops();
    while (st->active && now < max_cycles) {
      const uint32_t c = dma_gpu_ll_cycles_to_event(st);
      now += c;
      dma_gpu_ll_advance(st, c, &o, this);
    }
  }
};

TEST(GpuLinkedList, TimingCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // address, value
    bool refuse;
    std::vector<std::string> expected;
    int rank;
  };
  const std::vector<Case> cases = {
      {"single empty end node", {{0x100, 0x00FFFFFFu}}, false, {"begin 256 0 @8", "complete 0 @8"}, 0},
      {"empty node then a three-word node",
       {{0x100, 0x00000200u}, {0x200, 0x03FFFFFFu}, {0x204, 11}, {0x208, 12}, {0x20C, 13}},
       false,
       {"begin 256 0 @8", "begin 512 3 @21", "word 11 @21", "word 12 @21", "word 13 @21",
        "complete 0 @24"},
       0},
      {"refused node keeps its timing",
       {{0x100, 0x02000300u}, {0x104, 1}, {0x108, 2}, {0x300, 0x00FFFFFFu}},
       true,
       {"begin 256 2 @13", "begin 768 0 @23", "complete 0 @23"},
       0},
      {"three empty nodes rank 0, 1, 2",
       {{0x100, 0x00000104u}, {0x104, 0x00000108u}, {0x108, 0x00FFFFFFu}},
       false,
       {"begin 256 0 @8", "begin 260 0 @16", "begin 264 0 @24", "complete 0 @24"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Walk w;
    w.refuse = c.refuse;
    for (auto [a, v] : c.words) w.ram[a >> 2] = v;
    DmaGpuLlState st;
    dma_gpu_ll_start(&st, 0x100, 0x40000);
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&st), 8u);
    w.run(&st);
    EXPECT_EQ(w.events, c.expected);
    EXPECT_EQ(w.completes, 1);
    EXPECT_EQ(st.rank, c.rank);
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&st), 0xFFFFFFFFu);
  }
}

TEST(GpuLinkedList, OneStepPerAdvanceAndCancel) {
  Walk w;
  w.ram[0x100 >> 2] = 0x00000104u;
  w.ram[0x104 >> 2] = 0x00FFFFFFu;
  DmaGpuLlState st;
  dma_gpu_ll_start(&st, 0x100, 0x40000);
  const DmaGpuLlOps o = Walk::ops();
  dma_gpu_ll_advance(&st, 100, &o, &w);
  EXPECT_EQ(st.nodes, 1u) << "extra cycles do not carry into a second step";
  EXPECT_EQ(st.wait, 8u);
  dma_gpu_ll_advance(&st, 3, &o, &w);
  EXPECT_EQ(st.wait, 5u);
  dma_gpu_ll_cancel(&st);
  EXPECT_EQ(st.active, 0);
  dma_gpu_ll_advance(&st, 100, &o, &w);
  EXPECT_EQ(w.completes, 0) << "a cancelled walk never completes";
  // Missing read operation: nothing moves.
  dma_gpu_ll_start(&st, 0x100, 0x40000);
  DmaGpuLlOps no_read = o;
  no_read.read_word = nullptr;
  dma_gpu_ll_advance(&st, 8, &no_read, &w);
  EXPECT_EQ(st.nodes, 0u);
}

TEST(GpuLinkedList, EndlessListStopsAtTheNodeLimit) {
  Walk w;
  w.ram[0x100 >> 2] = 0x00000100u;  // links to itself
  DmaGpuLlState st;
  dma_gpu_ll_start(&st, 0x100, 1000);
  w.run(&st);
  EXPECT_EQ(w.completes, 1);
  EXPECT_EQ(w.aborted, 1);
  EXPECT_EQ(st.nodes, 1000u);
  EXPECT_EQ(st.node, 0x100u);
}

TEST(GpuLinkedList, SavedRecordCheck) {
  DmaGpuLlState st;
  dma_gpu_ll_start(&st, 0x100, 0x40000);
  EXPECT_TRUE(dma_gpu_ll_state_valid(&st));
  const struct {
    const char* name;
    void (*spoil)(DmaGpuLlState&);
  } cases[] = {
      {"phase 7", [](DmaGpuLlState& s) { s.phase = 7; }},
      {"payload count beyond a header's 8 bits", [](DmaGpuLlState& s) { s.phase = 2, s.count = 70000; }},
      {"more nodes than the limit", [](DmaGpuLlState& s) { s.nodes = s.limit + 1; }},
      {"idle with a phase", [](DmaGpuLlState& s) { s.active = 0; }},
      {"active flag 2", [](DmaGpuLlState& s) { s.active = 2; }},
      {"link beyond 24 bits", [](DmaGpuLlState& s) { s.next = 0x1000000; }},
  };
  for (const auto& c : cases) {
    DmaGpuLlState bad = st;
    c.spoil(bad);
    EXPECT_FALSE(dma_gpu_ll_state_valid(&bad)) << c.name;
  }
  DmaGpuLlState idle;
  dma_gpu_ll_cancel(&idle);
  EXPECT_TRUE(dma_gpu_ll_state_valid(&idle));
}

// An ordering table of 8 entries (built backwards as the console's OT-clear
// channel does) with three packets hung on it, walked into GP0, compared with
// the same packets sent straight to the port; then read back through GPUREAD.
class GpuListToGp0 : public GpuFixture {};

TEST_F(GpuListToGp0, WalkedListDrawsWhatTheWordsDraw) {
  const std::vector<std::vector<uint32_t>> packets = {
      {0xE1000000u, 0x02000000u | 0x00F800u, gpu_test::xy(0, 0), 0x00100020u},
      {0x20000000u | 0xF80000u, gpu_test::xy(2, 2), gpu_test::xy(30, 2), gpu_test::xy(2, 14)},
      {0x600000F8u, gpu_test::xy(20, 8), 0x00040008u},
  };
  Walk w;
  w.to_gpu = true;
  const uint32_t ot = 0x1000, n = 8;
  for (uint32_t i = 0; i < n; ++i) w.ram[(ot >> 2) + i] = i == 0 ? 0x00FFFFFFu : ot + 4 * (i - 1);
  // Packets on entries 6, 3 and 1 (the list runs from the last entry down).
  const uint32_t slots[3] = {6, 3, 1};
  uint32_t at = 0x2000;
  for (int p = 0; p < 3; ++p) {
    const uint32_t entry = ot + 4 * slots[p];
    w.ram[at >> 2] = uint32_t(packets[p].size()) << 24 | (w.ram[entry >> 2] & 0xFFFFFF);
    for (size_t k = 0; k < packets[p].size(); ++k) w.ram[(at >> 2) + 1 + k] = packets[p][k];
    w.ram[entry >> 2] = (w.ram[entry >> 2] & 0xFF000000u) | at;
    at += 0x100;
  }
  DmaGpuLlState st;
  dma_gpu_ll_start(&st, ot + 4 * (n - 1), 0x40000);
  w.run(&st);
  ASSERT_EQ(w.completes, 1);
  EXPECT_EQ(w.aborted, 0);
  EXPECT_EQ(st.rank, int32_t(n - 1));
  const std::vector<uint16_t> walked(gpu_get_vram(), gpu_get_vram() + 1024 * 512);

  reset_gpu();
  for (const auto& p : packets) gpu_test::gp0(p);
  const std::vector<uint16_t> direct(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
  EXPECT_TRUE(walked == direct);
  EXPECT_EQ(px(0, 0), 0x03E0);
  EXPECT_EQ(px(4, 4), 0x7C00);
  EXPECT_EQ(px(20, 8), 0x001F);

  gpu_test::gp0({0xC0000000u, gpu_test::xy(19, 8), 0x00010004u});
  EXPECT_EQ(gpu_read_gpuread(), uint32_t(px(19, 8)) | 0x001Fu << 16);
  EXPECT_EQ(gpu_read_gpuread(), 0x001F001Fu);
}

}  // namespace
