// The physical memory map: address decoding, array ends, I/O routing, the
// interrupt registers, cache isolation, BIOS loading, mod windows and the
// store hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "debug/debug_server.h"
#include "io_fakes.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/game_profile.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/card_data_writes.h"
#include "state/parity_trace.h"
#include "state/state_hooks.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {

using io_fakes::Call;

std::vector<uint8_t> patterned_bios() {
  std::vector<uint8_t> b(PSX_BIOS_SIZE);
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return b;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

uint32_t read_w(int width, uint32_t addr) {
  switch (width) {
    case 4: return psx_read_word(addr);
    case 2: return psx_read_half(addr);
    default: return psx_read_byte(addr);
  }
}

void write_w(int width, uint32_t addr, uint32_t v) {
  switch (width) {
    case 4: psx_write_word(addr, v); break;
    case 2: psx_write_half(addr, v); break;
    default: psx_write_byte(addr, v); break;
  }
}

// A profile of invented guest addresses: the tests show what the memory map
// does with a profile's entries, whatever this game's own values are.
const uint32_t kNullWordStorePcs[] = {0x80020100u, 0xBFC20200u};
const PsxGameProfile kTestProfile = {
    .null_word_store_pcs = kNullWordStorePcs,
    .null_word_store_pc_count = 2,
    .low_ram_store_pc = 0xBFC20300u,
    .card_event_block_store_pc = 0xBFC20400u,
    .card_event_block_store_value = 0x2000u,
    .traced_word_offset = 0x60000u,
    .interrupt_record_word = 0,
    .bios_gp0_copy_loop_pc = 0xBFC20500u,
    .text_start = 0x10000u,
    .text_length = 0x1000u,
    .probe_call_site = 0,
    .probe_dispatch_site_a = 0,
    .probe_dispatch_site_b = 0,
};

class MemoryMap : public ::testing::Test {
 protected:
  void SetUp() override {
    bios_ = patterned_bios();
    test_support::reset_core(&ctx_, &bios_);
  }
  void TearDown() override {
    io_fakes::uninstall();
    debug_server_set_cpu(nullptr);
    test_support::reset_core();
  }
  uint8_t* ram() { return memory_get_ram_ptr(); }
  uint8_t* scratch() { return memory_get_scratchpad_ptr(); }
  CPUState ctx_;
  std::vector<uint8_t> bios_;
};

TEST_F(MemoryMap, DecodesSegmentsMirrorsAndRegions) {
  const uint32_t ram0 = 0x11223344u;
  std::memcpy(ram(), &ram0, 4);
  const uint32_t sp0 = 0x55667788u;
  std::memcpy(scratch(), &sp0, 4);
  cache_ctrl = 0x0001E988u;
  const uint32_t rom0 = le32(&bios_[0]);
  const uint32_t rom_last = le32(&bios_[PSX_BIOS_SIZE - 4]);
  struct Case {
    uint32_t addr;
    int width;
    uint32_t expect;
  } cases[] = {
      {0x00000000u, 4, ram0},      {0x80000000u, 4, ram0},       {0xA0000000u, 4, ram0},
      {0x80200000u, 4, ram0},      {0x00600000u, 4, ram0},       {0xA0600000u, 4, ram0},  // RAM mirrors
      {0x80000001u, 1, 0x33u},     {0xA0000002u, 2, 0x1122u},
      {0x00800000u, 4, 0},         {0x80F00000u, 4, 0},          {0x1EFFFFFCu, 4, 0},     // unmapped
      {0x1F000000u, 4, 0xFFFFFFFFu}, {0x1F000000u, 2, 0xFFFFFFFFu}, {0x9F7FFFFFu, 1, 0xFFFFFFFFu},  // expansion 1
      {0x1F800000u, 4, sp0},       {0x9F800000u, 4, sp0},        {0xBF800003u, 1, 0x55u},  // scratchpad
      {0x1F800400u, 4, 0},         {0x1F800FFCu, 4, 0},                                  // not mirrored
      {0xBFC00000u, 4, rom0},      {0x9FC00000u, 4, rom0},       {0x1FC7FFFCu, 4, rom_last},
      {0x1FC80000u, 4, 0},                                                                // ROM not mirrored
      {0x1F802041u, 1, 0},         {0x1F803FFCu, 4, 0},          {0x1F804000u, 4, 0},     // open bus
      {0xC0000000u, 4, 0},         {0xFFFE0130u, 4, 0x0001E988u}, {0xFFFE0130u, 2, 0},    // KSEG2
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_w(c.width, c.addr), c.expect) << std::hex << "addr 0x" << c.addr << " width " << c.width;
}

TEST_F(MemoryMap, AccessesAtArrayEndsStayInsideTheirArrays) {
  for (int i = 0; i < 4; i++) ram()[i] = static_cast<uint8_t>(0xA0 + i);
  ram()[PSX_RAM_SIZE - 2] = 0x5E;
  ram()[PSX_RAM_SIZE - 1] = 0x5F;
  scratch()[PSX_SCRATCHPAD_SIZE - 2] = 0x12;
  scratch()[PSX_SCRATCHPAD_SIZE - 1] = 0x34;
  struct Case {
    uint32_t addr;
    int width;
    uint32_t expect;
  } cases[] = {
      // RAM wraps through its mirror.
      {0x801FFFFEu, 4, 0xA1A05F5Eu},
      {0x801FFFFFu, 2, 0xA05Fu},
      // Bytes past the scratchpad and the ROM read as open bus.
      {0x1F8003FEu, 4, 0x00003412u},
      {0x1F8003FFu, 2, 0x0034u},
      {0xBFC7FFFEu, 4, static_cast<uint32_t>(bios_[PSX_BIOS_SIZE - 2] | bios_[PSX_BIOS_SIZE - 1] << 8)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_w(c.width, c.addr), c.expect) << std::hex << "addr 0x" << c.addr << " width " << c.width;

  psx_write_word(0x801FFFFEu, 0x44332211u);
  EXPECT_EQ(ram()[PSX_RAM_SIZE - 2], 0x11);
  EXPECT_EQ(ram()[PSX_RAM_SIZE - 1], 0x22);
  EXPECT_EQ(ram()[0], 0x33);
  EXPECT_EQ(ram()[1], 0x44);
  psx_write_word(0x1F8003FEu, 0xDDCCBBAAu);
  EXPECT_EQ(scratch()[PSX_SCRATCHPAD_SIZE - 2], 0xAA);
  EXPECT_EQ(scratch()[PSX_SCRATCHPAD_SIZE - 1], 0xBB);
}

TEST_F(MemoryMap, StoresReachOnlyWritableMemories) {
  psx_write_word(0xA0000010u, 0xCAFEF00Du);
  EXPECT_EQ(psx_read_word(0x00200010u), 0xCAFEF00Du) << "RAM store visible through a mirror";
  psx_write_half(0x80000012u, 0x1234);
  psx_write_byte(0x80000010u, 0x99);
  EXPECT_EQ(psx_read_word(0x80000010u), 0x1234F099u);
  psx_write_word(0x1F800100u, 0x01020304u);
  EXPECT_EQ(psx_read_word(0x9F800100u), 0x01020304u);
  const uint32_t rom0 = le32(&bios_[0]);
  psx_write_word(0xBFC00000u, 0);
  EXPECT_EQ(psx_read_word(0xBFC00000u), rom0) << "ROM is read-only";
  const uint64_t kseg2_before = g_kseg2_ignored_writes;
  psx_write_word(0xC0000000u, 1);
  psx_write_half(0xFFFE0130u, 1);
  EXPECT_EQ(g_kseg2_ignored_writes, kseg2_before + 2);
  psx_write_word(0xFFFE0130u, 0x804u);
  EXPECT_EQ(cache_ctrl, 0x804u);
}

TEST_F(MemoryMap, ModWindowsAllocateAndDecode) {
  EXPECT_EQ(psx_mod_memory_alloc(16, 3), 0u) << "alignment must be a power of two";
  EXPECT_EQ(psx_mod_memory_alloc(0, 4), 0u);
  EXPECT_EQ(psx_mod_memory_alloc(16, 8192), 0u);
  memory_reset_mod_windows();
  EXPECT_EQ(psx_mod_memory_alloc(8, 16), 0x9F000000u);
  EXPECT_EQ(psx_mod_memory_alloc(8, 16), 0x9F000010u);
  EXPECT_EQ(psx_mod_memory_alloc(3, 0), 0x9F000018u) << "alignment 0 counts as 1";
  EXPECT_EQ(psx_mod_memory_alloc(0x100000, 1), 0u) << "does not fit";
  psx_write_word(0x9F000010u, 0xABCD1234u);
  EXPECT_EQ(psx_read_word(0x1F000010u), 0xABCD1234u);
  EXPECT_EQ(psx_read_word(0x1F000018u), 0xFFFFFFFFu) << "a word past the allocated bytes is expansion 1";
  EXPECT_EQ(psx_read_byte(0x1F000018u), 0u) << "an allocated byte reads as zero-filled";

  EXPECT_EQ(psx_read_word(0x80F00000u), 0u);
  EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x80F00000u), 0x100000u) << "nothing allocated: masked to RAM";
  EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(4, 4), 0x80F00000u);
  psx_write_word(0x80F00000u, 0x600DF00Du);
  EXPECT_EQ(psx_read_word(0x00F00000u), 0x600DF00Du);
  EXPECT_EQ(psx_read_word(0x01F00000u), 0x600DF00Du) << "visible at every 16 MiB step";
  EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x80F00002u), 0xF00000u);
  EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x80F00004u), 0x100004u) << "beyond the allocation: a RAM offset";
}

