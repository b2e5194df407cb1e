/* Precision geometry through the CPU: projects one vertex with RTPS, stores
 * SXY2 with SWC2, then copies that word with LW/SW into a GP0 packet word, as
 * a game builds its primitive packets.
 *   OUT[0]  SXY2 as SWC2 stored it      OUT[4]  packet vertex word (LW/SW copy)
 *   OUT[1]  SZ3 (MFC2)                  OUT[5]  packet colour word */
#include "guest.h"

#define CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" ::"r"((u32)(v)))
#define MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" ::"r"((u32)(v)))
#define MFC2(reg, out) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define SWC2(reg, addr) __asm__ volatile("swc2 $" #reg ", 0(%0)\n\tnop" ::"r"(addr) : "memory")
#define COP2(cmd) __asm__ volatile("nop\n\t.word 0x4A000000 | " #cmd "\n\tnop\n\tnop")

int main(void) {
  u32 v;
  /* Identity rotation, no translation, screen offset (160, 120), H = 200. */
  CTC2(0, 0x00001000);
  CTC2(1, 0x00000000);
  CTC2(2, 0x00001000);
  CTC2(3, 0x00000000);
  CTC2(4, 0x00001000);
  CTC2(5, 0);
  CTC2(6, 0);
  CTC2(7, 0);
  CTC2(24, 160 << 16);
  CTC2(25, 120 << 16);
  CTC2(26, 200);
  /* The vertex (37, -23, 301). */
  MTC2(0, 0xFFE90025u);
  MTC2(1, 301);
  COP2(0x0180001); /* RTPS sf */
  SWC2(14, &GUEST_OUT[0]);
  MFC2(19, v);
  GUEST_OUT[1] = v;
  GUEST_OUT[5] = 0x20808080u;
  GUEST_OUT[4] = GUEST_OUT[0];
  return 0;
}
