// CHD images made by chdman from generated BIN/CUE sets: every codec must
// reproduce the BIN byte for byte, and agree with chdman's own extraction.
#include <gtest/gtest.h>

#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "runtime/devices/cd_sector.h"
#include "runtime/devices/chd_reader.h"
#include "runtime/devices/iso_reader.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using test_support::disc_chd;
using test_support::disc_set;
using test_support::read_file;

namespace {

// The raw stream of a BIN/CUE set: the sectors of each file, laid end to end.
std::vector<uint8_t> bin_stream(const std::vector<fs::path>& files) {
  std::vector<uint8_t> all;
  for (const auto& f : files) {
    const auto b = read_file(f);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

struct CodecCase {
  const char* codecs;
  int slot_expected;  // compressor slot that must have served hunks; -1 = uncompressed file
  uint32_t hunk_bytes;
};

class ChdCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ChdCodecs, EveryRawSectorEqualsTheBin) {
  const auto& set = disc_set();
  const CodecCase c = GetParam();
  for (const fs::path& cue : {set.cue, set.mode1_cue}) {
    SCOPED_TRACE(cue.filename().string());
    const fs::path chd = disc_chd(cue, c.codecs, c.hunk_bytes);
    ASSERT_FALSE(chd.empty());
    const bool mode1 = cue == set.mode1_cue;
    const auto bin = mode1 ? bin_stream({set.mode1_bin}) : bin_stream({set.data_bin, set.audio_bin});
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(chd.string())) << r.LastError();
    ASSERT_EQ(r.GetSectorCount(), bin.size() / 2352);
    std::vector<uint8_t> raw(2352), user(2048);
    for (uint32_t lba = 0; lba < r.GetSectorCount(); lba++) {
      ASSERT_TRUE(r.ReadRawSector(lba, raw.data())) << "lba " << lba;
      ASSERT_EQ(0, std::memcmp(raw.data(), &bin[size_t(lba) * 2352], 2352)) << "lba " << lba;
      ASSERT_TRUE(r.ReadSector(lba, user.data()));
      const bool audio = !mode1 && lba >= set.data_sectors;
      if (!audio) {
        ASSERT_EQ(0, std::memcmp(user.data(), &bin[size_t(lba) * 2352 + (mode1 ? 16 : 24)], 2048)) << "lba " << lba;
      }
    }
    EXPECT_FALSE(r.ReadRawSector(r.GetSectorCount(), raw.data()));
    const ChdStats* st = chd_reader_stats(r.Chd()->file);
    if (c.slot_expected >= 0) {
      EXPECT_GT(st->hunks_by_codec[c.slot_expected], 0u);
    } else {
      EXPECT_GT(st->hunks_uncompressed, 0u);
    }
    // Mode 1 sectors carry parity over their header: chdman drops it and we rebuild it.
    if (mode1 && std::string(c.codecs) != "cdfl" && c.slot_expected >= 0) {
      EXPECT_GT(st->frames_ecc_restored, 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdCodecs,
                         ::testing::Values(CodecCase{"cdlz", 0, 0}, CodecCase{"cdzl", 0, 0}, CodecCase{"cdfl", 0, 0},
                                           CodecCase{"cdzl,cdlz,cdfl", 0, 0}, CodecCase{"none", -1, 0},
                                           CodecCase{"cdlz", 0, 2448 * 32}),
                         [](const auto& info) {
                           std::string n = info.param.codecs;
                           for (char& ch : n)
                             if (ch == ',') ch = '_';
                           return n + (info.param.hunk_bytes ? "_bighunk" : "");
                         });

}  // namespace

namespace {

TEST(ChdReader, AgreesWithChdmanExtractcd) {
  const auto& set = disc_set();
  for (const char* codecs : {"cdlz", "cdzl", "cdfl"}) {
    SCOPED_TRACE(codecs);
    const fs::path chd = disc_chd(set.cue, codecs);
    const fs::path dir = test_support::temp_dir();
    std::string out;
    ASSERT_EQ(test_support::run_command({"chdman", "extractcd", "-f", "-i", chd.string(), "-o",
                                         (dir / "x.cue").string(), "-ob", (dir / "x.bin").string()},
                                        &out),
              0)
        << out;
    const auto theirs = read_file(dir / "x.bin");
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(chd.string()));
    ASSERT_EQ(theirs.size(), size_t(r.GetSectorCount()) * 2352);
    std::vector<uint8_t> raw(2352);
    for (uint32_t lba = 0; lba < r.GetSectorCount(); lba++) {
      ASSERT_TRUE(r.ReadRawSector(lba, raw.data()));
      ASSERT_EQ(0, std::memcmp(raw.data(), &theirs[size_t(lba) * 2352], 2352)) << lba;
    }
    // chdman's own sheet of the extraction lays the tracks out as ours does.
    PS1::ISOReader back;
    ASSERT_TRUE(back.Open((dir / "x.cue").string())) << back.LastError();
    EXPECT_EQ(back.GetSectorCount(), r.GetSectorCount());
    for (int t = 1; t <= 2; t++) {
      EXPECT_EQ(back.TrackStartLBA(t), r.TrackStartLBA(t));
      EXPECT_EQ(back.TrackPregapLBA(t), r.TrackPregapLBA(t));
    }
  }
}

// chdman cannot write Zstandard CD hunks: build one the way the format lays it out.
TEST(ChdReader, ZstdCdHunkBuiltHere) {
  const auto bin = read_file(disc_set().mode1_bin);
  constexpr uint32_t kFrames = 8, kHunk = kFrames * 2448;
  std::vector<uint8_t> want(kHunk), base(kFrames * 2352), sub(kFrames * 96);
  uint8_t ecc = 0;
  for (uint32_t f = 0; f < kFrames; f++) {
    const uint8_t* sector = &bin[size_t(16 + f) * 2352];
    std::memcpy(&want[f * 2448], sector, 2352);
    for (uint32_t i = 0; i < 96; i++) want[f * 2448 + 2352 + i] = sub[f * 96 + i] = uint8_t(f * 96 + i);
    std::memcpy(&base[f * 2352], sector, 2352);
    if (f % 2 == 0 && PS1::cd_ecc_verify(sector)) {  // drop sync and parity of every other frame
      ecc |= uint8_t(1u << f);
      std::memset(&base[f * 2352], 0, 12);
      std::memset(&base[f * 2352 + 2076], 0, 276);
    }
  }
  ASSERT_EQ(ecc, 0x55);
  auto zs = [](const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(ZSTD_compressBound(in.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3));
    return out;
  };
  const auto zb = zs(base), zsub = zs(sub);
  std::vector<uint8_t> hunk = {ecc, uint8_t(zb.size() >> 8), uint8_t(zb.size())};
  hunk.insert(hunk.end(), zb.begin(), zb.end());
  hunk.insert(hunk.end(), zsub.begin(), zsub.end());
  std::vector<uint8_t> got(kHunk);
  ASSERT_EQ(chd_reader_decode_cd_hunk(kChdCodecCdZstd, hunk.data(), uint32_t(hunk.size()), got.data(), kHunk),
            CHDERR_NONE);
  EXPECT_EQ(got, want);
  // Damaged hunks fail instead of returning garbage.
  struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> damages = {{"truncated", {hunk.begin(), hunk.end() - 5}},
                                 {"length past end", hunk},
                                 {"no header", {hunk.begin(), hunk.begin() + 2}}};
  damages[1].bytes[1] = 0xFF;
  for (const auto& d : damages)
    EXPECT_NE(chd_reader_decode_cd_hunk(kChdCodecCdZstd, d.bytes.data(), uint32_t(d.bytes.size()), got.data(), kHunk),
              CHDERR_NONE)
        << d.name;
  EXPECT_EQ(chd_reader_decode_cd_hunk(chd_tag('z', 'l', 'i', 'b'), hunk.data(), uint32_t(hunk.size()), got.data(), kHunk),
            CHDERR_CODEC_ERROR);
  EXPECT_EQ(chd_reader_decode_cd_hunk(kChdCodecCdZstd, hunk.data(), uint32_t(hunk.size()), got.data(), 1000),
            CHDERR_INVALID_PARAMETER);
}

TEST(ChdReader, HeaderAndMetadata) {
  const fs::path chd = disc_chd(disc_set().cue, "cdlz");
  ChdFile* f = nullptr;
  ASSERT_EQ(chd_reader_open(chd.c_str(), &f), CHDERR_NONE);
  const ChdHeader* h = chd_reader_header(f);
  EXPECT_EQ(h->version, 5u);
  EXPECT_EQ(h->hunk_bytes, 8u * 2448);
  EXPECT_EQ(h->unit_bytes, 2448u);
  EXPECT_EQ(h->compression[0], kChdCodecCdLzma);
  char text[256] = {};
  uint32_t len = 0;
  ASSERT_EQ(chd_reader_get_metadata(f, kChdMetaCdTrack2, 1, text, 255, &len), CHDERR_NONE);
  EXPECT_EQ(std::string(text).rfind("TRACK:2 TYPE:AUDIO", 0), 0u) << text;
  EXPECT_EQ(len, std::strlen(text) + 1);
  EXPECT_EQ(chd_reader_get_metadata(f, kChdMetaCdTrack2, 2, text, 255, &len), CHDERR_METADATA_NOT_FOUND);
  EXPECT_EQ(chd_reader_get_metadata(f, kChdMetaCdTrack, 0, text, 255, &len), CHDERR_METADATA_NOT_FOUND);
  std::vector<uint8_t> hunk(h->hunk_bytes);
  EXPECT_EQ(chd_reader_read_hunk(f, h->hunk_count, hunk.data()), CHDERR_HUNK_OUT_OF_RANGE);
  chd_reader_close(f);
}

uint64_t be64_at(const std::vector<uint8_t>& b, size_t o) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v = (v << 8) | b[o + i];
  return v;
}

// A damaged image never reads as if it were whole: it fails to open with a
// message, or some sector fails or differs from the BIN.
TEST(ChdReader, DamagedImagesFailCleanly) {
  const auto& set = disc_set();
  const auto good = read_file(disc_chd(set.cue, "cdlz"));
  const auto bin = bin_stream({set.data_bin, set.audio_bin});
  const uint64_t map_offset = be64_at(good, 40);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;  // expected in the open error, or null when a later read may catch it
  };
  const std::vector<Case> cases = {
      {"signature", [](auto& b) { b[0] = 'X'; }, "signature"},
      {"version 4", [](auto& b) { b[15] = 4; }, "version 4"},
      {"parent", [](auto& b) { b[110] = 1; }, "parent"},
      {"hunk size 0", [](auto& b) { std::memset(&b[56], 0, 4); }, "hunk size"},
      {"huge hunk count", [](auto& b) { b[32] = 0x7F; }, "hunk count"},
      {"map offset past end", [](auto& b) { b[40] = 0x7F; }, "outside the file"},
      {"map bit flipped", [&](auto& b) { b[map_offset + 16 + 7] ^= 0x10; }, nullptr},
      {"map length past end", [&](auto& b) { b[map_offset] = 0x7F; }, "past the end"},
      {"truncated to 60%", [](auto& b) { b.resize(b.size() * 6 / 10); }, nullptr},
      {"truncated header", [](auto& b) { b.resize(100); }, "truncated"},
      {"hunk bytes flipped", [&](auto& b) { for (size_t i = 200; i < map_offset; i += 997) b[i] ^= 0x5A; }, nullptr},
  };
  const fs::path dir = test_support::temp_dir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    c.damage(bytes);
    const fs::path p = dir / "bad.chd";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    PS1::ISOReader r;
    if (!r.Open(p.string())) {
      EXPECT_FALSE(r.LastError().empty());
      if (c.message) {
        EXPECT_NE(r.LastError().find(c.message), std::string::npos) << r.LastError();
      }
      continue;
    }
    ASSERT_EQ(c.message, nullptr) << "opened";
    bool caught = r.GetSectorCount() * size_t(2352) != bin.size();
    std::vector<uint8_t> raw(2352);
    for (uint32_t lba = 0; lba < r.GetSectorCount() && !caught; lba++)
      caught = !r.ReadRawSector(lba, raw.data()) || std::memcmp(raw.data(), &bin[size_t(lba) * 2352], 2352) != 0;
    EXPECT_TRUE(caught);
  }
}

}  // namespace

