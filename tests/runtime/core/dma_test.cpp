// DMA controller: register rules, the DICR interrupt edge, every channel's
// transfer and timing against recording device fakes, and the save record.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/dma.h"
#include "runtime/core/dma_devices.h"
#include "runtime/core/dma_internal.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "tests/support/core_machine.h"
#include "tests/support/record_builder.h"

namespace {

constexpr uint32_t kDpcr = 0x1F8010F0u, kDicr = 0x1F8010F4u;
constexpr uint32_t madr(int c) { return 0x1F801080u + 16u * c; }
constexpr uint32_t bcr(int c) { return madr(c) + 4u; }
constexpr uint32_t chcr(int c) { return madr(c) + 8u; }
constexpr uint32_t kAllEnabled = 0x0FFFFFFFu;  // every channel's enable bit

// ---- recording fakes for the device side ----
struct Fakes {
  std::vector<std::pair<uint32_t, uint32_t>> gp0;  // (source, word)
  uint32_t gpuread_next = 0x1000;
  std::vector<uint32_t> spu_in;
  uint32_t spu_next = 0x5000;
  std::vector<std::vector<uint32_t>> audio;  // (kind, value, arg)
  bool mdec_in_ready = true, mdec_out_ready = true;
  std::vector<uint32_t> mdec_in;
  std::vector<uint32_t> mdec_runs;
  uint32_t mdec_out_next = 0x9000;
  uint32_t cd_sector_words = 8;
  bool cd_ready = true;
  uint32_t cd_next = 0xC000;
  int32_t cd_lba = 150;
  std::vector<std::string> log;  // notifications in order
  std::vector<uint32_t> ll_head;
  DmaGpuLlState* ll_last = nullptr;
  const DmaGpuLlOps* ll_ops = nullptr;
  uint32_t ll_wait = 8;
};
Fakes* F = nullptr;

void note(const std::string& s) { F->log.push_back(s); }
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

const DmaDeviceOps kFakeOps = {
    [](uint32_t a) { F->gp0.push_back({a, 0xDEAD}); },
    [](uint32_t w) { F->gp0.back().second = w; },
    []() { return F->gpuread_next++; },
    [](uint32_t n, uint32_t c) { note("node " + hex(n) + " " + hex(c)); },
    []() { note("ws begin"); },
    []() { note("ws end"); },
    [](uint32_t h) { note("ws prepass " + hex(h)); },
    [](int32_t r) { note("ws rank " + std::to_string(r)); },
    [](uint32_t w) { F->spu_in.push_back(w); },
    []() { return F->spu_next++; },
    [](int k, int32_t v, uint32_t a) { F->audio.push_back({uint32_t(k), uint32_t(v), a}); },
    []() { return int(F->mdec_in_ready); },
    [](uint32_t w) { F->mdec_in.push_back(w); },
    [](const uint32_t* w, uint32_t n) {
      F->mdec_runs.push_back(n);
      F->mdec_in.insert(F->mdec_in.end(), w, w + n);
      return n;
    },
    []() { return int(F->mdec_out_ready); },
    []() { return F->mdec_out_next++; },
    [](uint32_t a) { note("mdec in start " + hex(a)); },
    [](uint32_t a) { note("mdec out start " + hex(a)); },
    [](uint32_t a, uint32_t n) { note("mdec in end " + hex(a) + " " + hex(n)); },
    [](uint32_t a, uint32_t n) { note("mdec out end " + hex(a) + " " + hex(n)); },
    []() { return F->cd_sector_words; },
    []() { return int(F->cd_ready); },
    []() { return F->cd_next++; },
    []() { return F->cd_lba; },
    [](uint32_t, uint32_t) {},
    [](DmaGpuLlState* st, uint32_t head, uint32_t limit) {
      std::memset(st, 0, sizeof *st);
      st->active = 1;
      st->phase = 1;
      st->head = st->node = head;
      st->wait = F->ll_wait;
      st->limit = limit;
      st->rank = -1;
      F->ll_head.push_back(head);
      note("ll start " + hex(head) + " " + hex(limit));
    },
    [](DmaGpuLlState* st) {
      std::memset(st, 0, sizeof *st);
      note("ll cancel");
    },
    [](const DmaGpuLlState* st) { return st->active ? (st->wait ? st->wait : 1u) : 0xFFFFFFFFu; },
    [](DmaGpuLlState* st, uint32_t cycles, const DmaGpuLlOps* ops, void*) {
      F->ll_last = st;
      F->ll_ops = ops;
      note("ll advance " + std::to_string(cycles));
      if (cycles < st->wait) st->wait -= cycles;
      else st->wait = 0;
    },
};

class Dma : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    F = &fakes_;
    dma_set_device_ops(&kFakeOps);
    capture_before_ = g_psx_hooks.overlay_capture_before_dma;
    capture_on_ = g_psx_hooks.overlay_capture_on_dma;
    // The overlay capture is the runtime's upward call, not a device's.
    g_psx_hooks.overlay_capture_before_dma = [](uint32_t a, uint32_t n) {
      note("capture before " + hex(a) + " " + hex(n));
    };
    g_psx_hooks.overlay_capture_on_dma = [](uint32_t a, uint32_t n, const uint8_t* p) {
      note("capture on " + hex(a) + " " + hex(n) + (p == memory_get_ram_ptr() + a ? " ram" : " elsewhere"));
    };
    dma_write(kDpcr, kAllEnabled);
  }
  void TearDown() override {
    dma_set_device_ops(machine_dma_device_ops());
    g_psx_hooks.overlay_capture_before_dma = capture_before_;
    g_psx_hooks.overlay_capture_on_dma = capture_on_;
    F = nullptr;
    dma_init();
  }
  static uint32_t ram(uint32_t a) { return psx_read_word(a); }
  static bool irq3() { return (PSX_LOAD(i_stat) >> 3) & 1u; }
  static void ack_irq3() { PSX_STORE(i_stat, PSX_LOAD(i_stat) & ~8u); }
  static std::vector<uint8_t> snap() {
    std::vector<uint8_t> b(dma_snapshot_bytes());
    dma_snapshot_write(b.data());
    return b;
  }
  // Channel 6 with BS = 1: completes at once (the quickest completion to provoke).
  static void complete_otc(uint32_t at = 0x1000) {
    dma_write(madr(6), at);
    dma_write(bcr(6), 1);
    dma_write(chcr(6), 0x11000002u);
  }
  Fakes fakes_;
  decltype(PsxHooks::overlay_capture_before_dma) capture_before_ = nullptr;
  decltype(PsxHooks::overlay_capture_on_dma) capture_on_ = nullptr;
};

