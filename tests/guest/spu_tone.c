/* Plays a looped two-block ADPCM sine (56 samples a period: 787.5 Hz at the
 * SPU's 44.1 kHz) on voice 0 until the host writes a nonzero word at
 * GUEST_OUT[0]. */
#include "guest.h"

#define SPU_REG(off) (*(volatile u16*)(0x1F801C00u + (off)))
#define SPUCNT SPU_REG(0x1AAu)

/* sin(2 pi k / 56) * 7, rounded, for k = 0..55 (4-bit samples, shift 0). */
static const signed char kSine[56] = {0,  1,  2,  2,  3,  4,  4,  5,  5,  6,  6,  7,  7,  7,  7,  7,  7,  7,  6,
                                      6,  5,  5,  4,  4,  3,  2,  2,  1,  0,  -1, -2, -2, -3, -4, -4, -5, -5, -6,
                                      -6, -7, -7, -7, -7, -7, -7, -7, -6, -6, -5, -5, -4, -4, -3, -2, -2, -1};

static void put_block(const signed char* s, u8 flags) {
  u32 i;
  SPU_REG(0x1A8u) = (u16)(0x00u | ((u16)flags << 8)); /* shift 0, filter 0; loop flags */
  for (i = 0; i < 28u; i += 4u) {
    u16 h = (u16)((s[i] & 0xF) | ((s[i + 1] & 0xF) << 4) | ((s[i + 2] & 0xF) << 8) | ((s[i + 3] & 0xF) << 12));
    SPU_REG(0x1A8u) = h;
  }
}

int main(void) {
  SPUCNT = 0;
  SPU_REG(0x1A6u) = 0x1000u / 8u; /* transfer address 0x1000 */
  put_block(kSine, 0x04u);        /* loop start */
  put_block(kSine + 28, 0x03u);   /* loop end, repeat */
  SPU_REG(0x180u) = 0x3FFFu;      /* main volume */
  SPU_REG(0x182u) = 0x3FFFu;
  SPU_REG(0x000u) = 0x3FFFu; /* voice 0 volume */
  SPU_REG(0x002u) = 0x3FFFu;
  SPU_REG(0x004u) = 0x1000u;      /* pitch: 44.1 kHz */
  SPU_REG(0x006u) = 0x1000u / 8u; /* start address */
  SPU_REG(0x008u) = 0x030Fu;      /* fastest attack, sustain level max */
  SPU_REG(0x00Au) = 0x0000u;      /* sustain held */
  SPUCNT = 0xC000u;               /* on, unmuted */
  SPU_REG(0x188u) = 1u;           /* key on voice 0 */
  SPU_REG(0x18Au) = 0u;
  GUEST_OUT[0] = 0;
  while (GUEST_OUT[0] == 0) {
  }
  return 0;
}