namespace {

// MSB-first bit writer for a hand-made hunk map.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 8;
  void put(uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
      used++;
    }
  }
};

void put_be(std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; i++) b[at + size_t(i)] = uint8_t(v >> (8 * (n - 1 - i)));
}

std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& in) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&zs, uLong(in.size())));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::vector<uint8_t> zstd_frame(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(ZSTD_compressBound(in.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 1));
  return out;
}

// A whole CHD with CD hunks and plain hunks inside a compressed map, laid out
// as the format describes: with cdzs (which chdman cannot write here), and
// with cdzl, where chdman's own extraction checks the layout independently.
class HandMadeChd : public ::testing::TestWithParam<uint32_t> {};

TEST_P(HandMadeChd, ReadsLikeTheBin) {
  const uint32_t codec = GetParam();
  const auto pack = codec == kChdCodecCdZstd ? zstd_frame : deflate_raw;
  const auto bin = read_file(disc_set().mode1_bin);
  const uint32_t frames = uint32_t(bin.size() / 2352), per = 8, hunk_bytes = per * 2448;
  const uint32_t hunks = (frames + per - 1) / per;
  std::vector<uint8_t> file(124, 0);
  std::memcpy(file.data(), "MComprHD", 8);
  put_be(file, 8, 124, 4);
  put_be(file, 12, 5, 4);
  put_be(file, 16, codec, 4);
  put_be(file, 32, uint64_t(hunks) * hunk_bytes, 8);
  put_be(file, 56, hunk_bytes, 4);
  put_be(file, 60, 2448, 4);
  // metadata: one CHT2 entry
  const std::string meta = "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:" + std::to_string(frames) +
                           " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0";
  put_be(file, 48, file.size(), 8);
  std::vector<uint8_t> entry(16 + meta.size() + 1, 0);
  put_be(entry, 0, kChdMetaCdTrack2, 4);
  put_be(entry, 4, (1u << 24) | uint32_t(meta.size() + 1), 4);
  std::memcpy(&entry[16], meta.data(), meta.size());
  file.insert(file.end(), entry.begin(), entry.end());
  // hunks: every third one stored plain, the others compressed
  const uint64_t first = file.size();
  std::vector<uint8_t> raw_map(size_t(hunks) * 12, 0);
  BitWriter types, rest;
  for (int i = 0; i < 16; i++) types.put(4, 4);  // every symbol a 4-bit code: code = symbol
  uint64_t cur = first;
  for (uint32_t h = 0; h < hunks; h++) {
    std::vector<uint8_t> hunk(hunk_bytes, 0), base(per * 2352, 0), sub(per * 96, 0);
    uint8_t ecc = 0;
    for (uint32_t f = 0; f < per && h * per + f < frames; f++) {
      const uint8_t* s = &bin[size_t(h * per + f) * 2352];
      std::memcpy(&hunk[f * 2448], s, 2352);
      std::memcpy(&base[f * 2352], s, 2352);
      if (PS1::cd_ecc_verify(s)) {
        ecc |= uint8_t(1u << f);
        std::memset(&base[f * 2352], 0, 12);
        std::memset(&base[f * 2352 + 2076], 0, 276);
      }
    }
    const uint16_t crc = chd_crc16(hunk.data(), hunk.size());
    std::vector<uint8_t> stored;
    uint8_t type;
    if (h % 3 == 1) {
      type = 4;  // plain
      stored = hunk;
    } else {
      type = 0;
      const auto zb = pack(base), zsub = pack(sub);
      stored = {ecc, uint8_t(zb.size() >> 8), uint8_t(zb.size())};
      stored.insert(stored.end(), zb.begin(), zb.end());
      stored.insert(stored.end(), zsub.begin(), zsub.end());
    }
    types.put(type, 4);
    if (type == 0) rest.put(uint32_t(stored.size()), 24);
    rest.put(crc, 16);
    uint8_t* r = &raw_map[size_t(h) * 12];
    r[0] = type;
    put_be(raw_map, size_t(h) * 12 + 1, stored.size(), 3);
    put_be(raw_map, size_t(h) * 12 + 4, cur, 6);
    put_be(raw_map, size_t(h) * 12 + 10, crc, 2);
    file.insert(file.end(), stored.begin(), stored.end());
    cur += stored.size();
  }
  // map: header, then the type codes followed by the per-hunk fields in one bit stream
  for (size_t i = 0; i < rest.bytes.size() * 8 - size_t(8 - rest.used); i++)
    types.put((rest.bytes[i / 8] >> (7 - i % 8)) & 1, 1);
  put_be(file, 40, file.size(), 8);
  std::vector<uint8_t> mh(16, 0);
  put_be(mh, 0, types.bytes.size(), 4);
  put_be(mh, 4, first, 6);
  put_be(mh, 10, chd_crc16(raw_map.data(), raw_map.size()), 2);
  mh[12] = 24;
  mh[13] = 16;
  file.insert(file.end(), mh.begin(), mh.end());
  file.insert(file.end(), types.bytes.begin(), types.bytes.end());
  const fs::path p = test_support::temp_dir() / "hand.chd";
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

  PS1::ISOReader r;
  ASSERT_TRUE(r.Open(p.string())) << r.LastError();
  ASSERT_EQ(r.GetSectorCount(), frames);
  EXPECT_EQ(r.GetVolumeID(), "TESSARIN_TEST");
  std::vector<uint8_t> raw(2352);
  for (uint32_t lba = 0; lba < frames; lba++) {
    ASSERT_TRUE(r.ReadRawSector(lba, raw.data())) << lba << " " << r.Chd()->error;
    ASSERT_EQ(0, std::memcmp(raw.data(), &bin[size_t(lba) * 2352], 2352)) << lba;
  }
  const ChdStats* st = chd_reader_stats(r.Chd()->file);
  EXPECT_GT(st->hunks_by_codec[0], 0u);
  EXPECT_GT(st->hunks_uncompressed, 0u);
  EXPECT_GT(st->frames_ecc_restored, 0u);
  if (codec == kChdCodecCdZlib) {
    std::string out;
    const fs::path dir = p.parent_path();
    ASSERT_EQ(test_support::run_command({"chdman", "extractcd", "-f", "-i", p.string(), "-o",
                                         (dir / "x.cue").string(), "-ob", (dir / "x.bin").string()},
                                        &out),
              0)
        << out;
    EXPECT_EQ(read_file(dir / "x.bin"), bin);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, HandMadeChd, ::testing::Values(kChdCodecCdZstd, kChdCodecCdZlib),
                         [](const auto& info) { return chd_reader_codec_name(info.param); });

}  // namespace
