// Image fingerprints and the derived disc built by the trusted xdelta3 decoder.
#include "mods/mod_derived_disc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "mods/mod_packages.h"
#include "platform/crash_host.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/switches.h"
#include "runtime/devices/disc_path.h"
#include "runtime/devices/iso_reader.h"
#include "runtime/devices/psx_sha256.h"

namespace TessarinV4 {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kRawSector = 2352;
constexpr uint64_t kUserSector = 2048;

bool is_extension(const fs::path& path, const char* lower) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == lower;
}

std::string hex_digest(PsxSha256Ctx& ctx) {
  uint8_t digest[32];
  psx_sha256_final(&ctx, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (int i = 0; i < 32; ++i) {
    hex[size_t(2 * i)] = kHex[digest[i] >> 4];
    hex[size_t(2 * i + 1)] = kHex[digest[i] & 15];
  }
  return hex;
}

bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Deletes a temporary file when the build leaves its scope, unless kept.
struct TempFile {
  fs::path path;
  ~TempFile() {
    if (!path.empty()) remove_quietly(path);
  }
};

// A CHD is no VCDIFF source: xdelta3 needs the decoded raw sectors.
bool decode_chd(const fs::path& image, const fs::path& out, std::string& error) {
  PS1::ISOReader reader;
  if (!reader.Open(image.string())) return fail(error, "cannot decode stock CHD for derived disc: " + image.string());
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  if (!file) return fail(error, "cannot write decoded stock CHD: " + out.string());
  uint8_t sector[kRawSector];
  const uint32_t count = reader.GetSectorCount();
  for (uint32_t lba = 0; lba < count; ++lba) {
    if (!reader.ReadRawSector(lba, sector))
      return fail(error, "cannot decode stock CHD for derived disc: " + image.string());
    file.write(reinterpret_cast<const char*>(sector), kRawSector);
  }
  file.flush();
  if (!file) return fail(error, "cannot write decoded stock CHD: " + out.string());
  return true;
}

}  // namespace

fs::path raw_image_path(const fs::path& image, std::string& error) {
  if (!is_extension(image, ".cue")) return image;
  std::ifstream sheet(image, std::ios::binary);
  if (!sheet) {
    error = "cannot open disc CUE: " + image.string();
    return {};
  }
  std::string line;
  while (std::getline(sheet, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.size() - i < 4) continue;
    std::string keyword = line.substr(i, 4);
    std::transform(keyword.begin(), keyword.end(), keyword.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (keyword != "FILE") continue;
    i = line.find_first_not_of(" \t", i + 4);
    if (i == std::string::npos) continue;
    std::string name;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) continue;
      name = line.substr(i + 1, close - i - 1);
    } else {
      const size_t end = line.find_first_of(" \t", i);
      name = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    return (image.parent_path() / fs::path(name)).lexically_normal();
  }
  error = "disc CUE has no source file: " + image.string();
  return {};
}

bool sha256_file(const fs::path& path, std::string& fingerprint, std::string& error) {
  fingerprint.clear();
  if (path.empty()) return true;
  const DiscPathResolution where = resolve_disc_path(path);
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  if (is_extension(where.mount_path, ".chd")) {
    PS1::ISOReader reader;
    if (!reader.Open(where.mount_path.string()))
      return fail(error, "cannot decode image fingerprint: " + where.mount_path.string());
    uint8_t sector[kRawSector];
    const uint32_t count = reader.GetSectorCount();
    for (uint32_t lba = 0; lba < count; ++lba) {
      if ((lba & 1023) == 0 && platform_quit_requested())
        return fail(error, "fingerprinting interrupted by the quit request: " + where.mount_path.string());
      if (!reader.ReadRawSector(lba, sector))
        return fail(error, "cannot finish decoding image fingerprint: " + where.mount_path.string());
      psx_sha256_update(&ctx, sector, kRawSector);
    }
    fingerprint = hex_digest(ctx);
    return true;
  }
  // A regular file only, read to the size it had when opened: a FIFO would
  // block start-up and a device (/dev/zero) never ends. A quit request (the
  // first SIGINT or SIGTERM) ends a long hash.
  uint64_t size = 0;
  const int fd = platform_open_regular(where.data_path, &size);
  if (fd < 0) return fail(error, "cannot fingerprint image: " + where.data_path.string());
  std::vector<uint8_t> block(1048576);
  uint64_t left = size;
  while (left > 0) {
    if (platform_quit_requested()) {
      ::close(fd);
      return fail(error, "fingerprinting interrupted by the quit request: " + where.data_path.string());
    }
    const ssize_t n = ::read(fd, block.data(), size_t(std::min<uint64_t>(left, block.size())));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return fail(error, "cannot finish fingerprinting image: " + where.data_path.string());
    }
    psx_sha256_update(&ctx, block.data(), uint64_t(n));
    left -= uint64_t(n);
  }
  ::close(fd);
  fingerprint = hex_digest(ctx);
  return true;
}

