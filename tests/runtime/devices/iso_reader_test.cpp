// The disc image reader over generated CUE/BIN, raw, ISO and CHD images, its
// ISO 9660 layer, and the flat interface the CD-ROM drive uses.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "runtime/devices/disc_identity.h"
#include "runtime/devices/iso_reader.h"
#include "runtime/devices/iso_reader_c.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using test_support::disc_chd;
using test_support::disc_set;
using test_support::read_file;

namespace {

void write(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// The containers of the same disc that must all read the same user data.
std::vector<fs::path> data_containers() {
  const auto& s = disc_set();
  return {s.cue, s.iso, s.data_bin, s.mode1_bin, s.mode1_cue, disc_chd(s.cue, "cdlz"), disc_chd(s.mode1_cue, "cdzl"),
          s.pregap_cue};
}

TEST(IsoReader, EveryContainerReadsTheSameUserData) {
  const auto iso = read_file(disc_set().iso);
  const uint32_t n = uint32_t(iso.size() / 2048);
  for (const auto& path : data_containers()) {
    SCOPED_TRACE(path.filename().string());
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path.string())) << r.LastError();
    EXPECT_EQ(r.GetVolumeID(), "TESSARIN_TEST");
    uint8_t buf[2048];
    for (uint32_t lba = 0; lba < n; lba++) {
      ASSERT_TRUE(r.ReadSector(lba, buf)) << lba;
      ASSERT_EQ(0, std::memcmp(buf, &iso[size_t(lba) * 2048], 2048)) << lba;
    }
  }
}

TEST(IsoReader, CueLayoutTracksAndRawReads) {
  const auto& s = disc_set();
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open(s.cue.string()));
  ASSERT_EQ(r.TrackCount(), 2);
  EXPECT_EQ(r.GetSectorCount(), s.data_sectors + s.audio_sectors);
  EXPECT_EQ(r.TrackStartLBA(1), 0u);
  EXPECT_FALSE(r.TrackIsAudio(1));
  EXPECT_TRUE(r.TrackIsAudio(2));
  EXPECT_EQ(r.TrackPregapLBA(2), s.data_sectors);
  EXPECT_EQ(r.TrackStartLBA(2), s.data_sectors + 150);
  EXPECT_EQ(r.TrackStartLBA(3), 0u);
  EXPECT_FALSE(r.TrackIsAudio(3));
  EXPECT_EQ(r.GetBinPath(), s.data_bin.string());
  const auto audio = read_file(s.audio_bin);
  uint8_t raw[2352];
  ASSERT_TRUE(r.ReadRawSector(s.data_sectors + 200, raw));
  EXPECT_EQ(0, std::memcmp(raw, &audio[200 * 2352], 2352));
  EXPECT_FALSE(r.ReadRawSector(r.GetSectorCount(), raw));
  EXPECT_FALSE(r.ReadSector(r.GetSectorCount(), raw));
  EXPECT_FALSE(r.ReadSector(0, nullptr));
}

TEST(IsoReader, SubchannelQRecords) {
  const auto& s = disc_set();
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open(s.cue.string()));
  struct QCase {
    uint32_t lba;
    uint8_t want[10];
  };
  const uint32_t t2 = s.data_sectors + 150;  // track 2 start (audio)
  auto bcd = [](uint32_t v) { return uint8_t((v / 10) * 16 + v % 10); };
  const uint32_t a = t2 + 75 + 150;
  const QCase cases[] = {
      {0, {0x41, 0x01, 0x01, 0, 0, 0, 0, 0x02, 0x00, 0}},
      // inside track 2's pregap the record names track 1 and counts on
      {s.data_sectors + 10, {0x41, 0x01, 0x01, 0, bcd((s.data_sectors + 10) / 75), bcd((s.data_sectors + 10) % 75),
                             0, bcd((s.data_sectors + 160) / 75), bcd((s.data_sectors + 160) % 75), 0}},
      {t2 + 75, {0x01, 0x02, 0x01, 0, 0x01, 0x00, bcd(a / 4500), bcd((a / 75) % 60), bcd(a % 75), 0}},
  };
  for (const auto& c : cases) {
    uint8_t q[12];
    bool valid = false;
    ASSERT_TRUE(r.ReadSubChannelQ(c.lba, q, &valid));
    EXPECT_TRUE(valid);
    EXPECT_EQ(0, std::memcmp(q, c.want, 10)) << "lba " << c.lba;
    // CRC-16 (0x1021, seed 0) of bytes 0..9, inverted, low byte first
    uint16_t crc = 0;
    for (int i = 0; i < 10; i++) {
      crc ^= uint16_t(q[i] << 8);
      for (int k = 0; k < 8; k++) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    EXPECT_EQ(q[10] | (q[11] << 8), uint16_t(~crc));
  }
}

