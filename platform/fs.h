#pragma once
// File-system services: the program's own folder and crash-safe file rewriting.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Folder holding the running executable (from /proc/self/exe); empty on failure.
std::filesystem::path platform_exe_dir();

// Replaces `target` with `data`: the bytes go to a temporary file in the same
// folder, are flushed (and fsync'd when `durable`), and the temporary is renamed
// over the target. On any failure the old file is left untouched, the
// temporary is removed, `error` (optional) says why, and false is returned.
bool platform_atomic_replace(const std::filesystem::path& target, const void* data,
                             size_t size, bool durable = true, std::string* error = nullptr);
inline bool platform_atomic_replace(const std::filesystem::path& target, const std::string& text,
                                    bool durable = true, std::string* error = nullptr) {
  return platform_atomic_replace(target, text.data(), text.size(), durable, error);
}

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

// Whole-file read; false (with `error`) when the file cannot be read.
bool platform_read_file(const std::filesystem::path& path, std::vector<uint8_t>& out,
                        std::string* error = nullptr);
