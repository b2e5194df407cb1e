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

namespace {

std::string kind_of(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a special file";
}

// The file a write to `path` lands in: symbolic links followed to their last
// target, which may not exist yet. False (errno set) on a loop or an unreadable link.
bool follow_links(const fs::path& path, fs::path& out) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      out = p;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = p;
      return true;
    }
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (size_t(n) >= buf.size()) {  // the link changed under us; read it again
      continue;
    }
    const fs::path link(std::string(buf.data(), size_t(n)));
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

bool PlatformAtomicFile::open(const fs::path& target, std::string* error) {
  abort();
  failed_ = false;
  if (!follow_links(target, dest_)) {
    set_error(error, "cannot write " + target.string() + ": " + std::strerror(errno));
    return false;
  }
  mode_ = 0644;
  bool existing = false;
  struct stat st;
  if (::stat(dest_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      set_error(error, "cannot write " + target.string() + ": it is " + kind_of(st.st_mode) +
                           ", not a regular file; it was left as it is");
      return false;
    }
    // Renaming over a file needs no write permission on it, so a file the user
    // made read-only must be refused here or it would be replaced anyway.
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, dest_.c_str(), W_OK, AT_EACCESS) != 0) {
      set_error(error, "cannot write " + target.string() + ": it is read-only; it was left as it is");
      return false;
    }
    mode_ = st.st_mode & 07777;
    existing = true;
  } else if (errno != ENOENT) {
    set_error(error, "cannot write " + target.string() + ": " + std::strerror(errno));
    return false;
  }
  fs::path dir = dest_.parent_path();
  if (dir.empty()) dir = ".";
  static std::atomic<uint32_t> s_counter{0};
  std::string leaf = ".";
  leaf += dest_.filename().string();
  leaf += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(s_counter.fetch_add(1));
  tmp_ = dir / leaf;
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
  if (fd_ < 0) {
    set_error(error, "cannot create " + tmp_.string() + ": " + std::strerror(errno));
    tmp_.clear();
    return false;
  }
  if (existing) {
    // The umask applied to the open; the old file's mode and (as far as we
    // may) its owner carry over to the new one.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the file is then ours, with the old mode.
    }
    ::fchmod(fd_, mode_);
  }
  fail_after_ = -1;
  if (s_fail_after.load() >= 0) {
    if (s_fail_skip.load() > 0) s_fail_skip.fetch_sub(1);
    else fail_after_ = s_fail_after.exchange(-1);
  }
  return true;
}

