#include "runtime/devices/disc_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/devices/crc32.h"
#include "runtime/devices/cue_sheet.h"
#include "runtime/devices/disc_path.h"
#include "runtime/devices/iso_reader.h"
#include "runtime/devices/psx_sha256.h"

namespace TessarinV4 {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kScanSectors = 8192;
constexpr uint64_t kScanBytes = 16777216;

char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string upper(std::string s) {
  for (char& c : s) c = up(c);
  return s;
}

std::string volume_from_pvd(const uint8_t* pvd) {
  std::string v(reinterpret_cast<const char*>(pvd + 40), 32);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  return v;
}

bool is_pvd(const uint8_t* p) { return p[0] == 1 && std::memcmp(p + 1, "CD001", 5) == 0 && p[6] == 1; }

bool contains(const std::vector<uint8_t>& hay, const std::string& needle) {
  if (needle.empty() || needle.size() > hay.size()) return false;
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

void serial_match(DiscIdentity& id, const std::vector<uint8_t>& area, const std::string& expected) {
  const std::string u = upper(expected);
  std::string a = u;
  if (u.size() == 10 && u[4] == '-') a = u.substr(0, 4) + "_" + u.substr(5, 3) + "." + u.substr(8, 2);
  id.serial_matches = contains(area, u) || contains(area, a) || (!id.boot_serial.empty() && id.boot_serial == u);
}

}  // namespace

std::string disc_scan_boot_serial(const uint8_t* data, size_t n) {
  if (!data || n < 6) return {};
  for (size_t p = 0; p + 6 < n + 1; p++) {
    static const char kTag[] = "CDROM:";
    bool hit = true;
    for (int k = 0; k < 6; k++)
      if (up(char(data[p + k])) != kTag[k]) {
        hit = false;
        break;
      }
    if (!hit || p + 6 >= n) continue;
    size_t q = p + 6;
    while (q < n && (data[q] == '\\' || data[q] == '/')) q++;
    std::string tok;
    while (q < n && tok.size() <= 32) {
      const char c = char(data[q]);
      if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
      tok += c;
      q++;
    }
    const size_t slash = tok.find_last_of("\\/");
    if (slash != std::string::npos) tok = tok.substr(slash + 1);
    std::string s;
    for (char c : tok)
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) s += up(c);
    if (s.size() < 9) continue;
    bool ok = true;
    for (int k = 0; k < 4; k++) ok = ok && s[k] >= 'A' && s[k] <= 'Z';
    for (int k = 4; k < 9; k++) ok = ok && s[k] >= '0' && s[k] <= '9';
    if (ok) return s.substr(0, 4) + "-" + s.substr(4, 5);
  }
  return {};
}

std::string disc_region_from_serial(const std::string& serial) {
  if (serial.size() < 4) return {};
  const std::string p = upper(serial.substr(0, 4));
  if (p == "SCUS" || p == "SLUS" || p == "LSP9") return "NTSC-U";
  if (p == "SCES" || p == "SLES" || p == "SCED" || p == "SLED") return "PAL";
  if (p == "SCPS" || p == "SLPS" || p == "SLPM" || p == "SCPM" || p == "ESPM") return "NTSC-J";
  return {};
}

std::string disc_toc_text(const PS1::ISOReader& reader) {
  const int tracks = std::max(1, reader.TrackCount());
  std::string t = "tessarin-toc-v1\n";
  t += "tracks=" + std::to_string(tracks) + "\n";
  t += "leadout=" + std::to_string(reader.GetSectorCount()) + "\n";
  for (int i = 1; i <= tracks; i++) {
    t += "t=" + std::to_string(i) + ",a=" + (reader.TrackIsAudio(i) ? "1" : "0") +
         ",start=" + std::to_string(reader.TrackStartLBA(i)) + ",pregap=" + std::to_string(reader.TrackPregapLBA(i)) +
         "\n";
  }
  return t;
}

void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& e) {
  id.netplay_ok = true;
  id.netplay_message.clear();
  char buf[160];
  auto refuse = [&](const std::string& m) {
    id.netplay_ok = false;
    id.netplay_message = m;
  };
  if (!id.toc_opened) return refuse("Disc TOC could not be opened for netplay.");
  if (e.require_cue && !(id.used_cue && !id.cue_fell_back))
    return refuse("Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");
  if (e.required_tracks >= 1 && id.tracks != e.required_tracks) {
    std::snprintf(buf, sizeof buf, "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
                  id.tracks, e.required_tracks);
    return refuse(buf);
  }
  if (e.has_leadout && id.leadout_lba != e.required_leadout_lba) {
    std::snprintf(buf, sizeof buf, "Disc lead-out LBA %u != required %u.", id.leadout_lba, e.required_leadout_lba);
    return refuse(buf);
  }
  if (!e.required_fp.empty() && e.required_fp != id.toc_fingerprint)
    return refuse("Disc TOC fingerprint does not match this build's required dump.");
}

