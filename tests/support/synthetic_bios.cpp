#include "tests/support/synthetic_bios.h"

#include <cstring>

#include "runtime/core/code_guards.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"
#include "tessarin/synthetic_bios_digests.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace synth {

uint32_t g_leaf_calls, g_handler_runs, g_handler_k0, g_handler_epc, g_handler_sr, g_syscall_after, g_kernel_runs,
    g_escape_target, g_restore_target, g_nested_inner_runs, g_escaper_nesting;
int32_t g_escape_depth_seen;
bool g_handler_ack = true;
uint32_t g_raiser_after;
uint32_t g_handler_return_pc;

namespace {

// One block end: flush the batch and take the interrupt safe point.
void block_end(CPUState* c, uint32_t next) {
  psx_cyc_batch_flush();
  psx_check_interrupts_at(c, next);
}
// Exit to another address (call, return, jump).
void leave(CPUState* c, uint32_t target) {
  block_end(c, target);
  c->pc = target;
  psx_cyc_bb_defer_end();
}

// main: s0 = 0; s2 = ra; loop { jal leaf; s0++ } while s0 < a0; jr s2.
void func_80010000(CPUState* c) {
  g_psx_cyc_bb_defer++;
  const uint32_t r = c->pc;
  c->pc = 0;
  g_psx_last_fn_entry = kMain;
  if (r == kMainResume) goto resume;
  psx_cyc_step(c, 1u << 16);
  c->gpr[16] = 0;
  psx_cyc_step(c, (1u << 18) | (1u << 31));
  c->gpr[18] = c->gpr[31];
call:
  psx_cyc_step(c, 1u << 31);
  c->gpr[31] = kMainResume;
  psx_cyc_step(c, 0);
  leave(c, kLeaf);
  return;
resume:
  psx_cyc_step(c, 1u << 16);
  c->gpr[16]++;
  psx_cyc_step(c, (1u << 16) | (1u << 4));
  if (c->gpr[16] < c->gpr[4]) {
    block_end(c, kMain + 8);
    goto call;
  }
  psx_cyc_step(c, 1u << 18);
  leave(c, c->gpr[18]);
}

// leaf: s1++; jr ra (a one-block leaf without the defer count).
void func_80010100(CPUState* c) {
  g_psx_last_fn_entry = kLeaf;
  psx_cyc_step(c, 1u << 17);
  c->gpr[17]++;
  g_leaf_calls++;
  psx_cyc_step(c, 1u << 31);
  const uint32_t target = c->gpr[31];
  psx_cyc_batch_flush();
  psx_check_interrupts_at(c, target);
  c->pc = target;
}

// caller: jal wild; at the resume: v1 = 1; jr ra.
void func_80010200(CPUState* c) {
  g_psx_cyc_bb_defer++;
  const uint32_t r = c->pc;
  c->pc = 0;
  g_psx_last_fn_entry = kCaller;
  if (r == kCallerResume) {
    psx_cyc_step(c, 1u << 3);
    c->gpr[3] = 1;
    leave(c, c->gpr[19]);
    return;
  }
  c->gpr[19] = c->gpr[31];
  c->gpr[31] = kCallerResume;
  leave(c, kWild);
}

// wild: jr a0 (not ra).
void func_80010300(CPUState* c) {
  g_psx_last_fn_entry = kWild;
  psx_cyc_step(c, 1u << 4);
  const uint32_t t = c->gpr[4];
  psx_cyc_batch_flush();
  psx_check_interrupts_at(c, t);
  c->pc = t;
}

// Interrupt handler: acknowledge everything pending, RFE, jr k0 (EPC).
void rom_handler(CPUState* c) {
  g_psx_cyc_bb_defer++;
  g_psx_last_fn_entry = kRomHandler & 0x1FFFFFFFu;
  c->pc = 0;
  g_handler_runs++;
  g_handler_k0 = c->gpr[26];
  g_handler_epc = c->cop0[PSX_COP0_EPC];
  g_handler_sr = c->cop0[PSX_COP0_SR];
  c->gpr[2] = 0xDEADBEEFu;  // clobbers v0; the delivery puts it back
  if (g_handler_ack) c->write_word(0x1F801070u, ~PSX_LOAD(i_stat) & 0xFFFFFFFFu);
  const uint32_t sr = c->cop0[PSX_COP0_SR];
  c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  psx_rfe_mark_escape();
  leave(c, g_handler_return_pc ? g_handler_return_pc : c->cop0[PSX_COP0_EPC]);
}

// SYSCALL with pc = the SYSCALL's own address; the code after it counts.
void rom_syscaller(CPUState* c) {
  g_psx_cyc_bb_defer++;
  const uint32_t r = c->pc;
  c->pc = 0;
  g_psx_last_fn_entry = kRomSyscaller & 0x1FFFFFFFu;
  if (r == kRomSyscallResume) goto after;
  c->pc = kRomSyscaller + 4;  // the SYSCALL instruction
  if (psx_syscall(c, 0)) {
    psx_cyc_bb_defer_end();
    return;
  }
after:
  g_syscall_after++;
  leave(c, c->gpr[31]);
}

// Continuation entry of the resume point after the SYSCALL.
void rom_syscaller_cont(CPUState* c) {
  c->pc = kRomSyscallResume;
  rom_syscaller(c);
}

// System-call handler at 0x80000080: EPC += 4, RFE, jump there.
void syscall_vector(CPUState* c) {
  c->pc = 0;
  const uint32_t epc = c->cop0[PSX_COP0_EPC] + 4;
  const uint32_t sr = c->cop0[PSX_COP0_SR];
  c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  psx_rfe_mark_escape();
  psx_cyc_batch_flush();
  c->pc = epc;
}

// A handler that reloads a guest context (a non-local jump) inside the handler.
void rom_restorer(CPUState* c) {
  c->pc = 0;
  g_handler_runs++;
  if (g_handler_runs == 1) {
    c->gpr[29] = 0x801FFE00u;
    c->pc = g_restore_target;  // continue at the restored context's PC
    psx_restore_state_escape();
  }
  c->write_word(0x1F801070u, 0);
  const uint32_t sr = c->cop0[PSX_COP0_SR];
  c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  psx_rfe_mark_escape();
  c->pc = c->cop0[PSX_COP0_EPC];
}

// A handler that enables interrupts again, raises another line and takes a
// nested safe point before acknowledging.
void rom_nested(CPUState* c) {
  c->pc = 0;
  g_handler_runs++;
  if (g_handler_runs == 1) {
    c->cop0[PSX_COP0_SR] |= 1u;  // IEc again
    psx_irq_raise(PSX_IRQ_TIMER0, 0);
    psx_check_interrupts_at(c, kRomNested + 0x10);  // delivers at depth 2
    psx_irq_raise(PSX_IRQ_TIMER1, 0);
    psx_check_interrupts_at(c, kRomNested + 0x14);
  } else {
    g_nested_inner_runs++;
    c->cop0[PSX_COP0_SR] |= 1u;  // IEc again at depth 2 too
    psx_irq_raise(PSX_IRQ_TIMER2, 0);
    psx_check_interrupts_at(c, kRomNested + 0x20);  // refused at depth 2
  }
  c->write_word(0x1F801070u, 0);
  const uint32_t sr = c->cop0[PSX_COP0_SR];
  c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  psx_rfe_mark_escape();
  c->pc = c->cop0[PSX_COP0_EPC];
}

// Starts a nested guest call that itself abandons everything for a resume.
void rom_escaper(CPUState* c) {
  c->pc = 0;
  if (g_escape_target == 0) return;
  if (g_escaper_nesting < 2) {
    g_escaper_nesting++;
    c->gpr[31] = 0x80050000u;
    psx_dispatch_call(c, kRomEscaper, 0x80050000u);
    return;
  }
  g_escape_depth_seen = g_psx_dispatch_depth;
  c->gpr[31] = 0;  // as a loaded state would leave it
  const uint32_t t = g_escape_target;
  g_escape_target = 0;
  psx_scheduler_resume_at(t);
}

void rom_end(CPUState* c) { c->pc = 0; }

// Interrupt handler that makes TCB 1 the current thread (as the kernel does
// when a handler switches threads), acknowledges and returns with RFE.
void rom_switcher(CPUState* c) {
  c->pc = 0;
  g_handler_runs++;
  c->write_word(kCurrentThreadWord, kTcbBase + 192);
  c->write_word(0x1F801070u, 0);
  const uint32_t sr = c->cop0[PSX_COP0_SR];
  c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  psx_rfe_mark_escape();
  c->pc = c->cop0[PSX_COP0_EPC];
}

// Raises the vertical blank and takes a block end inside compiled code (the
// dispatcher loop is running below), then leaves to ra.
void rom_raiser(CPUState* c) {
  c->pc = 0;
  c->gpr[8] = 0x1111u;
  psx_irq_raise(0, 0);
  psx_check_interrupts_at(c, kMain + 8);
  g_raiser_after++;
  psx_check_interrupts_at(c, kMain + 0xC);
  c->pc = c->gpr[31];
}

void kernel_fn(CPUState* c) {
  const uint32_t r = c->pc;
  c->pc = 0;
  g_psx_last_fn_entry = kKernelFn;
  g_kernel_runs += r == kKernelCont ? 100 : 1;
}
void kernel_cont(CPUState* c) {
  c->pc = kKernelCont;
  kernel_fn(c);
}

const PsxDispatchEntry kBiosTable[] = {
    {0x80u, 0, syscall_vector},
    {kKernelFn, 0, kernel_fn},
    {kKernelCont, 0, kernel_cont},
    {kRomHandler & 0x1FFFFFFFu, 0, rom_handler},
    {kRomSyscaller & 0x1FFFFFFFu, 0, rom_syscaller},
    {kRomSyscallResume & 0x1FFFFFFFu, 0, rom_syscaller_cont},
    {kRomRestorer & 0x1FFFFFFFu, 0, rom_restorer},
    {kRomNested & 0x1FFFFFFFu, 0, rom_nested},
    {kRomEscaper & 0x1FFFFFFFu, 0, rom_escaper},
    {kRomEnd & 0x1FFFFFFFu, 0, rom_end},
    {kRomSwitcher & 0x1FFFFFFFu, 0, rom_switcher},
    {kRomRaiser & 0x1FFFFFFFu, 0, rom_raiser},
};
constexpr uint32_t kBiosRows = sizeof kBiosTable / sizeof kBiosTable[0];

const PsxBiosKernelBody kBodies[] = {{kKernelFn, 0x540u, 0x580u}, {kKernelCont, 0x540u, 0x580u}};

void synth_dispatch(CPUState* c, uint32_t pc) { psx_dispatch_impl_table(c, pc, 0, kBiosTable, kBiosRows); }
void synth_dispatch_call(CPUState* c, uint32_t pc, uint32_t ret) {
  psx_dispatch_impl_table(c, pc, ret, kBiosTable, kBiosRows);
}

const PsxCodeRange kRanges[] = {{kMain, 0x40}, {kLeaf, 0x10}, {kCaller, 0x20}, {kWild, 0x10}};
const PsxGameDispatchEntry kGameRows[] = {
    {kMain, 0, 0, 1, func_80010000},         {kMainResume, kMainResume, 0, 1, func_80010000},
    {kLeaf, 0, 1, 1, func_80010100},         {kCaller, 0, 2, 1, func_80010200},
    {kCallerResume, kCallerResume, 2, 1, func_80010200}, {kWild, 0, 3, 1, func_80010300},
};

}  // namespace

