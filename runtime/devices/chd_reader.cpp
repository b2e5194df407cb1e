#include "runtime/devices/chd_reader.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "runtime/devices/cd_sector.h"

namespace {

constexpr uint32_t kHeaderV5Bytes = 124;
constexpr uint32_t kMaxHunkBytes = 1u << 24;     // far above any CD hunk chdman writes
constexpr uint32_t kMaxHunkCount = 1u << 22;     // bounds the decoded map (12 bytes a hunk)
constexpr uint64_t kMaxLogicalBytes = 4ull << 30; // a CD image is well below 1 GiB
constexpr uint32_t kMaxMetadataEntries = 1u << 16;
constexpr uint32_t kCdSectorBytes = 2352;
constexpr uint32_t kCdSubcodeBytes = 96;

// Compression types of a compressed map entry.
enum : uint8_t {
  kTypeCodec0 = 0,
  kTypeCodec3 = 3,
  kTypeNone = 4,
  kTypeSelf = 5,
  kTypeParent = 6,
  kTypeRleSmall = 7,
  kTypeRleLarge = 8,
  kTypeSelf0 = 9,
  kTypeSelf1 = 10,
  kTypeParentSelf = 11,
  kTypeParent0 = 12,
  kTypeParent1 = 13,
};

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint64_t be64(const uint8_t* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }
uint64_t be48(const uint8_t* p) { return (uint64_t(p[0]) << 40) | (uint64_t(p[1]) << 32) | be32(p + 2); }

struct Crc16Table {
  uint16_t t[256];
  Crc16Table() {
    for (uint32_t i = 0; i < 256; i++) {
      uint16_t c = uint16_t(i << 8);
      for (int k = 0; k < 8; k++) c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
      t[i] = c;
    }
  }
};

// MSB-first bit reader; reading past the end yields zero bits and sets `overflow`.
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint32_t read(int bits) {
    if (bits == 0) return 0;
    fill(bits);
    const uint32_t v = uint32_t(acc_ >> (64 - bits));
    acc_ <<= bits;
    have_ -= bits;
    return v;
  }
  uint32_t peek(int bits) {
    fill(bits);
    return uint32_t(acc_ >> (64 - bits));
  }
  void skip(int bits) {
    acc_ <<= bits;
    have_ -= bits;
  }
  bool overflow() const { return overflow_; }

 private:
  void fill(int bits) {
    while (have_ < bits) {
      uint64_t byte = 0;
      if (pos_ < n_) byte = p_[pos_++];
      else overflow_ = true;
      acc_ |= byte << (56 - have_);
      have_ += 8;
    }
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int have_ = 0;
  bool overflow_ = false;
};

// Canonical Huffman decoder for the 16 map symbols (codes of at most 8 bits),
// with code lengths imported in the run-length form of hunk maps.
class MapHuffman {
 public:
  static constexpr int kCodes = 16, kMaxBits = 8;
  bool import_rle(BitReader& br) {
    int node = 0;
    while (node < kCodes) {
      int bits = int(br.read(4));
      if (bits != 1) {
        len_[node++] = uint8_t(bits);
        continue;
      }
      bits = int(br.read(4));
      if (bits == 1) {
        len_[node++] = 1;
        continue;
      }
      int rep = int(br.read(4)) + 3;
      if (node + rep > kCodes) return false;
      while (rep--) len_[node++] = uint8_t(bits);
    }
    return !br.overflow() && build();
  }
  uint8_t decode(BitReader& br) {
    const uint16_t e = lookup_[br.peek(kMaxBits)];
    br.skip(e & 0x1F);
    return uint8_t(e >> 5);
  }