TEST_F(MemoryMap, ReadsRouteToTheRightDeviceAtEachWidth) {
  PSX_STORE(i_stat, 0x5A5u);
  PSX_STORE(i_mask, 0x7FFu);
  ram_size_reg = 0x00000B88u;
  mem_ctrl[0] = 0x1F000000u;
  io_fakes::install();
  struct Case {
    uint32_t addr;
    int width;
    uint32_t expect;
    std::vector<Call> calls;
  } cases[] = {
      {0x1F801040u, 4, io_fakes::kSio, {{"sio_read", 0x1F801040u}}},
      {0xBF801044u, 2, io_fakes::kSio, {{"sio_read", 0x1F801044u}}},
      {0x1F801045u, 1, 0x21u, {{"sio_read", 0x1F801044u}}},
      {0x1F801054u, 2, io_fakes::kSio, {{"sio_read", 0x1F801054u}}},
      {0x1F801051u, 1, 0, {}},
      {0x1F801002u, 2, 0x1F00u, {}},
      {0x1F801060u, 4, 0xB88u, {}},
      {0x1F801061u, 1, 0x0Bu, {}},
      {0x1F801064u, 4, 0, {}},
      {0x1F801070u, 4, 0x5A5u, {{"sio_tick", 0}}},
      {0x1F801071u, 1, 0x05u, {{"sio_tick", 0}}},
      {0x1F801074u, 4, 0x7FFu, {}},
      {0x1F801075u, 1, 0x07u, {}},
      {0x1F801080u, 4, io_fakes::kDma, {{"dma_read", 0x1F801080u}}},
      {0x1F8010F6u, 2, io_fakes::kDma >> 16, {{"dma_read", 0x1F8010F4u}}},
      {0x1F8010F7u, 1, io_fakes::kDma >> 24, {{"dma_read", 0x1F8010F4u}}},
      {0x1F801104u, 4, io_fakes::kTimers, {{"timers_read", 0x1F801104u}}},
      {0x1F801108u, 2, io_fakes::kTimers, {{"timers_read", 0x1F801108u}}},
      {0x1F801100u, 1, 0, {}},
      {0x1F801800u, 4, io_fakes::kCdrom, {{"cdrom_read", 0x1F801800u}}},
      {0x1F801803u, 1, io_fakes::kCdrom, {{"cdrom_read", 0x1F801803u}}},
      {0x1F801802u, 2, 0, {}},
      {0x1F801810u, 4, io_fakes::kGpuRead, {{"gpu_read_gpuread"}}},
      {0x1F801814u, 4, io_fakes::kGpuStat, {{"gpu_read_gpustat"}}},
      {0x1F801814u, 2, 0, {}},
      {0x1F801824u, 4, io_fakes::kMdec, {{"mdec_read", 0x1F801824u}}},
      {0x1F801822u, 2, io_fakes::kMdec >> 16, {{"mdec_read", 0x1F801820u}}},
      {0x1F801825u, 1, io_fakes::kMdec >> 8, {{"mdec_read", 0x1F801824u}}},
      {0x1F801C00u, 4, io_fakes::kSpu, {{"spu_read", 0x1F801C00u}}},
      {0x1F801DAAu, 2, io_fakes::kSpu, {{"spu_read", 0x1F801DAAu}}},
      {0x1F801C00u, 1, 0, {}},
      {0x1F802041u, 1, 0, {}},
  };
  for (const auto& c : cases) {
    io_fakes::calls().clear();
    const uint64_t mmio = PSX_LOAD(g_mmio_access_count);
    const uint32_t got = read_w(c.width, c.addr);
    const uint32_t mask = c.width == 4 ? 0xFFFFFFFFu : c.width == 2 ? 0xFFFFu : 0xFFu;
    EXPECT_EQ(got & mask, c.expect & mask) << std::hex << "addr 0x" << c.addr << " width " << c.width;
    EXPECT_EQ(io_fakes::calls(), c.calls) << std::hex << "addr 0x" << c.addr << " width " << c.width;
    EXPECT_EQ(PSX_LOAD(g_mmio_access_count), mmio + 1) << "every I/O access is counted";
  }
}

