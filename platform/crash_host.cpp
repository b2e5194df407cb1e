#include "platform/crash_host.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackBytes = 128 * 1024;

PlatformCrashWriter s_writer = nullptr;
std::atomic<int> s_crashing{0};
volatile sig_atomic_t s_quit = 0;

thread_local void* t_alt_stack = nullptr;
thread_local uintptr_t t_stack_base = 0, t_stack_limit = 0;

// ---- executable regions -------------------------------------------------------
struct ExecRegion {
  uintptr_t lo, hi, base;
  char module[256];
};
constexpr int kMaxRegions = 256;
// Two tables: a refresh fills the one not in use and then publishes it, so a
// crash writer never reads a table being filled.
ExecRegion s_regions[2][kMaxRegions];
int s_region_count[2] = {0, 0};
std::atomic<int> s_region_table{-1};
char s_program_path[256];
uintptr_t s_program_base = 0, s_program_lo = 0, s_program_hi = 0;
int s_program_known = 0;

struct RegionFill {
  ExecRegion* table;
  int count;
};

int add_module(dl_phdr_info* info, size_t, void* data) {
  auto* fill = static_cast<RegionFill*>(data);
  const bool program = fill->count == 0 && !s_program_known && (!info->dlpi_name || !info->dlpi_name[0]);
  const char* name = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : s_program_path;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    const uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
    const uintptr_t hi = lo + ph.p_memsz;
    if (program && !s_program_lo) {
      s_program_base = info->dlpi_addr;
      s_program_lo = lo;
      s_program_hi = hi;
    }
    if (fill->count < kMaxRegions) {
      ExecRegion& r = fill->table[fill->count++];
      r.lo = lo;
      r.hi = hi;
      r.base = info->dlpi_addr;
      std::strncpy(r.module, name, sizeof r.module - 1);
      r.module[sizeof r.module - 1] = '\0';
    }
  }
  return 0;
}

// ---- handlers -------------------------------------------------------------------
void set_action(int sig, void (*fn)(int, siginfo_t*, void*), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = fn;
  sa.sa_flags = SA_SIGINFO | flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void set_default(int sig) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void nested_fault(int sig, siginfo_t*, void*) { _exit(128 + sig); }

void crash_handler(int sig, siginfo_t* info, void* uctx) {
  if (s_crashing.exchange(1) != 0) _exit(128 + sig);
  // A fault while the report is written ends the process at once.
  for (int s : kCrashSignals) set_action(s, nested_fault, SA_ONSTACK | SA_NODEFER);
  PlatformCrashContext c;
  std::memset(&c, 0, sizeof c);
  c.signal = sig;
  c.si_code = info ? info->si_code : 0;
  c.fault_addr = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  c.thread_id = platform_thread_id();
  c.stack_base = t_stack_base;
  c.stack_limit = t_stack_limit;
#if defined(__x86_64__)
  if (uctx) {
    const auto* uc = static_cast<const ucontext_t*>(uctx);
    const greg_t* g = uc->uc_mcontext.gregs;
    c.have_registers = 1;
    c.rip = uintptr_t(g[REG_RIP]);
    c.rsp = uintptr_t(g[REG_RSP]);
    c.rbp = uintptr_t(g[REG_RBP]);
    c.rax = uintptr_t(g[REG_RAX]);
    c.rcx = uintptr_t(g[REG_RCX]);
    c.rdx = uintptr_t(g[REG_RDX]);
    c.r8 = uintptr_t(g[REG_R8]);
    c.r9 = uintptr_t(g[REG_R9]);
    if (sig == SIGSEGV || sig == SIGBUS) c.page_fault_error = uint64_t(g[REG_ERR]);
  }
#endif
  if (s_writer) s_writer(&c);
  // The default action ends the process: a fault repeats when the handler
  // returns, a sent signal is pending (blocked while the handler runs).
  set_default(sig);
  raise(sig);
}

void quit_handler(int sig, siginfo_t*, void*) {
  if (s_quit) _exit(130);
  s_quit = sig;
}

}  // namespace

