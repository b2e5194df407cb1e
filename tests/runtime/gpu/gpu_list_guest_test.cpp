// The gpu_list guest program run by the interpreter: display set-up through
// GP1, CLUT by CPU stores, texture by DMA block mode, ordering table by
// channel 6, the list by channel 2 and a read-back through GPUREAD. VRAM must
// equal the same words sent straight to GP0.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../guest/gpu_list_data.h"
#include "../core/interp_fixture.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interrupts.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "tests/support/test_paths.h"

namespace {

class GpuListGuest : public interp_test::InterpTest {};

TEST_F(GpuListGuest, RunsAndMatchesTheWordStream) {
  gr_set_backend_table_for_test(nullptr, 0);
  gpu_init();
  const std::vector<uint8_t> bin = test_support::guest_binary("gpu_list");
  ASSERT_GE(bin.size(), 64u);
  for (size_t i = 0; i + 4 <= bin.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, bin.data() + i, 4);
    psx_write_word(0x80010000u + uint32_t(i), w);
  }
  const uint32_t exit_pc = test_support::guest_exit_pc(bin);
  ASSERT_NE(exit_pc, 0u);
  // No compiled form exists for any of it: every RAM page runs interpreted.
  std::vector<uint32_t> all(dirty_ram_get_bitmap_word_count(), 0xFFFFFFFFu);
  dirty_ram_set_bitmap_words(all.data(), uint32_t(all.size()));
  ctx.gpr[29] = 0x801FFF00u;
  ASSERT_TRUE(run_to(0x80010000u, exit_pc, 200000)) << std::hex << ctx.pc;
  EXPECT_EQ(ram_word(0x80000100u), 0u) << "main's result";
  const uint32_t dicr = ram_word(0x801F0000u);
  EXPECT_TRUE(dicr & (1u << 26)) << std::hex << dicr;
  EXPECT_TRUE(i_stat & (1u << PSX_IRQ_DMA)) << "completion interrupt raised";
  std::vector<uint32_t> read_guest;
  for (int i = 0; i < kGpuListReadWords; ++i) read_guest.push_back(ram_word(0x801F0004u + 4u * i));
  const std::vector<uint16_t> vram_guest(gpu_get_vram(), gpu_get_vram() + 1024 * 512);

  gpu_init();
  for (unsigned int w : kGpuListGp1) gpu_write_gp1(w);
  for (unsigned int w : kGpuListEnv) gpu_write_gp0(w);
  for (unsigned int w : kGpuListClutCmd) gpu_write_gp0(w);
  for (unsigned int w : kGpuListClut) gpu_write_gp0(w);
  for (unsigned int w : kGpuListTexCmd) gpu_write_gp0(w);
  for (int i = 0; i < kGpuListTexWords; ++i) gpu_write_gp0(GPU_LIST_TEX_WORD(i));
  for (unsigned int w : kGpuListPktFill) gpu_write_gp0(w);
  for (unsigned int w : kGpuListPktSprite) gpu_write_gp0(w);
  for (unsigned int w : kGpuListPktTri) gpu_write_gp0(w);
  for (unsigned int w : kGpuListReadCmd) gpu_write_gp0(w);
  std::vector<uint32_t> read_direct;
  for (int i = 0; i < kGpuListReadWords; ++i) read_direct.push_back(gpu_read_gpuread());
  EXPECT_TRUE(vram_guest == std::vector<uint16_t>(gpu_get_vram(), gpu_get_vram() + 1024 * 512));
  EXPECT_EQ(read_guest, read_direct);
}

}  // namespace