TEST_F(MemoryMap, WritesRouteToTheRightDeviceAtEachWidth) {
  io_fakes::install();
  struct Case {
    uint32_t addr;
    int width;
    uint32_t value;
    std::vector<Call> calls;
  } cases[] = {
      {0x1F801040u, 4, 0xDEADu, {{"sio_write", 0x1F801040u, 0xDEADu}}},
      {0x1F80104Au, 2, 0x1234u, {{"sio_write", 0x1F80104Au, 0x1234u}}},
      {0x1F801041u, 1, 0xABu, {{"sio_write", 0x1F801040u, 0xABu}}},
      {0x1F801080u, 4, 0x00FF0000u, {{"dma_write", 0x1F801080u, 0x00FF0000u}}},
      {0x1F8010F6u, 2, 0x1234u, {{"dma_write_masked", 0x1F8010F4u, 0x12340000u, 0xFFFF0000u}}},
      {0x1F801089u, 1, 0x01u, {{"dma_write_masked", 0x1F801088u, 0x100u, 0xFF00u}}},
      {0x1F801104u, 4, 0x58u, {{"timers_write", 0x1F801104u, 0x58u}}},
      {0x1F801108u, 2, 0x100u, {{"timers_write", 0x1F801108u, 0x100u}}},
      {0x1F801105u, 1, 0x02u, {{"timers_read", 0x1F801104u}, {"timers_write", 0x1F801104u, 0x2F0u}}},
      {0x1F801801u, 1, 0x1Fu, {{"cdrom_write", 0x1F801801u, 0x1Fu}}},
      {0x1F801800u, 4, 0x01u, {{"cdrom_write", 0x1F801800u, 0x01u}}},
      {0x1F801800u, 2, 0x01u, {}},
      {0x1F801810u, 4, 0xE1000000u, {{"gpu_set_gp0_source", 0x1F801810u}, {"gpu_write_gp0", 0xE1000000u}}},
      {0x1F801814u, 4, 0x08000001u, {{"gpu_write_gp1", 0x08000001u}}},
      {0x1F801810u, 2, 0x1u, {}},
      {0x1F801814u, 1, 0x1u, {}},
      {0x1F801820u, 4, 0x30000000u, {{"mdec_write", 0x1F801820u, 0x30000000u}}},
      {0x1F801826u, 2, 0x1111u, {{"mdec_read", 0x1F801824u}, {"mdec_write", 0x1F801824u, 0x1111BABEu}}},
      {0x1F801824u, 2, 0x2222u, {{"mdec_read", 0x1F801824u}, {"mdec_write", 0x1F801824u, 0xCAFE2222u}}},
      {0x1F801821u, 1, 0x5Au, {{"mdec_read", 0x1F801820u}, {"mdec_write", 0x1F801820u, 0xCAFE5ABEu}}},
      {0x1F801C00u, 4, 0x3FFFu, {{"spu_write", 0x1F801C00u, 0x3FFFu}}},
      {0x1F801D80u, 2, 0x3FFFu, {{"spu_write", 0x1F801D80u, 0x3FFFu}}},
      {0x1F801D80u, 1, 0x3Fu, {}},
      {0x1F802041u, 1, 0x07u, {}},
  };
  for (const auto& c : cases) {
    io_fakes::calls().clear();
    write_w(c.width, c.addr, c.value);
    EXPECT_EQ(io_fakes::calls(), c.calls) << std::hex << "addr 0x" << c.addr << " width " << c.width;
  }
}

