// The gpu_list guest program's work done through the memory map, the real DMA
// controller (block mode, ordering-table clear, linked list) and the GPU,
// compared with the same words sent straight to GP0; the read-back words and
// the channel 2 completion interrupt are checked too.
#include <gtest/gtest.h>

#include <vector>

#include "../../guest/gpu_list_data.h"
#include "../../support/core_machine.h"
#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"

namespace {

constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;
constexpr uint32_t kDpcr = 0x1F8010F0u, kDicr = 0x1F8010F4u;
constexpr uint32_t madr(int c) { return 0x1F801080u + 16u * c; }
constexpr uint32_t bcr(int c) { return madr(c) + 4u; }
constexpr uint32_t chcr(int c) { return madr(c) + 8u; }

template <size_t N>
void port(uint32_t addr, const unsigned int (&words)[N]) {
  for (unsigned int w : words) psx_write_word(addr, w);
}

// Runs DMA until the channel's start bit clears; false when it never does.
bool wait_channel(int c) {
  for (int step = 0; step < 100000; ++step) {
    if (!(psx_read_word(chcr(c)) & 0x01000000u)) return true;
    const uint32_t n = dma_cycles_to_internal_event();
    dma_advance(n == 0xFFFFFFFFu || n == 0 ? 64 : n);
  }
  return false;
}

std::vector<uint32_t> tex_words() {
  std::vector<uint32_t> t;
  for (int i = 0; i < kGpuListTexWords; ++i) t.push_back(GPU_LIST_TEX_WORD(i));
  return t;
}

class GpuListProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    gr_set_backend_table_for_test(nullptr, 0);
    gpu_init();
  }
  static std::vector<uint16_t> vram() { return {gpu_get_vram(), gpu_get_vram() + 1024 * 512}; }
};

TEST_F(GpuListProgram, DmaPathDrawsWhatTheWordsDraw) {
  // ---- through the memory map and DMA, as the guest program does ----
  const uint32_t tex = 0x100000, ot = 0x101000, pkts = 0x102000;
  port(kGp1, kGpuListGp1);
  port(kGp0, kGpuListEnv);
  port(kGp0, kGpuListClutCmd);
  port(kGp0, kGpuListClut);
  const std::vector<uint32_t> t = tex_words();
  for (size_t i = 0; i < t.size(); ++i) psx_write_word(tex + 4 * uint32_t(i), t[i]);
  psx_write_word(kDpcr, psx_read_word(kDpcr) | 0x08000800u);
  psx_write_word(kDicr, 0x00840000u);
  psx_write_word(kGp1, 0x04000002u);
  port(kGp0, kGpuListTexCmd);
  psx_write_word(madr(2), tex);
  psx_write_word(bcr(2), (kGpuListTexWords / kGpuListTexBlock) << 16 | kGpuListTexBlock);
  psx_write_word(chcr(2), 0x01000201u);
  ASSERT_TRUE(wait_channel(2));
  psx_write_word(kDicr, 0x04840000u);  // acknowledge the upload's flag: the list needs a fresh edge
  i_stat = 0;

  psx_write_word(madr(6), ot + 4 * (kGpuListOtEntries - 1));
  psx_write_word(bcr(6), kGpuListOtEntries);
  psx_write_word(chcr(6), 0x11000002u);
  ASSERT_TRUE(wait_channel(6));
  const unsigned int* bodies[3] = {kGpuListPktFill, kGpuListPktSprite, kGpuListPktTri};
  const uint32_t sizes[3] = {3, 4, 4};
  for (int p = 0; p < 3; ++p) {
    const uint32_t entry = ot + 4 * kGpuListPktSlot[p], at = pkts + 0x40 * uint32_t(p);
    for (uint32_t k = 0; k < sizes[p]; ++k) psx_write_word(at + 4 + 4 * k, bodies[p][k]);
    psx_write_word(at, sizes[p] << 24 | (psx_read_word(entry) & 0xFFFFFF));
    psx_write_word(entry, (psx_read_word(entry) & 0xFF000000u) | at);
  }
  psx_write_word(madr(2), ot + 4 * (kGpuListOtEntries - 1));
  psx_write_word(bcr(2), 0);
  psx_write_word(chcr(2), 0x01000401u);
  ASSERT_TRUE(wait_channel(2));
  const uint32_t dicr = psx_read_word(kDicr);
  EXPECT_TRUE(dicr & (1u << 26)) << std::hex << dicr;
  EXPECT_EQ(i_stat & (1u << PSX_IRQ_DMA), 1u << PSX_IRQ_DMA) << "completion interrupt raised";
  port(kGp0, kGpuListReadCmd);
  std::vector<uint32_t> read_dma;
  for (int i = 0; i < kGpuListReadWords; ++i) read_dma.push_back(psx_read_word(kGp0));
  const std::vector<uint16_t> via_dma = vram();

  // ---- the same words straight into GP0 ----
  gpu_init();
  for (unsigned int w : kGpuListGp1) gpu_write_gp1(w);
  for (unsigned int w : kGpuListEnv) gpu_write_gp0(w);
  for (unsigned int w : kGpuListClutCmd) gpu_write_gp0(w);
  for (unsigned int w : kGpuListClut) gpu_write_gp0(w);
  for (unsigned int w : kGpuListTexCmd) gpu_write_gp0(w);
  for (uint32_t w : t) gpu_write_gp0(w);
  for (int p = 0; p < 3; ++p)
    for (uint32_t k = 0; k < sizes[p]; ++k) gpu_write_gp0(bodies[p][k]);
  for (unsigned int w : kGpuListReadCmd) gpu_write_gp0(w);
  std::vector<uint32_t> read_direct;
  for (int i = 0; i < kGpuListReadWords; ++i) read_direct.push_back(gpu_read_gpuread());
  EXPECT_TRUE(via_dma == vram()) << "VRAM after the DMA path equals VRAM after the words";
  EXPECT_EQ(read_dma, read_direct);

  // The read-back is the sprite: texel (u, v) = (u + v) & 15 through the CLUT;
  // entry 0 is 0x0000, transparent, so the fill shows through.
  const uint16_t* clut = gpu_get_vram() + 480 * 1024;
  auto texel = [&](int i) { return uint32_t(clut[i & 15] ? clut[i & 15] : 0x0842); };
  std::vector<uint32_t> expect;
  for (int row = 0; row < 2; ++row)
    for (int u = 0; u < 8; u += 2) expect.push_back(texel(u + row) | texel(u + 1 + row) << 16);
  EXPECT_EQ(read_direct, expect);
  EXPECT_EQ(gpu_get_vram()[45 * 1024 + 45], 0x03FF) << "the triangle";
  EXPECT_EQ(gpu_get_vram()[200 * 1024 + 300], 0x0842) << "the fill";
}

}  // namespace
