/* One controller-port session with the acknowledge interrupt enabled: reads
 * pad 1 (its button word to GUEST_OUT[1]), then writes sector 5 of the card in
 * slot 1 with a counting pattern and reads it back into GUEST_OUT[4..35].
 * Returns 0 when the sector read equals the one written, else a step number.
 * Every byte but the last of a command waits for the acknowledge interrupt
 * (I_STAT bit 7), which it clears with I_STAT and JOY_CTRL bit 4. Interrupts
 * stay disabled in the CPU; helpers are inlined so main makes no calls. */
#include "guest.h"
#define INLINE static inline __attribute__((always_inline))

#define I_STAT (*(volatile u32*)0x1F801070u)
#define JOY_DATA (*(volatile u8*)0x1F801040u)
#define JOY_STAT (*(volatile u32*)0x1F801044u)
#define JOY_MODE (*(volatile u16*)0x1F801048u)
#define JOY_CTRL (*(volatile u16*)0x1F80104Au)
#define JOY_BAUD (*(volatile u16*)0x1F80104Eu)

/* Sends one byte and returns the answer; -1 when a byte that should be
 * acknowledged was not. */
INLINE int xfer(u8 v, int last) {
  u32 i;
  JOY_DATA = v;
  while (!(JOY_STAT & 2u)) {
  }
  v = JOY_DATA;
  if (!last) {
    for (i = 0; i < 20000u && !(I_STAT & 0x80u); ++i) {
    }
    if (!(I_STAT & 0x80u)) return -1;
    I_STAT = ~0x80u;
    JOY_CTRL = JOY_CTRL | 0x10u;
  }
  return v;
}

INLINE void select_port1(void) {
  u32 i;
  JOY_CTRL = 0x1003u; /* ACK interrupt, transmit enable, port 1 selected */
  for (i = 0; i < 100u; ++i) {
  }
}

int main(void) {
  int lo, hi, i, r;
  u8 sum;
  JOY_CTRL = 0x0040u; /* reset */
  JOY_BAUD = 0x0088u;
  JOY_MODE = 0x000Du;
  JOY_CTRL = 0;

  select_port1();
  if (xfer(0x01u, 0) < 0) return 1;
  if (xfer(0x42u, 0) != 0x41) return 2;
  if (xfer(0x00u, 0) != 0x5A) return 3;
  lo = xfer(0x00u, 0);
  hi = xfer(0x00u, 1);
  JOY_CTRL = 0;
  GUEST_OUT[1] = (u32)(lo | (hi << 8));

  /* Write sector 5: 81 57 00 00 00 05, 128 data bytes, checksum, then three
   * bytes answered 5C 5D 47. */
  select_port1();
  if (xfer(0x81u, 0) < 0) return 10;
  xfer(0x57u, 0);
  xfer(0x00u, 0);
  xfer(0x00u, 0);
  xfer(0x00u, 0);
  xfer(0x05u, 0);
  sum = 0x00u ^ 0x05u;
  for (i = 0; i < 128; ++i) {
    xfer((u8)(i * 3 + 1), 0);
    sum ^= (u8)(i * 3 + 1);
  }
  xfer(sum, 0);
  xfer(0x00u, 0);
  xfer(0x00u, 0);
  if (xfer(0x00u, 1) != 0x47) return 11;
  JOY_CTRL = 0;

  /* Read it back: 81 52 00 00 00 05, then 5C 5D, the sector number, 128
   * data bytes, the checksum and 47. */
  select_port1();
  if (xfer(0x81u, 0) < 0) return 20;
  xfer(0x52u, 0);
  xfer(0x00u, 0);
  xfer(0x00u, 0);
  xfer(0x00u, 0);
  xfer(0x05u, 0);
  xfer(0x00u, 0);
  xfer(0x00u, 0);
  xfer(0x00u, 0);
  xfer(0x00u, 0);
  for (i = 0; i < 128; ++i) {
    r = xfer(0x00u, 0);
    ((volatile u8*)&GUEST_OUT[4])[i] = (u8)r;
  }
  xfer(0x00u, 0);
  if (xfer(0x00u, 1) != 0x47) return 21;
  JOY_CTRL = 0;
  for (i = 0; i < 128; ++i)
    if (((volatile u8*)&GUEST_OUT[4])[i] != (u8)(i * 3 + 1)) return 30;
  return 0;
}