TEST_F(MemoryMap, Gp0SourceNamesTheRamWordOfTheBiosCopyLoop) {
  psx_set_game_profile(&kTestProfile);
  io_fakes::install();
  debug_server_set_cpu(&ctx_);
  ctx_.gpr[4] = 0x80012344u;
  g_debug_last_store_pc = kTestProfile.bios_gp0_copy_loop_pc;
  psx_write_word(0x1F801810u, 0x02000000u);
  ASSERT_FALSE(io_fakes::calls().empty());
  EXPECT_EQ(io_fakes::calls()[0], (Call{"gpu_set_gp0_source", 0x12340u}));
  io_fakes::calls().clear();
  g_debug_last_store_pc = 0x80012000u;
  psx_write_word(0x1F801810u, 0x02000000u);
  EXPECT_EQ(io_fakes::calls()[0], (Call{"gpu_set_gp0_source", 0x1F801810u}));
}

TEST_F(MemoryMap, InterruptStatusAcknowledgesAndNeverSets) {
  struct Case {
    uint32_t before;
    uint32_t addr;
    int width;
    uint32_t value;
    uint32_t after;
  } cases[] = {
      {0x7FFu, 0x1F801070u, 4, 0xFFFFFFFEu, 0x7FEu},  // acknowledges exactly line 0
      {0x7FFu, 0x1F801070u, 4, 0u, 0u},               // clears every pending line
      {0x001u, 0x1F801070u, 4, 0xFFFFFFFFu, 0x001u},  // writing 1 never sets
      {0x000u, 0x1F801070u, 4, 0xFFFFFFFFu, 0x000u},
      {0x7FFu, 0x1F801071u, 1, 0x00u, 0x0FFu},        // byte lane: bits 8-10 only
      {0x7FFu, 0x1F801070u, 1, 0xFBu, 0x7FBu},        // byte lane 0: line 2
      {0x7FFu, 0x1F801072u, 2, 0x0000u, 0x7FFu},      // upper half holds no line
      {0x7FFu, 0x1F801070u, 2, 0xFDFFu, 0x5FFu},
  };
  for (const auto& c : cases) {
    PSX_STORE(i_stat, c.before);
    write_w(c.width, c.addr, c.value);
    EXPECT_EQ(PSX_LOAD(i_stat), c.after) << std::hex << "before 0x" << c.before << " write 0x" << c.value
                                          << " at 0x" << c.addr;
  }
  const uint64_t acks = PSX_LOAD(g_vblank_ack_count);
  PSX_STORE(i_stat, 1u);
  psx_write_word(0x1F801070u, 0xFFFFFFFEu);
  psx_write_word(0x1F801070u, 0xFFFFFFFEu);
  EXPECT_EQ(PSX_LOAD(g_vblank_ack_count), acks + 1) << "only clearing a set bit 0 counts";
}

