#pragma once
// BIOS threads beyond the switch entry points of psx_fiber.h: the fiber
// table, the thread-context ring, the fiber primitives the scheduler uses,
// and the hand-back to the main fiber before a scheduler escape.
#include <cstdint>

#include "runtime/core/psx_fiber.h"

enum : uint32_t {
  kBiosTcbBytes = 192,
  kBiosTcbInUse = 0x4000,
  kBiosTcbClosed = 0x1000,
  kBiosThreadFibers = 32,
  kThreadCtxRingSize = 256
};

struct BiosThreadFiber {
  uint32_t tcb;          // guest TCB the fiber runs
  void* fiber;           // host fiber of this thread
  void* return_fiber;    // fiber to switch to when the thread's code ends
  uint32_t return_tcb;   // TCB made current again when the thread's code ends
  CPUState* ctx;
  uint32_t in_use;
  uint32_t owns_fiber;   // created here (not the main fiber): may be deleted
  uint32_t finished;     // the thread's code ended or its TCB was closed
};

struct ThreadCtxRecord {
  uint32_t seq, frame, kind;  // kind 0 save, 1 restore
  uint32_t tcb, resume_pc, sp, ra, sr, epc;
};

extern ThreadCtxRecord g_thread_ctx_ring[kThreadCtxRingSize];
extern uint64_t g_thread_ctx_ring_seq;

// Fiber primitives (handles are the platform's fibers).
void* psx_fiber_convert_thread(void);
void* psx_fiber_create(size_t stack_bytes, void (*start)(void*), void* param);
void psx_fiber_destroy(void* fiber);
// Start routine of every BIOS thread fiber; never returns.
[[noreturn]] void psx_thread_fiber_entry(BiosThreadFiber* entry);
// Fiber stack size from PSX_FIBER_STACK_KB (read once): 1024 KiB by default,
// at least 256 KiB.
size_t psx_fiber_stack_bytes(void);

// Before a long jump into the scheduler (whose jump buffer lives on the main
// fiber's stack): on a thread fiber, switch to the main fiber, which then makes
// the escape itself (psx_scheduler_escape with the record already set); the
// call does not return there. On the main fiber it returns at once. Every
// thread fiber is released on the way (they are resumed from their TCBs).
void psx_threads_escape_via_main_fiber(void);
// Deletes every thread fiber and empties the table (main fiber only).
void psx_threads_release_fibers(void);
// The fiber table (diagnostics and tests).
const BiosThreadFiber* psx_threads_fiber_table(void);
// Tests only: release the fibers, forget the cached switches and the default.
void psx_threads_reset_for_tests(void);
