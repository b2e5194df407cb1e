#include "platform/stack_sampler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::atomic<int> s_registered{0};
pthread_t s_thread;
sem_t s_done;
std::mutex s_take;  // one sample at a time
// The request a handler answers: a handler that runs after its asker gave up
// finds a newer (or no) request and leaves the buffer alone.
std::atomic<uint32_t> s_request{0};
std::atomic<uint32_t> s_answered{0};
PlatformStackSample s_sample;

int sample_signal() { return SIGRTMIN + 3; }

void on_sample(int, siginfo_t*, void* uctx) {
  const int saved_errno = errno;
  const uint32_t request = s_request.load();
  if (request != 0 && s_answered.load() != request) {
    PlatformStackSample& s = s_sample;
    s.rip = s.rsp = s.rbp = 0;
#if defined(__x86_64__)
    if (uctx) {
      const greg_t* g = static_cast<const ucontext_t*>(uctx)->uc_mcontext.gregs;
      s.rip = uintptr_t(g[REG_RIP]);
      s.rsp = uintptr_t(g[REG_RSP]);
      s.rbp = uintptr_t(g[REG_RBP]);
    }
#endif
    void* raw[130];
    const int n = backtrace(raw, 130);
    // The first frames are this handler and the signal return trampoline: the
    // interrupted code starts at the frame that holds its instruction pointer.
    int first = n < 2 ? n : 2;
    for (int i = 0; i < n; ++i)
      if (reinterpret_cast<uintptr_t>(raw[i]) == s.rip) {
        first = i;
        break;
      }
    s.count = 0;
    for (int i = first; i < n && s.count < 128; ++i) s.frames[s.count++] = reinterpret_cast<uintptr_t>(raw[i]);
    s_answered.store(request);
    sem_post(&s_done);
  }
  errno = saved_errno;
}

}  // namespace

int platform_sampler_register_current_thread(void) {
  if (s_registered.load()) return pthread_equal(s_thread, pthread_self()) ? 1 : 0;
  if (sem_init(&s_done, 0, 0) != 0) return 0;
  // backtrace loads its unwinder on first use: never for the first time inside the handler.
  void* warm[4];
  backtrace(warm, 4);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_sample;
  sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  if (sigaction(sample_signal(), &sa, nullptr) != 0) return 0;
  s_thread = pthread_self();
  s_registered.store(1);
  return 1;
}

int platform_sampler_is_registered_thread(void) {
  return s_registered.load() && pthread_equal(s_thread, pthread_self()) ? 1 : 0;
}

int platform_sampler_take(PlatformStackSample* out, int timeout_ms) {
  if (!out || !s_registered.load() || platform_sampler_is_registered_thread()) return 0;
  std::lock_guard<std::mutex> lock(s_take);
  while (sem_trywait(&s_done) == 0) {
  }
  static uint32_t s_next = 0;
  uint32_t request = ++s_next;
  if (request == 0) request = ++s_next;
  s_request.store(request);
  if (pthread_kill(s_thread, sample_signal()) != 0) {
    s_request.store(0);
    return 0;
  }
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_nsec += long(timeout_ms % 1000) * 1000000L;
  deadline.tv_sec += timeout_ms / 1000 + deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  int rc;
  while ((rc = sem_timedwait(&s_done, &deadline)) != 0 && errno == EINTR) {
  }
  // Close the request first: a late handler must not write while we copy.
  s_request.store(0);
  if (rc != 0 || s_answered.load() != request) return 0;
  *out = s_sample;
  return 1;
}

bool platform_symbolize(uintptr_t addr, std::string* symbol, uint64_t* displacement, std::string* module,
                        uintptr_t* base) {
  Dl_info info;
  std::memset(&info, 0, sizeof info);
  if (dladdr(reinterpret_cast<void*>(addr), &info) == 0) return false;
  if (module) *module = info.dli_fname ? info.dli_fname : "";
  if (base) *base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  if (symbol) symbol->clear();
  if (displacement) *displacement = 0;
  if (info.dli_sname) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    if (symbol) *symbol = status == 0 && demangled ? demangled : info.dli_sname;
    std::free(demangled);
    if (displacement && info.dli_saddr) *displacement = addr - reinterpret_cast<uintptr_t>(info.dli_saddr);
  }
  return true;
}
