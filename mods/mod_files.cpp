// Whole-file reading under one size limit, and the lowercase SHA-256 text of
// the mod files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "mods/mod_packages.h"
#include "runtime/devices/psx_sha256.h"

namespace TessarinV4 {

namespace {

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error) {
  // Non-blocking so that a FIFO cannot stall the open; the size is taken from
  // the opened descriptor, and anything but a regular file is refused before
  // a byte is allocated (a folder or a device has no meaningful size).
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return fail(error, "cannot open " + path.string());
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(error, "cannot open " + path.string());
  if (st.st_size < 0 || uint64_t(st.st_size) > kModReadFileLimit) return fail(error, "archive is too large");
  const size_t size = size_t(st.st_size);
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(file.fd, out.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(error, "cannot read " + path.string());
    done += size_t(n);
  }
  return true;
}

std::string fingerprint_text(const std::string& text) { return fingerprint_bytes(text.data(), text.size()); }

std::string fingerprint_bytes(const void* data, uint64_t size) {
  uint8_t digest[32];
  psx_sha256_compute(data, size, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (int i = 0; i < 32; ++i) {
    hex[size_t(2 * i)] = kHex[digest[i] >> 4];
    hex[size_t(2 * i + 1)] = kHex[digest[i] & 15];
  }
  return hex;
}

bool is_lowercase_sha256(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace TessarinV4