 private:
  bool build() {
    uint32_t histo[33] = {};
    for (int i = 0; i < kCodes; i++) {
      if (len_[i] > kMaxBits) return false;
      histo[len_[i]]++;
    }
    uint32_t start = 0;
    for (int len = 32; len > 0; len--) {
      const uint32_t next = (start + histo[len]) >> 1;
      if (len != 1 && next * 2 != start + histo[len]) return false;
      histo[len] = start;
      start = next;
    }
    uint32_t code[kCodes];
    for (int i = 0; i < kCodes; i++) code[i] = len_[i] ? histo[len_[i]]++ : 0;
    // Unused table slots decode to a zero-length symbol 0; such maps then fail their CRC.
    std::fill(std::begin(lookup_), std::end(lookup_), uint16_t(0));
    for (int i = 0; i < kCodes; i++) {
      if (!len_[i]) continue;
      const int shift = kMaxBits - len_[i];
      const uint32_t first = code[i] << shift;
      if (first + (1u << shift) > (1u << kMaxBits)) return false;
      for (uint32_t j = 0; j < (1u << shift); j++) lookup_[first + j] = uint16_t((i << 5) | len_[i]);
    }
    return true;
  }
  uint8_t len_[kCodes] = {};
  uint16_t lookup_[1 << kMaxBits] = {};
};

struct MapEntry {
  uint8_t type;      // kTypeCodec0..3, kTypeNone (uncompressed), or 0xFF = zero hunk
  uint32_t length;   // compressed bytes
  uint64_t offset;   // file offset
  uint16_t crc;      // CRC-16 of the decoded hunk
  bool check_crc;
};

// Decoders kept across hunks of one file.
struct Codecs {
  z_stream zs{};
  bool zs_ready = false;
  lzma_stream lz = LZMA_STREAM_INIT;
  ZSTD_DCtx* zstd = nullptr;
  FLAC__StreamDecoder* flac = nullptr;
  std::vector<uint8_t> base;  // sector bytes of one hunk
  std::vector<uint8_t> sub;   // subcode bytes of one hunk
  ~Codecs() {
    if (zs_ready) inflateEnd(&zs);
    lzma_end(&lz);
    if (zstd) ZSTD_freeDCtx(zstd);
    if (flac) FLAC__stream_decoder_delete(flac);
  }
};

bool inflate_raw(Codecs& c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t out) {
  if (!c.zs_ready) {
    c.zs = z_stream{};
    if (inflateInit2(&c.zs, -MAX_WBITS) != Z_OK) return false;
    c.zs_ready = true;
  } else if (inflateReset(&c.zs) != Z_OK) {
    return false;
  }
  c.zs.next_in = const_cast<Bytef*>(src);
  c.zs.avail_in = n;
  c.zs.next_out = dst;
  c.zs.avail_out = out;
  const int r = inflate(&c.zs, Z_FINISH);
  if (r != Z_STREAM_END && !(r == Z_BUF_ERROR && c.zs.avail_out == 0) && !(r == Z_OK && c.zs.avail_out == 0))
    return false;
  return c.zs.avail_out == 0;
}

bool lzma_raw(Codecs& c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t out) {
  lzma_options_lzma opt{};
  if (lzma_lzma_preset(&opt, 0)) return false;
  uint32_t dict = 4096;
  while (dict < out && dict < (1u << 30)) dict <<= 1;
  opt.dict_size = dict;
  opt.lc = 3;
  opt.lp = 0;
  opt.pb = 2;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_raw_decoder(&c.lz, filters) != LZMA_OK) return false;
  c.lz.next_in = src;
  c.lz.avail_in = n;
  c.lz.next_out = dst;
  c.lz.avail_out = out;
  // The stream has no end marker: decoding ends when the hunk is full.
  while (c.lz.avail_out > 0) {
    const size_t before_in = c.lz.avail_in, before_out = c.lz.avail_out;
    const lzma_ret r = lzma_code(&c.lz, LZMA_RUN);
    if (r == LZMA_STREAM_END) break;
    if (r != LZMA_OK) return false;
    if (c.lz.avail_in == before_in && c.lz.avail_out == before_out) return false;
  }
  return c.lz.avail_out == 0;
}

bool zstd_raw(Codecs& c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t out) {
  if (!c.zstd && !(c.zstd = ZSTD_createDCtx())) return false;
  const size_t r = ZSTD_decompressDCtx(c.zstd, dst, out, src, n);
  return !ZSTD_isError(r) && r == out;
}