TEST_F(MemoryMap, InterruptMaskKeepsElevenBitsAndMirrorsIntoCause) {
  struct Case {
    uint32_t before;
    uint32_t addr;
    int width;
    uint32_t value;
    uint32_t after;
  } cases[] = {
      {0x0FFu, 0x1F801075u, 1, 0x07u, 0x7FFu},        // sets bits 8-10, keeps 0-7
      {0x000u, 0x1F801074u, 4, 0xFFFFFFFFu, 0x7FFu},  // nothing above bit 10
      {0x7FFu, 0x1F801074u, 1, 0x00u, 0x700u},
      {0x7FFu, 0x1F801076u, 2, 0xFFFFu, 0x7FFu},      // upper half: no effect
      {0x123u, 0x1F801074u, 2, 0x0456u, 0x456u},
  };
  for (const auto& c : cases) {
    PSX_STORE(i_mask, c.before);
    write_w(c.width, c.addr, c.value);
    EXPECT_EQ(PSX_LOAD(i_mask), c.after) << std::hex << "before 0x" << c.before << " write 0x" << c.value
                                          << " at 0x" << c.addr;
  }
  PSX_STORE(i_mask, 0u);
  PSX_STORE(i_stat, 0u);
  psx_irq_raise(PSX_IRQ_CDROM, 0);
  EXPECT_EQ(ctx_.cop0[PSX_COP0_CAUSE] & 0x400u, 0u) << "raised but masked";
  psx_write_word(0x1F801074u, 1u << PSX_IRQ_CDROM);
  EXPECT_EQ(ctx_.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u) << "enabling a pending line sets IP2";
  psx_write_word(0x1F801070u, ~(1u << PSX_IRQ_CDROM));
  EXPECT_EQ(ctx_.cop0[PSX_COP0_CAUSE] & 0x400u, 0u) << "acknowledging clears IP2";
}

TEST_F(MemoryMap, CardLayerCanHoldMaskBit7) {
  io_fakes::install();
  struct Case {
    uint32_t before;
    uint32_t value;
    int hold;
    uint32_t mask_after;
    bool istat7_after;
    int set_delta, clear_delta;
  } cases[] = {
      {0x080u, 0x000u, 1, 0x080u, true, 0, 0},   // held: bit stays, I_STAT bit 7 raised
      {0x080u, 0x000u, 0, 0x000u, false, 0, 1},  // released: counts as clearing
      {0x000u, 0x080u, 0, 0x080u, false, 1, 0},  // counts as setting
      {0x080u, 0x081u, 0, 0x081u, false, 0, 0},  // kept: neither
  };
  for (const auto& c : cases) {
    PSX_STORE(i_mask, c.before);
    PSX_STORE(i_stat, 0u);
    io_fakes::hold_bit7 = c.hold;
    io_fakes::calls().clear();
    const int32_t sets = memory_get_imask_bit7_set_count(), clears = memory_get_imask_bit7_clear_count();
    psx_write_word(0x1F801074u, c.value);
    EXPECT_EQ(PSX_LOAD(i_mask), c.mask_after);
    EXPECT_EQ((PSX_LOAD(i_stat) & 0x80u) != 0, c.istat7_after);
    EXPECT_EQ(memory_get_imask_bit7_set_count() - sets, c.set_delta);
    EXPECT_EQ(memory_get_imask_bit7_clear_count() - clears, c.clear_delta);
    ASSERT_FALSE(io_fakes::calls().empty());
    EXPECT_EQ(io_fakes::calls().back(), (Call{"sio_card_handoff_on_imask", c.before, c.mask_after}));
    int32_t idx = 0, count = 0;
    const PsxImaskTraceRecord* ring = memory_get_imask_trace(&idx, &count);
    const PsxImaskTraceRecord& r = ring[(idx + PSX_IMASK_TRACE_SIZE - 1) % PSX_IMASK_TRACE_SIZE];
    EXPECT_EQ(r.old_mask, c.before);
    EXPECT_EQ(r.new_mask, c.mask_after);
    EXPECT_EQ(r.width, 32);
  }
}

TEST_F(MemoryMap, CacheIsolationDropsStoresButNotCacheControl) {
  psx_write_word(0x80000000u, 0x11111111u);
  ctx_.cop0[PSX_COP0_SR] |= 0x10000u;
  const uint64_t stores = PSX_LOAD(g_guest_store_count);
  psx_write_word(0x80000000u, 0x22222222u);
  psx_write_half(0x80000000u, 0x3333u);
  psx_write_byte(0x1F800000u, 0x44u);
  psx_write_word(0xFFFE0130u, 0x1E988u);
  EXPECT_EQ(psx_read_word(0x80000000u), 0x11111111u);
  EXPECT_EQ(psx_read_byte(0x1F800000u), 0u);
  EXPECT_EQ(cache_ctrl, 0x1E988u);
  EXPECT_EQ(PSX_LOAD(g_guest_store_count), stores + 4) << "dropped stores still count";
  ctx_.cop0[PSX_COP0_SR] &= ~0x10000u;
  psx_write_word(0x80000000u, 0x22222222u);
  EXPECT_EQ(psx_read_word(0x80000000u), 0x22222222u);
}

