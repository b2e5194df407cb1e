// Disc identity over a synthetic disc built here: boot serial, region, TOC
// fingerprint (checked against sha256sum), CRC-32, and the netplay expectation.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "runtime/devices/crc32.h"
#include "runtime/devices/disc_identity.h"
#include "runtime/devices/iso_reader.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using TessarinV4::DiscIdentity;
using TessarinV4::identify_disc;
using TessarinV4::NetplayDiscExpect;
using test_support::read_file;
using test_support::run_command;

namespace {

void write(const fs::path& p, const std::vector<uint8_t>& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
void write(const fs::path& p, const std::string& s) { write(p, std::vector<uint8_t>(s.begin(), s.end())); }

struct SyntheticDisc {
  fs::path dir, cue, bin, audio, chd;
};

// A PAL disc: SYSTEM.CNF boots SLES_123.45; one data track and one audio track.
const SyntheticDisc& synthetic() {
  static const SyntheticDisc d = [] {
    SyntheticDisc s;
    s.dir = test_support::cached_fixture("identity_v1", [](const fs::path& dir) {
      write(dir / "tree" / "SYSTEM.CNF", "BOOT=cdrom:\\SLES_123.45;1\r\nTCB=4\r\n");
      write(dir / "tree" / "SLES_123.45", std::vector<uint8_t>(40000, 0x42));
      std::string out;
      if (run_command({"genisoimage", "-quiet", "-V", "PAL GAME", "-o", (dir / "d.iso").string(),
                       (dir / "tree").string()},
                      &out) != 0) {
        ADD_FAILURE() << out;
        return false;
      }
      write(dir / "pal (Track 1).bin", test_support::to_mode2_raw(read_file(dir / "d.iso")));
      std::vector<uint8_t> audio(150 * 2352, 0);  // stored two-second gap
      const auto body = test_support::make_audio(200, 5);
      audio.insert(audio.end(), body.begin(), body.end());
      write(dir / "pal (Track 2).bin", audio);
      write(dir / "pal.cue",
            "FILE \"pal (Track 1).bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
            "FILE \"pal (Track 2).bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:02:00\n");
      if (run_command({"chdman", "createcd", "-f", "-i", (dir / "pal.cue").string(), "-o",
                       (dir / "pal.chd").string(), "-c", "cdlz,cdfl"},
                      &out) != 0) {
        ADD_FAILURE() << out;
        return false;
      }
      return true;
    });
    s.bin = s.dir / "pal (Track 1).bin";
    s.audio = s.dir / "pal (Track 2).bin";
    s.cue = s.dir / "pal.cue";
    s.chd = s.dir / "pal.chd";
    return s;
  }();
  return d;
}

TEST(DiscIdentity, SyntheticDiscInEveryContainer) {
  const auto& d = synthetic();
  const auto bin = read_file(d.bin), audio = read_file(d.audio);
  std::vector<uint8_t> both = bin;
  both.insert(both.end(), audio.begin(), audio.end());
  std::string fingerprint;
  for (const fs::path& p : {d.cue, d.bin, d.chd}) {
    SCOPED_TRACE(p.filename().string());
    const DiscIdentity id = identify_disc(p, "sles-12345", 0, false, true, nullptr);
    EXPECT_TRUE(id.opened);
    EXPECT_TRUE(id.iso9660);
    EXPECT_EQ(id.volume_id, "PAL GAME");
    EXPECT_EQ(id.boot_serial, "SLES-12345");
    EXPECT_EQ(id.region, "PAL");
    EXPECT_TRUE(id.has_expected_serial);
    EXPECT_TRUE(id.serial_matches);
    EXPECT_TRUE(id.toc_opened);
    EXPECT_EQ(id.tracks, 2);
    EXPECT_EQ(id.leadout_lba, (bin.size() + audio.size()) / 2352);
    EXPECT_EQ(id.error, "");
    ASSERT_TRUE(id.crc_computed);
    // Files hash the data track's file; a CHD hashes every raw sector.
    EXPECT_EQ(id.crc, p == d.chd ? crc32_compute(both.data(), both.size()) : crc32_compute(bin.data(), bin.size()));
    EXPECT_EQ(id.used_cue, p != d.chd);
    EXPECT_EQ(id.redirected_to_cue, p == d.bin);
    if (fingerprint.empty()) fingerprint = id.toc_fingerprint;
    EXPECT_EQ(id.toc_fingerprint, fingerprint);  // one dump, one fingerprint, whatever the container
  }
  // The fingerprint is sha256sum of the canonical text.
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open(d.cue.string()));
  const std::string text = TessarinV4::disc_toc_text(r);
  const uint32_t t2 = uint32_t(bin.size() / 2352) + 150;
  EXPECT_EQ(text, "tessarin-toc-v1\ntracks=2\nleadout=" + std::to_string(r.GetSectorCount()) +
                      "\nt=1,a=0,start=0,pregap=0\nt=2,a=1,start=" + std::to_string(t2) + ",pregap=" +
                      std::to_string(t2 - 150) + "\n");
  const fs::path tf = test_support::temp_dir() / "toc.txt";
  write(tf, text);
  std::string out;
  ASSERT_EQ(run_command({"sha256sum", tf.string()}, &out), 0);
  EXPECT_EQ(out.substr(0, 64), fingerprint);
}

TEST(DiscIdentity, ExpectedCrcAndSerial) {
  const auto& d = synthetic();
  const auto bin = read_file(d.bin);
  const uint32_t crc = crc32_compute(bin.data(), bin.size());
  struct Case {
    const char* serial;
    uint32_t crc;
    bool has_crc, compute, serial_ok, crc_ok;
  };
  const Case cases[] = {
      {"SLES_123.45", crc, true, true, true, true},
      {"SLES-12345", crc ^ 1, true, true, true, false},
      {"SCUS-99999", crc, true, false, false, false},  // no pass: never matches
      {"", 0, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const DiscIdentity id = identify_disc(d.cue, c.serial, c.crc, c.has_crc, c.compute, nullptr);
    EXPECT_EQ(id.serial_matches, c.serial_ok);
    EXPECT_EQ(id.crc_computed, c.compute);
    EXPECT_EQ(id.crc_matches, c.crc_ok);
    EXPECT_EQ(id.crc_expected, c.has_crc);
    EXPECT_EQ(id.region, "PAL");  // the boot serial wins over the expected one
  }
}

TEST(DiscIdentity, FailuresAreReportedInTheRecord) {
  const fs::path dir = test_support::temp_dir();
  write(dir / "small.iso", std::vector<uint8_t>(34815, 0));
  write(dir / "nofs.bin", std::vector<uint8_t>(39703, 0));
  write(dir / "bad.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
  write(dir / "junk.chd", std::string(200, 'x'));
  struct Case {
    fs::path path;
    std::string serial;
    bool opened;
    const char* error;
    const char* region;
  };
  const Case cases[] = {
      {dir / "small.iso", "SLUS-00001", true, "No ISO9660 CD001 header was found at the standard PS1 disc locations.",
       "NTSC-U"},
      {dir / "nofs.bin", "", true, "No ISO9660 CD001 header was found at the standard PS1 disc locations.", ""},
      {dir / "bad.cue", "", false, "The cue sheet \"bad.cue\" references files that are not next to it: \"gone.bin\".",
       ""},
      {dir / "junk.chd", "SCPS-10001", false, "Could not open or decode the CHD disc image.", ""},
      {dir / "absent.iso", "", false, "Could not open the disc image or its CUE-referenced BIN file.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    NetplayDiscExpect e;
    const DiscIdentity id = identify_disc(c.path, c.serial, 0, false, false, &e);
    EXPECT_EQ(id.opened, c.opened);
    EXPECT_FALSE(id.iso9660);
    EXPECT_EQ(id.error, c.error);
    EXPECT_EQ(id.region, c.region);
    if (!id.toc_opened) {
      EXPECT_EQ(id.tracks, 0);
      EXPECT_EQ(id.toc_fingerprint, "");
      EXPECT_FALSE(id.netplay_ok);
      EXPECT_EQ(id.netplay_message, "Disc TOC could not be opened for netplay.");
    }
  }
}

TEST(DiscIdentity, BootSerialScan) {
  struct Case {
    std::string data;
    const char* serial;
  };
  const Case cases[] = {
      {"BOOT = cdrom:\\QRTV_518.06;1\r\n", "QRTV-51806"},
      {"BOOT=CDROM://QRTV_518.06;1", "QRTV-51806"},
      {"xx cdrom:QRTV_518.06", "QRTV-51806"},
      {"cdrom:SYSTEM.CNF cdrom:\\DIR\\SLUS_012.34;1", "SLUS-01234"},
      {"cdrom:" + std::string(40, 'A') + "SLUS01234", ""},  // token cut after 33 characters
      {"cdrom:\\ABC_123.45", ""},
      {"cdrom:", ""},
      {"cdro", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TessarinV4::disc_scan_boot_serial(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()),
              c.serial)
        << c.data;
  }
  const std::pair<const char*, const char*> regions[] = {{"SLED-00000", "PAL"}, {"SLPM-12345", "NTSC-J"},
                                                         {"slus-00001", "NTSC-U"}, {"LSP9", "NTSC-U"},
                                                         {"QRTV-51806", ""}, {"SLE", ""}};
  for (const auto& [s, r] : regions) EXPECT_EQ(TessarinV4::disc_region_from_serial(s), r) << s;
}

TEST(DiscIdentity, NetplayExpectation) {
  DiscIdentity base;
  base.toc_opened = true;
  base.used_cue = true;
  base.tracks = 2;
  base.leadout_lba = 1000;
  base.toc_fingerprint = std::string(64, 'a');
  struct Case {
    const char* name;
    std::function<void(DiscIdentity&, NetplayDiscExpect&)> set;
    bool ok;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"anything goes", [](auto&, auto&) {}, true, ""},
      {"cue required, fell back", [](auto& i, auto& e) { e.require_cue = true; i.cue_fell_back = true; }, false,
       "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump."},
      {"tracks", [](auto&, auto& e) { e.required_tracks = 3; }, false,
       "Disc has 2 track(s); netplay requires 3 (use the supported multi-track .cue dump)."},
      {"tracks 0 means any", [](auto&, auto& e) { e.required_tracks = 0; }, true, ""},
      {"leadout", [](auto&, auto& e) { e.has_leadout = true; e.required_leadout_lba = 999; }, false,
       "Disc lead-out LBA 1000 != required 999."},
      {"leadout ignored without flag", [](auto&, auto& e) { e.required_leadout_lba = 999; }, true, ""},
      {"fingerprint case matters", [](auto&, auto& e) { e.required_fp = std::string(64, 'A'); }, false,
       "Disc TOC fingerprint does not match this build's required dump."},
      {"fingerprint equal", [](auto&, auto& e) { e.required_fp = std::string(64, 'a'); }, true, ""},
  };
  for (const auto& c : cases) {
    DiscIdentity id = base;
    id.netplay_ok = false;
    id.netplay_message = "stale";
    NetplayDiscExpect e;
    c.set(id, e);
    TessarinV4::apply_netplay_disc_expect(id, e);
    EXPECT_EQ(id.netplay_ok, c.ok) << c.name;
    EXPECT_EQ(id.netplay_message, c.message) << c.name;
  }
}

}  // namespace
