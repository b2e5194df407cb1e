/* Two BIOS threads and a vertical-blank handler: the program builds a
 * two-entry TCB table in the kernel's words, waits for two vertical blanks
 * (each taken by thread_irq_vec.S), changes to the second thread twice
 * (system call 3; the thread counts its runs and changes back), waits for one
 * more vertical blank and stores what it saw; the run counts also go to the
 * word whose writes the core records. */
#include "guest.h"

#define I_STAT (*(volatile u32*)0x1F801070u)
#define I_MASK (*(volatile u32*)0x1F801074u)
/* The word the core keeps a write ring for. */
#define TRACED_WORD (*(volatile u32*)0x80079D44u)
#define KERNEL_WORD(a) (*(volatile u32*)(0x80000000u + (a)))

void vblank_handler(void);

static volatile u32 tcbs[2][48];
static volatile u32 current_tcb;
static volatile u32 thread_runs;
static u32 thread_stack[256];

static void set_sr(u32 v) { __asm__ volatile("mtc0 %0, $12\n\tnop" ::"r"(v)); }

__attribute__((noinline)) void change_thread(u32 tcb) {
  register u32 a0 __asm__("$4") = 3;
  register u32 a1 __asm__("$5") = tcb;
  __asm__ volatile("syscall 0" : "+r"(a0), "+r"(a1)::"memory");
}

__attribute__((noinline)) void second_thread(void) {
  for (;;) {
    thread_runs++;
    change_thread((u32)tcbs[0]);
  }
}

int main(void) {
  const u32 h = (u32)vblank_handler;
  volatile u32* vec = (volatile u32*)0x80000080u;
  vec[0] = 0x3C1A0000u | ((h + 0x8000u) >> 16); /* lui k0, hi */
  vec[1] = 0x275A0000u | (h & 0xFFFFu);         /* addiu k0, k0, lo */
  vec[2] = 0x03400008u;                         /* jr k0 */
  vec[3] = 0;

  KERNEL_WORD(0x108) = (u32)&current_tcb;
  KERNEL_WORD(0x110) = (u32)tcbs;
  KERNEL_WORD(0x114) = sizeof tcbs;
  tcbs[0][0] = 0x4000; /* in use */
  tcbs[1][0] = 0x4000;
  current_tcb = (u32)tcbs[0];
  u32 gp;
  __asm__ volatile("move %0, $gp" : "=r"(gp));
  tcbs[1][2 + 28] = gp;
  tcbs[1][2 + 29] = (u32)&thread_stack[250];
  tcbs[1][34] = (u32)second_thread; /* resume PC */
  tcbs[1][37] = 0x404;             /* interrupts on once popped */

  I_STAT = 0;
  I_MASK = 1u; /* vertical blank */
  set_sr(0x401);
  while (GUEST_OUT[9] < 2) {
  }
  change_thread((u32)tcbs[1]);
  GUEST_OUT[11] = thread_runs;
  TRACED_WORD = thread_runs;
  change_thread((u32)tcbs[1]);
  GUEST_OUT[12] = thread_runs;
  TRACED_WORD = thread_runs;
  while (GUEST_OUT[9] < 3) {
  }
  set_sr(0);
  GUEST_OUT[10] = current_tcb;
  return (int)thread_runs;
}
