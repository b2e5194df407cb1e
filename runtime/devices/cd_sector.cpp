#include "runtime/devices/cd_sector.h"

#include <cstring>
#include <strings.h>

namespace PS1 {

const uint8_t kCdSyncPattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

const CdModeLayout kLayouts[8] = {
    {"MODE1", "MODE1/2048", 2048, 0},
    {"MODE1_RAW", "MODE1/2352", 2352, 16},
    {"MODE2", "MODE2/2336", 2336, 8},
    {"MODE2_FORM1", nullptr, 2048, 0},
    {"MODE2_FORM2", nullptr, 2324, 0},
    {"MODE2_FORM_MIX", nullptr, 2336, 8},
    {"MODE2_RAW", "MODE2/2352", 2352, 24},
    {"AUDIO", "AUDIO", 2352, 24},
};

struct Tables {
  uint32_t edc[256];
  uint8_t f[256];
  uint8_t b[256];
  Tables() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t e = i;
      for (int k = 0; k < 8; k++) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
      edc[i] = e;
      const uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
      f[i] = uint8_t(j);
      b[i ^ j] = uint8_t(i);
    }
  }
};

const Tables& tables() {
  static const Tables s_tables;
  return s_tables;
}

// Reed-Solomon product code over the 2064 bytes at sector+12 (two byte planes).
void ecc_block(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult,
               uint32_t minor_inc, uint8_t* dest) {
  const auto& t = tables();
  const uint32_t size = major_count * minor_count;
  for (uint32_t major = 0; major < major_count; major++) {
    uint32_t index = (major >> 1) * major_mult + (major & 1);
    uint8_t a = 0, b = 0;
    for (uint32_t minor = 0; minor < minor_count; minor++) {
      const uint8_t v = src[index];
      index += minor_inc;
      if (index >= size) index -= size;
      a ^= v;
      b ^= v;
      a = t.f[a];
    }
    a = t.b[t.f[a] ^ b];
    dest[major] = a;
    dest[major + major_count] = a ^ b;
  }
}

uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

void write_header(uint8_t* out, uint32_t lba, uint8_t mode) {
  std::memcpy(out, kCdSyncPattern, 12);
  const uint32_t a = lba + 150;
  out[12] = bcd(a / 4500);
  out[13] = bcd((a / 75) % 60);
  out[14] = bcd(a % 75);
  out[15] = mode;
}

void put_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

const CdModeLayout& cd_mode_layout(CHDTrackMode mode) {
  int i = static_cast<int>(mode);
  if (i < 0 || i > 7) i = 6;
  return kLayouts[i];
}

bool cd_mode_from_chd_name(const char* word, CHDTrackMode* out) {
  for (int i = 0; i < 8; i++)
    if (std::strcmp(word, kLayouts[i].chd_name) == 0) {
      *out = static_cast<CHDTrackMode>(i);
      return true;
    }
  return false;
}

bool cd_mode_from_cue_name(const char* word, CHDTrackMode* out) {
  for (int i = 0; i < 8; i++)
    if (kLayouts[i].cue_name && strcasecmp(word, kLayouts[i].cue_name) == 0) {
      *out = static_cast<CHDTrackMode>(i);
      return true;
    }
  return false;
}

bool cd_has_sync(const uint8_t* sector) { return std::memcmp(sector, kCdSyncPattern, 12) == 0; }

uint32_t cd_edc_compute(const uint8_t* data, size_t n) {
  const auto& t = tables();
  uint32_t edc = 0;
  for (size_t i = 0; i < n; i++) edc = (edc >> 8) ^ t.edc[(edc ^ data[i]) & 0xFF];
  return edc;
}

void cd_ecc_generate(uint8_t* sector) {
  // Mode 2 parity is computed with the header taken as zero.
  uint8_t hdr[4] = {0, 0, 0, 0};
  const bool mode2 = sector[15] == 2;
  if (mode2) {
    std::memcpy(hdr, sector + 12, 4);
    std::memset(sector + 12, 0, 4);
  }
  ecc_block(sector + 12, 86, 24, 2, 86, sector + 2076);
  ecc_block(sector + 12, 52, 43, 86, 88, sector + 2248);
  if (mode2) std::memcpy(sector + 12, hdr, 4);
}

bool cd_ecc_verify(const uint8_t* sector) {
  uint8_t copy[kCdRawSectorBytes];
  std::memcpy(copy, sector, kCdRawSectorBytes);
  cd_ecc_generate(copy);
  return std::memcmp(copy + 2076, sector + 2076, 276) == 0;
}

void cd_build_mode1(uint32_t lba, const uint8_t* user, uint8_t* out) {
  write_header(out, lba, 1);
  std::memcpy(out + 16, user, 2048);
  put_le32(out + 2064, cd_edc_compute(out, 2064));
  std::memset(out + 2068, 0, 8);
  cd_ecc_generate(out);
}

void cd_build_mode2_form1(uint32_t lba, const uint8_t sub[4], const uint8_t* user, uint8_t* out) {
  write_header(out, lba, 2);
  std::memcpy(out + 16, sub, 4);
  std::memcpy(out + 20, sub, 4);
  std::memcpy(out + 24, user, 2048);
  put_le32(out + 2072, cd_edc_compute(out + 16, 2056));
  cd_ecc_generate(out);
}

void cd_build_mode2_form2(uint32_t lba, const uint8_t sub[4], const uint8_t* user, uint8_t* out) {
  write_header(out, lba, 2);
  std::memcpy(out + 16, sub, 4);
  std::memcpy(out + 20, sub, 4);
  std::memcpy(out + 24, user, 2324);
  put_le32(out + 2348, cd_edc_compute(out + 16, 2332));
}

}  // namespace PS1