bool PlatformAtomicFile::write(const void* data, size_t size, std::string* error) {
  if (fd_ < 0 || failed_) {
    set_error(error, "cannot write " + dest_.string() + ": the file is not open");
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  while (left > 0) {
    size_t chunk = left;
    if (fail_after_ >= 0) {
      if (fail_after_ == 0) {
        failed_ = true;
        set_error(error, "cannot write " + dest_.string() + ": injected write failure");
        return false;
      }
      chunk = std::min<size_t>(chunk, static_cast<size_t>(fail_after_));
    }
    ssize_t n = ::write(fd_, p, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      set_error(error, "cannot write " + dest_.string() + ": " + std::strerror(errno));
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
    if (fail_after_ >= 0) fail_after_ -= n;
  }
  return true;
}

bool PlatformAtomicFile::prepare(bool durable, std::string* error) {
  if (fd_ < 0 || failed_) {
    set_error(error, "cannot write " + dest_.string() + ": an earlier write failed");
    abort();
    return false;
  }
  std::string why;
  if (durable && ::fsync(fd_) != 0) why = std::string("fsync: ") + std::strerror(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && why.empty()) why = std::string("close: ") + std::strerror(errno);
  if (!why.empty()) {
    set_error(error, "cannot write " + dest_.string() + ": " + why);
    abort();
    return false;
  }
  return true;
}

bool PlatformAtomicFile::publish(bool durable, std::string* error) {
  if (fd_ >= 0 || tmp_.empty()) {
    set_error(error, "cannot write " + dest_.string() + ": the file is not ready");
    abort();
    return false;
  }
  if (::rename(tmp_.c_str(), dest_.c_str()) != 0) {
    set_error(error, "cannot write " + dest_.string() + ": rename: " + std::strerror(errno));
    abort();
    return false;
  }
  tmp_.clear();
  if (durable) {
    // Make the rename itself durable.
    fs::path dir = dest_.parent_path();
    if (dir.empty()) dir = ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

bool PlatformAtomicFile::commit(bool durable, std::string* error) {
  return prepare(durable, error) && publish(durable, error);
}

void PlatformAtomicFile::abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
}

bool platform_atomic_replace(const fs::path& target, const void* data, size_t size, bool durable,
                             std::string* error) {
  PlatformAtomicFile f;
  return f.open(target, error) && f.write(data, size, error) && f.commit(durable, error);
}

namespace {

// A name for a file kept aside beside `path`, of the temporaries' form.
fs::path aside_name(const fs::path& path) {
  static std::atomic<uint32_t> s_counter{0};
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  return dir / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_aside" +
                std::to_string(s_counter.fetch_add(1)));
}

}  // namespace

bool platform_atomic_replace_both(const fs::path& first, const void* first_data, size_t first_size,
                                  const fs::path& second, const void* second_data, size_t second_size,
                                  bool durable, std::string* error) {
  PlatformAtomicFile a, b;
  if (!a.open(first, error) || !b.open(second, error) || !a.write(first_data, first_size, error) ||
      !b.write(second_data, second_size, error) || !a.prepare(durable, error) || !b.prepare(durable, error))
    return false;
  return platform_atomic_publish_both(a, b, durable, error);
}

bool platform_atomic_publish_both(PlatformAtomicFile& a, PlatformAtomicFile& b, bool durable, std::string* error) {
  const fs::path& second = b.destination();
  // Both are complete. The second goes first, its old file kept aside (a hard
  // link, so that the name never goes missing) until the first is in place.
  const fs::path old_second = aside_name(b.destination());
  bool kept = ::link(b.destination().c_str(), old_second.c_str()) == 0;
  const bool had_second = kept || errno != ENOENT;
  if (!kept && had_second) {
    // No hard links on this file system: the old file is moved aside instead.
    kept = ::rename(b.destination().c_str(), old_second.c_str()) == 0;
    if (!kept) {
      set_error(error, "cannot write " + second.string() + ": cannot keep the old file: " + std::strerror(errno));
      return false;
    }
  }
  if (!b.publish(durable, error)) {
    if (kept) ::rename(old_second.c_str(), b.destination().c_str());
    return false;
  }
  if (!a.publish(durable, error)) {
    if (kept) ::rename(old_second.c_str(), b.destination().c_str());
    else ::unlink(b.destination().c_str());
    return false;
  }
  if (kept) ::unlink(old_second.c_str());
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

int platform_open_regular(const fs::path& path, uint64_t* size_out, std::string* error) {
  // A first look without opening: opening some devices acts on them.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    set_error(error, "cannot read " + path.string() + ": " + std::strerror(e));
    errno = e;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    set_error(error, "cannot read " + path.string() + ": it is " + kind_of(st.st_mode) + ", not a regular file");
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // Non-blocking, so a FIFO swapped in since the look cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    set_error(error, "cannot read " + path.string() + ": " + std::strerror(e));
    errno = e;
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    set_error(error, "cannot read " + path.string() + ": " + std::strerror(e));
    ::close(fd);
    errno = e;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    set_error(error, "cannot read " + path.string() + ": it is " + kind_of(st.st_mode) + ", not a regular file");
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size_out) *size_out = uint64_t(st.st_size);
  return fd;
}

bool platform_read_file(const fs::path& path, std::vector<uint8_t>& out, uint64_t max_bytes, std::string* error) {
  out.clear();
  uint64_t size = 0;
  const int fd = platform_open_regular(path, &size, error);
  if (fd < 0) return false;
  if (size > max_bytes) {
    ::close(fd);
    set_error(error, "cannot read " + path.string() + ": it is " + std::to_string(size) +
                         " bytes, more than the " + std::to_string(max_bytes) + " accepted here");
    return false;
  }
  out.resize(size_t(size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = n < 0 ? std::strerror(errno) : "the file became shorter while it was read";
      ::close(fd);
      out.clear();
      set_error(error, "cannot read " + path.string() + ": " + why);
      return false;
    }
    done += size_t(n);
  }
  ::close(fd);
  return true;
}

bool platform_same_file(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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
