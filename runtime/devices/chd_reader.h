#pragma once
// A small read-only reader for CHD version 5 CD images: header, metadata by
// tag, one hunk at a time. Hunk maps may be uncompressed or compressed; CD
// hunks may be stored plain or with the cdlz (LZMA), cdzl (deflate), cdfl
// (FLAC) and cdzs (Zstandard) codecs. Parent-linked images and older versions
// are refused. Every size and offset taken from the file is bounded before use.
#include <cstdint>
#include <string>

enum ChdError : int {
  CHDERR_NONE = 0,
  CHDERR_OUT_OF_MEMORY = 2,
  CHDERR_INVALID_FILE = 3,
  CHDERR_INVALID_PARAMETER = 4,
  CHDERR_INVALID_DATA = 5,
  CHDERR_FILE_NOT_FOUND = 6,
  CHDERR_REQUIRES_PARENT = 7,
  CHDERR_READ_ERROR = 9,
  CHDERR_CODEC_ERROR = 11,
  CHDERR_HUNK_OUT_OF_RANGE = 13,
  CHDERR_DECOMPRESSION_ERROR = 14,
  CHDERR_UNSUPPORTED_VERSION = 18,
  CHDERR_METADATA_NOT_FOUND = 19,
  CHDERR_UNSUPPORTED_FORMAT = 20,
};

constexpr uint32_t chd_tag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}
constexpr uint32_t kChdCodecCdZlib = chd_tag('c', 'd', 'z', 'l');
constexpr uint32_t kChdCodecCdLzma = chd_tag('c', 'd', 'l', 'z');
constexpr uint32_t kChdCodecCdFlac = chd_tag('c', 'd', 'f', 'l');
constexpr uint32_t kChdCodecCdZstd = chd_tag('c', 'd', 'z', 's');
constexpr uint32_t kChdMetaCdTrack2 = chd_tag('C', 'H', 'T', '2');
constexpr uint32_t kChdMetaCdTrack = chd_tag('C', 'H', 'T', 'R');
constexpr uint32_t kChdCdFrameBytes = 2448;  // 2352 sector bytes + 96 subcode bytes

struct ChdHeader {
  uint32_t length = 0;
  uint32_t version = 0;
  uint32_t compression[4] = {0, 0, 0, 0};
  uint64_t logical_bytes = 0;
  uint64_t map_offset = 0;
  uint64_t meta_offset = 0;
  uint32_t hunk_bytes = 0;
  uint32_t unit_bytes = 0;
  uint32_t hunk_count = 0;
  uint8_t raw_sha1[20] = {};
  uint8_t sha1[20] = {};
  uint8_t parent_sha1[20] = {};
};

struct ChdFile;

// Per-file counters, for tools and tests.
struct ChdStats {
  uint64_t hunks_read = 0;          // hunks decoded (cache misses of the caller)
  uint64_t hunks_by_codec[4] = {};  // by compressor slot
  uint64_t hunks_uncompressed = 0;
  uint64_t hunks_copied = 0;        // map entries naming an earlier hunk
  uint64_t frames_ecc_restored = 0; // frames whose sync and ECC were rebuilt
};

// Opens read-only; parents are never opened. On failure *out is null and
// `message` (optional) explains.
ChdError chd_reader_open(const char* path, ChdFile** out, std::string* message = nullptr);
void chd_reader_close(ChdFile* chd);
const ChdHeader* chd_reader_header(const ChdFile* chd);
// The `index`-th metadata entry with `tag`: copies at most `out_len` bytes and
// reports the entry's full length. CHDERR_METADATA_NOT_FOUND when absent.
ChdError chd_reader_get_metadata(ChdFile* chd, uint32_t tag, uint32_t index, void* out,
                                 uint32_t out_len, uint32_t* result_len);
// Decodes hunk `hunk` into `out` (hunk_bytes bytes).
ChdError chd_reader_read_hunk(ChdFile* chd, uint32_t hunk, void* out);
const ChdStats* chd_reader_stats(const ChdFile* chd);
// Text of the last failure of this file (empty when none).
std::string chd_reader_last_error(const ChdFile* chd);
const char* chd_reader_error_text(ChdError err);
// Four-letter text of a codec tag ("none" for 0).
std::string chd_reader_codec_name(uint32_t tag);

// Decodes one compressed CD hunk with the given codec, without a file
// (tests, fuzzing). `hunk_bytes` must be a multiple of 2448.
ChdError chd_reader_decode_cd_hunk(uint32_t codec, const uint8_t* src, uint32_t src_len,
                                   uint8_t* out, uint32_t hunk_bytes);

// CRC-16 (CCITT polynomial 0x1021, seed 0xFFFF, MSB first) used by hunk maps.
uint16_t chd_crc16(const uint8_t* data, uint64_t n);