bool sha256_disc_range(const fs::path& image, ModPatchTarget target, uint64_t offset, uint64_t length,
                       std::string& fingerprint, std::string& error) {
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  if (is_extension(image, ".chd")) {
    PS1::ISOReader reader;
    if (!reader.Open(image.string())) return fail(error, "cannot open stock CHD range: " + image.string());
    const bool raw = target == ModPatchTarget::disc_raw;
    const uint64_t q = raw ? kRawSector : kUserSector;
    uint8_t sector[kRawSector];
    while (length > 0) {
      const uint64_t lba = offset / q;
      if (lba >= reader.GetSectorCount()) return fail(error, "overlay expected range exceeds stock CHD");
      const bool read = raw ? reader.ReadRawSector(uint32_t(lba), sector) : reader.ReadSector(uint32_t(lba), sector);
      if (!read) return fail(error, "cannot decode stock CHD overlay range");
      const uint64_t within = offset % q;
      const uint64_t chunk = std::min(length, q - within);
      psx_sha256_update(&ctx, sector + within, chunk);
      offset += chunk;
      length -= chunk;
    }
    fingerprint = hex_digest(ctx);
    return true;
  }
  const fs::path data = raw_image_path(image, error);
  if (data.empty()) return false;
  std::ifstream file(data, std::ios::binary);
  if (!file) return fail(error, "cannot open stock image range: " + data.string());
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  if (end < 0) return fail(error, "cannot size stock image: " + data.string());
  const uint64_t size = uint64_t(end);
  const bool user_of_raw = size != 0 && size % kRawSector == 0 && target == ModPatchTarget::disc_user;
  std::vector<char> chunk_bytes(kUserSector);
  while (length > 0) {
    uint64_t position, chunk;
    if (user_of_raw) {
      // Sector numbers this large map past any file (and past 64 bits).
      if (offset / kUserSector > (UINT64_MAX - kRawSector) / kRawSector)
        return fail(error, "overlay expected range exceeds stock image");
      position = (offset / kUserSector) * kRawSector + 24 + offset % kUserSector;
      chunk = std::min({length, kUserSector, kUserSector - offset % kUserSector});
    } else {
      position = offset;
      chunk = std::min(length, kUserSector);
    }
    if (position > size || size - position < chunk) return fail(error, "overlay expected range exceeds stock image");
    file.clear();
    file.seekg(std::streamoff(position));
    if (!file.read(chunk_bytes.data(), std::streamsize(chunk))) return fail(error, "cannot read stock image overlay range");
    psx_sha256_update(&ctx, chunk_bytes.data(), chunk);
    offset += chunk;
    length -= chunk;
  }
  fingerprint = hex_digest(ctx);
  return true;
}

std::u16string quote_windows_argument(const std::u16string& argument) {
  if (argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) return argument;
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    out += c;
    backslashes = 0;
  }
  out.append(2 * backslashes, u'\\');
  out += u'"';
  return out;
}

