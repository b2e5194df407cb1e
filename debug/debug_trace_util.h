#pragma once
// Helpers of the tracing command families: bounded reply text in a heap
// buffer, request numbers, rings allocated on first use, and the freeze-dump
// writer that uses write(2) only.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/zero_pages.h"

// A reply built in one heap buffer sized from the request: appends never
// overrun it (the text is cut instead) and the buffer is released with the
// object.
class TextBuf {
 public:
  TextBuf() = default;
  TextBuf(const TextBuf&) = delete;
  TextBuf& operator=(const TextBuf&) = delete;
  ~TextBuf() { free(p_); }
  bool alloc(size_t capacity);
  void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  size_t len() const { return len_; }
  size_t cap() const { return cap_; }
  const char* str() const { return p_ ? p_ : ""; }

 private:
  char* p_ = nullptr;
  size_t cap_ = 0;
  size_t len_ = 0;
};

// An unsigned number of automatic base ("0x" hex, leading 0 octal, else
// decimal) from a text key of at most 31 characters; false when absent.
bool key_num64(const char* line, const char* key, uint64_t* out);
bool key_num32(const char* line, const char* key, uint32_t* out);
int clamp_int(int v, int lo, int hi);
// "a<sep>b" of two unsigned numbers of automatic base, blanks or tabs around
// the one separator (any character of `seps`); false unless both are there.
bool debug_parse_number_pair(const char* text, const char* seps, uint32_t* a, uint32_t* b);

// The rings of the tracing commands exist only once the server has started;
// their memory is mapped on first use and costs nothing until written.
bool debug_trace_started(void);

template <class T, size_t N>
class LazyRing {
 public:
  static constexpr size_t kSize = N;
  // Null before the server starts or when the address space is refused.
  T* get() {
    if (!p_ && debug_trace_started()) p_ = static_cast<T*>(platform_zero_pages_alloc(sizeof(T) * N));
    return p_;
  }
  // Rings that exist whether or not the server runs: mapped on first write.
  T* get_any() {
    if (!p_) p_ = static_cast<T*>(platform_zero_pages_alloc(sizeof(T) * N));
    return p_;
  }
  // Never allocates: the freeze exporters run on other threads.
  T* peek() const { return p_; }
  void clear() { platform_zero_pages_clear(p_, sizeof(T) * N); }

 private:
  T* p_ = nullptr;
};

// Buffered output to a descriptor with write(2) only (freeze dumps run on the
// heartbeat thread or on a fatal path, where stdio and malloc are unwelcome).
class FdOut {
 public:
  explicit FdOut(int fd) : fd_(fd) {}
  ~FdOut() { flush(); }
  void put(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void flush();
  int written() const { return total_; }

 private:
  int fd_;
  int total_ = 0;
  size_t used_ = 0;
  char buf_[8192];
};

// Freeze-dump exporters of the tracing families (freeze ring numbers of
// runtime/core/hooks.h); each writes one JSON array and returns its bytes.
int debug_freeze_dump_fn_entry(int fd, uint32_t n);
int debug_freeze_dump_thread_trace(int fd, uint32_t limit);
int debug_freeze_dump_restore_trace(int fd, uint32_t limit);
int debug_freeze_dump_wtrace(int fd, uint32_t limit);
int debug_freeze_dump_wtrace_all(int fd, uint32_t limit);
int debug_freeze_dump_dirty_block(int fd, uint32_t n);
