/* COP2 exercise: sets up the GTE with CTC2/MTC2/LWC2, runs projection,
 * clipping, depth and lighting commands, and stores the results with
 * MFC2/CFC2/SWC2 into the results area (layout below). A host test runs the
 * same sequence through gte_execute and compares word by word.
 *   OUT[0..2]   SXY0..2 after RTPT (SWC2)      OUT[3..6]  SZ0..3 (MFC2)
 *   OUT[7]      IR0 (MFC2)                      OUT[8]     MAC0 after NCLIP
 *   OUT[9]      OTZ after AVSZ3                 OUT[10]    FLAG after RTPT (CFC2)
 *   OUT[11..13] RGB FIFO after NCDT             OUT[14]    FLAG after NCDT
 *   OUT[15..17] MAC1..3 after MVMVA             OUT[18]    LZCR of -5
 *   OUT[19]     ORGB after SQR                  OUT[20]    FLAG after SQR */
#include "guest.h"

#define CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" ::"r"((u32)(v)))
#define MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" ::"r"((u32)(v)))
#define MFC2(reg, out) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define CFC2(reg, out) __asm__ volatile("cfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define LWC2(reg, addr) __asm__ volatile("lwc2 $" #reg ", 0(%0)\n\tnop" ::"r"(addr) : "memory")
#define SWC2(reg, addr) __asm__ volatile("swc2 $" #reg ", 0(%0)\n\tnop" ::"r"(addr) : "memory")
#define COP2(cmd) __asm__ volatile("nop\n\t.word 0x4A000000 | " #cmd "\n\tnop\n\tnop")

static const u32 vertices[6] = {
    0x00320064u, 0x00000200u, /* ( 100,  50, 512) */
    0x000AFFECu, 0x00000180u, /* ( -20,  10, 384) */
    0xFFD80028u, 0x00000300u, /* (  40, -40, 768) */
};

int main(void) {
  u32 v;
  /* Rotation (a slight turn about Y), translation, screen offset, H, depth cue. */
  CTC2(0, 0x00000FB0);
  CTC2(1, 0xFE400000);
  CTC2(2, 0x00001000);
  CTC2(3, 0x000001C0);
  CTC2(4, 0x00000FB0);
  CTC2(5, 12);
  CTC2(6, -8);
  CTC2(7, 600);
  CTC2(24, 160 << 16);
  CTC2(25, 120 << 16);
  CTC2(26, 400);
  CTC2(27, -200);
  CTC2(28, 0x01400000);
  CTC2(29, 0x155);
  CTC2(30, 0x100);
  /* Light direction, light colour, background and far colour. */
  CTC2(8, 0x08000C00);
  CTC2(9, 0x0400F800);
  CTC2(10, 0x00000800);
  CTC2(11, 0x04000000);
  CTC2(12, 0x0C00);
  CTC2(16, 0x02000800);
  CTC2(17, 0x04000400);
  CTC2(18, 0x01000800);
  CTC2(19, 0x08000200);
  CTC2(20, 0x0800);
  CTC2(13, 0x80);
  CTC2(14, 0x40);
  CTC2(15, 0x20);
  CTC2(21, 0x400);
  CTC2(22, 0x300);
  CTC2(23, 0x200);

  LWC2(0, &vertices[0]);
  LWC2(1, &vertices[1]);
  MTC2(2, vertices[2]);
  MTC2(3, vertices[3]);
  LWC2(4, &vertices[4]);
  LWC2(5, &vertices[5]);
  COP2(0x0480030); /* RTPT sf lm */
  SWC2(12, &GUEST_OUT[0]);
  SWC2(13, &GUEST_OUT[1]);
  SWC2(14, &GUEST_OUT[2]);
  MFC2(16, v); GUEST_OUT[3] = v;
  MFC2(17, v); GUEST_OUT[4] = v;
  MFC2(18, v); GUEST_OUT[5] = v;
  MFC2(19, v); GUEST_OUT[6] = v;
  MFC2(8, v); GUEST_OUT[7] = v;
  CFC2(31, v); GUEST_OUT[10] = v;
  COP2(0x1400006); /* NCLIP */
  MFC2(24, v); GUEST_OUT[8] = v;
  COP2(0x158002D); /* AVSZ3 */
  MFC2(7, v); GUEST_OUT[9] = v;

  MTC2(6, 0x30806040);
  COP2(0x0F80416); /* NCDT sf lm */
  MFC2(20, v); GUEST_OUT[11] = v;
  MFC2(21, v); GUEST_OUT[12] = v;
  MFC2(22, v); GUEST_OUT[13] = v;
  CFC2(31, v); GUEST_OUT[14] = v;

  COP2(0x04A6012); /* MVMVA sf, light matrix, vector 0, translation far colour */
  MFC2(25, v); GUEST_OUT[15] = v;
  MFC2(26, v); GUEST_OUT[16] = v;
  MFC2(27, v); GUEST_OUT[17] = v;

  MTC2(30, 0xFFFFFFFB);
  MFC2(31, v); GUEST_OUT[18] = v;

  COP2(0x0A00428); /* SQR lm */
  MFC2(29, v); GUEST_OUT[19] = v;
  CFC2(31, v); GUEST_OUT[20] = v;
  return 0x6E7E;
}