// ---------------------------------------------------------------- DICR ----

TEST_F(Dma, DicrCompletionInterruptIsEdgeTriggeredOnTheMasterFlag) {
  dma_write(kDicr, 0x00840000u);  // master enable + channel 2 enable
  EXPECT_FALSE(irq3());
  // Channel 2 block mode with BA = 0 completes at once.
  dma_write(bcr(2), 0x00000010u);
  dma_write(chcr(2), 0x01000201u);
  EXPECT_EQ(dma_read(kDicr) & 0xFF000000u, 0x84000000u) << "flag 2 and the master bit";
  EXPECT_TRUE(irq3());
  ack_irq3();

  // Second completion before the guest acknowledges: no new edge.
  dma_write(chcr(2), 0x01000201u);
  EXPECT_FALSE(irq3());

  // Acknowledge flag 2 (write 1), then complete again: a new edge.
  dma_write(kDicr, 0x04840000u);
  EXPECT_EQ(dma_read(kDicr), 0x00840000u);
  dma_write(chcr(2), 0x01000201u);
  EXPECT_TRUE(irq3());
}

TEST_F(Dma, DicrCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // (value, byte mask); mask 0 = completion of channel 6
    uint32_t dicr_after;
    int irq_raises;
  };
  const Case cases[] = {
      {"force bit raises once", {{0x8000, ~0u}, {0x8000, ~0u}}, 0x80008000u, 1},
      {"force bit cleared then set again raises again", {{0x8000, ~0u}, {0, ~0u}, {0x8000, ~0u}}, 0x80008000u, 2},
      {"flag without master enable: no interrupt, no bit 31", {{0x00400000, ~0u}, {0, 0}}, 0x00400000u, 0},
      {"master enable without channel enable: no flag", {{0x00800000, ~0u}, {0, 0}}, 0x00800000u, 0},
      {"master and channel 6: flag and interrupt", {{0x00C00000, ~0u}, {0, 0}}, 0xC0C00000u, 1},
      {"bits 7-14 and 31 are never stored", {{0xFFFF7FFFu & ~0x7F000000u, ~0u}}, 0x00FF007Fu, 0},
      {"byte store to the top byte acknowledges only there",
       {{0x00C00000, ~0u}, {0, 0}, {0x40000000, 0xFF000000u}},
       0x00C00000u,
       1},
      {"acknowledge outside the mask does nothing",
       {{0x00C00000, ~0u}, {0, 0}, {0x40C00000, 0x00FF0000u}},
       0xC0C00000u,
       1},
      {"low-byte store keeps the enables", {{0x00C00000, ~0u}, {0x0000007F, 0x000000FFu}}, 0x00C0007Fu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dma_init();
    dma_write(kDpcr, kAllEnabled);
    PSX_STORE(i_stat, 0u);
    int raises = 0;
    for (auto [v, m] : c.writes) {
      if (m == 0) complete_otc();
      else if (m == ~0u) dma_write(kDicr, v);
      else dma_write_masked(kDicr, v, m);
      if (irq3()) {
        ++raises;
        ack_irq3();
      }
    }
    EXPECT_EQ(dma_read(kDicr), c.dicr_after);
    EXPECT_EQ(dma_get_dicr(), c.dicr_after);
    EXPECT_EQ(raises, c.irq_raises);
  }
}

// ---------------------------------------------------------------- CHCR ----

