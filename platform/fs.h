#pragma once
// File-system services: the program's own folder, crash-safe file rewriting,
// and reading the files a user points at without blocking or over-allocating.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Folder holding the running executable (from /proc/self/exe); empty on failure.
std::filesystem::path platform_exe_dir();

// Writes a file whole or not at all: the bytes go to a temporary file beside
// the file being replaced and are renamed over it once complete, so a failed or
// interrupted write leaves the old file. The rules are those of the user's
// file, not of its name: a symbolic link is followed and its target replaced
// (the link stays a link), the target's mode is kept, and a target that is
// not a regular file (a folder, FIFO, device...) or is read-only is refused.
class PlatformAtomicFile {
 public:
  PlatformAtomicFile() = default;
  PlatformAtomicFile(const PlatformAtomicFile&) = delete;
  PlatformAtomicFile& operator=(const PlatformAtomicFile&) = delete;
  ~PlatformAtomicFile() { abort(); }

  // Creates the temporary for `target`; false (with `error`) when the target
  // may not be replaced or the temporary cannot be made.
  bool open(const std::filesystem::path& target, std::string* error = nullptr);
  // Appends bytes; false (with `error`) on a write failure, after which only
  // abort() is left.
  bool write(const void* data, size_t size, std::string* error = nullptr);
  // Flushes (and fsyncs when `durable`) and renames over the target:
  // prepare() and publish() in one.
  bool commit(bool durable = true, std::string* error = nullptr);
  // Flushes (fsyncs when `durable`) and closes the temporary, which stays
  // ready for publish(); false (with `error`, the temporary removed) on failure.
  bool prepare(bool durable = true, std::string* error = nullptr);
  // Renames the prepared temporary over the target; false (with `error`, the
  // temporary removed and the target as it was) on failure.
  bool publish(bool durable = true, std::string* error = nullptr);
  // The temporary's descriptor while it is being written (-1 otherwise): a
  // caller may lock the new file before it is published.
  int descriptor() const { return fd_; }
  // Drops the temporary; the target is left as it was.
  void abort();
  // The file that commit() replaces (the link's target for a link).
  const std::filesystem::path& destination() const { return dest_; }

 private:
  std::filesystem::path dest_, tmp_;
  int fd_ = -1;
  bool failed_ = false;
  int64_t fail_after_ = -1;
  unsigned mode_ = 0;
};

// Replaces `target` with `data` through PlatformAtomicFile; false (with
// `error`) on any failure, the old file then untouched and no temporary left.
bool platform_atomic_replace(const std::filesystem::path& target, const void* data,
                             size_t size, bool durable = true, std::string* error = nullptr);
inline bool platform_atomic_replace(const std::filesystem::path& target, const std::string& text,
                                    bool durable = true, std::string* error = nullptr) {
  return platform_atomic_replace(target, text.data(), text.size(), durable, error);
}

// Replaces two files together, as one: both are written to temporaries and
// prepared, and only then renamed over their targets, the second first with
// its old file kept aside until the first is in place. A failure at any step
// leaves both targets as they were (false, with `error`); a process killed
// between the two renames leaves the new second file and a ".NAME.tmp*" file
// beside it.
bool platform_atomic_replace_both(const std::filesystem::path& first, const void* first_data, size_t first_size,
                                  const std::filesystem::path& second, const void* second_data,
                                  size_t second_size, bool durable = true, std::string* error = nullptr);
// Its last step alone, for a caller that prepared the two files itself (one
// while it was still making the other): renames them over their targets as
// above. Both must have been written and prepared.
bool platform_atomic_publish_both(PlatformAtomicFile& first, PlatformAtomicFile& second, bool durable = true,
                                  std::string* error = nullptr);

// The same replace for callers in signal context (the crash report, freeze
// dumps): only system calls and the caller's fixed buffers, streamed. Open
// creates the temporary beside `target`; commit closes it and renames it over
// the target (fsync'd first when `durable`); on any failure the temporary is
// removed and the target left as it was.
struct PlatformReplaceFile {
  int fd = -1;
  bool failed = false;
  char target[512] = {};
  char temp[560] = {};
};
bool platform_replace_open(PlatformReplaceFile* file, const char* target);
bool platform_replace_write(PlatformReplaceFile* file, const void* data, size_t size);
bool platform_replace_commit(PlatformReplaceFile* file, bool durable);
void platform_replace_abort(PlatformReplaceFile* file);

// Tests only: make an atomic replace fail after writing `after_bytes` bytes
// of the temporary file: the next one, or the one after `skip` more
// (negative after_bytes disables the injection).
void platform_atomic_replace_fail_after(int64_t after_bytes, int skip = 0);

// Names of the regular files in `dir` whose names match the glob `pattern`
// (fnmatch syntax), sorted. Empty when the folder cannot be read.
std::vector<std::string> platform_list_files(const std::filesystem::path& dir,
                                             const std::string& pattern);

// The folder the run reports go to (the crash note, the exit trace, the run
// report and the freeze files): the working folder unless one is set.
void platform_set_report_dir(const std::filesystem::path& dir);
// Where the run report `name` is written.
std::filesystem::path platform_report_path(const char* name);

// Whether something (a file, a folder, a device...) is at `path`; a path that
// cannot be examined counts as absent.
bool platform_path_exists(const std::filesystem::path& path);

// Files a user points at are read only when they are regular files: a FIFO
// would block the reader for ever and a device or folder never ends or reads
// as garbage. Opens `path` for reading (without blocking, and checked again on
// the open descriptor against a swap in between) and returns the descriptor,
// its size in `size_out` (optional); -1 when it is not a regular file or cannot
// be opened, with errno kept from the failing call (ENOENT for a missing file)
// and `error` (optional) saying why in a sentence that names the path.
int platform_open_regular(const std::filesystem::path& path, uint64_t* size_out,
                          std::string* error = nullptr);

// Whole-file read of a regular file of at most `max_bytes` bytes: the size is
// checked before anything is allocated. False (with `error`) otherwise.
bool platform_read_file(const std::filesystem::path& path, std::vector<uint8_t>& out,
                        uint64_t max_bytes, std::string* error = nullptr);

// Whether two paths name one existing file (hard links and symbolic links
// included): device and inode compared.
bool platform_same_file(const std::filesystem::path& a, const std::filesystem::path& b);
