#include "platform/thread_stack.h"

#include <pthread.h>

uintptr_t platform_thread_stack_base(void) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || !low) return 0;
  return reinterpret_cast<uintptr_t>(low) + size;
}
