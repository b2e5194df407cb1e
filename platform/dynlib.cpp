#include "platform/dynlib.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The loaded segments of one library, to check table reads against.
struct Segments {
  uintptr_t base = 0;
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;  // [lo, hi)
  bool contains(uintptr_t p, size_t n) const {
    if (p + n < p) return false;
    for (const auto& r : ranges)
      if (p >= r.first && p + n <= r.second) return true;
    return false;
  }
};

struct SegmentQuery {
  uintptr_t base;
  Segments* out;
  bool found;
};

int collect_segments(dl_phdr_info* info, size_t, void* data) {
  auto* q = static_cast<SegmentQuery*>(data);
  if (info->dlpi_addr != q->base) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
    q->out->ranges.emplace_back(lo, lo + ph.p_memsz);
  }
  q->found = true;
  return 1;
}

// A dynamic-section pointer as a run-time address: the loader relocates most
// of them in place, but not on every system, so an unrelocated offset is
// recognised by lying below the load base.
uintptr_t dyn_address(uintptr_t base, ElfW(Addr) value) {
  return value < base ? base + value : static_cast<uintptr_t>(value);
}

// Number of dynamic symbols from the GNU hash table: one past the highest
// symbol any bucket chain reaches.
bool gnu_hash_symbol_count(const Segments& seg, uintptr_t table, size_t* count) {
  if (!seg.contains(table, 16)) return false;
  const uint32_t* h = reinterpret_cast<const uint32_t*>(table);
  const uint32_t nbuckets = h[0], symoffset = h[1], bloom_size = h[2];
  if (nbuckets == 0 || nbuckets > (1u << 24) || bloom_size > (1u << 24)) return false;
  const uintptr_t buckets = table + 16 + sizeof(ElfW(Addr)) * static_cast<uintptr_t>(bloom_size);
  if (!seg.contains(buckets, 4ull * nbuckets)) return false;
  const uint32_t* b = reinterpret_cast<const uint32_t*>(buckets);
  const uint32_t* chain = b + nbuckets;
  uint32_t last = 0;
  for (uint32_t i = 0; i < nbuckets; ++i)
    if (b[i] > last) last = b[i];
  if (last < symoffset) {
    *count = symoffset;
    return true;
  }
  for (uint32_t guard = 0; guard < (1u << 24); ++guard) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(chain + (last - symoffset));
    if (!seg.contains(at, 4)) return false;
    if (*reinterpret_cast<const uint32_t*>(at) & 1u) {
      *count = static_cast<size_t>(last) + 1;
      return true;
    }
    ++last;
  }
  return false;
}

// The library's load base and dynamic section from its link map. The link map
// belongs to the dynamic loader, which orders every change to it under its
// own lock; that lock is invisible to the thread checker, so this read is not
// instrumented.
__attribute__((no_sanitize("thread"))) bool read_link_map(void* library, uintptr_t* base, const ElfW(Dyn) * *dyn) {
  link_map* map = nullptr;
  if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return false;
  *base = map->l_addr;
  *dyn = map->l_ld;
  return true;
}

// A library is mapped under the name of its descriptor, /proc/self/fd/N, and
// the dynamic loader finds an object it has already loaded by that name before
// it looks at the file. Once a descriptor is closed its number comes back for
// the next open, so a different file opened later under the same name would be
// answered with the earlier library. Every object mapped here is therefore
// recorded by load base with the file it came from, and an answer that is an
// object loaded before from another file is refused and the open retried
// under a new descriptor number.
struct FileId {
  uint64_t dev = 0, ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};
std::mutex s_mapped_mutex;
std::unordered_map<uintptr_t, FileId> s_mapped;  // load base -> file, objects mapped here

int note_base(dl_phdr_info* info, size_t, void* data) {
  static_cast<std::unordered_set<uintptr_t>*>(data)->insert(info->dlpi_addr);
  return 0;
}

bool load_base(void* handle, uintptr_t* base) {
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
  *base = map->l_addr;
  return true;
}

// dlopen of the descriptor, made sure to be the descriptor's own file.
void* open_descriptor(int fd, const FileId& id, std::string* why) {
  std::lock_guard<std::mutex> lock(s_mapped_mutex);
  std::vector<int> spare;  // held open so that each retry gets a new number
  void* handle = nullptr;
  int current = fd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::unordered_set<uintptr_t> before;
    ::dl_iterate_phdr(note_base, &before);
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", current);
    void* h = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = ::dlerror();
      *why = e ? e : "dlopen failed";
      break;
    }
    uintptr_t base = 0;
    if (!load_base(h, &base)) {
      ::dlclose(h);
      *why = "no link map for the mapped library";
      break;
    }
    const auto known = s_mapped.find(base);
    if (!before.count(base) || (known != s_mapped.end() && known->second == id)) {
      // Newly mapped, or one more reference to this same file.
      s_mapped[base] = id;
      handle = h;
      break;
    }
    ::dlclose(h);
    const int next = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (next < 0) {
      *why = errno_text("fcntl(F_DUPFD_CLOEXEC)");
      break;
    }
    spare.push_back(next);
    current = next;
  }
  for (int s : spare) ::close(s);
  if (!handle && why->empty()) *why = "every descriptor name maps another library";
  return handle;
}

}  // namespace