TEST_F(MemoryMap, StoreGuardsProtectLowRamOnceTheGameHasStarted) {
  struct Case {
    uint32_t addr;
    int width;
    uint32_t store_pc;
    bool started;
    bool kept;
  } cases[] = {
      {0x80000000u, 4, 0x80020100u, true, false},
      {0x80000000u, 4, 0xBFC20200u, true, false},
      {0x80000000u, 4, 0x80020104u, true, true},   // any other PC is performed
      {0x80000000u, 4, 0x80020100u, false, true},  // before the game starts
      {0x80000000u, 2, 0x80020100u, true, true},   // only word stores are guarded
      {0x80000004u, 4, 0x80020100u, true, true},   // only word 0 for these PCs
      {0x8000000Cu, 4, 0xBFC20300u, true, false},  // the first 16 bytes for this one
      {0x80000010u, 4, 0xBFC20300u, true, true},
      {0x80000000u, 4, 0u, true, true},            // a store with no PC is never guarded
  };
  psx_set_game_profile(&kTestProfile);
  for (const auto& c : cases) {
    fntrace_set_game_range(0x80010000u, 0);
    if (c.started) fntrace_mark_game_started(&ctx_);
    std::memset(ram(), 0, 32);
    g_debug_last_store_pc = c.store_pc;
    write_w(c.width, c.addr, 0xFFFFFFFFu);
    EXPECT_EQ(read_w(c.width, c.addr) != 0, c.kept)
        << std::hex << "addr 0x" << c.addr << " pc 0x" << c.store_pc << " started " << c.started;
  }
  // Under the quiet profile nothing is guarded, not even a store with no PC.
  psx_set_game_profile(nullptr);
  std::memset(ram(), 0, 32);
  g_debug_last_store_pc = 0;
  psx_write_word(0x80000000u, 0xFFFFFFFFu);
  EXPECT_EQ(psx_read_word(0x80000000u), 0xFFFFFFFFu);
}

TEST_F(MemoryMap, StoresOfTheTracedWordAreRecordedWithTheirOldValue) {
  psx_set_game_profile(&kTestProfile);
  uint64_t seq_before = 0;
  memory_get_traced_word_ring(&seq_before);
  const uint32_t address = 0x80000000u | kTestProfile.traced_word_offset;
  psx_write_word(address, 0x11u);
  g_debug_last_store_pc = 0x80020200u;
  psx_write_word(address, 0x22u);
  psx_write_word(address + 4, 0x33u);  // the next word is not traced
  psx_write_half(address, 0x44u);      // nor are half-word stores
  uint64_t seq = 0;
  const D44WriteRecord* ring = memory_get_traced_word_ring(&seq);
  ASSERT_EQ(seq, seq_before + 2);
  const D44WriteRecord& last = ring[(seq - 1) % PSX_TRACED_WORD_RING_SIZE];
  EXPECT_EQ(last.new_value, 0x22u);
  EXPECT_EQ(last.old_value, 0x11u);
  EXPECT_EQ(last.store_pc, 0x80020200u);
}

TEST_F(MemoryMap, RamStoresFeedTheCodeGuardsAndTheOverlayWatch) {
  const uint32_t gen = g_dirty_ram_code_gen;
  psx_write_byte(0x80003001u, 1);  // kernel page 3
  EXPECT_TRUE(dirty_ram_bitmap[0] & (1u << 3));
  EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
  psx_write_word(0x80003004u, 1);
  EXPECT_EQ(g_dirty_ram_code_gen, gen + 1) << "the bit was already set";
  psx_write_word(0x80010000u, 1);
  EXPECT_FALSE(dirty_ram_bitmap[0] & (1u << 16)) << "above 64 KiB the code-page bitmap is not touched";

  overlay_watch_bitmap[0] |= 1u << 20;  // page 20
  const uint32_t pg = overlay_page_gen[20];
  psx_write_half(0x80014002u, 7);
  EXPECT_EQ(overlay_page_gen[20], pg + 1);
  overlay_watch_bitmap[0] &= ~(1u << 20);

  g_dirty_ram_exec_page_bitmap[0] |= 1u << 21;
  g_dirty_ram_exec_pc_bitmap[21 * 32 + 5] = 0xFFu;
  g_dirty_ram_dispatch_pc_bitmap[21 * 32 + 31] = 0xFFu;
  psx_write_byte(0x80015000u, 1);
  EXPECT_FALSE(g_dirty_ram_exec_page_bitmap[0] & (1u << 21));
  EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[21 * 32 + 5], 0u);
  EXPECT_EQ(g_dirty_ram_dispatch_pc_bitmap[21 * 32 + 31], 0u);

  static uint8_t ref[0x2000];
  std::memset(ref, 0, sizeof ref);
  text_ref_image = ref;
  text_ref_lo = 0x20000;
  text_ref_hi = 0x22000;
  psx_write_word(0x80021000u, 0);
  EXPECT_FALSE(text_modified_bitmap[1] & (1u << 1)) << "same value as the reference";
  psx_write_word(0x80021000u, 5);
  EXPECT_TRUE(text_modified_bitmap[1] & (1u << 1));
  text_ref_image = nullptr;
}

