#pragma once
// Dynamic libraries, opened only after the file on disk was checked: the file
// is opened first, examined through its descriptor, and the library is mapped
// from that same descriptor (/proc/self/fd/N), so what was checked is what
// runs. Also the walk over a loaded library's dynamic symbol table, folder
// trust checks and the small thread services the library loaders use.
#include <cstdint>
#include <functional>
#include <string>

// What the opener knows of the file it is about to map.
struct PlatformLibraryFile {
  std::string canonical;  // the descriptor's path (readlink of /proc/self/fd/N)
  uint64_t write_time_ns = 0;
  uint32_t owner = 0;
  uint32_t mode = 0;
};

// Opens `path` (O_RDONLY | O_CLOEXEC), requires a regular file, and asks
// `accept` (may be empty) about the file before mapping it with dlopen(RTLD_NOW
// | RTLD_LOCAL). Returns the handle, or null with `error` saying why (the text
// of dlerror() when the mapping itself failed). `file` (optional) receives what
// was found even when `accept` refused.
void* platform_library_open_checked(const char* path,
                                    const std::function<bool(const PlatformLibraryFile&, std::string*)>& accept,
                                    PlatformLibraryFile* file, std::string* error);
// Address of an exported symbol, or null.
void* platform_library_symbol(void* library, const char* name);
// Drops one reference (null is ignored).
void platform_library_close(void* library);

// Calls `each` for every symbol the library defines in its dynamic symbol
// table, in table order, with the symbol's run-time address. The table is
// sized from DT_HASH or DT_GNU_HASH, and every table read is checked against
// the library's loaded segments. False when the library has no dynamic symbol
// table that can be read safely.
bool platform_library_exports(void* library, const std::function<void(const char* name, void* address)>& each);

// realpath(); false when the path does not resolve.
bool platform_realpath(const std::string& path, std::string* out);

// A folder other users cannot change: it exists, belongs to this process's
// effective user (or to root) and is not writable by group or others. False
// with `why` otherwise.
bool platform_folder_is_private(const std::string& path, std::string* why);
// The same rule for a file's owner and mode bits.
bool platform_owner_mode_private(uint32_t owner, uint32_t mode, std::string* why);

// Names the calling thread (at most 15 characters are kept).
void platform_thread_set_name(const char* name);
// Lowers the calling thread to idle priority (best effort).
void platform_thread_set_idle_priority();