TEST(IsoReader, SectorGeometryIsChosenBySyncNotBySizeAlone) {
  const auto dir = test_support::temp_dir();
  // 147 sectors of 2048 bytes = 128 sectors of 2352 bytes: still a 2048-byte image.
  std::vector<uint8_t> cooked(147 * 2048);
  for (size_t i = 0; i < cooked.size(); i++) cooked[i] = uint8_t(i * 13 + (i >> 11));
  write(dir / "cooked.iso", cooked);
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open((dir / "cooked.iso").string()));
  EXPECT_EQ(r.GetSectorCount(), 147u);
  uint8_t buf[2352];
  ASSERT_TRUE(r.ReadSector(100, buf));
  EXPECT_EQ(0, std::memcmp(buf, &cooked[100 * 2048], 2048));
  EXPECT_FALSE(r.ReadRawSector(0, buf));
  EXPECT_EQ(r.TrackCount(), 1);
  EXPECT_EQ(r.TrackStartLBA(1), 0u);
  // An image without a file system still opens.
  EXPECT_EQ(r.GetVolumeID(), "");
  EXPECT_EQ(r.GetRootDirectory().first, 0u);
  // A trailing partial sector is not counted; an empty file does not open.
  cooked.resize(cooked.size() + 100);
  write(dir / "partial.img", cooked);
  ASSERT_TRUE(r.Open((dir / "partial.img").string()));
  EXPECT_EQ(r.GetSectorCount(), 147u);
  write(dir / "empty.bin", std::string());
  EXPECT_FALSE(r.Open((dir / "empty.bin").string()));
  EXPECT_FALSE(r.IsOpen());
}

TEST(IsoReader, UserDataOffsetFollowsTheTrackMode) {
  // Mode 1 raw sectors keep their data at 16, Mode 2 Form 1 at 24, cooked at 0:
  // through a sheet, as a bare raw image, and in a CHD alike.
  const auto& s = disc_set();
  const auto iso = read_file(s.iso);
  const auto dir = test_support::temp_dir();
  fs::copy_file(s.iso, dir / "cooked.iso");
  write(dir / "cooked.cue", "FILE \"cooked.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  const fs::path cooked_chd = disc_chd(dir / "cooked.cue", "cdlz");
  for (const fs::path& p : {s.mode1_bin, s.mode1_cue, s.data_bin, dir / "cooked.cue", cooked_chd}) {
    SCOPED_TRACE(p.filename().string());
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(p.string())) << r.LastError();
    uint8_t buf[2352];
    for (uint32_t lba : {16u, 17u, 40u}) {
      ASSERT_TRUE(r.ReadSector(lba, buf));
      EXPECT_EQ(0, std::memcmp(buf, &iso[size_t(lba) * 2048], 2048)) << lba;
    }
    // Cooked tracks hold no raw sectors, in any container.
    const bool cooked = p == dir / "cooked.cue" || p == cooked_chd;
    EXPECT_EQ(r.ReadRawSector(16, buf), !cooked);
  }
}

TEST(IsoReader, PregapLinesShiftLikeAChd) {
  const auto& s = disc_set();
  PS1::ISOReader cue, chd;
  ASSERT_TRUE(cue.Open(s.pregap_cue.string()));
  ASSERT_TRUE(chd.Open(disc_chd(s.pregap_cue, "cdzl").string()));
  EXPECT_EQ(TessarinV4::disc_toc_text(cue), TessarinV4::disc_toc_text(chd));
  // ... and the same disc with its gap stored in the file has the same TOC.
  PS1::ISOReader stored;
  ASSERT_TRUE(stored.Open(s.cue.string()));
  EXPECT_EQ(TessarinV4::disc_toc_text(cue), TessarinV4::disc_toc_text(stored));
  EXPECT_EQ(cue.TrackPregapLBA(2), s.data_sectors);
  EXPECT_EQ(cue.TrackStartLBA(2), s.data_sectors + 150);
  uint8_t a[2352], b[2352];
  for (uint32_t lba = s.data_sectors; lba < cue.GetSectorCount(); lba += 37) {
    ASSERT_TRUE(cue.ReadRawSector(lba, a));
    ASSERT_TRUE(chd.ReadRawSector(lba, b));
    EXPECT_EQ(0, std::memcmp(a, b, 2352)) << lba;
  }
}

