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

// Tests only: make the next atomic replace fail after writing `after_bytes`
// bytes of the temporary file (negative disables the injection).
void platform_atomic_replace_fail_after(int64_t after_bytes);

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
