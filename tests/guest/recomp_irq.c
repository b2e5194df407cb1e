/* Interrupts delivered to a small exception handler (recomp_irq_vec.S), run
 * compiled and interpreted from the same bytes: first a software interrupt
 * that the program raises itself, taken by the check right after the COP0
 * write; then root counter 2 reaching its target while the program spins on
 * a flag, taken at the loop's branch back. */
#include "guest.h"

#define I_STAT (*(volatile u32*)0x1F801070u)
#define I_MASK (*(volatile u32*)0x1F801074u)
#define T2_COUNT (*(volatile u32*)0x1F801120u)
#define T2_MODE (*(volatile u32*)0x1F801124u)
#define T2_TARGET (*(volatile u32*)0x1F801128u)

void irq_handler(void);

static void set_sr(u32 v) { __asm__ volatile("mtc0 %0, $12\n\tnop" ::"r"(v)); }

int main(void) {
  /* The vector's stub, which the delivery decodes for the handler address:
   * lui k0, hi; addiu k0, k0, lo; jr k0; nop. */
  const u32 h = (u32)irq_handler;
  volatile u32* vec = (volatile u32*)0x80000080u;
  vec[0] = 0x3C1A0000u | ((h + 0x8000u) >> 16);
  vec[1] = 0x275A0000u | (h & 0xFFFFu);
  vec[2] = 0x03400008u;
  vec[3] = 0;

  /* Software interrupt 0: IM0 and IEc on (BEV off), then IP0 raised. */
  set_sr(0x101);
  __asm__ volatile("mtc0 %0, $13\n\tnop" ::"r"(0x100u));
  GUEST_OUT[14] = GUEST_OUT[9]; /* 1: taken before this store */
  set_sr(0);

  I_STAT = 0;
  I_MASK = 1u << 6;
  T2_TARGET = 3000;
  T2_MODE = 0x10; /* one interrupt at the target, counting the system clock */
  set_sr(0x401);  /* IEc and IM2 */
  /* Reading the counter brings the devices up to the loop's cycle, so the
   * line goes up inside the loop body and the branch back is the first safe
   * point after it. */
  u32 spins = 0, last = 0;
  while (GUEST_OUT[9] < 2) {
    last = T2_COUNT;
    spins++;
  }
  set_sr(0);
  GUEST_OUT[10] = spins;
  GUEST_OUT[12] = last;
  return (int)((GUEST_OUT[16] ^ GUEST_OUT[17] ^ spins) | 1u);
}
