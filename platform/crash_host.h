#pragma once
// The host side of crash reports and of quitting on a signal: the crash
// signal handlers with their alternate stacks, the faulting thread's
// registers and stack, the program's executable regions, reads of memory that
// may not be mapped, and SIGINT/SIGTERM turned into a quit request.
//
// Everything marked signal-safe may be called from the crash writer, which
// runs in signal context: no locks, no heap, no stdio.
#include <cstddef>
#include <cstdint>

// What the crash writer learns about the fault.
struct PlatformCrashContext {
  int signal;
  int si_code;
  uintptr_t fault_addr;  // si_addr
  int have_registers;    // the registers below are from the faulting thread
  uintptr_t rip, rsp, rbp, rax, rcx, rdx, r8, r9;
  uint64_t page_fault_error;  // x86-64 page-fault error code (bit 1 write, bit 4 fetch); 0 elsewhere
  long thread_id;
  // Stack of the faulting thread: base is its high end, limit its low end (0: unknown).
  uintptr_t stack_base, stack_limit;
};

// Runs in signal context on the faulting thread's alternate stack.
typedef void (*PlatformCrashWriter)(const PlatformCrashContext* crash);

// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// (SA_SIGINFO | SA_ONSTACK | SA_RESETHAND), gives the calling thread its
// alternate stack and builds the table of executable regions. On a crash the
// writer runs once; then the signal is raised again with its default action,
// so the process ends as it would have without the handler. A second crash,
// or a fault inside the writer, ends the process at once with _exit(128 + signal).
void platform_install_crash_handlers(PlatformCrashWriter writer);

// Every thread the runtime starts calls this first: an alternate signal stack
// of 64 KiB or more, and the thread's stack bounds recorded for the crash
// writer. platform_thread_crash_teardown releases the stack before the thread ends.
void platform_thread_crash_setup(void);
void platform_thread_crash_teardown(void);
// Signal-safe: the calling thread's stack as recorded by the set-up (0, 0 before it).
void platform_thread_stack_bounds(uintptr_t* base, uintptr_t* limit);

// SIGINT and SIGTERM: the first sets the quit request, which the front end's
// vertical-blank step turns into the normal shutdown; a second ends the
// process with _exit(130).
void platform_install_quit_signals(void);
// The signal of the pending quit request, 0 when none.
int platform_quit_requested(void);
// Tests only: forget a quit request.
void platform_quit_clear(void);

// The executable regions of the loaded modules, built with dl_iterate_phdr
// (outside signal context: the crash handlers' installation builds it, and a
// module loaded later is added by calling this again).
void platform_exec_regions_refresh(void);
// Signal-safe: the module whose executable region holds addr: its file name
// (the program's own is its path) and load base. 0 when no region holds it.
int platform_exec_region_of(uintptr_t addr, const char** module, uintptr_t* base);
// Signal-safe: the program's own executable segment: load base and [lo, hi).
int platform_program_text(uintptr_t* base, uintptr_t* lo, uintptr_t* hi);
// The module holding addr by dladdr (also for modules loaded after the last
// refresh): file name and load base; 0 when none.
int platform_module_of(uintptr_t addr, const char** module, uintptr_t* base);

// Signal-safe: copies n bytes from addr when they are all readable (tested
// with process_vm_readv); returns the number copied (n or 0).
size_t platform_safe_read(uintptr_t addr, void* out, size_t n);
// Signal-safe: the kernel's id of the calling thread.
long platform_thread_id(void);
