/* Frame program D: CD-ROM streaming while SPU voices play. Eight voices loop
 * a short ADPCM tone at different pitches; the drive reads at double speed
 * from 00:02:00 on, and each sector is taken by DMA channel 3 into RAM and
 * summed. Interrupts stay off: the program polls the drive's flag register.
 * GUEST_OUT[0] = sum of the data, GUEST_OUT[1] = sectors taken; a read error
 * starts the read again from the beginning. */
#include "guest.h"

#define B(a) (*(volatile u8*)(a))
#define H(a) (*(volatile u16*)(a))
#define W(a) (*(volatile u32*)(a))
#define CD_INDEX B(0x1F801800u)
#define CD_CMD B(0x1F801801u)
#define CD_PARAM B(0x1F801802u)
#define CD_FLAG B(0x1F801803u)
#define DPCR W(0x1F8010F0u)
#define CD_MADR W(0x1F8010B0u)
#define CD_BCR W(0x1F8010B4u)
#define CD_CHCR W(0x1F8010B8u)
#define SPU(off) H(0x1F801C00u + (off))

enum { kWords = 512, kVoices = 8 };
static u32 s_sector[kWords];

/* Two ADPCM blocks of a triangle wave, looped (4-bit samples, shift 0). */
static void spu_upload_tone(void) {
  u32 block, i;
  SPU(0x1A6u) = 0x1000u / 8u; /* transfer address */
  for (block = 0; block < 2u; ++block) {
    SPU(0x1A8u) = (u16)((block == 0 ? 0x04u : 0x03u) << 8); /* loop start, then loop end + repeat */
    for (i = 0; i < 7u; ++i) SPU(0x1A8u) = block == 0 ? 0x7531u : 0x9BDFu;
  }
}

static void spu_start_voices(void) {
  u32 v;
  SPU(0x1AAu) = 0;
  spu_upload_tone();
  SPU(0x180u) = 0x3FFFu; /* main volume */
  SPU(0x182u) = 0x3FFFu;
  for (v = 0; v < kVoices; ++v) {
    SPU(16u * v + 0x0u) = 0x0800u; /* volume */
    SPU(16u * v + 0x2u) = 0x0800u;
    SPU(16u * v + 0x4u) = (u16)(0x0600u + 0x0140u * v); /* pitch */
    SPU(16u * v + 0x6u) = 0x1000u / 8u;                 /* start address */
    SPU(16u * v + 0x8u) = 0x030Fu;                      /* fastest attack, full sustain */
    SPU(16u * v + 0xAu) = 0x0000u;
  }
  SPU(0x1AAu) = 0xC000u; /* on, unmuted */
  SPU(0x188u) = (1u << kVoices) - 1u;
  SPU(0x18Au) = 0;
}

static int wait_code(void) {
  for (;;) {
    u8 f;
    CD_INDEX = 1;
    f = CD_FLAG & 7;
    if (f) return f;
  }
}

static void ack(void) {
  CD_INDEX = 1;
  CD_FLAG = 0x1F;
}

static void command(u8 c, u8 p0, u8 p1, u8 p2, int n) {
  CD_INDEX = 0;
  if (n > 0) CD_PARAM = p0;
  if (n > 1) CD_PARAM = p1;
  if (n > 2) CD_PARAM = p2;
  CD_CMD = c;
}

static void start_read(void) {
  command(0x0E, 0x80, 0, 0, 1); /* Setmode: double speed */
  wait_code();
  ack();
  command(0x02, 0x00, 0x02, 0x00, 3); /* Setloc 00:02:00 */
  wait_code();
  ack();
  command(0x06, 0, 0, 0, 0); /* ReadN */
  wait_code();
  ack();
}

int main(void) {
  u32 sum = 0, sectors = 0, i;
  spu_start_voices();
  command(0x0A, 0, 0, 0, 0); /* Init */
  wait_code();
  ack();
  wait_code();
  ack();
  DPCR |= 0x8000u; /* channel 3 */
  start_read();
  for (;;) {
    if (wait_code() != 1) {
      ack();
      start_read();
      continue;
    }
    ack();
    CD_INDEX = 0;
    CD_FLAG = 0x80; /* want data */
    CD_MADR = (u32)s_sector & 0xFFFFFFu;
    CD_BCR = 0x00010000u | kWords;
    CD_CHCR = 0x11000000u;
    while (CD_CHCR & 0x01000000u) {
    }
    for (i = 0; i < kWords; ++i) sum += s_sector[i];
    CD_INDEX = 0;
    CD_FLAG = 0x00;
    GUEST_OUT[0] = sum;
    GUEST_OUT[1] = ++sectors;
  }
}
