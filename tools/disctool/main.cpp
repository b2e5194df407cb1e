// disctool: inspect disc images (CUE/BIN, raw BIN/IMG/ISO, CHD) with the
// runtime's own readers.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runtime/devices/chd_reader.h"
#include "runtime/devices/crc32.h"
#include "runtime/devices/disc_identity.h"
#include "runtime/devices/disc_path.h"
#include "runtime/devices/iso_reader.h"

namespace {

const char* kUsage =
    "usage: disctool COMMAND IMAGE [ARGS]\n"
    "  info IMAGE                 format, tracks, sector count, volume id\n"
    "  toc IMAGE                  canonical TOC text and its SHA-256 fingerprint\n"
    "  ls IMAGE [DIR]             list an ISO 9660 directory (root by default)\n"
    "  cat IMAGE PATH [OUT]       read a file from the ISO 9660 file system\n"
    "  sector IMAGE LBA [--raw] [OUT]  one sector's user data (or raw 2352 bytes)\n"
    "  extract IMAGE OUT          every sector, raw 2352 bytes where the image has them\n"
    "  verify IMAGE               read every sector and report the CRC-32 of the stream\n"
    "  identify IMAGE [--serial S] [--crc]  boot serial, region, TOC fingerprint\n";

int fail(const std::string& msg) {
  std::fprintf(stderr, "disctool: error: %s\n", msg.c_str());
  return 1;
}

bool open_image(PS1::ISOReader& r, const std::string& path) {
  if (r.Open(path)) return true;
  std::fprintf(stderr, "disctool: error: cannot open %s: %s\n", path.c_str(),
               r.LastError().empty() ? "unreadable image" : r.LastError().c_str());
  return false;
}

const char* mode_name(const PS1::CDTrack& t) {
  if (!t.mode_known) return t.audio ? "AUDIO" : "DATA (mode from sector headers)";
  return PS1::cd_mode_layout(t.mode).chd_name;
}

// Text from the image made safe for a terminal: control characters (escape
// sequences among them) are shown as \xNN.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Where a command's bytes go: standard output, or a file written whole or not
// at all (a failed run leaves the old file), never one of the image's own files.
class Output {
 public:
  // False (with the reason said) when `out` is one of the image's files or
  // cannot be written.
  bool open(const std::string& out, const PS1::ISOReader& r, const std::string& image) {
    if (out.empty() || out == "-") return true;
    std::vector<std::string> inputs{image};
    for (const auto& seg : r.segments) inputs.push_back(seg.path);
    for (const auto& in : inputs) {
      if (platform_same_file(out, in)) {
        fail("refusing to write " + out + ": it is the same file as the input " + in);
        return false;
      }
    }
    std::string why;
    if (!file_.open(out, &why)) {
      fail(why);
      return false;
    }
    to_file_ = true;
    return true;
  }
  bool write(const void* data, size_t n) {
    if (!to_file_) return std::fwrite(data, 1, n, stdout) == n;
    std::string why;
    if (file_.write(data, n, &why)) return true;
    fail(why);
    return false;
  }
  // Makes the file appear; false (with the reason said) when it cannot.
  bool finish() {
    if (!to_file_) return std::fflush(stdout) == 0;
    std::string why;
    if (file_.commit(false, &why)) return true;
    fail(why);
    return false;
  }

