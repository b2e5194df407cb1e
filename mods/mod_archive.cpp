// Package install from ZIP archives: the archive is checked whole before
// anything is written, extracted into a private staging folder and published
// with one rename.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include "mods/mod_packages.h"
#include "runtime/devices/crc32.h"

namespace TessarinV4 {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxEntries = 4096;
constexpr uint64_t kExpandedLimit = 0x10000000;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t u64(const uint8_t* p) { return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32; }

// [offset, offset + length) lies inside `size` bytes; no sum can wrap.
bool fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

struct ZipEntry {
  std::string name;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  bool is_directory = false;
  uint64_t data_offset = 0;  // from the local header
};

// An entry name as it appears in a message: control bytes (a line feed, a
// NUL) written as \xHH so that the message stays one line.
std::string shown(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Removes the staging folder when the install leaves its scope unpublished.
struct Staging {
  fs::path path;
  ~Staging() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

bool write_whole(const fs::path& path, const uint8_t* data, size_t size) {
  // O_NOFOLLOW: a name is never followed out of the staging folder.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += size_t(n);
  }
  return ::close(fd) == 0;
}

// The central directory, checked against the archive's bounds before any
// file is touched.
bool read_directory(const std::vector<uint8_t>& zip, std::vector<ZipEntry>& entries, std::string* error) {
  const uint64_t size = zip.size();
  if (size < 22) return fail(error, "not a ZIP archive");
  auto is_end = [&](uint64_t at) { return u32(&zip[at]) == 0x06054B50u; };
  uint64_t end = size - 22;
  if (!is_end(end)) {
    const uint64_t lowest = size > 65557 ? size - 65557 : 0;
    bool found = false;
    for (uint64_t at = size - 22; at-- > lowest;) {
      if (is_end(at)) {
        end = at;
        found = true;
        break;
      }
    }
    if (!found) return fail(error, "ZIP end record is missing");
  }
  uint64_t count = u16(&zip[end + 10]);
  uint64_t directory_size = u32(&zip[end + 12]);
  uint64_t directory_offset = u32(&zip[end + 16]);
  // Saturated fields: the values stand in the ZIP64 end record, which the
  // locator just before the end record points at (zip -fz writes them so).
  if ((count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) && end >= 20 &&
      u32(&zip[end - 20]) == 0x07064B50u) {
    const uint64_t record = u64(&zip[end - 20 + 8]);
    if (fits(record, 56, end - 20) && u32(&zip[record]) == 0x06064B50u) {
      count = u64(&zip[record + 32]);
      directory_size = u64(&zip[record + 40]);
      directory_offset = u64(&zip[record + 48]);
    }
  }
  if (count > kMaxEntries || !fits(directory_offset, directory_size, size))
    return fail(error, "ZIP central directory is invalid");
  if (count == 0) return fail(error, "archive root does not contain manifest.toml");

  uint64_t at = directory_offset;
  uint64_t expanded = 0;
  std::set<std::string> names;
  for (uint64_t i = 0; i < count; ++i) {
    if (!fits(at, 46, size) || u32(&zip[at]) != 0x02014B50u) return fail(error, "ZIP entry record is invalid");
    const uint8_t* h = &zip[at];
    if (u16(h + 8) & 1) return fail(error, "encrypted ZIP entries are not supported");
    ZipEntry e;
    e.method = u16(h + 10);
    if (e.method != 0 && e.method != 8) return fail(error, "ZIP compression method is not supported");
    const uint64_t name_length = u16(h + 28), extra = u16(h + 30), comment = u16(h + 32);
    if (!fits(at + 46, name_length + extra + comment, size)) return fail(error, "ZIP entry name is truncated");
    e.crc32 = u32(h + 16);
    e.compressed_size = u32(h + 20);
    e.uncompressed_size = u32(h + 24);
    e.local_header_offset = u32(h + 42);
    // A ZIP64 extra field holds, in this order, each of the three values
    // whose own field is saturated.
    for (uint64_t x = at + 46 + name_length, x_end = x + extra; x + 4 <= x_end;) {
      const uint16_t id = u16(&zip[x]);
      const uint64_t length = u16(&zip[x + 2]);
      if (!fits(x + 4, length, x_end)) break;
      if (id == 1) {
        uint64_t field = x + 4;
        for (uint64_t* value : {&e.uncompressed_size, &e.compressed_size, &e.local_header_offset}) {
          if (*value != 0xFFFFFFFF) continue;
          if (field + 8 > x + 4 + length) break;
          *value = u64(&zip[field]);
          field += 8;
        }
      }
      x += 4 + length;
    }
    e.name.assign(reinterpret_cast<const char*>(h + 46), size_t(name_length));
    std::replace(e.name.begin(), e.name.end(), '\\', '/');
    e.is_directory = !e.name.empty() && e.name.back() == '/';
    const std::string checked = e.is_directory ? e.name.substr(0, e.name.size() - 1) : e.name;
    if (!safe_archive_name(checked)) return fail(error, "unsafe ZIP path: " + shown(e.name));
    // Two entries naming one file (after "\\" became "/" and the name was
    // normalised): which one is extracted would depend on their order, so
    // a second manifest.toml could replace the one that was checked.
    if (!names.insert(package_asset_path(fs::path(), checked).string()).second)
      return fail(error, "duplicate ZIP entry: " + shown(e.name));
    if (e.uncompressed_size > kExpandedLimit - expanded) return fail(error, "expanded archive exceeds the size limit");
    expanded += e.uncompressed_size;
    entries.push_back(std::move(e));
    at += 46 + name_length + extra + comment;
  }
  const bool has_manifest = std::any_of(entries.begin(), entries.end(),
                                        [](const ZipEntry& e) { return !e.is_directory && e.name == "manifest.toml"; });
  if (!has_manifest) return fail(error, "archive root does not contain manifest.toml");

  // Local headers and data ranges. Two entries sharing bytes are never
  // written by a ZIP tool: they only multiply one payload's expansion.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (ZipEntry& e : entries) {
    if (e.is_directory) continue;
    const uint64_t local = e.local_header_offset;
    if (!fits(local, 30, size) || u32(&zip[local]) != 0x04034B50u) return fail(error, "ZIP local entry is invalid");
    e.data_offset = local + 30 + u16(&zip[local + 26]) + u16(&zip[local + 28]);
    if (!fits(e.data_offset, e.compressed_size, size)) return fail(error, "ZIP entry payload is invalid");
    ranges.push_back({local, e.data_offset + e.compressed_size});
  }
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) return fail(error, "ZIP entries overlap");
  return true;
}

}  // namespace

