#pragma once
// Test fixtures for the dispatcher: a synthetic BIOS back end (descriptor,
// dispatch table, kernel body rows) over a synthetic 512 KiB ROM image, and a
// small synthetic game table of hand-written compiled functions that obey the
// compiled-function contract (resume rows, calls and returns through the
// dispatcher, loops whose blocks end with the interrupt check).
#include <cstdint>
#include <vector>

#include "runtime/core/cpu_state.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/psx_bios_backend.h"

namespace synth {

// Guest addresses of the synthetic game.
constexpr uint32_t kMain = 0x80010000u;       // loop: call kLeaf a0 times, then return
constexpr uint32_t kMainResume = 0x80010010u; // resume row after the call
constexpr uint32_t kLeaf = 0x80010100u;       // increments s1, returns
constexpr uint32_t kCaller = 0x80010200u;     // calls kWild, resumes at kCallerResume
constexpr uint32_t kCallerResume = 0x80010208u;
constexpr uint32_t kWild = 0x80010300u;       // returns to a0 instead of ra (a wrong exit)
constexpr uint32_t kTextLo = 0x10000u;
constexpr uint32_t kTextSize = 0x1000u;

// Synthetic BIOS addresses.
constexpr uint32_t kRomHandler = 0xBFC01000u;  // interrupt handler: acks I_STAT, returns with RFE
constexpr uint32_t kRomSyscaller = 0xBFC02000u; // does SYSCALL a0, then counts at its resume
constexpr uint32_t kRomSyscallResume = 0xBFC02008u;
constexpr uint32_t kRomRestorer = 0xBFC03000u;  // handler that restores a guest context (escape code 2)
constexpr uint32_t kRomNested = 0xBFC04000u;    // handler that runs a nested check with a new IRQ
constexpr uint32_t kRomEscaper = 0xBFC05000u;   // resumes the scheduler at g_escape_target from a nested call
constexpr uint32_t kRomEnd = 0xBFC06000u;       // leaves pc = 0
constexpr uint32_t kRomSwitcher = 0xBFC07000u;  // handler that switches the current thread to TCB 1
constexpr uint32_t kRomRaiser = 0xBFC08000u;    // raises line 0, takes two block ends, then returns
constexpr uint32_t kCurrentThreadWord = 0x80000200u;
constexpr uint32_t kTcbBase = 0x80100000u;      // two 192-byte TCBs
constexpr uint32_t kSyscallVector = 0x80000080u;
constexpr uint32_t kKernelFn = 0x540u;          // kernel function in RAM (body 0x540..0x580)
constexpr uint32_t kKernelCont = 0x548u;        // its continuation entry

// Counters the functions leave.
extern uint32_t g_leaf_calls;
extern uint32_t g_handler_runs;
extern bool g_handler_ack;
extern uint32_t g_raiser_after;
extern uint32_t g_handler_return_pc;  // nonzero: the handler returns there instead of EPC  // the interrupt handler acknowledges what is pending (default)
extern uint32_t g_handler_k0;
extern uint32_t g_handler_epc;
extern uint32_t g_handler_sr;
extern uint32_t g_syscall_after;   // runs of the code after the SYSCALL
extern uint32_t g_kernel_runs;
extern uint32_t g_escape_target;
extern uint32_t g_restore_target;
extern uint32_t g_nested_inner_runs;
extern uint32_t g_escaper_nesting;   // nested call loops the escaper opened
extern int32_t g_escape_depth_seen;  // dispatcher depth when it escaped

// The 512 KiB ROM written at build time (a deterministic pattern; the kernel
// copy lies at ROM offset 0x1E4D4), and its descriptor, whose expected digests
// were computed at build time too.
const std::vector<uint8_t>& rom();
const PsxBiosImage& image();
const PsxBiosBackend& backend();

// Resets the core with the synthetic ROM, activates the synthetic back end,
// installs the game tables, lays the game's text in RAM and registers the
// text reference, writes the interrupt stub at 0x80000080 (lui k0/addiu k0 to
// kRomHandler) and copies the kernel from ROM into RAM 0x500.
void boot(CPUState* ctx);

// Kernel thread words: current thread TCB 0 (resuming at thread0_pc with
// zero registers); TCB 1 in use, resuming at thread1_pc with ra = 0, sp
// 0x801F0000 and s1 = 40.
void setup_threads(CPUState* ctx, uint32_t thread0_pc, uint32_t thread1_pc);

// The text reference registered by boot (writable: blessing writes into it).
std::vector<uint8_t>& text_reference();

}  // namespace synth
