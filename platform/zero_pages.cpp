#include "platform/zero_pages.h"

#include <sys/mman.h>

#include <cstring>

void* platform_zero_pages_alloc(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void platform_zero_pages_clear(void* area, size_t bytes) {
  if (!area || bytes == 0) return;
  // Private anonymous pages read back as zero once dropped; fall back to a
  // plain clear when the kernel refuses.
  if (madvise(area, bytes, MADV_DONTNEED) != 0) memset(area, 0, bytes);
}