bool inflate_deflate(const uint8_t* data, uint64_t size, uint64_t expected_size, std::vector<uint8_t>& out) {
  out.clear();
  if (size > kExpandedLimit || expected_size > kExpandedLimit) return false;
  // One byte of room beyond the declared size shows a stream that would
  // expand further.
  out.resize(size_t(expected_size) + 1);
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = uInt(size);
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  int rc = Z_OK;
  while (rc == Z_OK) rc = inflate(&zs, Z_NO_FLUSH);
  const uint64_t produced = zs.total_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || produced != expected_size) {
    out.clear();
    return false;
  }
  out.resize(size_t(expected_size));
  return true;
}

bool ModPackageManager::install_archive(const fs::path& archive, std::string* installed_id,
                                        std::string* installed_version, std::string* error) {
  std::vector<uint8_t> zip;
  if (!read_file(archive, zip, error)) return false;
  std::vector<ZipEntry> entries;
  if (!read_directory(zip, entries, error)) return false;

  std::error_code ec;
  const fs::path staging_root = root / ".staging";
  fs::create_directories(staging_root, ec);
  if (ec) return fail(error, "cannot create install staging root: " + ec.message());
  const fs::path staging_path = staging_root / ("install-" + std::to_string(crc32_compute(zip.data(), zip.size())));
  const fs::file_status existing = fs::symlink_status(staging_path, ec);
  if (fs::exists(existing) || (ec && ec != std::errc::no_such_file_or_directory))
    return fail(error, "install staging path already exists; remove " + staging_path.string());
  ec.clear();
  fs::create_directories(staging_path, ec);
  if (ec) return fail(error, "cannot create staging directory: " + ec.message());
  Staging staging{staging_path};

  std::vector<uint8_t> expanded;
  for (const ZipEntry& e : entries) {
    const fs::path target = package_asset_path(staging_path, e.name);
    if (e.is_directory) {
      fs::create_directories(target, ec);
      if (ec) return fail(error, "cannot create archive directory: " + ec.message());
      continue;
    }
    const uint8_t* bytes = zip.data() + e.data_offset;
    if (e.method == 0) {
      if (e.compressed_size != e.uncompressed_size) return fail(error, "stored ZIP entry has inconsistent size");
    } else {
      if (!inflate_deflate(bytes, e.compressed_size, e.uncompressed_size, expanded))
        return fail(error, "cannot inflate ZIP entry: " + shown(e.name));
      bytes = expanded.data();
    }
    if (crc32_compute(bytes, e.uncompressed_size) != e.crc32) return fail(error, "ZIP entry checksum failed: " + shown(e.name));
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(error, "cannot create archive parent directory: " + ec.message());
    if (!write_whole(target, bytes, e.uncompressed_size)) return fail(error, "cannot extract archive entry: " + shown(e.name));
  }

  ModPackage package;
  if (!read_manifest(staging_path / "manifest.toml", package, error)) return false;
  // A pre-release text may hold separators: such a version would name a
  // folder outside packages/<id> (and could never be scanned back).
  if (package.version.find_first_of("/\\") != std::string::npos || package.version == "." || package.version == "..")
    return fail(error, "unsafe package version: " + shown(package.version));
  const fs::path destination = root / "packages" / package.id / package.version;
  if (fs::exists(fs::symlink_status(destination, ec))) return fail(error, "package version is already installed");
  fs::create_directories(destination.parent_path(), ec);
  if (ec) return fail(error, "cannot create package directory: " + ec.message());
  fs::rename(staging_path, destination, ec);
  if (ec) return fail(error, "cannot publish installed package: " + ec.message());
  staging.path.clear();

  // Read again where it now lives: the payload and patch paths the reader
  // resolved pointed into the staging folder.
  ModPackage published;
  if (!read_manifest(destination / "manifest.toml", published, error)) {
    fs::remove_all(destination, ec);
    return false;
  }
  published.directory = destination;
  catalog[published.id][published.version] = published;
  if (installed_id) *installed_id = published.id;
  if (installed_version) *installed_version = published.version;
  return true;
}

}  // namespace TessarinV4
