#pragma once
// CD-ROM sector layout helpers shared by the image readers: the sync pattern,
// the per-track-mode storage table (stored size and user-data offset), and the
// EDC / Reed-Solomon ECC generators used to rebuild sectors.
#include <cstddef>
#include <cstdint>

namespace PS1 {

// Track type, in the order of the CHD track metadata words.
enum class CHDTrackMode : int {
  MODE1 = 0,
  MODE1_RAW = 1,
  MODE2 = 2,
  MODE2_FORM1 = 3,
  MODE2_FORM2 = 4,
  MODE2_FORM_MIX = 5,
  MODE2_RAW = 6,
  AUDIO = 7,
};

constexpr uint32_t kCdRawSectorBytes = 2352;
constexpr uint32_t kCdUserDataBytes = 2048;
extern const uint8_t kCdSyncPattern[12];

struct CdModeLayout {
  const char* chd_name;   // CHD metadata TYPE word
  const char* cue_name;   // CUE TRACK type word (null when a CUE sheet has none)
  uint32_t stored_bytes;  // bytes one sector occupies in the image file
  uint32_t user_offset;   // offset of the 2048 bytes of user data in the stored sector
};

// One table for CUE/BIN, raw images and CHD alike.
const CdModeLayout& cd_mode_layout(CHDTrackMode mode);
// Parses a CHD TYPE word (exact, upper case); false for anything else.
bool cd_mode_from_chd_name(const char* word, CHDTrackMode* out);
// Parses a CUE TRACK type word (any case); false for an unknown word.
bool cd_mode_from_cue_name(const char* word, CHDTrackMode* out);

// True when the 12 bytes are the sector sync pattern.
bool cd_has_sync(const uint8_t* sector);

// EDC (CRC with polynomial 0xD8018001, reflected, seed 0) over n bytes.
uint32_t cd_edc_compute(const uint8_t* data, size_t n);
// Writes the P and Q parity (bytes 2076..2351) of a raw sector over bytes
// 12..2075; a Mode 2 sector (byte 15 = 2) counts its header as zeros.
void cd_ecc_generate(uint8_t* sector);
// True when the P and Q parity of the sector matches its bytes 12..2075.
bool cd_ecc_verify(const uint8_t* sector);

// Builds a complete raw sector for an LBA (absolute time LBA + 150): Mode 1
// from 2048 bytes of user data, Mode 2 Form 1 (2048 bytes) and Form 2 (2324
// bytes) with the given 4-byte subheader.
void cd_build_mode1(uint32_t lba, const uint8_t* user2048, uint8_t* out2352);
void cd_build_mode2_form1(uint32_t lba, const uint8_t subheader[4], const uint8_t* user2048,
                          uint8_t* out2352);
void cd_build_mode2_form2(uint32_t lba, const uint8_t subheader[4], const uint8_t* user2324,
                          uint8_t* out2352);

}  // namespace PS1