TEST(IsoReader, CueSheetsThatCannotMount) {
  const auto dir = test_support::temp_dir();
  write(dir / "a.bin", std::vector<uint8_t>(2352 * 4));
  ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  const std::pair<const char*, std::string> cases[] = {
      {"missing file", "FILE \"nope.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
      {"wave file", "FILE \"a.bin\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"FIFO named as a track file", "FILE \"fifo.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
      {"no FILE line", "REM nothing\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    write(dir / "t.cue", text);
    PS1::ISOReader r;
    EXPECT_FALSE(r.Open((dir / "t.cue").string()));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_FALSE(r.LastError().empty());
  }
  PS1::ISOReader r;
  EXPECT_FALSE(r.Open((dir / "fifo.bin").string()));
  EXPECT_FALSE(r.Open((dir / "nothing.iso").string()));
}

TEST(IsoReader, TwoFilesLaidEndToEnd) {
  const auto dir = test_support::temp_dir();
  write(dir / "one.bin", std::vector<uint8_t>(size_t(1000) * 2352, 1));
  write(dir / "two.bin", std::vector<uint8_t>(size_t(500) * 2352, 2));
  write(dir / "t.cue",
        "FILE \"one.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
        "FILE \"two.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n");
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open((dir / "t.cue").string()));
  EXPECT_EQ(r.GetSectorCount(), 1500u);
  EXPECT_EQ(r.TrackStartLBA(2), 1150u);
  EXPECT_EQ(r.TrackPregapLBA(2), 1150u);
  ASSERT_NE(r.SegmentForLBA(1000), nullptr);
  EXPECT_EQ(r.SegmentForLBA(1000)->start_lba, 1000u);
  uint8_t raw[2352];
  ASSERT_TRUE(r.ReadRawSector(999, raw));
  EXPECT_EQ(raw[0], 1);
  ASSERT_TRUE(r.ReadRawSector(1000, raw));
  EXPECT_EQ(raw[0], 2);
}

struct FindCase {
  const char* query;
  const char* file;  // test_iso_files() path expected, null = not found
};

TEST(Iso9660, FindAndReadFilesInEveryContainer) {
  const auto files = test_support::test_iso_files();
  auto bytes_of = [&](const std::string& p) {
    for (const auto& f : files)
      if (f.path == p) return f.bytes;
    return std::vector<uint8_t>();
  };
  const FindCase cases[] = {
      {"SYSTEM.CNF", "SYSTEM.CNF"},      {"system.cnf", "SYSTEM.CNF"},
      {"/SYSTEM.CNF", "SYSTEM.CNF"},     {"SYSTEM.CNF;1", "SYSTEM.CNF"},
      {"cdrom:QRTV_518.06;1", nullptr},  {"qrtv_518.06", "QRTV_518.06"},
      {"DATA\\MOVIE.STR", "DATA/MOVIE.STR"}, {"data/movie.str;1", "DATA/MOVIE.STR"},
      {"DATA/SUB/DEEP.BIN", "DATA/SUB/DEEP.BIN"}, {"\\data\\sub\\deep.bin;1", "DATA/SUB/DEEP.BIN"},
      {"DATA/EMPTY.DAT", "DATA/EMPTY.DAT"}, {"DATA/NOPE.BIN", nullptr},
      {"SUB/DEEP.BIN", nullptr},          {"SYSTEM.CNF/X", nullptr},
      {"", nullptr},
  };
  for (const auto& path : {disc_set().cue, disc_set().iso, disc_chd(disc_set().cue, "cdfl")}) {
    SCOPED_TRACE(path.filename().string());
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path.string()));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.query);
      PS1::ISOFileEntry e;
      e.name = "unchanged";
      const bool found = r.FindFile(c.query, e);
      ASSERT_EQ(found, c.file != nullptr);
      if (!found) {
        EXPECT_EQ(e.name, "unchanged");
        continue;
      }
      const auto want = bytes_of(c.file);
      EXPECT_EQ(e.size, want.size());
      EXPECT_EQ(r.GetFileSize(c.query), want.size());
      std::vector<uint8_t> got(want.size() + 4096, 0xEE);
      EXPECT_EQ(r.ReadFile(c.query, got.data(), got.size()), want.size());
      EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
      if (want.size() > 10) {  // a smaller capacity copies exactly the capacity
        std::vector<uint8_t> small(want.size() - 10, 0);
        EXPECT_EQ(r.ReadFile(c.query, small.data(), small.size()), small.size());
        EXPECT_TRUE(std::equal(small.begin(), small.end(), want.begin()));
      }
    }
    EXPECT_EQ(r.ReadFile("SYSTEM.CNF", nullptr, 100), 0u);
    std::vector<std::string> names;
    for (const auto& e : r.ListFiles("data")) names.push_back(e.name + (e.is_directory ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"EMPTY.DAT", "MOVIE.STR", "SUB/"}));
    EXPECT_EQ(r.ListFiles("DATA/SUB").size(), 1u);
    EXPECT_TRUE(r.ListFiles("SYSTEM.CNF").empty());
    EXPECT_EQ(r.ListFiles("").size(), 5u);  // DATA, NOISE.BIN, QRTV_518.06, README.TXT, SYSTEM.CNF
    r.Close();
    PS1::ISOFileEntry e;
    EXPECT_FALSE(r.FindFile("SYSTEM.CNF", e));
    uint8_t b[16];
    EXPECT_EQ(r.ReadFile("SYSTEM.CNF", b, sizeof b), 0u);
    EXPECT_TRUE(r.ListFiles("").empty());
  }
}