DiscIdentity identify_disc(const fs::path& image, const std::string& expected_serial, uint32_t expected_crc,
                           bool has_expected_crc, bool compute_crc, const NetplayDiscExpect* expect) {
  DiscIdentity id;
  id.has_expected_serial = !expected_serial.empty();
  id.crc_expected = has_expected_crc;
  const DiscPathResolution res = resolve_disc_path(image);
  id.used_cue = res.used_cue;
  id.cue_fell_back = res.fell_back_to_image;
  id.redirected_to_cue = res.redirected_to_owning_cue;

  {
    PS1::ISOReader toc;
    if (toc.Open(res.mount_path.string())) {
      id.toc_opened = true;
      id.tracks = std::max(1, toc.TrackCount());
      id.leadout_lba = toc.GetSectorCount();
      const std::string text = disc_toc_text(toc);
      uint8_t d[32];
      psx_sha256_compute(text.data(), text.size(), d);
      char hex[65];
      for (int i = 0; i < 32; i++) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
      id.toc_fingerprint.assign(hex, 64);
      toc.Close();
    } else {
      id.error = "Could not mount the disc image for TOC inspection (missing track FILE or unreadable cue).";
    }
  }

  auto finish_scan = [&](const std::vector<uint8_t>& area) {
    id.boot_serial = disc_scan_boot_serial(area.data(), area.size());
    if (id.has_expected_serial) serial_match(id, area, expected_serial);
  };
  auto set_region = [&]() {
    id.region = disc_region_from_serial(id.boot_serial.empty() ? expected_serial : id.boot_serial);
  };

  if (path_has_extension_ci(res.mount_path, ".chd")) {
    PS1::ISOReader r;
    if (!r.Open(res.mount_path.string())) {
      id.error = "Could not open or decode the CHD disc image.";
      if (expect) apply_netplay_disc_expect(id, *expect);
      return id;
    }
    id.opened = true;
    uint8_t pvd[2048];
    if (!r.ReadSector(16, pvd) || !is_pvd(pvd)) {
      id.error = "No ISO9660 CD001 header was found in the CHD data track.";
      id.region = disc_region_from_serial(expected_serial);
      if (expect) apply_netplay_disc_expect(id, *expect);
      return id;
    }
    id.iso9660 = true;
    id.volume_id = volume_from_pvd(pvd);
    const uint32_t n = std::min(r.GetSectorCount(), kScanSectors);
    std::vector<uint8_t> area(size_t(n) * 2048);
    bool ok = true;
    for (uint32_t i = 0; i < n && ok; i++) ok = r.ReadSector(i, area.data() + size_t(i) * 2048);
    if (ok) finish_scan(area);
    else id.error = "The CHD header is present, but its data track could not be scanned.";
    set_region();
    if (compute_crc) {
      uint32_t crc = 0xFFFFFFFFu;
      uint8_t raw[2352];
      bool good = true;
      for (uint32_t i = 0; i < r.GetSectorCount(); i++) {
        if (!r.ReadRawSector(i, raw)) {
          good = false;
          break;
        }
        crc = crc32_update(crc, raw, sizeof raw);
      }
      if (!good) {
        id.crc_computed = false;
        id.error = "The CHD opened, but a raw sector could not be decoded.";
      } else {
        id.crc = ~crc;
        id.crc_computed = true;
        if (has_expected_crc) id.crc_matches = id.crc == expected_crc;
      }
    }
    // The expectation is held against CHD images too: one dump, one answer.
    if (expect) apply_netplay_disc_expect(id, *expect);
    return id;
  }

  std::FILE* f = nullptr;
  {
    std::error_code ec;
    // A sheet that resolved to no data file is not itself a disc image.
    if (!path_has_extension_ci(res.data_path, ".cue") && fs::is_regular_file(res.data_path, ec) && !ec)
      f = std::fopen(res.data_path.string().c_str(), "rb");
  }
  if (!f) {
    id.error = !res.message.empty() ? res.message : "Could not open the disc image or its CUE-referenced BIN file.";
    if (expect) apply_netplay_disc_expect(id, *expect);
    return id;
  }
  uint64_t size = 0;
  if (fseeko(f, 0, SEEK_END) == 0) {
    const off_t s = ftello(f);
    size = s > 0 ? uint64_t(s) : 0;
  }
  id.opened = true;
  uint8_t pvd[2048];
  auto probe = [&](uint64_t off) {
    return fseeko(f, off_t(off), SEEK_SET) == 0 && std::fread(pvd, 1, 2048, f) == 2048 && is_pvd(pvd);
  };
  bool found = (size >= 39704 && probe(37656));
  if (!found) {
    clearerr(f);
    found = size >= 34816 && probe(32768);
  }
  if (!found) {
    std::fclose(f);
    id.error = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
    id.region = disc_region_from_serial(expected_serial);
    if (expect) apply_netplay_disc_expect(id, *expect);
    return id;
  }
  id.iso9660 = true;
  id.volume_id = volume_from_pvd(pvd);
  clearerr(f);
  const uint64_t n = std::min(size, kScanBytes);
  std::vector<uint8_t> area(static_cast<size_t>(n));
  if (fseeko(f, 0, SEEK_SET) == 0 && std::fread(area.data(), 1, area.size(), f) == area.size()) finish_scan(area);
  else id.error = "The ISO header is present, but the image could not be scanned.";
  set_region();
  if (compute_crc) {
    clearerr(f);
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t total = 0;
    bool good = fseeko(f, 0, SEEK_SET) == 0;
    std::vector<uint8_t> chunk(1048576);
    while (good) {
      const size_t got = std::fread(chunk.data(), 1, chunk.size(), f);
      crc = crc32_update(crc, chunk.data(), got);
      total += got;
      if (got < chunk.size()) {
        good = !std::ferror(f);
        break;
      }
    }
    // A read error never leaves a CRC marked as computed.
    if (good && total == size) {
      id.crc = ~crc;
      id.crc_computed = true;
      if (has_expected_crc) id.crc_matches = id.crc == expected_crc;
    } else {
      id.error = "The disc image could not be read in full for its CRC-32.";
    }
  }
  std::fclose(f);
  if (expect) apply_netplay_disc_expect(id, *expect);
  return id;
}

}  // namespace TessarinV4
