/* Reads pad 1 through the controller port once per vertical blank and logs
 * every change of its button word: GUEST_OUT[1] = entries, then pairs of
 * (frame, word) from GUEST_OUT[2]. Stops when the host writes a nonzero word
 * at GUEST_OUT[0] or after 1800 frames. */
#include "guest.h"

#define GP1 (*(volatile u32*)0x1F801814u)
#define I_STAT (*(volatile u32*)0x1F801070u)
#define JOY_DATA (*(volatile u8*)0x1F801040u)
#define JOY_STAT (*(volatile u32*)0x1F801044u)
#define JOY_MODE (*(volatile u16*)0x1F801048u)
#define JOY_CTRL (*(volatile u16*)0x1F80104Au)
#define JOY_BAUD (*(volatile u16*)0x1F80104Eu)

static u8 xfer(u8 v, int last) {
  u32 i;
  JOY_DATA = v;
  while (!(JOY_STAT & 2u)) {
  }
  v = JOY_DATA;
  /* The pad acknowledges every byte but the last. */
  if (!last) {
    for (i = 0; i < 4000u && !(JOY_STAT & 0x80u); ++i) {
    }
    JOY_CTRL = JOY_CTRL | 0x10u;
  }
  return v;
}

static u32 read_pad(void) {
  u32 lo, hi, i;
  JOY_CTRL = 0x0003u; /* transmit enable, port 1 selected */
  for (i = 0; i < 100u; ++i) {
  }
  xfer(0x01u, 0);
  xfer(0x42u, 0);
  xfer(0x00u, 0);
  lo = xfer(0x00u, 0);
  hi = xfer(0x00u, 1);
  JOY_CTRL = 0;
  return lo | (hi << 8);
}

int main(void) {
  u32 frame, n = 0, last = 0xFFFFFFFFu, word;
  GP1 = 0x00000000u;
  GP1 = 0x08000001u;
  GP1 = 0x05000000u;
  GP1 = 0x06000000u | 0x260u | ((0x260u + 320u * 8u) << 12);
  GP1 = 0x07000000u | 16u | ((16u + 240u) << 10);
  GP1 = 0x03000000u;
  JOY_CTRL = 0x0040u; /* reset */
  JOY_BAUD = 0x0088u;
  JOY_MODE = 0x000Du;
  JOY_CTRL = 0;
  GUEST_OUT[1] = 0;
  for (frame = 0; frame < 1800u && GUEST_OUT[0] == 0; ++frame) {
    while (!(I_STAT & 1u)) {
    }
    I_STAT = ~1u;
    word = read_pad();
    if (word != last && n < 64u) {
      GUEST_OUT[2 + 2 * n] = frame;
      GUEST_OUT[3 + 2 * n] = word;
      ++n;
      GUEST_OUT[1] = n;
      last = word;
    }
  }
  return 0;
}
