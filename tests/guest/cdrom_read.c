/* CD-ROM driver session on real registers: Init, Setloc 00:02:16 (LBA 16),
 * ReadN, then for each of 100 sectors wait for data ready, acknowledge, set
 * the request bit and move the 2048 bytes into RAM with DMA channel 3; a
 * CRC-32 over all the data goes to GUEST_OUT[0], the sector count to
 * GUEST_OUT[1]. Returns 0 on success, else a step number. Polls the flag
 * register; interrupts stay disabled. The helpers are inlined so that main
 * makes no calls: a runner may enter main directly. */
#include "guest.h"

#define INLINE static inline __attribute__((always_inline))

#define B(a) (*(volatile u8*)(a))
#define W(a) (*(volatile u32*)(a))
#define CD_INDEX B(0x1F801800u)
#define CD_CMD B(0x1F801801u)
#define CD_PARAM B(0x1F801802u)
#define CD_FLAG B(0x1F801803u)
#define DPCR W(0x1F8010F0u)
#define CD_MADR W(0x1F8010B0u)
#define CD_BCR W(0x1F8010B4u)
#define CD_CHCR W(0x1F8010B8u)

enum { kSectors = 100, kWords = 512 };
static u32 sector[kWords];
static u32 table[256];

INLINE void crc_init(void) {
  for (u32 i = 0; i < 256; i++) {
    u32 c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
}

INLINE u32 crc_bytes(u32 crc, const u8* p, u32 n) {
  while (n--) crc = table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

INLINE int wait_code(void) {
  for (u32 spin = 0; spin < 4000000u; spin++) {
    CD_INDEX = 1;
    u8 f = CD_FLAG & 7;
    if (f) return f;
  }
  return 0;
}

INLINE void ack(void) {
  CD_INDEX = 1;
  CD_FLAG = 0x1F;
}

INLINE void command(u8 c, const u8* params, int n) {
  CD_INDEX = 0;
  for (int i = 0; i < n; i++) CD_PARAM = params[i];
  CD_CMD = c;
}

int main(void) {
  static const u8 loc[3] = {0x00, 0x02, 0x16};
  crc_init();
  command(0x0A, 0, 0);
  if (wait_code() != 3) return 1;
  ack();
  if (wait_code() != 2) return 2;
  ack();
  command(0x02, loc, 3);
  if (wait_code() != 3) return 3;
  ack();
  command(0x06, 0, 0);
  if (wait_code() != 3) return 4;
  ack();
  DPCR |= 0x8000u;
  u32 crc = 0xFFFFFFFFu;
  for (int s = 0; s < kSectors; s++) {
    if (wait_code() != 1) return 100 + s;
    ack();
    CD_INDEX = 0;
    CD_FLAG = 0x80;
    CD_MADR = (u32)sector & 0xFFFFFFu;
    CD_BCR = 0x00010000u | kWords;
    CD_CHCR = 0x11000000u;
    for (u32 spin = 0; CD_CHCR & 0x01000000u; spin++)
      if (spin > 1000000u) return 300 + s;
    crc = crc_bytes(crc, (const u8*)sector, kWords * 4);
    CD_INDEX = 0;
    CD_FLAG = 0x00;
    GUEST_OUT[1] = (u32)s + 1;
  }
  command(0x09, 0, 0);
  if (wait_code() != 3) return 5;
  ack();
  GUEST_OUT[0] = crc ^ 0xFFFFFFFFu;
  return 0;
}