long platform_thread_id(void) { return static_cast<long>(syscall(SYS_gettid)); }

void platform_thread_crash_setup(void) {
  if (!t_alt_stack) {
    void* p = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      stack_t ss;
      std::memset(&ss, 0, sizeof ss);
      ss.ss_sp = p;
      ss.ss_size = kAltStackBytes;
      if (sigaltstack(&ss, nullptr) == 0) t_alt_stack = p;
      else munmap(p, kAltStackBytes);
    }
  }
  if (!t_stack_base) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* lo = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &lo, &size) == 0) {
        t_stack_limit = reinterpret_cast<uintptr_t>(lo);
        t_stack_base = t_stack_limit + size;
      }
      pthread_attr_destroy(&attr);
    }
  }
}

void platform_thread_crash_teardown(void) {
  if (!t_alt_stack) return;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_flags = SS_DISABLE;
  sigaltstack(&ss, nullptr);
  munmap(t_alt_stack, kAltStackBytes);
  t_alt_stack = nullptr;
}

void platform_thread_stack_bounds(uintptr_t* base, uintptr_t* limit) {
  if (base) *base = t_stack_base;
  if (limit) *limit = t_stack_limit;
}

void platform_install_crash_handlers(PlatformCrashWriter writer) {
  s_writer = writer;
  platform_thread_crash_setup();
  platform_exec_regions_refresh();
  for (int s : kCrashSignals) set_action(s, crash_handler, SA_ONSTACK | SA_RESETHAND);
}

void platform_install_quit_signals(void) {
  set_action(SIGINT, quit_handler, SA_RESTART);
  set_action(SIGTERM, quit_handler, SA_RESTART);
}

int platform_quit_requested(void) { return int(s_quit); }
void platform_quit_clear(void) { s_quit = 0; }

void platform_exec_regions_refresh(void) {
  if (!s_program_path[0]) {
    const ssize_t n = readlink("/proc/self/exe", s_program_path, sizeof s_program_path - 1);
    s_program_path[n > 0 ? n : 0] = '\0';
  }
  const int target = s_region_table.load() == 0 ? 1 : 0;
  RegionFill fill{s_regions[target], 0};
  dl_iterate_phdr(add_module, &fill);
  s_program_known = s_program_lo != 0;
  s_region_count[target] = fill.count;
  s_region_table.store(target);
}

int platform_exec_region_of(uintptr_t addr, const char** module, uintptr_t* base) {
  const int t = s_region_table.load();
  if (t < 0) return 0;
  for (int i = 0; i < s_region_count[t]; ++i) {
    const ExecRegion& r = s_regions[t][i];
    if (addr >= r.lo && addr < r.hi) {
      if (module) *module = r.module;
      if (base) *base = r.base;
      return 1;
    }
  }
  return 0;
}

int platform_program_text(uintptr_t* base, uintptr_t* lo, uintptr_t* hi) {
  if (!s_program_known) return 0;
  if (base) *base = s_program_base;
  if (lo) *lo = s_program_lo;
  if (hi) *hi = s_program_hi;
  return 1;
}

int platform_module_of(uintptr_t addr, const char** module, uintptr_t* base) {
  Dl_info info;
  std::memset(&info, 0, sizeof info);
  if (dladdr(reinterpret_cast<void*>(addr), &info) == 0 || !info.dli_fbase) return 0;
  if (module) *module = info.dli_fname ? info.dli_fname : "";
  if (base) *base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  return 1;
}

size_t platform_safe_read(uintptr_t addr, void* out, size_t n) {
  if (n == 0) return 0;
  iovec local{out, n};
  iovec remote{reinterpret_cast<void*>(addr), n};
  const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return got == static_cast<ssize_t>(n) ? n : 0;
}
