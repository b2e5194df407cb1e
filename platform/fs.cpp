#include "platform/fs.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/safe_text.h"

namespace fs = std::filesystem;

namespace {
std::atomic<int64_t> s_fail_after{-1};
std::atomic<int> s_fail_skip{0};

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}
}  // namespace

fs::path platform_exe_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

void platform_atomic_replace_fail_after(int64_t after_bytes, int skip) {
  s_fail_skip.store(skip);
  s_fail_after.store(after_bytes);
}

bool platform_atomic_replace(const fs::path& target, const void* data, size_t size, bool durable,
                             std::string* error) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  static std::atomic<uint32_t> s_counter{0};
  std::string leaf = ".";
  leaf += target.filename().string();
  leaf += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(s_counter.fetch_add(1));
  fs::path tmp = dir / leaf;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    set_error(error, "cannot create " + tmp.string() + ": " + std::strerror(errno));
    return false;
  }
  int64_t limit = -1;
  if (s_fail_after.load() >= 0) {
    if (s_fail_skip.load() > 0) s_fail_skip.fetch_sub(1);
    else limit = s_fail_after.exchange(-1);
  }
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  bool ok = true;
  std::string why;
  while (left > 0) {
    size_t chunk = left;
    if (limit >= 0) {
      if (limit == 0) {
        ok = false;
        why = "injected write failure";
        break;
      }
      chunk = std::min<size_t>(chunk, static_cast<size_t>(limit));
    }
    ssize_t n = ::write(fd, p, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      why = std::strerror(errno);
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
    if (limit >= 0) limit -= n;
  }
  if (ok && durable && ::fsync(fd) != 0) {
    ok = false;
    why = std::string("fsync: ") + std::strerror(errno);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::string("close: ") + std::strerror(errno);
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    why = std::string("rename: ") + std::strerror(errno);
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    set_error(error, "cannot write " + target.string() + ": " + why);
    return false;
  }
  if (durable) {
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

bool platform_replace_open(PlatformReplaceFile* file, const char* target) {
  if (!file || !target) return false;
  file->fd = -1;
  file->failed = false;
  SafeText t = safe_text(file->target, sizeof file->target);
  if (!safe_put(t, target)) return false;
  // ".<name>.tmp<pid>" beside the target, as the ordinary replace names it.
  const char* slash = nullptr;
  for (const char* p = target; *p; ++p)
    if (*p == '/') slash = p;
  SafeText tmp = safe_text(file->temp, sizeof file->temp);
  if (slash) safe_put_n(tmp, target, size_t(slash - target + 1));
  safe_put(tmp, ".");
  safe_put(tmp, slash ? slash + 1 : target);
  safe_put(tmp, ".tmp");
  safe_put_u64(tmp, uint64_t(::getpid()));
  if (tmp.overflow) return false;
  ::unlink(file->temp);
  file->fd = ::open(file->temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return file->fd >= 0;
}

bool platform_replace_write(PlatformReplaceFile* file, const void* data, size_t size) {
  if (!file || file->fd < 0 || file->failed) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(file->fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      file->failed = true;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool platform_replace_commit(PlatformReplaceFile* file, bool durable) {
  if (!file || file->fd < 0) return false;
  bool ok = !file->failed;
  if (ok && durable && ::fsync(file->fd) != 0) ok = false;
  if (::close(file->fd) != 0) ok = false;
  file->fd = -1;
  if (ok && ::rename(file->temp, file->target) != 0) ok = false;
  if (!ok) ::unlink(file->temp);
  return ok;
}

void platform_replace_abort(PlatformReplaceFile* file) {
  if (!file || file->fd < 0) return;
  ::close(file->fd);
  file->fd = -1;
  ::unlink(file->temp);
}

std::vector<std::string> platform_list_files(const fs::path& dir, const std::string& pattern) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    std::string name = it->path().filename().string();
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool platform_read_file(const fs::path& path, std::vector<uint8_t>& out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    set_error(error, "cannot open " + path.string());
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff len = in.tellg();
  if (len < 0) {
    set_error(error, "cannot size " + path.string());
    return false;
  }
  in.seekg(0);
  out.resize(static_cast<size_t>(len));
  if (len > 0 && !in.read(reinterpret_cast<char*>(out.data()), len)) {
    set_error(error, "cannot read " + path.string());
    out.clear();
    return false;
  }
  return true;
}

bool platform_path_exists(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_type type = fs::status(path, ec).type();
  return !ec && type != fs::file_type::not_found && type != fs::file_type::none && type != fs::file_type::unknown;
}

namespace {
std::filesystem::path s_report_dir;
}  // namespace

void platform_set_report_dir(const std::filesystem::path& dir) { s_report_dir = dir; }

std::filesystem::path platform_report_path(const char* name) {
  return s_report_dir.empty() ? std::filesystem::path(name) : s_report_dir / name;
}