bool materialize_derived_disc(const RuntimeMods& state, const ModResolution& plan, fs::path& output,
                              std::string& error) {
  output.clear();
  if (plan.derived_discs.empty()) return true;
  const ModResolution::DerivedDisc& disc = plan.derived_discs.front();

  std::string patch_sha, ignored;
  if (!sha256_file(disc.patch, patch_sha, ignored) || patch_sha != disc.patch_sha256)
    return fail(error, disc.package_id + ": derived-disc patch checksum failed");

  const fs::path cache_dir = state.manager.root / "cache";
  const fs::path cache_file = cache_dir / (plan.plan_id + ".bin");
  std::error_code ec;
  if (fs::is_regular_file(cache_file, ec)) {
    // Reused only when it is still the disc the manifest describes: a cache
    // file cut short, damaged or replaced is built again.
    const uintmax_t size = fs::file_size(cache_file, ec);
    std::string cached_sha;
    if (!ec && size == disc.output_size && sha256_file(cache_file, cached_sha, ignored) &&
        cached_sha == disc.output_sha256) {
      output = cache_file;
      return true;
    }
    if (platform_quit_requested()) return fail(error, "derived-disc check interrupted by the quit request");
  }
  ec.clear();
  fs::create_directories(cache_dir, ec);
  if (ec) return fail(error, "cannot create derived-disc cache: " + ec.message());

  const std::string& configured = psx_switches().xdelta3;
  const fs::path decoder = !configured.empty() ? fs::path(configured) : state.manager.root.parent_path() / "xdelta3";
  if (!fs::is_regular_file(decoder, ec)) {
    return fail(error, "this mod needs the trusted xdelta3 decoder, but it is missing: " + decoder.string());
  }

  fs::path source = raw_image_path(state.disc_path, error);
  if (source.empty() && !state.disc_path.empty()) return false;
  const std::string pid = std::to_string(::getpid());
  TempFile decoded;
  if (is_extension(source, ".chd")) {
    decoded.path = cache_dir / (plan.plan_id + ".src." + pid);
    if (!decode_chd(source, decoded.path, error)) return false;
    source = decoded.path;
  }

  TempFile temp{cache_dir / (plan.plan_id + ".tmp." + pid)};
  remove_quietly(temp.path);
  std::printf("tessarin: building derived disc for %s...\n", disc.package_id.c_str());
  std::fflush(stdout);

  const std::vector<std::string> argv = {fs::absolute(decoder, ec).string(), "-f", "-n", "-d", "-s",
                                         fs::absolute(source, ec).string(), fs::absolute(disc.patch, ec).string(),
                                         fs::absolute(temp.path, ec).string()};
  int code = 0, err = 0;
  // The output is bounded while the decoder runs: a patch that expands
  // without end must not fill the disk before its size is checked.
  const std::string temp_name = temp.path.string();
  const uint64_t limit = disc.output_size;
  bool stopped = false;
  if (!platform_run_program_watched(
          argv, &code, &err,
          [&] {
            struct stat st;
            return ::stat(temp_name.c_str(), &st) != 0 || uint64_t(st.st_size) <= limit;
          },
          &stopped))
    return fail(error, "cannot start trusted xdelta3 decoder (error " + std::to_string(err) + ")");
  if (stopped) return fail(error, disc.package_id + ": derived disc grows past its stated output size");
  if (code != 0)
    return fail(error, "trusted xdelta3 decoder failed with exit code " + std::to_string(unsigned(code)));

  ec.clear();
  const bool regular = fs::is_regular_file(temp.path, ec);
  const uintmax_t size = regular ? fs::file_size(temp.path, ec) : 0;
  if (!regular || ec || size != disc.output_size)
    return fail(error, disc.package_id + ": derived disc has the wrong output size");
  std::string output_sha;
  if (!sha256_file(temp.path, output_sha, ignored) || output_sha != disc.output_sha256)
    return fail(error, disc.package_id + ": derived disc checksum failed");

  fs::rename(temp.path, cache_file, ec);
  if (ec) {
    remove_quietly(cache_file);
    ec.clear();
    fs::rename(temp.path, cache_file, ec);
    if (ec) return fail(error, "cannot publish derived-disc cache: " + ec.message());
  }
  temp.path.clear();
  std::printf("tessarin: cached derived disc %s\n", cache_file.string().c_str());
  std::fflush(stdout);
  output = cache_file;
  return true;
}

}  // namespace TessarinV4