TEST_F(MemoryMap, GuestStoresReachTheStoreHooksWhileTheyAreArmed) {
  state_install_hooks();
  const auto read = [](void*, uint32_t a) { return psx_read_word(a); };
  const uint32_t watch[] = {0x80030000u};
  parity_trace_reset();
  parity_trace_config(0, 0, 136, 0, watch, 1);
  parity_trace_arm(1);
  g_debug_last_store_pc = 0x80010100u;
  psx_write_half(0x80030002u, 1);
  parity_trace_arm(0);
  g_debug_last_store_pc = 0x80010200u;
  psx_write_word(0x80030000u, 2);  // not armed: not noted
  parity_trace_arm(1);
  parity_trace_record(0, 0, 0, 0, 0, read, nullptr);
  ParityTraceRecord r{};
  ASSERT_EQ(parity_trace_get(&r, 1), 1);
  EXPECT_EQ(r.watch_writer_pc[0], 0x80010100u);
  g_debug_last_store_pc = 0x80010300u;
  psx_write_byte(0xA0030003u, 3);  // an alias of the watched word
  parity_trace_record(0, 0, 0, 0, 0, read, nullptr);
  ASSERT_EQ(parity_trace_get(&r, 1), 1);
  EXPECT_EQ(r.watch_writer_pc[0], 0x80010300u);
  parity_trace_arm(0);
  parity_trace_config(0, 0, 136, 0, nullptr, 0);
  parity_trace_reset();

  card_data_writes_reset();
  psx_write_byte(0x80030100u, 0x5A);  // nothing watched yet
  card_data_writes_arm(0x5A, 10, 3, 0);
  g_debug_last_store_pc = 0x80010400u;
  psx_write_byte(0x80030101u, 0x11);
  psx_write_half(0x80030102u, 0x125A);
  psx_write_byte(0x80030104u, 0x5A);  // recorded once only
  const CardDataWriteRecord* ring = nullptr;
  ASSERT_EQ(card_data_writes_get(&ring, nullptr, nullptr), 1u);
  EXPECT_EQ(ring[0].addr, 0x30102u);
  EXPECT_EQ(ring[0].value, 0x125Au);
  EXPECT_EQ(ring[0].size, 2u);
  EXPECT_EQ(ring[0].last_store_pc, 0x80010400u);
  card_data_writes_reset();
}

namespace {
int s_full_path_stores = 0;
void count_full_path_store() { ++s_full_path_stores; }

void guest_store(int width, uint32_t addr, uint32_t v) {
  if (width == 1) psx_write_byte(addr, v);
  else if (width == 2) psx_write_half(addr, v);
  else psx_write_word(addr, v);
}
}  // namespace

// Every armed concern keeps RAM stores of every width off the quick path. The
// probe sits in the overlay-flush slot with its arm bit clear: only the full
// path calls it, so it counts the stores that took the full path.
TEST_F(MemoryMap, NoStoreTakesTheQuickPathWhileAConcernIsArmed) {
  const struct {
    const char* what;
    uint32_t bit;
  } cases[] = {
      {"overlay flush", PSX_STORE_ARM_OVERLAY_FLUSH}, {"lockstep", PSX_STORE_ARM_LOCKSTEP},
      {"data shards", PSX_STORE_ARM_DATA_SHARDS},     {"write check", PSX_STORE_ARM_WRITE_CHECK},
      {"parity trace", PSX_STORE_ARM_PARITY_TRACE},   {"card data", PSX_STORE_ARM_CARD_DATA},
  };
  static_assert(std::size(cases) == PSX_STORE_ARM_COUNT, "one case per arm bit");
  ASSERT_EQ(g_psx_store_armed, 0u);
  g_overlay_flush_pending_cycles = count_full_path_store;
  constexpr uint32_t kAddr = 0x80100040u;  // plain RAM: nothing but the mask sends it to the full path
  uint32_t seen = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(seen & c.bit, 0u) << c.what << " shares its bit";
    seen |= c.bit;
    for (const int width : {1, 2, 4}) {
      s_full_path_stores = 0;
      psx_store_arm(c.bit, 1);
      guest_store(width, kAddr, 0x2C);
      EXPECT_EQ(s_full_path_stores, 1) << c.what << " armed, width " << width;
      EXPECT_EQ(psx_read_byte(kAddr), 0x2Cu) << c.what;
      psx_store_arm(c.bit, 0);
      guest_store(width, kAddr, 0x3D);
      EXPECT_EQ(s_full_path_stores, 1) << c.what << " disarmed, width " << width << ": quick path expected";
      EXPECT_EQ(psx_read_byte(kAddr), 0x3Du) << c.what;
    }
  }
  EXPECT_EQ(seen, (1u << PSX_STORE_ARM_COUNT) - 1);
  EXPECT_EQ(g_psx_store_armed, 0u);
  g_overlay_flush_pending_cycles = nullptr;
  card_data_writes_reset();
}