TEST(Iso9660, DirectoryRecordsAreBounded) {
  PS1::ISOReader r;
  uint8_t rec[64] = {};
  PS1::ISOFileEntry e;
  rec[0] = 32;
  EXPECT_FALSE(r.ParseDirectoryRecord(rec, e));
  rec[0] = 40;
  rec[2] = 0x20;   // lba 32
  rec[10] = 0x10;  // size 16
  rec[25] = 0x02;
  rec[32] = 200;   // identifier length past the record: cut at the record's end
  std::memcpy(rec + 33, "DATA;1XX", 7);
  ASSERT_TRUE(r.ParseDirectoryRecord(rec, e));
  EXPECT_EQ(e.name, "DATA");
  EXPECT_EQ(e.lba, 32u);
  EXPECT_EQ(e.size, 16u);
  EXPECT_TRUE(e.is_directory);
  rec[32] = 1;
  rec[33] = 0;
  ASSERT_TRUE(r.ParseDirectoryRecord(rec, e));
  EXPECT_EQ(e.name, ".");
  rec[33] = 1;
  ASSERT_TRUE(r.ParseDirectoryRecord(rec, e));
  EXPECT_EQ(e.name, "..");
  rec[32] = 0;
  EXPECT_FALSE(r.ParseDirectoryRecord(rec, e));
  const uint8_t both[8] = {0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(r.Read733(both), 0x12345678u);
  // Directory extents larger than the disc or beyond its end list nothing.
  ASSERT_TRUE(r.Open(disc_set().iso.string()));
  EXPECT_TRUE(r.ListFilesByLBA(r.GetSectorCount() - 1, 4096).empty());
  EXPECT_TRUE(r.ListFilesByLBA(20, 0xFFFFFFFFu).empty());
  EXPECT_TRUE(r.ListFilesByLBA(0, 2048).empty());
}

TEST(FlatDiscInterface, NullHandleAndLengthChecks) {
  uint8_t buf[2352];
  int valid = 7;
  EXPECT_EQ(iso_open((test_support::temp_dir() / "missing.cue").c_str()), nullptr);
  EXPECT_EQ(iso_track_count(nullptr), 1);
  EXPECT_EQ(iso_sector_count(nullptr), 0u);
  EXPECT_EQ(iso_track_start_lba(nullptr, 1), 0u);
  EXPECT_EQ(iso_track_pregap_lba(nullptr, 1), 0u);
  EXPECT_EQ(iso_track_is_audio(nullptr, 1), 0);
  EXPECT_EQ(iso_read_sector(nullptr, 0, buf), 0);
  EXPECT_EQ(iso_read_raw_sector(nullptr, 0, buf, 2352), 0);
  EXPECT_EQ(iso_read_subq(nullptr, 0, buf, 12, &valid), 0);
  iso_close(nullptr);

  void* h = iso_open(disc_set().cue.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(iso_track_count(h), 2);
  EXPECT_EQ(iso_track_is_audio(h, 2), 1);
  EXPECT_EQ(iso_sector_count(h), disc_set().data_sectors + disc_set().audio_sectors);
  EXPECT_EQ(iso_read_raw_sector(h, 16, buf, 2351), 0);
  std::memset(buf, 0xAA, sizeof buf);
  EXPECT_EQ(iso_read_raw_sector(h, 16, buf, 2352), 1);
  const auto bin = read_file(disc_set().data_bin);
  EXPECT_EQ(0, std::memcmp(buf, &bin[16 * 2352], 2352));
  EXPECT_EQ(iso_read_sector(h, 16, buf), 1);
  EXPECT_EQ(0, std::memcmp(buf, &bin[16 * 2352 + 24], 2048));
  EXPECT_EQ(iso_read_subq(h, 0, buf, 11, &valid), 0);
  EXPECT_EQ(valid, 7);
  EXPECT_EQ(iso_read_subq(h, 0, buf, 12, &valid), 1);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(iso_read_sector(h, 0xFFFFFFFFu, buf), 0);
  iso_close(h);
}

}  // namespace