 private:
  PlatformAtomicFile file_;
  bool to_file_ = false;
};

int cmd_info(const std::string& path) {
  PS1::ISOReader r;
  if (!open_image(r, path)) return 1;
  std::printf("image: %s\n", path.c_str());
  if (const PS1::CHDState* c = r.Chd()) {
    const ChdHeader* h = chd_reader_header(c->file);
    std::printf("format: CHD v%u, hunk %u bytes (%u frames), %u hunks, codecs", h->version, h->hunk_bytes,
                c->frames_per_hunk, h->hunk_count);
    for (uint32_t tag : h->compression)
      if (tag) std::printf(" %s", chd_reader_codec_name(tag).c_str());
    if (!h->compression[0]) std::printf(" none");
    std::printf("\n");
  } else {
    for (const auto& s : r.segments)
      std::printf("file: %s (%u sectors of %u bytes)\n", s.path.c_str(), s.sector_count, s.sector_bytes);
  }
  std::printf("sectors: %u\n", r.GetSectorCount());
  std::printf("volume: %s\n",
              r.GetVolumeID().empty() ? "(no ISO 9660 file system)" : printable(r.GetVolumeID()).c_str());
  for (const auto& t : r.Tracks())
    std::printf("track %02d: %s start %u pregap %u\n", t.number, mode_name(t), t.start_lba, t.pregap_lba);
  return 0;
}

int cmd_toc(const std::string& path) {
  PS1::ISOReader r;
  if (!open_image(r, path)) return 1;
  const std::string text = TessarinV4::disc_toc_text(r);
  std::fputs(text.c_str(), stdout);
  const TessarinV4::DiscIdentity id = TessarinV4::identify_disc(path, "", 0, false, false, nullptr);
  std::printf("fingerprint=%s\n", id.toc_fingerprint.c_str());
  return 0;
}

int cmd_ls(const std::string& path, const std::string& dir) {
  PS1::ISOReader r;
  if (!open_image(r, path)) return 1;
  if (r.GetRootDirectory().first == 0) return fail("the image has no ISO 9660 file system");
  const auto list = r.ListFiles(dir);
  if (list.empty() && !dir.empty()) return fail("no such directory: " + dir);
  for (const auto& e : list)
    std::printf("%c %10u  lba %-8u %s\n", e.is_directory ? 'd' : '-', e.size, e.lba, printable(e.name).c_str());
  return 0;
}

int cmd_cat(const std::string& path, const std::string& file, const std::string& out) {
  PS1::ISOReader r;
  if (!open_image(r, path)) return 1;
  PS1::ISOFileEntry e;
  if (!r.FindFile(file, e) || e.is_directory) return fail("no such file: " + file);
  // The directory's size is the image's word only: the file must lie inside
  // the image, and it is copied a sector at a time, never held whole.
  const uint64_t sectors = (uint64_t(e.size) + 2047) / 2048;
  const uint64_t count = r.GetSectorCount();
  if (e.lba > count || sectors > count - e.lba)
    return fail(file + " is " + std::to_string(e.size) + " bytes from sector " + std::to_string(e.lba) +
                ", past the end of the image (" + std::to_string(count) + " sectors)");
  Output o;
  if (!o.open(out, r, path)) return 1;
  uint8_t sec[2048];
  uint64_t left = e.size;
  for (uint64_t i = 0; i < sectors; ++i) {
    if (!r.ReadSector(uint32_t(e.lba + i), sec))
      return fail("read error in " + file + " after " + std::to_string(uint64_t(e.size) - left) + " bytes");
    const size_t take = size_t(std::min<uint64_t>(left, sizeof sec));
    if (!o.write(sec, take)) return 1;
    left -= take;
  }
  return o.finish() ? 0 : 1;
}

int cmd_sector(const std::string& path, uint32_t lba, bool raw, const std::string& out) {
  PS1::ISOReader r;
  if (!open_image(r, path)) return 1;
  uint8_t buf[2352];
  const bool ok = raw ? r.ReadRawSector(lba, buf) : r.ReadSector(lba, buf);
  if (!ok)
    return fail("sector " + std::to_string(lba) + (raw ? " has no raw form or" : "") + " could not be read" +
                (r.Chd() && !r.Chd()->error.empty() ? ": " + r.Chd()->error : ""));
  Output o;
  if (!o.open(out, r, path)) return 1;
  return o.write(buf, raw ? 2352 : 2048) && o.finish() ? 0 : 1;
}

// Reads every sector: raw where the image has raw sectors, user data elsewhere.
int walk(const std::string& path, const std::string& out, bool write) {
  PS1::ISOReader r;
  if (!open_image(r, path)) return 1;
  Output o;
  if (write && !o.open(out, r, path)) return 1;
  const uint32_t n = r.GetSectorCount();
  uint8_t buf[2352];
  uint32_t crc = 0xFFFFFFFFu;
  uint32_t raw_count = 0;
  for (uint32_t lba = 0; lba < n; lba++) {
    size_t len = 2352;
    if (!r.ReadRawSector(lba, buf)) {
      len = 2048;
      if (!r.ReadSector(lba, buf)) {
        std::string why = r.Chd() && !r.Chd()->error.empty() ? r.Chd()->error : "short read (truncated image?)";
        return fail("sector " + std::to_string(lba) + " of " + std::to_string(n) + " could not be read: " + why);
      }
    } else {
      raw_count++;
    }
    crc = crc32_update(crc, buf, len);
    if (write && !o.write(buf, len)) return 1;
  }
  if (write) return o.finish() ? 0 : 1;
  std::printf("sectors=%u raw=%u crc32=%08x\n", n, raw_count, ~crc);
  return 0;
}

int cmd_identify(const std::string& path, const std::string& serial, bool crc) {
  const auto id = TessarinV4::identify_disc(path, serial, 0, false, crc, nullptr);
  const auto res = TessarinV4::resolve_disc_path(path);
  std::printf("mount=%s\ndata=%s\n", res.mount_path.string().c_str(), res.data_path.string().c_str());
  if (!res.message.empty()) std::printf("note=%s\n", res.message.c_str());
  std::printf("opened=%d iso9660=%d\nvolume=%s\nserial=%s\nregion=%s\n", id.opened, id.iso9660,
              printable(id.volume_id).c_str(), printable(id.boot_serial).c_str(), id.region.c_str());
  if (id.has_expected_serial) std::printf("serial_matches=%d\n", id.serial_matches);
  std::printf("tracks=%d leadout=%u\nfingerprint=%s\n", id.tracks, id.leadout_lba, id.toc_fingerprint.c_str());
  if (id.crc_computed) std::printf("crc32=%08x\n", id.crc);
  if (!id.error.empty()) std::fprintf(stderr, "disctool: error: %s\n", id.error.c_str());
  return (id.opened && id.iso9660 && id.error.empty()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string cmd = argv[1], image = argv[2];
  std::vector<std::string> args(argv + 3, argv + argc);
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (cmd == "info") return cmd_info(image);
  if (cmd == "toc") return cmd_toc(image);
  if (cmd == "ls") return cmd_ls(image, arg(0));
  if (cmd == "cat") {
    if (args.empty()) return fail("cat needs a path");
    return cmd_cat(image, arg(0), arg(1));
  }
  if (cmd == "sector") {
    if (args.empty()) return fail("sector needs an LBA");
    char* end = nullptr;
    const unsigned long v = std::strtoul(args[0].c_str(), &end, 0);
    if (!end || *end || v > 0xFFFFFFFFul) return fail("bad LBA: " + args[0]);
    bool raw = false;
    std::string out;
    for (size_t i = 1; i < args.size(); i++) {
      if (args[i] == "--raw") raw = true;
      else out = args[i];
    }
    return cmd_sector(image, uint32_t(v), raw, out);
  }
  if (cmd == "extract") {
    if (args.empty()) return fail("extract needs an output file");
    return walk(image, arg(0), true);
  }
  if (cmd == "verify") return walk(image, "", false);
  if (cmd == "identify") {
    std::string serial;
    bool crc = false;
    for (size_t i = 0; i < args.size(); i++) {
      if (args[i] == "--crc") crc = true;
      else if (args[i] == "--serial" && i + 1 < args.size()) serial = args[++i];
      else return fail("unknown option " + args[i]);
    }
    return cmd_identify(image, serial, crc);
  }
  std::fputs(kUsage, stderr);
  return 2;
}