const std::vector<uint8_t>& rom() {
  static const std::vector<uint8_t> image = test_support::read_file(SYNTH_BIOS_PATH);
  return image;
}

const PsxBiosImage& image() {
  static const PsxBiosImage img = {0x500u,           0x4BA0u,           0x1E4D4u,          0x30000u, 0u,
                                   SYNTH_BIOS_SIZE,  SYNTH_BIOS_CRC32,  SYNTH_BIOS_WORDSUM, SYNTH_BIOS_SHA256,
                                   "SYNTH",          1};
  return img;
}

const PsxBiosBackend& backend() {
  static const PsxBiosBackend be = {&image(), synth_dispatch, synth_dispatch_call, kBodies, 2};
  return be;
}

std::vector<uint8_t>& text_reference() {
  static std::vector<uint8_t> ref;
  return ref;
}

void boot(CPUState* ctx) {
  test_support::reset_core(ctx, &rom());
  dirty_ram_reset_switches();
  traps_reset_switches();
  interrupts_reset_switches();
  fntrace_reset_for_tests();
  psx_scheduler_reset_diagnostics();
  psx_bios_registry_reset();
  psx_bios_register(&backend());
  psx_bios_activate(&backend());
  psx_kernel_bless_reset_for_boot();
  psx_game_tables_install(kGameRows, sizeof kGameRows / sizeof kGameRows[0], kRanges, 4);
  g_leaf_calls = g_handler_runs = g_handler_k0 = g_handler_epc = g_handler_sr = 0;
  g_syscall_after = g_kernel_runs = g_escape_target = g_restore_target = g_nested_inner_runs = g_escaper_nesting = 0;
  g_escape_depth_seen = 0;
  g_handler_ack = true;
  g_raiser_after = 0;
  g_handler_return_pc = 0;
  uint8_t* ram = memory_get_ram_ptr();
  for (uint32_t i = 0; i < kTextSize; ++i) ram[kTextLo + i] = static_cast<uint8_t>(i * 7 + 3);
  auto& ref = text_reference();
  ref.assign(ram + kTextLo, ram + kTextLo + kTextSize);
  dirty_ram_register_text_image(kTextLo, ref.data(), kTextSize);
  // Kernel copied from ROM; interrupt stub: lui k0, 0xBFC0; addiu k0, k0, 0x1000.
  std::memcpy(ram + 0x500, rom().data() + 0x1E4D4, 0x46A0);
  ctx->write_word(0x80000080u, 0x3C1ABFC0u);
  ctx->write_word(0x80000084u, 0x275A1000u);
  ctx->gpr[29] = 0x801FFF00u;
}

void setup_threads(CPUState* ctx, uint32_t thread0_pc, uint32_t thread1_pc) {
  ctx->write_word(0x80000108u, kCurrentThreadWord);
  ctx->write_word(0x80000110u, kTcbBase);
  ctx->write_word(0x80000114u, 192 * 4);
  ctx->write_word(kCurrentThreadWord, kTcbBase);
  for (uint32_t t = 0; t < 2; ++t) ctx->write_word(kTcbBase + 192 * t, 0x4000u);
  ctx->write_word(kTcbBase + 136, thread0_pc);
  ctx->write_word(kTcbBase + 148, 0x404u);
  const uint32_t t1 = kTcbBase + 192;
  ctx->write_word(t1 + 136, thread1_pc);
  ctx->write_word(t1 + 8 + 4 * 31, 0);            // ra: the thread's code ends at 0
  ctx->write_word(t1 + 8 + 4 * 29, 0x801F0000u);  // its own stack
  ctx->write_word(t1 + 8 + 4 * 17, 40);           // s1
  ctx->write_word(t1 + 148, 0x404u);              // SR in exception-frame form
}

}  // namespace synth
