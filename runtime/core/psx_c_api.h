/* Shared glue for the execution core's C-compatible headers.
 *
 * Generated code and native overlay libraries include the core's headers from
 * C as well as C++, so these headers use only C types and give every function
 * and global C linkage.
 *
 * A few counters are read by the freeze heartbeat thread while the guest thread
 * writes them. They are relaxed atomics: `std::atomic<T>` in C++ and
 * `_Atomic(T)` in C, which GCC and Clang lay out identically to T on x86-64 and
 * which name the same symbol. Code touching them uses PSX_LOAD / PSX_STORE
 * (relaxed; on x86-64 these are plain moves). A read-modify-write from the one
 * writer thread is PSX_STORE(v, PSX_LOAD(v) + n): it never needs a locked
 * instruction because only the guest thread writes. */
#ifndef TESSARIN_PSX_C_API_H
#define TESSARIN_PSX_C_API_H

#ifdef __cplusplus
#include <atomic>
#include <cstddef>
#include <cstdint>
#define PSX_EXTERN_C_BEGIN extern "C" {
#define PSX_EXTERN_C_END }
#define PSX_ATOMIC(T) std::atomic<T>
#define PSX_LOAD(v) ((v).load(std::memory_order_relaxed))
#define PSX_STORE(v, x) ((v).store((x), std::memory_order_relaxed))
#define PSX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#define PSX_ALIGNOF(T) alignof(T)
#define PSX_NORETURN [[noreturn]]
#else
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#define PSX_EXTERN_C_BEGIN
#define PSX_EXTERN_C_END
#define PSX_ATOMIC(T) _Atomic(T)
#define PSX_LOAD(v) atomic_load_explicit(&(v), memory_order_relaxed)
#define PSX_STORE(v, x) atomic_store_explicit(&(v), (x), memory_order_relaxed)
#define PSX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#define PSX_ALIGNOF(T) _Alignof(T)
#define PSX_NORETURN _Noreturn
#endif

/* Relaxed add from the single writer thread. */
#define PSX_ADD(v, n) PSX_STORE(v, PSX_LOAD(v) + (n))

PSX_STATIC_ASSERT(sizeof(PSX_ATOMIC(uint64_t)) == 8 && PSX_ALIGNOF(PSX_ATOMIC(uint64_t)) == 8,
                  "atomic u64 must be laid out as a plain u64");
PSX_STATIC_ASSERT(sizeof(PSX_ATOMIC(uint32_t)) == 4 && PSX_ALIGNOF(PSX_ATOMIC(uint32_t)) == 4,
                  "atomic u32 must be laid out as a plain u32");

#endif
