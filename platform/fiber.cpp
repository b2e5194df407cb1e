// Fibers over ucontext (makecontext/swapcontext), with mmap'd stacks that
// have a guard page, and AddressSanitizer told about every stack switch.
#include "platform/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TESSARIN_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARIN_FIBER_ASAN 1
#endif
#endif

#ifdef TESSARIN_FIBER_ASAN
extern "C" {
void __sanitizer_start_switch_fiber(void** fake_stack_save, const void* bottom, size_t size);
void __sanitizer_finish_switch_fiber(void* fake_stack_save, const void** bottom_old, size_t* size_old);
}
#endif

struct PlatformFiber {
  ucontext_t ctx;
  void* map = nullptr;  // guard page + stack; null for the main fiber
  size_t map_bytes = 0;
  void* stack_lo = nullptr;
  size_t stack_size = 0;
  void (*start)(void*) = nullptr;
  void* param = nullptr;
  void* asan_fake_stack = nullptr;
};

namespace {
thread_local PlatformFiber* t_main = nullptr;
thread_local PlatformFiber* t_current = nullptr;
thread_local PlatformFiber* t_switch_from = nullptr;
size_t s_live = 0;

size_t page_size() {
  static const size_t p = [] {
    const long v = sysconf(_SC_PAGESIZE);
    return v > 0 ? static_cast<size_t>(v) : size_t{4096};
  }();
  return p;
}

// Called on the fiber we just arrived on.
void finish_switch([[maybe_unused]] PlatformFiber* arrived) {
#ifdef TESSARIN_FIBER_ASAN
  const void* old_lo = nullptr;
  size_t old_size = 0;
  __sanitizer_finish_switch_fiber(arrived->asan_fake_stack, &old_lo, &old_size);
  // The thread's own stack is learnt the first time it is left.
  PlatformFiber* from = t_switch_from;
  if (from && !from->map && !from->stack_lo) {
    from->stack_lo = const_cast<void*>(old_lo);
    from->stack_size = old_size;
  }
#endif
}

void trampoline() {
  PlatformFiber* self = t_current;
  finish_switch(self);
  self->start(self->param);
  // A fiber's start routine has nowhere to return to.
  std::fprintf(stderr, "tessarin runtime: fatal: fiber start routine returned\n");
  std::fflush(nullptr);
  std::_Exit(1);
}
}  // namespace

PlatformFiber* platform_fiber_convert_thread() {
  if (t_main) return t_main;
  auto* f = new (std::nothrow) PlatformFiber();
  if (!f) return nullptr;
  t_main = t_current = f;
  return f;
}

PlatformFiber* platform_fiber_main() { return t_main; }
PlatformFiber* platform_fiber_current() { return t_current; }

PlatformFiber* platform_fiber_create(size_t stack_bytes, void (*start)(void*), void* param) {
  if (!t_main || !start) return nullptr;
  const size_t page = page_size();
  const size_t stack = ((stack_bytes ? stack_bytes : page) + page - 1) / page * page;
  const size_t total = stack + page;
  void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  // Guard page at the low end: a stack overflow faults instead of corrupting memory.
  mprotect(map, page, PROT_NONE);
  auto* f = new (std::nothrow) PlatformFiber();
  if (!f || getcontext(&f->ctx) != 0) {
    delete f;
    munmap(map, total);
    return nullptr;
  }
  f->map = map;
  f->map_bytes = total;
  f->stack_lo = static_cast<char*>(map) + page;
  f->stack_size = stack;
  f->start = start;
  f->param = param;
  f->ctx.uc_stack.ss_sp = f->stack_lo;
  f->ctx.uc_stack.ss_size = stack;
  f->ctx.uc_link = nullptr;
  makecontext(&f->ctx, trampoline, 0);
  ++s_live;
  return f;
}

void platform_fiber_switch(PlatformFiber* f) {
  PlatformFiber* from = t_current;
  if (!f || !from || f == from) return;
  t_current = f;
  t_switch_from = from;
#ifdef TESSARIN_FIBER_ASAN
  __sanitizer_start_switch_fiber(&from->asan_fake_stack, f->stack_lo, f->stack_size);
#endif
  swapcontext(&from->ctx, &f->ctx);
  // Back on `from`.
  finish_switch(from);
}

bool platform_fiber_destroy(PlatformFiber* f) {
  if (!f || f == t_main || f == t_current || !f->map) return false;
  munmap(f->map, f->map_bytes);
  delete f;
  --s_live;
  return true;
}

void* platform_fiber_stack_lo(const PlatformFiber* f) { return f && f->map ? f->stack_lo : nullptr; }
size_t platform_fiber_stack_size(const PlatformFiber* f) { return f && f->map ? f->stack_size : 0; }
size_t platform_fiber_live_count() { return s_live; }
