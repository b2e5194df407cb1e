// A mipsel-built guest driver (tests/guest/cdrom_read.c) run by the R3000
// interpreter against the real drive, memory map, clock and DMA channel 3:
// Init, Setloc, ReadN, 100 sectors by DMA; the CRC it computes must equal the
// host's CRC of those sectors of the fixture image.
#include <fstream>

#include "runtime/core/psx_cycles.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/crc32.h"
#include "tests/runtime/core/interp_fixture.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

class CdromGuest : public interp_test::InterpTest {
 protected:
  void TearDown() override {
    cdrom_init("");
    InterpTest::TearDown();
  }
};

TEST_F(CdromGuest, DriverReadsOneHundredSectorsByDma) {
  const auto& disc = test_support::disc_set();
  ASSERT_GE(disc.data_sectors, 116u);
  cdrom_init(disc.cue.c_str());
  ASSERT_EQ(cdrom_has_disc(), 1);

  const std::vector<uint8_t> bin = test_support::guest_binary("cdrom_read");
  ASSERT_GE(bin.size(), 64u);
  for (size_t i = 0; i + 4 <= bin.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, bin.data() + i, 4);
    put(0x80010000u + static_cast<uint32_t>(i), {w});
  }
  const uint32_t exit_pc = test_support::guest_exit_pc(bin);
  ASSERT_NE(exit_pc, 0u) << "crt0's spin at _exit";
  // Enter main as crt0 would, returning to _exit (calls need a BIOS back end; main makes none).
  uint32_t main_pc = 0;
  for (uint32_t a = 0x80010000u; a < exit_pc && !main_pc; a += 4)
    if (ram_word(a) >> 26 == 3) main_pc = 0x80000000u | (ram_word(a) & 0x03FFFFFFu) << 2;
  ASSERT_NE(main_pc, 0u) << "crt0's call of main";
  ctx.gpr[29] = 0x801FFF00u;
  ctx.gpr[31] = exit_pc;
  ctx.gpr[2] = 0xDEADBEEFu;
  const uint64_t start = psx_get_cycle_count();
  ASSERT_TRUE(run_to(main_pc, exit_pc, 100000000)) << "stopped at " << std::hex << ctx.pc;
  EXPECT_EQ(ctx.gpr[2], 0u) << "main's result: the failing step";
  EXPECT_EQ(ram_word(0x801F0004u), 100u) << "sectors moved";
  EXPECT_GE(psx_get_cycle_count() - start, 903168u + 99u * 451584u) << "at single speed";

  std::ifstream iso(disc.iso, std::ios::binary);
  std::vector<uint8_t> want(100 * 2048);
  iso.seekg(16 * 2048);
  iso.read(reinterpret_cast<char*>(want.data()), static_cast<std::streamsize>(want.size()));
  EXPECT_EQ(ram_word(0x801F0000u), crc32_compute(want.data(), want.size()));
}

}  // namespace