// FLAC: the hunk holds bare frames of 16-bit stereo; a STREAMINFO header is
// synthesised in front of them.
struct FlacJob {
  uint8_t header[42];
  const uint8_t* src;
  uint32_t src_len;
  uint64_t pos;  // position in header + src
  uint8_t* out;
  uint32_t out_samples;  // stereo sample pairs wanted
  uint32_t done = 0;
  bool error = false;
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                         void* ud) {
  auto* j = static_cast<FlacJob*>(ud);
  const uint64_t total = sizeof j->header + uint64_t(j->src_len);
  if (j->pos >= total) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  size_t n = 0;
  while (n < *bytes && j->pos < total) {
    if (j->pos < sizeof j->header) {
      buffer[n++] = j->header[j->pos++];
    } else {
      const size_t take = size_t(std::min<uint64_t>(*bytes - n, total - j->pos));
      std::memcpy(buffer + n, j->src + (j->pos - sizeof j->header), take);
      n += take;
      j->pos += take;
    }
  }
  *bytes = n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* ud) {
  auto* j = static_cast<FlacJob*>(ud);
  if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
    j->error = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  const uint32_t n = frame->header.blocksize;
  for (uint32_t i = 0; i < n && j->done < j->out_samples; i++, j->done++) {
    uint8_t* p = j->out + size_t(j->done) * 4;
    // Samples are stored big-endian in CD hunks.
    const uint16_t l = uint16_t(buffer[0][i]), r = uint16_t(buffer[1][i]);
    p[0] = uint8_t(l >> 8);
    p[1] = uint8_t(l);
    p[2] = uint8_t(r >> 8);
    p[3] = uint8_t(r);
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* ud) {
  *offset = static_cast<FlacJob*>(ud)->pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* ud) {
  static_cast<FlacJob*>(ud)->error = true;
}

uint32_t flac_block_size(uint32_t bytes) {
  uint32_t b = bytes / 4;
  while (b > 2048) b /= 2;
  return b;
}

// Decodes `out` bytes of samples; *consumed receives the bytes of `src` the
// FLAC frames took (the subcode stream follows them).
bool flac_raw(Codecs& c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t out, uint32_t* consumed) {
  if (!c.flac && !(c.flac = FLAC__stream_decoder_new())) return false;
  FlacJob j;
  const uint32_t bs = flac_block_size(out);
  uint8_t* h = j.header;
  std::memcpy(h, "fLaC", 4);
  h[4] = 0x80;  // last metadata block, STREAMINFO
  h[5] = 0;
  h[6] = 0;
  h[7] = 34;
  h[8] = uint8_t(bs >> 8);
  h[9] = uint8_t(bs);
  h[10] = uint8_t(bs >> 8);
  h[11] = uint8_t(bs);
  std::memset(h + 12, 0, 6);  // frame sizes unknown
  // 44100 Hz (20 bits), 2 channels (3 bits: 1), 16 bits (5 bits: 15), 0 samples (36 bits)
  const uint64_t packed = (uint64_t(44100) << 44) | (uint64_t(1) << 41) | (uint64_t(15) << 36);
  for (int i = 0; i < 8; i++) h[18 + i] = uint8_t(packed >> (56 - 8 * i));
  std::memset(h + 26, 0, 16);
  j.src = src;
  j.src_len = n;
  j.pos = 0;
  j.out = dst;
  j.out_samples = out / 4;
  FLAC__stream_decoder_set_md5_checking(c.flac, false);
  if (FLAC__stream_decoder_init_stream(c.flac, flac_read, nullptr, flac_tell, nullptr, nullptr, flac_write,
                                       nullptr, flac_error, &j) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return false;
  bool ok = FLAC__stream_decoder_process_until_end_of_metadata(c.flac);
  while (ok && !j.error && j.done < j.out_samples) {
    if (!FLAC__stream_decoder_process_single(c.flac)) {
      ok = false;
      break;
    }
    const auto st = FLAC__stream_decoder_get_state(c.flac);
    if (st == FLAC__STREAM_DECODER_END_OF_STREAM || st == FLAC__STREAM_DECODER_ABORTED) break;
  }
  FLAC__uint64 pos = 0;
  if (ok && !FLAC__stream_decoder_get_decode_position(c.flac, &pos)) ok = false;
  FLAC__stream_decoder_finish(c.flac);
  if (!ok || j.error || j.done != j.out_samples || pos < sizeof j.header || pos - sizeof j.header > n) return false;
  *consumed = uint32_t(pos - sizeof j.header);
  return true;
}

ChdError decode_cd(Codecs& c, uint32_t codec, const uint8_t* src, uint32_t n, uint8_t* out,
                   uint32_t hunk_bytes, uint64_t* ecc_frames) {
  if (hunk_bytes == 0 || hunk_bytes % kChdCdFrameBytes || hunk_bytes > kMaxHunkBytes)
    return CHDERR_INVALID_PARAMETER;
  const uint32_t frames = hunk_bytes / kChdCdFrameBytes;
  const uint32_t base_len = frames * kCdSectorBytes, sub_len = frames * kCdSubcodeBytes;
  if (c.base.size() < base_len) c.base.resize(base_len);
  if (c.sub.size() < sub_len) c.sub.resize(sub_len);
  uint8_t* base = c.base.data();
  uint8_t* sub = c.sub.data();
  const uint8_t* ecc = nullptr;
  if (codec == kChdCodecCdFlac) {
    uint32_t used = 0;
    if (!flac_raw(c, src, n, base, base_len, &used)) return CHDERR_DECOMPRESSION_ERROR;
    if (!inflate_raw(c, src + used, n - used, sub, sub_len)) return CHDERR_DECOMPRESSION_ERROR;
  } else {
    const uint32_t ecc_bytes = (frames + 7) / 8;
    const uint32_t len_bytes = hunk_bytes < 65536 ? 2 : 3;
    if (n < ecc_bytes + len_bytes) return CHDERR_DECOMPRESSION_ERROR;
    ecc = src;
    uint32_t base_comp = uint32_t(src[ecc_bytes]) << 8 | src[ecc_bytes + 1];
    if (len_bytes == 3) base_comp = (base_comp << 8) | src[ecc_bytes + 2];
    const uint32_t head = ecc_bytes + len_bytes;
    if (base_comp > n - head) return CHDERR_DECOMPRESSION_ERROR;
    const uint8_t* bsrc = src + head;
    const uint8_t* ssrc = bsrc + base_comp;
    const uint32_t sub_comp = n - head - base_comp;
    bool ok = false;
    switch (codec) {
      case kChdCodecCdLzma:
        ok = lzma_raw(c, bsrc, base_comp, base, base_len) && inflate_raw(c, ssrc, sub_comp, sub, sub_len);
        break;
      case kChdCodecCdZlib:
        ok = inflate_raw(c, bsrc, base_comp, base, base_len) && inflate_raw(c, ssrc, sub_comp, sub, sub_len);
        break;
      case kChdCodecCdZstd:
        ok = zstd_raw(c, bsrc, base_comp, base, base_len) && zstd_raw(c, ssrc, sub_comp, sub, sub_len);
        break;
      default: return CHDERR_UNSUPPORTED_FORMAT;
    }
    if (!ok) return CHDERR_DECOMPRESSION_ERROR;
  }
  for (uint32_t f = 0; f < frames; f++) {
    uint8_t* dst = out + size_t(f) * kChdCdFrameBytes;
    std::memcpy(dst, base + size_t(f) * kCdSectorBytes, kCdSectorBytes);
    std::memcpy(dst + kCdSectorBytes, sub + size_t(f) * kCdSubcodeBytes, kCdSubcodeBytes);
    if (ecc && (ecc[f >> 3] & (1u << (f & 7)))) {
      // The compressor dropped sync and parity of sectors whose ECC checked out.
      std::memcpy(dst, PS1::kCdSyncPattern, 12);
      PS1::cd_ecc_generate(dst);
      if (ecc_frames) ++*ecc_frames;
    }
  }
  return CHDERR_NONE;
}

bool codec_supported(uint32_t tag) {
  return tag == kChdCodecCdZlib || tag == kChdCodecCdLzma || tag == kChdCodecCdFlac || tag == kChdCodecCdZstd;
}

}  // namespace

struct ChdFile {
  std::FILE* fp = nullptr;
  uint64_t file_size = 0;
  ChdHeader header;
  bool compressed = false;
  std::vector<MapEntry> map;
  Codecs codecs;
  std::vector<uint8_t> comp;  // compressed bytes of one hunk
  ChdStats stats;
  std::string last_error;
  ~ChdFile() {
    if (fp) std::fclose(fp);
  }
  bool read_at(uint64_t off, void* dst, uint64_t n) {
    if (off > file_size || n > file_size - off) return false;
    if (fseeko(fp, off_t(off), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, fp) == n;
  }
};

uint16_t chd_crc16(const uint8_t* data, uint64_t n) {
  static const Crc16Table s_table;
  uint16_t crc = 0xFFFF;
  for (uint64_t i = 0; i < n; i++) crc = uint16_t((crc << 8) ^ s_table.t[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

const char* chd_reader_error_text(ChdError err) {
  switch (err) {
    case CHDERR_NONE: return "no error";
    case CHDERR_OUT_OF_MEMORY: return "out of memory";
    case CHDERR_INVALID_FILE: return "not a valid CHD file";
    case CHDERR_INVALID_PARAMETER: return "invalid parameter";
    case CHDERR_INVALID_DATA: return "corrupt CHD data";
    case CHDERR_FILE_NOT_FOUND: return "file not found";
    case CHDERR_REQUIRES_PARENT: return "parent-linked CHD images are not supported";
    case CHDERR_READ_ERROR: return "read error (truncated file?)";
    case CHDERR_CODEC_ERROR: return "unsupported compression codec";
    case CHDERR_HUNK_OUT_OF_RANGE: return "hunk out of range";
    case CHDERR_DECOMPRESSION_ERROR: return "hunk could not be decompressed";
    case CHDERR_UNSUPPORTED_VERSION: return "unsupported CHD version (only version 5 is read)";
    case CHDERR_METADATA_NOT_FOUND: return "metadata not found";
    case CHDERR_UNSUPPORTED_FORMAT: return "unsupported CHD format";
  }
  return "unknown error";
}

std::string chd_reader_codec_name(uint32_t tag) {
  if (tag == 0) return "none";
  std::string s;
  for (int i = 3; i >= 0; i--) {
    const char ch = char(tag >> (8 * i));
    s += (ch >= 32 && ch < 127) ? ch : '?';
  }
  return s;
}

namespace {

ChdError fail(ChdFile* f, ChdError e, const std::string& why) {
  f->last_error = why.empty() ? chd_reader_error_text(e) : why;
  return e;
}

ChdError load_uncompressed_map(ChdFile* f) {
  const ChdHeader& h = f->header;
  const uint64_t bytes = uint64_t(h.hunk_count) * 4;
  if (h.map_offset > f->file_size || bytes > f->file_size - h.map_offset)
    return fail(f, CHDERR_READ_ERROR, "the hunk map lies beyond the end of the file");
  std::vector<uint8_t> raw(bytes);
  if (!f->read_at(h.map_offset, raw.data(), bytes))
    return fail(f, CHDERR_READ_ERROR, "the hunk map lies beyond the end of the file");
  f->map.resize(h.hunk_count);
  for (uint32_t i = 0; i < h.hunk_count; i++) {
    const uint32_t e = be32(&raw[size_t(i) * 4]);
    MapEntry& m = f->map[i];
    m.length = h.hunk_bytes;
    m.crc = 0;
    m.check_crc = false;
    if (e == 0) {
      m.type = 0xFF;  // never written: reads as zeros
      m.offset = 0;
    } else {
      m.type = kTypeNone;
      m.offset = uint64_t(e) * h.hunk_bytes;
      if (m.offset > f->file_size || h.hunk_bytes > f->file_size - m.offset)
        return fail(f, CHDERR_INVALID_DATA, "a hunk of the map lies beyond the end of the file");
    }
  }
  return CHDERR_NONE;
}

ChdError load_compressed_map(ChdFile* f) {
  const ChdHeader& h = f->header;
  uint8_t mh[16];
  if (!f->read_at(h.map_offset, mh, 16)) return fail(f, CHDERR_READ_ERROR, "the hunk map header is truncated");
  const uint32_t map_bytes = be32(mh);
  uint64_t cur = be48(mh + 4);
  const uint16_t map_crc = uint16_t(mh[10] << 8 | mh[11]);
  const int length_bits = mh[12], self_bits = mh[13], parent_bits = mh[14];
  if (length_bits > 32 || self_bits > 32 || parent_bits > 32)
    return fail(f, CHDERR_INVALID_DATA, "the hunk map header is corrupt");
  if (map_bytes > f->file_size - std::min(f->file_size, h.map_offset + 16))
    return fail(f, CHDERR_READ_ERROR, "the hunk map runs past the end of the file");
  std::vector<uint8_t> bits(map_bytes);
  if (!f->read_at(h.map_offset + 16, bits.data(), map_bytes))
    return fail(f, CHDERR_READ_ERROR, "the hunk map is truncated");

  BitReader br(bits.data(), bits.size());
  MapHuffman huff;
  if (!huff.import_rle(br)) return fail(f, CHDERR_INVALID_DATA, "the hunk map's code table is corrupt");
  const uint32_t n = h.hunk_count;
  std::vector<uint8_t> raw(size_t(n) * 12, 0);
  uint8_t last = 0;
  uint32_t repeat = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint8_t& t = raw[size_t(i) * 12];
    if (repeat > 0) {
      t = last;
      repeat--;
      continue;
    }
    const uint8_t v = huff.decode(br);
    if (v == kTypeRleSmall) {
      t = last;
      repeat = 2 + huff.decode(br);
    } else if (v == kTypeRleLarge) {
      t = last;
      repeat = 2 + 16 + (uint32_t(huff.decode(br)) << 4);
      repeat += huff.decode(br);
    } else {
      t = last = v;
    }
    if (br.overflow()) return fail(f, CHDERR_INVALID_DATA, "the hunk map is truncated");
  }

  f->map.resize(n);
  uint64_t last_self = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint8_t* r = &raw[size_t(i) * 12];
    uint64_t offset = cur;
    uint32_t length = 0;
    uint16_t crc = 0;
    switch (r[0]) {
      case kTypeCodec0:
      case kTypeCodec0 + 1:
      case kTypeCodec0 + 2:
      case kTypeCodec3:
        length = br.read(length_bits);
        crc = uint16_t(br.read(16));
        cur += length;
        break;
      case kTypeNone:
        length = h.hunk_bytes;
        crc = uint16_t(br.read(16));
        cur += length;
        break;
      case kTypeSelf:
        last_self = offset = br.read(self_bits);
        break;
      case kTypeSelf1:
        last_self++;
        [[fallthrough]];
      case kTypeSelf0:
        r[0] = kTypeSelf;
        offset = last_self;
        break;
      case kTypeParent:
      case kTypeParentSelf:
      case kTypeParent0:
      case kTypeParent1:
        return fail(f, CHDERR_REQUIRES_PARENT, "the hunk map refers to a parent image, which is not supported");
      default:
        return fail(f, CHDERR_INVALID_DATA, "the hunk map holds an unknown entry type");
    }
    r[1] = uint8_t(length >> 16);
    r[2] = uint8_t(length >> 8);
    r[3] = uint8_t(length);
    for (int k = 0; k < 6; k++) r[4 + k] = uint8_t(offset >> (40 - 8 * k));
    r[10] = uint8_t(crc >> 8);
    r[11] = uint8_t(crc);
    if (br.overflow()) return fail(f, CHDERR_INVALID_DATA, "the hunk map is truncated");

    MapEntry& m = f->map[i];
    if (r[0] == kTypeSelf) {
      if (offset >= i) return fail(f, CHDERR_INVALID_DATA, "a hunk copy names a hunk that is not earlier");
      m = f->map[size_t(offset)];  // resolved already: chains collapse
      continue;
    }
    if (r[0] <= kTypeCodec3) {
      const uint32_t codec = h.compression[r[0]];
      if (!codec_supported(codec))
        return fail(f, CHDERR_CODEC_ERROR, "hunk codec '" + chd_reader_codec_name(codec) + "' is not supported");
      if (length > h.hunk_bytes + 4096)
        return fail(f, CHDERR_INVALID_DATA, "a compressed hunk is larger than a hunk");
    }
    if (offset > f->file_size || length > f->file_size - offset)
      return fail(f, CHDERR_INVALID_DATA, "a hunk lies beyond the end of the file (truncated image?)");
    m.type = r[0];
    m.length = length;
    m.offset = offset;
    m.crc = crc;
    m.check_crc = true;
  }
  if (chd_crc16(raw.data(), raw.size()) != map_crc)
    return fail(f, CHDERR_INVALID_DATA, "the hunk map fails its CRC check");
  return CHDERR_NONE;
}

}  // namespace

ChdError chd_reader_open(const char* path, ChdFile** out, std::string* message) {
  if (!out) return CHDERR_INVALID_PARAMETER;
  *out = nullptr;
  auto report = [&](ChdError e, const std::string& why) {
    if (message) *message = why.empty() ? chd_reader_error_text(e) : why;
    return e;
  };
  if (!path) return report(CHDERR_INVALID_PARAMETER, "");
  std::unique_ptr<ChdFile> f(new (std::nothrow) ChdFile);
  if (!f) return report(CHDERR_OUT_OF_MEMORY, "");
  struct stat st;
  if (::stat(path, &st) != 0) return report(CHDERR_FILE_NOT_FOUND, "");
  if (!S_ISREG(st.st_mode)) return report(CHDERR_INVALID_FILE, "not a regular file");
  f->fp = std::fopen(path, "rb");
  if (!f->fp) return report(CHDERR_FILE_NOT_FOUND, "");
  f->file_size = uint64_t(st.st_size);

  uint8_t raw[kHeaderV5Bytes];
  if (f->file_size < 16 || !f->read_at(0, raw, 16)) return report(CHDERR_INVALID_FILE, "file too short for a CHD header");
  if (std::memcmp(raw, "MComprHD", 8) != 0) return report(CHDERR_INVALID_FILE, "no CHD signature");
  ChdHeader& h = f->header;
  h.length = be32(raw + 8);
  h.version = be32(raw + 12);
  if (h.version != 5)
    return report(CHDERR_UNSUPPORTED_VERSION,
                  "CHD version " + std::to_string(h.version) + " is not supported (only version 5 is read)");
  if (h.length != kHeaderV5Bytes || !f->read_at(0, raw, kHeaderV5Bytes))
    return report(CHDERR_INVALID_FILE, "the CHD header is truncated or has a wrong length");
  for (int i = 0; i < 4; i++) h.compression[i] = be32(raw + 16 + 4 * i);
  h.logical_bytes = be64(raw + 32);
  h.map_offset = be64(raw + 40);
  h.meta_offset = be64(raw + 48);
  h.hunk_bytes = be32(raw + 56);
  h.unit_bytes = be32(raw + 60);
  std::memcpy(h.raw_sha1, raw + 64, 20);
  std::memcpy(h.sha1, raw + 84, 20);
  std::memcpy(h.parent_sha1, raw + 104, 20);
  static const uint8_t kZero[20] = {};
  if (std::memcmp(h.parent_sha1, kZero, 20) != 0)
    return report(CHDERR_REQUIRES_PARENT, "parent-linked CHD images are not supported");
  if (h.hunk_bytes == 0 || h.hunk_bytes > kMaxHunkBytes)
    return report(CHDERR_INVALID_DATA, "the CHD hunk size is out of range");
  if (h.logical_bytes == 0 || h.logical_bytes > kMaxLogicalBytes)
    return report(CHDERR_INVALID_DATA, "the CHD logical size is out of range (hunk count too large)");
  const uint64_t count = (h.logical_bytes + h.hunk_bytes - 1) / h.hunk_bytes;
  if (count == 0 || count > kMaxHunkCount) return report(CHDERR_INVALID_DATA, "the CHD hunk count is out of range");
  h.hunk_count = uint32_t(count);
  if (h.map_offset < kHeaderV5Bytes || h.map_offset >= f->file_size)
    return report(CHDERR_INVALID_DATA, "the CHD map offset lies outside the file (truncated image?)");
  f->compressed = h.compression[0] != 0;
  const ChdError e = f->compressed ? load_compressed_map(f.get()) : load_uncompressed_map(f.get());
  if (e != CHDERR_NONE) return report(e, f->last_error);
  f->comp.reserve(h.hunk_bytes);
  *out = f.release();
  return CHDERR_NONE;
}

void chd_reader_close(ChdFile* chd) { delete chd; }

const ChdHeader* chd_reader_header(const ChdFile* chd) { return chd ? &chd->header : nullptr; }
const ChdStats* chd_reader_stats(const ChdFile* chd) { return chd ? &chd->stats : nullptr; }
std::string chd_reader_last_error(const ChdFile* chd) { return chd ? chd->last_error : std::string(); }

ChdError chd_reader_get_metadata(ChdFile* chd, uint32_t tag, uint32_t index, void* out, uint32_t out_len,
                                 uint32_t* result_len) {
  if (!chd) return CHDERR_INVALID_PARAMETER;
  uint64_t off = chd->header.meta_offset;
  for (uint32_t visited = 0; off != 0; visited++) {
    if (visited >= kMaxMetadataEntries) return fail(chd, CHDERR_INVALID_DATA, "the metadata chain does not end");
    uint8_t e[16];
    if (!chd->read_at(off, e, 16)) return fail(chd, CHDERR_INVALID_DATA, "a metadata entry lies beyond the end of the file");
    const uint32_t etag = be32(e);
    const uint32_t len = be32(e + 4) & 0x00FFFFFF;
    const uint64_t next = be64(e + 8);
    if (len > chd->file_size - std::min(chd->file_size, off + 16))
      return fail(chd, CHDERR_INVALID_DATA, "a metadata entry runs past the end of the file");
    if (etag == tag) {
      if (index == 0) {
        if (result_len) *result_len = len;
        const uint32_t n = std::min(len, out_len);
        if (n && (!out || !chd->read_at(off + 16, out, n))) return fail(chd, CHDERR_READ_ERROR, "");
        return CHDERR_NONE;
      }
      index--;
    }
    off = next;
  }
  return CHDERR_METADATA_NOT_FOUND;
}

ChdError chd_reader_read_hunk(ChdFile* chd, uint32_t hunk, void* out) {
  if (!chd || !out) return CHDERR_INVALID_PARAMETER;
  const ChdHeader& h = chd->header;
  if (hunk >= h.hunk_count) return fail(chd, CHDERR_HUNK_OUT_OF_RANGE, "");
  const MapEntry& m = chd->map[hunk];
  uint8_t* dst = static_cast<uint8_t*>(out);
  chd->stats.hunks_read++;
  if (m.type == 0xFF) {
    std::memset(dst, 0, h.hunk_bytes);
    return CHDERR_NONE;
  }
  if (m.type == kTypeNone) {
    if (!chd->read_at(m.offset, dst, h.hunk_bytes)) return fail(chd, CHDERR_READ_ERROR, "a hunk could not be read");
    chd->stats.hunks_uncompressed++;
  } else {
    chd->comp.resize(m.length);
    if (!chd->read_at(m.offset, chd->comp.data(), m.length))
      return fail(chd, CHDERR_READ_ERROR, "a hunk could not be read");
    const ChdError e = decode_cd(chd->codecs, h.compression[m.type], chd->comp.data(), m.length, dst, h.hunk_bytes,
                                 &chd->stats.frames_ecc_restored);
    if (e != CHDERR_NONE)
      return fail(chd, e, "hunk " + std::to_string(hunk) + " (" + chd_reader_codec_name(h.compression[m.type]) +
                              ") could not be decompressed");
    chd->stats.hunks_by_codec[m.type]++;
  }
  if (m.check_crc && chd_crc16(dst, h.hunk_bytes) != m.crc)
    return fail(chd, CHDERR_DECOMPRESSION_ERROR, "hunk " + std::to_string(hunk) + " fails its CRC check");
  return CHDERR_NONE;
}

ChdError chd_reader_decode_cd_hunk(uint32_t codec, const uint8_t* src, uint32_t src_len, uint8_t* out,
                                   uint32_t hunk_bytes) {
  if (!src || !out) return CHDERR_INVALID_PARAMETER;
  if (!codec_supported(codec)) return CHDERR_CODEC_ERROR;
  Codecs c;
  return decode_cd(c, codec, src, src_len, out, hunk_bytes, nullptr);
}
