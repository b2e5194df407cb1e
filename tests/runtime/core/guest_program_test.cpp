// A real R3000 program built with the mipsel toolchain, loaded into guest RAM
// through the memory map: its bytes, its entry point and its fetch timing.
#include <gtest/gtest.h>

#include <cstring>

#include "clock_fakes.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t off) {
  return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t off) { return static_cast<uint16_t>(b[off] | b[off + 1] << 8); }

class GuestProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    clock_fakes::install();
    bin_ = test_support::guest_binary("hello");
    elf_ = test_support::read_file(test_support::guest_dir() / "hello.elf");
    ASSERT_GE(bin_.size(), 64u);
    ASSERT_GE(elf_.size(), 52u);
  }
  void TearDown() override {
    clock_fakes::uninstall();
    test_support::reset_core();
  }
  void load_at(uint32_t base) {
    for (size_t i = 0; i + 4 <= bin_.size(); i += 4) psx_write_word(base + static_cast<uint32_t>(i), le32(bin_, i));
  }
  CPUState ctx_;
  std::vector<uint8_t> bin_, elf_;
};

TEST_F(GuestProgram, ElfIsALittleEndianR3000ImageEnteredAtTheGameBase) {
  EXPECT_EQ(std::memcmp(elf_.data(), "\x7f" "ELF", 4), 0);
  EXPECT_EQ(elf_[4], 1) << "32-bit";
  EXPECT_EQ(elf_[5], 1) << "little-endian";
  EXPECT_EQ(le16(elf_, 18), 8) << "EM_MIPS";
  EXPECT_EQ(le32(elf_, 24), 0x80010000u) << "entry";
  // The first loadable segment holds exactly the bytes of the flat binary.
  const uint32_t phoff = le32(elf_, 28);
  const uint16_t phnum = le16(elf_, 44), phentsize = le16(elf_, 42);
  bool found = false;
  for (uint16_t i = 0; i < phnum && !found; i++) {
    const size_t ph = phoff + static_cast<size_t>(i) * phentsize;
    if (le32(elf_, ph) != 1) continue;  // PT_LOAD
    found = true;
    EXPECT_EQ(le32(elf_, ph + 8), 0x80010000u) << "p_vaddr";
    const uint32_t off = le32(elf_, ph + 4), filesz = le32(elf_, ph + 16);
    ASSERT_LE(filesz, bin_.size());
    EXPECT_EQ(std::memcmp(elf_.data() + off, bin_.data(), filesz), 0);
  }
  EXPECT_TRUE(found);
}

TEST_F(GuestProgram, LoadedBytesAreVisibleThroughEverySegmentAndMirror) {
  load_at(0x80010000u);
  for (size_t i = 0; i + 4 <= bin_.size(); i += 4) {
    const uint32_t w = le32(bin_, i), o = static_cast<uint32_t>(i);
    ASSERT_EQ(psx_read_word(0x00010000u + o), w) << i;
    ASSERT_EQ(psx_read_word(0xA0010000u + o), w) << i;
    ASSERT_EQ(psx_read_word(0x80610000u + o), w) << i;
    ASSERT_EQ(psx_cyc_load_word(&ctx_, 0x80010000u + o, 8, 1u << 29), w) << "the inline RAM path, " << i;
  }
  // The entry instruction is crt0's first: lui t0, hi(__bss_start).
  const uint32_t entry = psx_read_word(0x80010000u);
  EXPECT_EQ(entry >> 26, 0x0Fu) << "LUI";
  EXPECT_EQ((entry >> 16) & 31, 8u) << "into t0";
  // crt0 ends in the spin loop at _exit: a branch to itself.
  bool spin = false;
  for (size_t i = 0; i + 4 <= bin_.size(); i += 4) spin |= psx_read_word(0x80010000u + static_cast<uint32_t>(i)) == 0x1000FFFFu;
  EXPECT_TRUE(spin);
}

TEST_F(GuestProgram, StraightLineFetchCostsOneFillPerLine) {
  load_at(0x80010000u);
  psx_icache_reset();
  const uint32_t words = static_cast<uint32_t>(bin_.size() / 4);
  const uint64_t before = psx_get_cycle_count();
  for (uint32_t i = 0; i < words; i++) psx_icache_fetch(&ctx_, 0x80010000u + 4 * i);
  EXPECT_EQ(psx_get_cycle_count() - before, 7ull * ((words + 3) / 4));
  // The same code through KSEG1 is uncached: 4 cycles for every word.
  const uint64_t mid = psx_get_cycle_count();
  for (uint32_t i = 0; i < words; i++) psx_icache_fetch(&ctx_, 0xA0010000u + 4 * i);
  EXPECT_EQ(psx_get_cycle_count() - mid, 4ull * words);
}

}  // namespace
