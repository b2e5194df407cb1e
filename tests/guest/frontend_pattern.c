/* Shows a test pattern on a 320x240 15-bit display: four coloured quadrants
 * (red, green / blue, white) drawn by GP0 fills, then waits until the host
 * writes a nonzero word at GUEST_OUT[0] and returns. */
#include "guest.h"

#define GP0 (*(volatile u32*)0x1F801810u)
#define GP1 (*(volatile u32*)0x1F801814u)

static void fill(u32 rgb, u32 x, u32 y, u32 w, u32 h) {
  GP0 = 0x02000000u | rgb; /* rgb as 0xBBGGRR */
  GP0 = (y << 16) | x;
  GP0 = (h << 16) | w;
}

int main(void) {
  GP1 = 0x00000000u;                                      /* reset */
  GP1 = 0x08000001u;                                      /* 320 x 240, NTSC, 15-bit */
  GP1 = 0x05000000u;                                      /* display starts at VRAM (0, 0) */
  GP1 = 0x06000000u | 0x260u | ((0x260u + 320u * 8u) << 12); /* horizontal range */
  GP1 = 0x07000000u | 16u | ((16u + 240u) << 10);         /* vertical range */
  GP0 = 0xE3000000u;                                      /* drawing area from (0, 0) */
  GP0 = 0xE4000000u | (239u << 10) | 319u;                /* to (319, 239) */
  GP0 = 0xE5000000u;                                      /* no offset */
  fill(0x0000FFu, 0, 0, 160, 120);
  fill(0x00FF00u, 160, 0, 160, 120);
  fill(0xFF0000u, 0, 120, 160, 120);
  fill(0xFFFFFFu, 160, 120, 160, 120);
  GP1 = 0x03000000u; /* display on */
  GUEST_OUT[0] = 0;
  while (GUEST_OUT[0] == 0) {
  }
  return 0;
}