void* platform_library_open_checked(const char* path,
                                    const std::function<bool(const PlatformLibraryFile&, std::string*)>& accept,
                                    PlatformLibraryFile* file, std::string* error) {
  std::string scratch;
  std::string& why = error ? *error : scratch;
  why.clear();
  if (!path || !*path) {
    why = "empty path";
    return nullptr;
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = errno_text("open");
    return nullptr;
  }
  PlatformLibraryFile found;
  void* handle = nullptr;
  struct stat st {};
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::fstat(fd, &st) != 0) {
    why = errno_text("fstat");
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else {
    found.write_time_ns = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                          static_cast<uint64_t>(st.st_mtim.tv_nsec);
    found.owner = static_cast<uint32_t>(st.st_uid);
    found.mode = static_cast<uint32_t>(st.st_mode);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(self, target, sizeof target - 1);
    if (n <= 0) {
      why = errno_text("readlink");
    } else {
      target[n] = '\0';
      found.canonical = target;
      if (!accept || accept(found, &why)) {
        handle = open_descriptor(fd, FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, &why);
      } else if (why.empty()) {
        why = "refused";
      }
    }
  }
  ::close(fd);
  if (file) *file = found;
  return handle;
}

void* platform_library_symbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return ::dlsym(library, name);
}

void platform_library_close(void* library) {
  if (library) ::dlclose(library);
}

bool platform_library_exports(void* library, const std::function<void(const char*, void*)>& each) {
  if (!library) return false;
  uintptr_t base = 0;
  const ElfW(Dyn)* dynamic = nullptr;
  if (!read_link_map(library, &base, &dynamic)) return false;
  Segments seg;
  SegmentQuery q{base, &seg, false};
  ::dl_iterate_phdr(collect_segments, &q);
  if (!q.found || seg.ranges.empty()) return false;
  uintptr_t symtab = 0, strtab = 0, hash = 0, gnu_hash = 0;
  size_t strsz = 0, syment = sizeof(ElfW(Sym));
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    if (!seg.contains(reinterpret_cast<uintptr_t>(d), sizeof *d)) return false;
    switch (d->d_tag) {
      case DT_SYMTAB: symtab = dyn_address(base, d->d_un.d_ptr); break;
      case DT_STRTAB: strtab = dyn_address(base, d->d_un.d_ptr); break;
      case DT_STRSZ: strsz = d->d_un.d_val; break;
      case DT_SYMENT: syment = d->d_un.d_val; break;
      case DT_HASH: hash = dyn_address(base, d->d_un.d_ptr); break;
      case DT_GNU_HASH: gnu_hash = dyn_address(base, d->d_un.d_ptr); break;
      default: break;
    }
  }
  if (!symtab || !strtab || strsz == 0 || syment != sizeof(ElfW(Sym))) return false;
  if (!seg.contains(strtab, strsz)) return false;
  size_t count = 0;
  if (hash) {
    if (!seg.contains(hash, 8)) return false;
    count = reinterpret_cast<const uint32_t*>(hash)[1];  // nchain: one per symbol
  } else if (!gnu_hash || !gnu_hash_symbol_count(seg, gnu_hash, &count)) {
    return false;
  }
  if (count > (1u << 24) || !seg.contains(symtab, count * sizeof(ElfW(Sym)))) return false;
  const ElfW(Sym)* syms = reinterpret_cast<const ElfW(Sym)*>(symtab);
  const char* strings = reinterpret_cast<const char*>(strtab);
  for (size_t i = 1; i < count; ++i) {
    const ElfW(Sym)& s = syms[i];
    if (s.st_shndx == SHN_UNDEF || s.st_name == 0 || s.st_name >= strsz) continue;
    const unsigned bind = ELF64_ST_BIND(s.st_info);
    if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
    // The name must end inside the string table.
    const char* name = strings + s.st_name;
    if (!std::memchr(name, '\0', strsz - s.st_name)) continue;
    each(name, reinterpret_cast<void*>(base + s.st_value));
  }
  return true;
}

bool platform_realpath(const std::string& path, std::string* out) {
  if (path.empty()) return false;
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return false;
  *out = r;
  std::free(r);
  return true;
}

bool platform_owner_mode_private(uint32_t owner, uint32_t mode, std::string* why) {
  const uint32_t me = static_cast<uint32_t>(::geteuid());
  if (owner != me && owner != 0) {
    if (why) *why = "owned by user " + std::to_string(owner);
    return false;
  }
  if (mode & (S_IWGRP | S_IWOTH)) {
    if (why) *why = "writable by group or others";
    return false;
  }
  return true;
}

bool platform_folder_is_private(const std::string& path, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (why) *why = errno_text("stat");
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = "not a folder";
    return false;
  }
  return platform_owner_mode_private(static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_mode), why);
}

void platform_thread_set_name(const char* name) {
  char shortened[16];
  std::snprintf(shortened, sizeof shortened, "%s", name ? name : "");
  ::pthread_setname_np(::pthread_self(), shortened);
}

void platform_thread_set_idle_priority() {
  sched_param p{};
  if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &p) != 0) {
    // Not permitted everywhere: fall back to the lowest nice value for this thread.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  }
}
