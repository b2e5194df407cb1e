// A BIOS image's identity against the descriptor its code was compiled from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "tests/support/synthetic_bios.h"

namespace {

TEST(BiosBackend, ImageIdentityIsCheckedAgainstTheDescriptor) {
  std::vector<uint8_t> rom = synth::rom();
  char err[512];
  EXPECT_EQ(psx_bios_image_verify(&synth::image(), rom.data(), rom.size(), err, sizeof err), 1) << err;
  const struct {
    const char* name;
    size_t offset;  // byte flipped, or SIZE_MAX for a short image
    const char* reason;
  } cases[] = {{"short", SIZE_MAX, "size"}, {"first byte", 0, "CRC-32"}, {"last byte", PSX_BIOS_SIZE - 1, "CRC-32"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = rom;
    if (c.offset == SIZE_MAX) bad.resize(bad.size() - 4);
    else bad[c.offset] ^= 0x01;
    EXPECT_EQ(psx_bios_image_verify(&synth::image(), bad.data(), bad.size(), err, sizeof err), 0) << c.name;
    EXPECT_NE(std::strstr(err, c.reason), nullptr) << c.name << ": " << err;
  }
  // Same CRC and size, different word sum or SHA-256: each digest is checked.
  PsxBiosImage other = synth::image();
  other.image_wordsum ^= 1;
  EXPECT_EQ(psx_bios_image_verify(&other, rom.data(), rom.size(), err, sizeof err), 0);
  EXPECT_NE(std::strstr(err, "word sum"), nullptr) << err;
  other = synth::image();
  const std::string wrong(64, '0');
  other.sha256 = wrong.c_str();
  EXPECT_EQ(psx_bios_image_verify(&other, rom.data(), rom.size(), err, sizeof err), 0);
  EXPECT_NE(std::strstr(err, "SHA-256"), nullptr) << err;
}

TEST(BiosBackend, UnknownDigestsMatchNoImage) {
  if (VedoDAZU_psx_bios_image.sha256) GTEST_SKIP() << "this build was configured with the BIOS digests";
  const std::vector<uint8_t>& rom = synth::rom();
  char err[512];
  EXPECT_EQ(psx_bios_image_verify(&VedoDAZU_psx_bios_image, rom.data(), rom.size(), err, sizeof err), 0);
  EXPECT_NE(std::strstr(err, "unknown"), nullptr) << err;
}

}  // namespace