TEST_F(Dma, ChcrMaskedWritesStartOnlyWhenTheyReachTheStartBit) {
  struct Case {
    const char* name;
    uint32_t addr, value, mask;
    bool dpcr_enabled;
    bool started;
    uint32_t chcr_after;
  };
  const Case cases[] = {
      {"byte store to the top byte starts", chcr(6) + 3, 0x01000000u, 0xFF000000u, true, true, 0u},
      {"halfword store to the upper half starts", chcr(6) + 2, 0x11000000u, 0xFFFF0000u, true, true, 0u},
      {"byte store to the low byte only stores", chcr(6), 0x00000002u, 0x000000FFu, true, false, 0x01000002u},
      {"full word with DPCR disabled stays busy", chcr(6), 0x11000002u, ~0u, false, false, 0x11000002u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dma_init();
    dma_write(kDpcr, c.dpcr_enabled ? kAllEnabled : (kAllEnabled & ~(8u << 24)));
    psx_write_word(0x2000, 0xAAAAAAAAu);
    dma_write(madr(6), 0x2000);
    dma_write(bcr(6), 1);
    // Prime CHCR so the low-byte case has bit 24 already set before the store.
    if (c.mask == 0x000000FFu) {
      dma_write(kDpcr, kAllEnabled & ~(8u << 24));
      dma_write(chcr(6), 0x01000000u);
      dma_write(kDpcr, kAllEnabled);
    }
    if (c.mask == ~0u) dma_write(chcr(6), c.value);
    else dma_write_masked(c.addr & ~3u, c.value, c.mask);
    EXPECT_EQ(ram(0x2000) == 0xFFFFFFu, c.started);
    EXPECT_EQ(dma_read(chcr(6)), c.chcr_after);
  }
}

TEST_F(Dma, ChannelEnabledLaterDoesNotStartUntilChcrIsWrittenAgain) {
  dma_write(kDpcr, 0);
  dma_write(madr(6), 0x3000);
  dma_write(bcr(6), 1);
  dma_write(chcr(6), 0x11000002u);
  dma_write(kDpcr, kAllEnabled);
  dma_advance(1000);
  EXPECT_EQ(ram(0x3000), 0u);
  EXPECT_EQ(dma_read(chcr(6)), 0x11000002u);
  dma_write(chcr(6), 0x11000002u);
  EXPECT_EQ(ram(0x3000), 0xFFFFFFu);
  EXPECT_EQ(dma_read(chcr(6)), 0x00000002u);
}

TEST_F(Dma, RegisterReadsAndOpenBus) {
  dma_write(madr(3), 0x12345678u);
  dma_write(bcr(3), 0x00100020u);
  dma_write(madr(3) + 12, 0xFFFFFFFFu);
  EXPECT_EQ(dma_read(madr(3)), 0x12345678u) << "stored exactly as written";
  EXPECT_EQ(dma_read(bcr(3)), 0x00100020u);
  EXPECT_EQ(dma_read(madr(3) + 12), 0u);
  EXPECT_EQ(dma_get_dpcr(), kAllEnabled);
  const uint64_t before = g_io_openbus_reads;
  EXPECT_EQ(dma_read(0x1F8010F8u), 0u);
  EXPECT_EQ(g_io_openbus_reads, before + 1);
  dma_init();
  EXPECT_EQ(dma_read(kDpcr), 0x07654321u);
  EXPECT_EQ(dma_read(kDicr), 0u);
}

// ---------------------------------------------------------------- OTC -----

TEST_F(Dma, OrderingTableClearWritesALinkedChainDownwards) {
  struct Case {
    uint32_t madr, bs;
  };
  for (const Case c : {Case{0x80100010u, 4}, Case{0x00000008u, 4}, Case{0x001FFFFCu, 1}, Case{0x00100000u, 0}}) {
    SCOPED_TRACE(c.madr);
    const uint32_t n = c.bs ? c.bs : 0x10000u;
    dma_write(madr(6), c.madr);
    dma_write(bcr(6), c.bs);
    dma_write(chcr(6), 0x11000002u);
    uint32_t a = c.madr & 0x1FFFFCu;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t want = i == n - 1 ? 0xFFFFFFu : ((a - 4) & 0xFFFFFFu);
      ASSERT_EQ(ram(a), want) << "word " << i;
      a = (a - 4) & 0x1FFFFCu;
    }
    EXPECT_EQ(dma_read(madr(6)), c.madr) << "MADR unchanged";
    EXPECT_EQ(dma_read(chcr(6)) & 0x11000000u, 0u) << "done at once";
  }
}

// ---------------------------------------------------------------- GPU -----

TEST_F(Dma, GpuImmediateSendsEveryWordAtOnceAndCompletesAfterOneCyclePerWord) {
  for (uint32_t i = 0; i < 16; ++i) psx_write_word(0x4000 + 4 * i, 0xE1000000u + i);
  dma_write(kDicr, 0x00840000u);
  dma_write(madr(2), 0x80004000u);
  dma_write(bcr(2), 16);
  dma_write(chcr(2), 0x01000001u);
  ASSERT_EQ(fakes_.gp0.size(), 16u);
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(fakes_.gp0[i].first, 0x4000 + 4 * i);
    EXPECT_EQ(fakes_.gp0[i].second, 0xE1000000u + i);
  }
  EXPECT_EQ(dma_read(madr(2)), 0x4040u);
  EXPECT_EQ(dma_cycles_to_irq(0x8), 16u);
  EXPECT_EQ(dma_cycles_to_irq(0x1), 0xFFFFFFFFu) << "line 3 masked";
  EXPECT_EQ(dma_cycles_to_internal_event(), 16u);
  dma_advance(15);
  EXPECT_TRUE(dma_read(chcr(2)) & 0x01000000u);
  EXPECT_FALSE(irq3());
  dma_advance(1);
  EXPECT_FALSE(dma_read(chcr(2)) & 0x01000000u);
  EXPECT_TRUE(irq3());
  EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