// Each owner sets and clears only its own bit, through its own switch.
TEST_F(MemoryMap, StoreConcernOwnersArmTheirOwnBit) {
  const uint32_t watch[] = {0x80030000u};
  const struct {
    const char* what;
    uint32_t bit;
    void (*arm)();
    void (*disarm)();
  } cases[] = {
      {"overlay flush", PSX_STORE_ARM_OVERLAY_FLUSH, [] { psx_store_set_overlay_flush(+[] {}); },
       [] { psx_store_set_overlay_flush(nullptr); }},
      {"lockstep record", PSX_STORE_ARM_LOCKSTEP, [] { ls_set_mode(1); }, [] { ls_set_mode(0); }},
      {"lockstep replay", PSX_STORE_ARM_LOCKSTEP, [] { ls_set_mode(2); }, [] { ls_set_mode(0); }},
      {"data shards", PSX_STORE_ARM_DATA_SHARDS, [] { ds_set_recording(1); }, [] { ds_set_recording(0); }},
      {"parity trace", PSX_STORE_ARM_PARITY_TRACE, [] { parity_trace_arm(1); }, [] { parity_trace_arm(0); }},
      {"card data", PSX_STORE_ARM_CARD_DATA, [] { card_data_writes_arm(0x5A, 10, 3, 0); },
       [] { card_data_writes_reset(); }},
  };
  parity_trace_reset();
  parity_trace_config(0, 0, 136, 0, watch, 1);
  for (const auto& c : cases) {
    ASSERT_EQ(g_psx_store_armed, 0u) << c.what;
    c.arm();
    EXPECT_EQ(g_psx_store_armed, c.bit) << c.what;
    c.disarm();
    EXPECT_EQ(g_psx_store_armed, 0u) << c.what;
  }
  parity_trace_config(0, 0, 136, 0, nullptr, 0);
  parity_trace_reset();
}

TEST_F(MemoryMap, BiosImageLoadsWithItsWordSum) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bios_.size(); i += 4) sum += le32(&bios_[i]);
  EXPECT_EQ(memory_get_bios_checksum(), sum);

  auto dir = test_support::temp_dir();
  std::vector<uint8_t> longer = bios_;
  longer.resize(600000, 0xEE);
  {
    std::ofstream(dir / "long.bin", std::ios::binary).write(reinterpret_cast<const char*>(longer.data()), longer.size());
  }
  memory_init((dir / "long.bin").c_str());
  EXPECT_EQ(memory_get_bios_checksum(), sum) << "only the first 512 KiB count";
  EXPECT_EQ(psx_read_word(0xBFC7FFFCu), le32(&bios_[PSX_BIOS_SIZE - 4]));
}

TEST_F(MemoryMap, MemoryInitClearsTheMachineButKeepsModWindows) {
  const uint32_t a = psx_mod_memory_alloc(4, 4);
  psx_write_word(a, 0x12345678u);
  psx_write_word(0x80000100u, 1);
  psx_write_word(0x1F800000u, 1);
  psx_write_word(0x1F801060u, 0xB88u);
  psx_write_word(0x1F801000u, 0x1F000000u);
  PSX_STORE(i_stat, 5u);
  PSX_STORE(i_mask, 5u);
  memory_init_from_image(bios_.data(), bios_.size());
  EXPECT_EQ(psx_read_word(0x80000100u), 0u);
  EXPECT_EQ(psx_read_word(0x1F800000u), 0u);
  EXPECT_EQ(ram_size_reg, 0u);
  EXPECT_EQ(mem_ctrl[0], 0u);
  EXPECT_EQ(PSX_LOAD(i_stat), 0u);
  EXPECT_EQ(PSX_LOAD(i_mask), 0u);
  EXPECT_EQ(psx_read_word(a), 0x12345678u);
  EXPECT_EQ(memory_init_from_image(bios_.data(), PSX_BIOS_SIZE - 1), 0) << "a short image is refused";
}

using MemoryInitDeath = MemoryMap;

TEST_F(MemoryInitDeath, MissingOrShortBiosFileEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto dir = test_support::temp_dir();
  std::vector<uint8_t> shortfile(524287, 1);
  {
    std::ofstream(dir / "short.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(shortfile.data()), shortfile.size());
  }
  const std::string missing = (dir / "missing.bin").string();
  const std::string shortp = (dir / "short.bin").string();
  EXPECT_EXIT(memory_init(missing.c_str()), ::testing::ExitedWithCode(1),
              "FATAL: cannot open BIOS file: .*missing.bin");
  EXPECT_EXIT(memory_init(shortp.c_str()), ::testing::ExitedWithCode(1),
              "FATAL: BIOS file .*short.bin is 524287 bytes \\(expected 524288\\)");
}

TEST_F(MemoryMap, LowBootScratchClearsTheFirstSixteenBytes) {
  for (uint32_t a = 0; a < 20; a += 4) psx_write_word(0x80000000u + a, 0xFFFFFFFFu);
  memory_clear_low_boot_scratch();
  for (uint32_t a = 0; a < 16; a += 4) EXPECT_EQ(psx_read_word(0x80000000u + a), 0u);
  EXPECT_EQ(psx_read_word(0x80000010u), 0xFFFFFFFFu);
}

}  // namespace
