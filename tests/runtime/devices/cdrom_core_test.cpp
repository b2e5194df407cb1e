// The CD-ROM drive inside the real execution core: guest-width accesses
// through the memory map, device stepping by the guest clock, interrupt line 2
// in I_STAT, and sector data moved by DMA channel 3 into guest RAM. The
// session is the one a guest driver performs: Init, Setloc, ReadN, then per
// sector acknowledge, request and a DMA block, with a CRC-32 over the data.
#include <gtest/gtest.h>

#include <fstream>

#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/crc32.h"
#include "tests/support/core_machine.h"
#include "tests/support/disc_fixtures.h"

namespace {

constexpr uint32_t kIndex = 0x1F801800, kCmd = 0x1F801801, kParam = 0x1F801802, kFlag = 0x1F801803;
constexpr uint32_t kDpcr = 0x1F8010F0, kMadr3 = 0x1F8010B0, kBcr3 = 0x1F8010B4, kChcr3 = 0x1F8010B8;

class CdromInCore : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    cdrom_init(test_support::disc_set().cue.c_str());
    ASSERT_EQ(cdrom_has_disc(), 1);
    i_mask = 1u << PSX_IRQ_CDROM;
  }
  void TearDown() override {
    cdrom_init("");
    test_support::reset_core();
  }
  void run(uint32_t n) {
    for (uint32_t k = 0; k < n; k += 64) psx_advance_cycles(64);
  }
  uint8_t flag() {
    psx_write_byte(kIndex, 1);
    return psx_read_byte(kFlag) & 7;
  }
  // Waits (polling as a guest would) for a code; returns it, 0 on time-out.
  uint8_t wait_code(uint32_t limit = 40000000) {
    for (uint32_t t = 0; t < limit; t += 256) {
      if (uint8_t f = flag()) return f;
      run(256);
    }
    return 0;
  }
  void ack() {
    psx_write_byte(kIndex, 1);
    psx_write_byte(kFlag, 0x1F);
    i_stat = i_stat & ~(1u << PSX_IRQ_CDROM);
  }
  void command(uint8_t c, std::initializer_list<uint8_t> params = {}) {
    psx_write_byte(kIndex, 0);
    for (uint8_t p : params) psx_write_byte(kParam, p);
    psx_write_byte(kCmd, c);
  }
  CPUState ctx_{};
};

TEST_F(CdromInCore, InitSetlocReadNAndOneHundredSectorsByDma) {
  const auto& disc = test_support::disc_set();
  ASSERT_GE(disc.data_sectors, 116u);
  command(0x0A);
  ASSERT_EQ(wait_code(), 3);
  ack();
  ASSERT_EQ(wait_code(), 2);
  ack();
  command(0x02, {0x00, 0x02, 0x16});  // 00:02:16 = LBA 16
  ASSERT_EQ(wait_code(), 3);
  ack();
  command(0x06);
  ASSERT_EQ(wait_code(), 3);
  ack();
  const uint64_t read_start = psx_cycle_count;
  bool saw_line = false;
  psx_write_word(kDpcr, psx_read_word(kDpcr) | 0x8000u);
  uint32_t crc = 0xFFFFFFFFu;
  for (int s = 0; s < 100; s++) {
    for (uint32_t t = 0; t < 2000000 && !(i_stat & (1u << PSX_IRQ_CDROM)); t += 256) run(256);
    saw_line |= (i_stat & (1u << PSX_IRQ_CDROM)) != 0;
    ASSERT_EQ(flag(), 1) << "sector " << s;
    ack();
    psx_write_byte(kIndex, 0);
    psx_write_byte(kFlag, 0x80);
    psx_write_word(kMadr3, 0x00100000u);
    psx_write_word(kBcr3, 0x00010200u);  // one block of 512 words
    psx_write_word(kChcr3, 0x11000000u);
    for (int t = 0; t < 10000 && (psx_read_word(kChcr3) & 0x01000000u); t++) run(64);
    ASSERT_EQ(psx_read_word(kChcr3) & 0x01000000u, 0u) << "DMA finished, sector " << s;
    uint8_t buf[2048];
    for (uint32_t i = 0; i < 2048; i++) buf[i] = psx_read_byte(0x80100000u + i);
    crc = crc32_update(crc, buf, sizeof buf);
    psx_write_byte(kIndex, 0);
    psx_write_byte(kFlag, 0x00);
  }
  command(0x09);
  ASSERT_EQ(wait_code(), 3);
  ack();
  EXPECT_TRUE(saw_line);
  // 100 sectors at single speed: 2 periods to the first, one per sector after.
  EXPECT_GE(psx_cycle_count - read_start, 903168u + 99u * 451584u);

  std::ifstream iso(disc.iso, std::ios::binary);
  std::vector<uint8_t> want(100 * 2048);
  iso.seekg(16 * 2048);
  iso.read(reinterpret_cast<char*>(want.data()), static_cast<std::streamsize>(want.size()));
  EXPECT_EQ(crc ^ 0xFFFFFFFFu, crc32_compute(want.data(), want.size()));
}

}  // namespace