TEST_F(Dma, GpuBlockModeCases) {
  struct Case {
    const char* name;
    uint32_t bcr, chcr;
    size_t gp0_words;
    uint32_t madr_after;
    uint32_t cycles;  // 0 = complete at once
  };
  const Case cases[] = {
      {"block 4 x 3 backwards", 0x00030004u, 0x01000203u, 12, (0x4100u - 48) & 0x1FFFFCu, 12},
      {"BA = 0 sends nothing and completes at once", 0x00000010u, 0x01000201u, 0, 0x4100u, 0},
      {"BS = 0 is not 0x10000 in block mode", 0x00050000u, 0x01000201u, 0, 0x4100u, 0},
      {"to RAM in a non-block mode completes at once", 0x00000004u, 0x01000000u, 0, 0x80004102u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dma_init();
    fakes_.gp0.clear();
    dma_write(kDpcr, kAllEnabled);
    dma_write(madr(2), 0x80004102u);
    dma_write(bcr(2), c.bcr);
    dma_write(chcr(2), c.chcr);
    EXPECT_EQ(fakes_.gp0.size(), c.gp0_words);
    EXPECT_EQ(dma_read(madr(2)), c.madr_after);
    if (c.cycles) {
      EXPECT_TRUE(dma_read(chcr(2)) & 0x01000000u);
      dma_advance(c.cycles - 1);
      EXPECT_TRUE(dma_read(chcr(2)) & 0x01000000u);
      dma_advance(1);
    }
    EXPECT_FALSE(dma_read(chcr(2)) & 0x01000000u);
  }
}

TEST_F(Dma, GpuBlockReadFillsRamFromGpuread) {
  dma_write(madr(2), 0x6000);
  dma_write(bcr(2), 0x00020003u);
  dma_write(chcr(2), 0x01000200u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(ram(0x6000 + 4 * i), 0x1000u + i);
  EXPECT_EQ(dma_read(madr(2)), 0x6018u);
  EXPECT_EQ(dma_cycles_to_internal_event(), 6u);
}

TEST_F(Dma, CancellingAPendingGpuTransferGivesNoCompletion) {
  dma_write(kDicr, 0x00840000u);
  dma_write(madr(2), 0x4000);
  dma_write(bcr(2), 8);
  dma_write(chcr(2), 0x01000001u);
  dma_write(chcr(2), 0x00000001u);
  dma_advance(100);
  EXPECT_FALSE(irq3());
  EXPECT_EQ(dma_read(kDicr), 0x00840000u);
  EXPECT_EQ(dma_cycles_to_irq(0xFF), 0xFFFFFFFFu);
}

TEST_F(Dma, GpuLinkedListRunsTheWalkerAndCompletesThroughItsTable) {
  dma_write(kDicr, 0x00840000u);
  dma_write(madr(2), 0x80107FFFu);
  dma_write(chcr(2), 0x01000401u);
  ASSERT_EQ(fakes_.ll_head.size(), 1u);
  EXPECT_EQ(fakes_.ll_head[0], 0x107FFCu) << "head resolved into RAM";
  EXPECT_EQ(fakes_.log, (std::vector<std::string>{"ws begin", "ws prepass 107FFC", "ll start 107FFC 40000"}));
  // A second start while walking starts nothing new.
  dma_write(chcr(2), 0x01000401u);
  EXPECT_EQ(fakes_.ll_head.size(), 1u);
  EXPECT_EQ(dma_cycles_to_internal_event(), 8u);
  EXPECT_EQ(dma_cycles_to_irq(0x8), 8u);
  dma_advance(5);
  ASSERT_EQ(fakes_.ll_ops, &gpu_ll_ops);
  EXPECT_EQ(fakes_.ll_last, dma_gpu_ll_state());
  // The walker's completion slot: MADR to the end marker, flag 2, line 3.
  fakes_.log.clear();
  dma_gpu_ll_state()->active = 0;
  gpu_ll_complete(nullptr, 0);
  EXPECT_EQ(dma_read(madr(2)), 0xFFFFFFu);
  EXPECT_EQ(dma_read(chcr(2)), 0x00000401u);
  EXPECT_EQ(dma_read(kDicr), 0x84840000u);
  EXPECT_TRUE(irq3());
  EXPECT_EQ(fakes_.log, (std::vector<std::string>{"ws end"}));
  // Emit and begin-node slots reach the GPU and the widescreen tracking.
  gpu_ll_emit_word(nullptr, 0x2004, 0x28000000u);
  ASSERT_EQ(fakes_.gp0.size(), 1u);
  EXPECT_EQ(fakes_.gp0[0], std::make_pair(0x2004u, 0x28000000u));
  EXPECT_EQ(gpu_ll_begin_node(nullptr, 0x2000, 3), 1);
  EXPECT_EQ(fakes_.log.back(), "node 2000 3");
  EXPECT_EQ(gpu_ll_resolve_address(nullptr, 0x80300002u), 0x100000u);
  psx_write_word(0x100, 0x01020304u);
  EXPECT_EQ(gpu_ll_read_word(nullptr, 0x100), 0x01020304u);
}

TEST_F(Dma, AbortedWalkLeavesMadrAtTheNodeAndCancelEndsTheList) {
  dma_write(madr(2), 0x2000);
  dma_write(chcr(2), 0x01000401u);
  dma_gpu_ll_state()->node = 0x2468;
  gpu_ll_complete(nullptr, 1);
  EXPECT_EQ(dma_read(madr(2)), 0x2468u);

  dma_write(chcr(2), 0x01000401u);
  fakes_.log.clear();
  dma_write(chcr(2), 0x00000401u);
  EXPECT_EQ(fakes_.log, (std::vector<std::string>{"ws end", "ll cancel"}));
  EXPECT_EQ(dma_read(chcr(2)), 0x00000401u) << "CHCR keeps the written value";
  EXPECT_EQ(dma_read(kDicr) & 0x7F000000u, 0u);
}

TEST_F(Dma, WalkerIsNotAdvancedWhileTheChannelIsDisabled) {
  dma_write(madr(2), 0x2000);
  dma_write(chcr(2), 0x01000401u);
  dma_write(kDpcr, kAllEnabled & ~(8u << 8));
  fakes_.log.clear();
  dma_advance(8);
  EXPECT_TRUE(fakes_.log.empty());
  EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- SPU -----

TEST_F(Dma, SpuTransfersMoveAtOnceAndCompleteAfter48CyclesPerWord) {
  struct Case {
    const char* name;
    uint32_t bcr, chcr, words;
    uint32_t audio_kind;
  };
  const Case cases[] = {
      {"to sound RAM, block 0x10 x 4", 0x00040010u, 0x01000201u, 64, 8},
      {"from sound RAM, immediate 5", 0x00000005u, 0x01000000u, 5, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dma_init();
    dma_write(kDpcr, kAllEnabled);
    dma_write(kDicr, 0x00900000u);
    PSX_STORE(i_stat, 0u);
    fakes_.spu_in.clear();
    fakes_.audio.clear();
    for (uint32_t i = 0; i < 64; ++i) psx_write_word(0x8000 + 4 * i, 0x100 + i);
    dma_write(madr(4), 0x8000);
    dma_write(bcr(4), c.bcr);
    dma_write(chcr(4), c.chcr);
    if (c.audio_kind == 8) {
      ASSERT_EQ(fakes_.spu_in.size(), c.words);
      EXPECT_EQ(fakes_.spu_in.back(), 0x100 + c.words - 1);
    } else {
      for (uint32_t i = 0; i < c.words; ++i) EXPECT_EQ(ram(0x8000 + 4 * i), 0x5000 + i);
    }
    ASSERT_EQ(fakes_.audio.size(), 1u);
    EXPECT_EQ(fakes_.audio[0], (std::vector<uint32_t>{c.audio_kind, c.words, 0x8000}));
    const uint32_t cycles = 48 * c.words;
    EXPECT_EQ(dma_cycles_to_irq(0x8), cycles);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(0x8), cycles);
    dma_advance(cycles - 1);
    EXPECT_FALSE(irq3());
    dma_advance(1);
    EXPECT_TRUE(irq3());
    EXPECT_EQ(dma_read(kDicr), 0x90900000u);
  }
}

TEST_F(Dma, DeliverableDistanceCountsOnlyFlaggedChannels) {
  dma_write(kDicr, 0x00800000u);  // master on, channel 4 off
  dma_write(madr(4), 0x8000);
  dma_write(bcr(4), 2);
  dma_write(chcr(4), 0x01000001u);
  EXPECT_EQ(dma_cycles_to_irq(0x8), 96u);
  EXPECT_EQ(dma_cycles_to_deliverable_irq(0x8), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- MDEC ----

TEST_F(Dma, MdecOutMovesOneWordPer14CyclesAndKeepsItsCredit) {
  dma_write(madr(1), 0x9000);
  dma_write(bcr(1), 32);
  dma_write(chcr(1), 0x01000000u);
  EXPECT_EQ(fakes_.log, (std::vector<std::string>{"mdec out start 9000"}));
  EXPECT_EQ(dma_cycles_to_internal_event(), 14u);
  dma_advance(20);
  EXPECT_EQ(ram(0x9000), 0x9000u);
  EXPECT_EQ(ram(0x9004), 0u);
  DmaDebugState st;
  dma_debug_get_state(&st);
  EXPECT_EQ(st.async_left[1], 31u);
  EXPECT_EQ(st.async_credit[1], 6u);
  EXPECT_EQ(dma_cycles_to_internal_event(), 8u);
  dma_advance(448 - 20 - 1);
  EXPECT_TRUE(dma_read(chcr(1)) & 0x01000000u);
  dma_advance(1);
  EXPECT_FALSE(dma_read(chcr(1)) & 0x01000000u);
  EXPECT_EQ(ram(0x9000 + 4 * 31), 0x9000u + 31);
  EXPECT_EQ(fakes_.log.back(), "mdec out end 9080 20");
}

TEST_F(Dma, MdecInPassesRunsStraightFromRamAndWaitsWhileNotReady) {
  for (uint32_t i = 0; i < 4; ++i) psx_write_word(0x1FFFF0 + 4 * i, 0xA0 + i);
  for (uint32_t i = 0; i < 4; ++i) psx_write_word(4 * i, 0xB0 + i);
  dma_write(madr(0), 0x1FFFF0);
  dma_write(bcr(0), 8);
  dma_write(chcr(0), 0x01000001u);
  fakes_.mdec_in_ready = false;
  dma_advance(100);
  EXPECT_TRUE(fakes_.mdec_in.empty());
  EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
  fakes_.mdec_in_ready = true;
  dma_advance(100);
  EXPECT_EQ(fakes_.mdec_in, (std::vector<uint32_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3}));
  EXPECT_EQ(fakes_.mdec_runs, (std::vector<uint32_t>{4, 4})) << "runs stop at the end of RAM";
  EXPECT_FALSE(dma_read(chcr(0)) & 0x01000000u);
  EXPECT_EQ(fakes_.log.back(), "mdec in end 10 8");
}

TEST_F(Dma, MdecWrongDirectionEndsAtTheFirstAdvance) {
  dma_write(madr(0), 0x100);
  dma_write(bcr(0), 4);
  dma_write(chcr(0), 0x01000000u);  // MDEC in, but to RAM
  EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
  dma_advance(1);
  EXPECT_TRUE(fakes_.mdec_in.empty());
  EXPECT_FALSE(dma_read(chcr(0)) & 0x01000000u);
  EXPECT_EQ(fakes_.log, (std::vector<std::string>{"mdec in start 100", "mdec in end 100 4"}));
}

// ---------------------------------------------------------------- CD-ROM --

TEST_F(Dma, CdromTransferCases) {
  struct Case {
    const char* name;
    uint32_t madr, bcr;
    bool captured;
  };
  const Case cases[] = {
      {"below 0x1C0000: captured and logged", 0x80010000u, 0x00000000u, true},
      {"at 0x1C0000: neither", 0x801C0000u, 0x00000000u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dma_init();
    dma_write(kDpcr, kAllEnabled);
    dma_write(kDicr, 0x00880000u);
    PSX_STORE(i_stat, 0u);
    fakes_.log.clear();
    fakes_.cd_next = 0xC000;
    const uint32_t log_before = cd_dma_log_get_total();
    dma_write(madr(3), c.madr);
    dma_write(bcr(3), c.bcr);
    dma_write(chcr(3), 0x11000000u);
    EXPECT_EQ(dma_cdrom_transfer_active(), 1);
    fakes_.cd_ready = false;
    dma_advance(50);
    EXPECT_TRUE(fakes_.log.empty());
    fakes_.cd_ready = true;
    dma_advance(3);  // three words of eight
    const uint32_t base = c.madr & 0x1FFFFCu;
    EXPECT_EQ(ram(base + 8), 0xC002u);
    EXPECT_EQ(ram(base + 12), 0u);
    EXPECT_EQ(dma_read(madr(3)), base + 12);
    dma_advance(5);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ram(base + 4 * i), 0xC000u + i);
    EXPECT_EQ(dma_cdrom_transfer_active(), 0);
    EXPECT_TRUE(irq3());
    if (c.captured) {
      EXPECT_EQ(fakes_.log, (std::vector<std::string>{"capture before 10000 20", "capture on 10000 20 ram"}));
      ASSERT_EQ(cd_dma_log_get_total(), log_before + 1);
      int32_t lba;
      uint32_t addr, len;
      cd_dma_log_get_entry(log_before, &lba, &addr, &len);
      EXPECT_EQ(lba, 150);
      EXPECT_EQ(addr, 0x10000u);
      EXPECT_EQ(len, 32u);
      cd_dma_log_get_entry(log_before + 1, &lba, &addr, &len);
      EXPECT_EQ(lba, -1) << "not yet written";
    } else {
      EXPECT_TRUE(fakes_.log.empty());
      EXPECT_EQ(cd_dma_log_get_total(), log_before);
    }
    const DmaCdromHistoryRecord* hist = nullptr;
    const uint64_t n = dma_debug_get_cdrom_history(&hist);
    ASSERT_GE(n, 1u);
    ASSERT_NE(hist, nullptr);
    EXPECT_EQ(hist[(n - 1) & (DMA_CDROM_HISTORY_SIZE - 1)].words_moved, 8u);
    EXPECT_EQ(hist[(n - 1) & (DMA_CDROM_HISTORY_SIZE - 1)].last_words[15], 0xC007u);
  }
}

TEST_F(Dma, CdromFromRamStopsWithoutAFlag) {
  dma_write(kDicr, 0x00880000u);
  dma_write(madr(3), 0x100);
  dma_write(bcr(3), 4);
  dma_write(chcr(3), 0x11000001u);
  EXPECT_EQ(dma_read(chcr(3)), 0x00000001u);
  dma_advance(100);
  EXPECT_EQ(dma_read(kDicr), 0x00880000u);
  EXPECT_FALSE(irq3());
}

TEST_F(Dma, CdromEmptySectorCompletesAtOnce) {
  fakes_.cd_sector_words = 0;
  dma_write(madr(3), 0x100);
  dma_write(bcr(3), 0);
  dma_write(chcr(3), 0x11000000u);
  EXPECT_FALSE(dma_read(chcr(3)) & 0x01000000u);
  EXPECT_EQ(dma_cdrom_transfer_active(), 0);
}

// ---------------------------------------------------------------- PIO -----

TEST_F(Dma, PioWritesZerosToRamAndAdvancesMadr) {
  psx_write_word(0x500, 0x11111111u);
  psx_write_word(0x504, 0x22222222u);
  dma_write(madr(5), 0x500);
  dma_write(bcr(5), 2);
  dma_write(chcr(5), 0x11000000u);
  EXPECT_EQ(ram(0x500), 0u);
  EXPECT_EQ(ram(0x504), 0u);
  EXPECT_EQ(dma_read(madr(5)), 0x508u);
  EXPECT_FALSE(dma_read(chcr(5)) & 0x01000000u);
}

// ---------------------------------------------------------------- size ----

TEST_F(Dma, ImmediateTransferOf64KWordsIsAllowed) {
  dma_write(madr(6), 0x1FFFFC);
  dma_write(bcr(6), 0);
  dma_write(chcr(6), 0x11000002u);
  EXPECT_EQ(ram(0x1FFFFC - 4 * 0xFFFF), 0xFFFFFFu);
}

TEST_F(Dma, OversizedBlockTransferStopsTheProgram) {
  EXPECT_EXIT(
      {
        dma_write(madr(4), 0);
        dma_write(bcr(4), 0x00090000u);  // 0x10000 x 9
        dma_write(chcr(4), 0x01000201u);
      },
      ::testing::ExitedWithCode(1), "DMA ch4 insane transfer length 0x90000 words \\(MADR=0x00000000 BCR=0x00090000");
}

// ---------------------------------------------------------------- save ----

TEST_F(Dma, SnapshotRoundTripRestoresTransfersInProgress) {
  dma_write(kDicr, 0x00FF8000u | 0x3F);
  dma_write(madr(1), 0x9000);
  dma_write(bcr(1), 32);
  dma_write(chcr(1), 0x01000000u);
  dma_advance(20);  // MDEC out: one word, credit 6
  dma_write(madr(4), 0x8000);
  dma_write(bcr(4), 3);
  dma_write(chcr(4), 0x01000001u);  // SPU: delayed 144
  dma_advance(4);
  dma_write(madr(2), 0x2000);
  dma_write(chcr(2), 0x01000401u);  // walker
  dma_gpu_ll_state()->rank = 7;
  const std::vector<uint8_t> a = snap();
  ASSERT_EQ(a.size(), 249u);
  EXPECT_EQ(a[88] | a[89] << 8 | a[90] << 16 | uint32_t(a[91]) << 24, 0x00FF803Fu) << "DICR as stored";

  // Run on, then restore and run on again: the same future.
  dma_advance(200);
  const std::vector<uint8_t> later = snap();
  fakes_.log.clear();
  ASSERT_EQ(dma_snapshot_read(a.data(), int(a.size())), 1);
  EXPECT_EQ(fakes_.log, (std::vector<std::string>{"ws end", "ws begin", "ws prepass 2000", "ws rank 7"}));
  EXPECT_EQ(snap(), a);
  dma_advance(200);
  EXPECT_EQ(snap(), later);

  // Into a fresh controller.
  dma_init();
  ASSERT_EQ(dma_snapshot_read(a.data(), int(a.size())), 1);
  EXPECT_EQ(snap(), a);
}

// A record whose MDEC channel carries a huge credit and a huge count (a
// damaged state) once paid for billions of words in one step while the device
// kept accepting: the carried credit is bounded, so one step moves what its
// cycles and the carry pay for, and the rest follows step by step.
TEST_F(Dma, AHugeCarriedMdecCreditPaysForABoundedStep) {
  dma_write(madr(1), 0x9000);
  dma_write(bcr(1), 32);
  dma_write(chcr(1), 0x01000000u);
  dma_advance(20);  // MDEC out: one word moved
  std::vector<uint8_t> a = snap();
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) a[at + k] = uint8_t(v >> (8 * k));
  };
  const size_t out = 92 + 18 * 1;  // the MDEC-out transfer's record
  put32(out + 2, 0xFFFFFFF0u);      // total
  put32(out + 6, 0xFFFFFFF0u);      // left
  put32(out + 10, 0xFFFFFFF0u);     // credit
  ASSERT_EQ(dma_snapshot_read(a.data(), int(a.size())), 1);
  const uint32_t before = F->mdec_out_next;
  dma_advance(100);
  const uint32_t moved = F->mdec_out_next - before;
  EXPECT_GT(moved, 0u);
  EXPECT_LE(moved, (100u + (1u << 20)) / 14u + 1u) << "one step moved " << moved << " words";
  dma_advance(100);
  EXPECT_LE(F->mdec_out_next - before - moved, 100u / 14u + 1u) << "the carry was spent";
}

TEST_F(Dma, SnapshotOfTheWrongSizeIsRefusedWithNothingChanged) {
  dma_write(madr(4), 0x8000);
  dma_write(bcr(4), 3);
  dma_write(chcr(4), 0x01000001u);
  const std::vector<uint8_t> before = snap();
  std::vector<uint8_t> other(300, 0xFF);
  fakes_.log.clear();
  for (int size : {0, 1, 248, 250, 300}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(dma_snapshot_read(other.data(), size), 0);
    EXPECT_EQ(snap(), before);
  }
  EXPECT_EQ(dma_snapshot_read(nullptr, 249), 0);
  EXPECT_TRUE(fakes_.log.empty());
}

// Every field of the controller set to its own value, and the record those
// values must make, stated from the record's layout.
TEST_F(Dma, SnapshotBytesFollowTheRecordLayout) {
  using namespace dma_detail;
  test_support::RecordBuilder want;
  for (int c = 0; c < DMA_CHANNELS; ++c) {
    g_dma.ch[c] = Channel{0x00010004u + 0x1110u * c, 0x00030000u | (0x21u + c), 0x01000200u | c};
    want.u32(g_dma.ch[c].madr).u32(g_dma.ch[c].bcr).u32(g_dma.ch[c].chcr);
  }
  g_dma.dpcr = 0x0ABCDEF1u;
  g_dma.dicr = 0x7F84807Fu & ~0x8000u;
  want.at(84).u32(g_dma.dpcr).at(88).u32(g_dma.dicr);
  for (int i = 0; i < 3; ++i) {
    AsyncRecord& a = g_dma.async[i];
    a = AsyncRecord{1, uint8_t(i & 1), 0x100u + i, 0x80u + i, 0x7000u + i, 0x00123450u + 4u * i};
    want.at(92 + 18 * i).u8(a.active).u8(a.started).u32(a.total).u32(a.left).u32(a.credit).u32(a.start_addr);
  }
  g_dma.ll = DmaGpuLlState{1, 2, 1, 0, 0x2000, 0x2010, 0x2020, 5, 12, 3, 0x40000, 20, -1};
  want.at(146).u8(1).u8(2).u8(1).u8(0);
  for (uint32_t v : {0x2000u, 0x2010u, 0x2020u, 5u, 12u, 3u, 0x40000u, 20u, 0xFFFFFFFFu}) want.u32(v);
  for (int c = 0; c < DMA_CHANNELS; ++c) {
    g_dma.delayed[c] = Delayed{uint8_t(c & 1), 0x40u + c, 0x9000u + 3u * c};
    want.at(186 + 9 * c).u8(g_dma.delayed[c].pending).u32(g_dma.delayed[c].words).u32(g_dma.delayed[c].cycles_left);
  }
  ASSERT_EQ(want.size(), 249u);
  const std::vector<uint8_t> got = snap();
  EXPECT_EQ(test_support::first_difference(got, want.data()), -1);

  // Back into a fresh controller: the same record, the walker handed to the widescreen engine.
  dma_init();
  fakes_.log.clear();
  ASSERT_EQ(dma_snapshot_read(want.data().data(), 249), 1);
  EXPECT_EQ(snap(), want.data());
  EXPECT_EQ(fakes_.log, (std::vector<std::string>{"ws begin", "ws prepass 2000", "ws rank -1"}));

  // DICR bits that are never stored are dropped on reading.
  std::vector<uint8_t> loud = want.data();
  loud[88 + 3] |= 0x80;
  loud[88 + 1] |= 0x7F;
  loud[88] |= 0x80;
  ASSERT_EQ(dma_snapshot_read(loud.data(), 249), 1);
  EXPECT_EQ(snap(), want.data());
}

TEST_F(Dma, DamagedWalkerRecordIsRefusedWithNothingChanged) {
  dma_write(madr(4), 0x8000);
  dma_write(bcr(4), 3);
  dma_write(chcr(4), 0x01000001u);
  const std::vector<uint8_t> before = snap();
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"walker flag above 1", 146, 2},
      {"walker phase above 3", 147, 4},
      {"idle walker in a phase", 147, 1},
      {"emit flag above 1", 148, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = before;
    bad[c.offset] = c.value;
    fakes_.log.clear();
    EXPECT_EQ(dma_snapshot_read(bad.data(), int(bad.size())), 0);
    EXPECT_EQ(snap(), before);
    EXPECT_TRUE(fakes_.log.empty());
  }
}

// ---------------------------------------------------------------- traces --

TEST_F(Dma, TraceRecordsStartsCompletionsAndDicrWrites) {
  dma_debug_clear_trace();
  dma_write(kDicr, 0x00C00000u);
  complete_otc(0x3000);
  const DmaTraceRecord* t = nullptr;
  ASSERT_EQ(dma_debug_get_trace(&t), 3u);
  EXPECT_EQ(t[0].kind, 0x57u);
  EXPECT_EQ(t[0].channel, 0xFFFFFFFFu);
  EXPECT_EQ(t[0].reg_value, 0x00C00000u);
  EXPECT_EQ(t[1].kind, 0x53u);
  EXPECT_EQ(t[1].channel, 6u);
  EXPECT_EQ(t[1].words, 1u);
  EXPECT_EQ(t[2].kind, 0x43u);
  EXPECT_EQ(t[2].dicr_before, 0x00C00000u);
  EXPECT_EQ(t[2].dicr_after, 0xC0C00000u);
  EXPECT_EQ(t[2].istat_after & 8u, 8u);
}

}  // namespace
