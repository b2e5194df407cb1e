/* A frame loop that keeps every device busy, for the save-state, self-check
 * and diagnostics tests: per vertical blank (polled, interrupts stay off) it
 * runs GTE projections, clears an ordering table and sends a fill packet by
 * DMA, reads the root counters, keys an SPU voice on and off, and drives
 * CD-ROM reads of the disc's first data sectors (Setloc, ReadN, eight sectors
 * by DMA, Pause: a few frames every 256) in a state machine polled while it
 * waits. Between the reads the drive is idle, so a state loaded there runs on
 * exactly as before (a slot load shortens pending drive waits on purpose). Everything it
 * computes folds into GUEST_OUT[0] (an MDEC colour decode at the start
 * too); GUEST_OUT[1] counts frames. Runs
 * kFrames frames, then returns. Every helper is inlined and main is entered
 * by a jump (state_mix_start.S): the loop runs at the outermost dispatcher
 * level, where save states can be taken. */
#include "guest.h"

#define INLINE static inline __attribute__((always_inline))

#define B(a) (*(volatile u8*)(a))
#define H(a) (*(volatile u16*)(a))
#define W(a) (*(volatile u32*)(a))
#define I_STAT W(0x1F801070u)
#define I_MASK W(0x1F801074u)
#define DPCR W(0x1F8010F0u)
#define GP0 W(0x1F801810u)
#define GP1 W(0x1F801814u)
#define CD_INDEX B(0x1F801800u)
#define CD_CMD B(0x1F801801u)
#define CD_PARAM B(0x1F801802u)
#define CD_FLAG B(0x1F801803u)
#define SPU_CNT H(0x1F801DAAu)
#define SPU_STAT H(0x1F801DAEu)
#define SPU_ADDR H(0x1F801DA6u)
#define SPU_FIFO H(0x1F801DA8u)
#define SPU_KON H(0x1F801D88u)
#define SPU_KOFF H(0x1F801D8Cu)
#define CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" ::"r"((u32)(v)))
#define MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" ::"r"((u32)(v)))
#define MFC2(reg, out) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define COP2(cmd) __asm__ volatile("nop\n\t.word 0x4A000000 | " #cmd "\n\tnop\n\tnop")

/* The long-run variant (soak_mix.c) never stops. */
#ifndef STATE_MIX_ENDLESS
#define STATE_MIX_ENDLESS 0
#endif

enum { kFrames = 1400, kOt = 32, kSectorWords = 512 };

static u32 ot[kOt];
static u32 packet[4];
static u32 sector[kSectorWords];
static u32 sum = 0x12345678u;
static int cd_state, cd_sectors, cd_wait;

INLINE void fold(u32 v) { sum = (sum << 5 | sum >> 27) ^ v; }

INLINE void cd_command(u8 c, const u8* params, int n) {
  CD_INDEX = 0;
  for (int i = 0; i < n; i++) CD_PARAM = params[i];
  CD_CMD = c;
}

/* Advances the read cycle by whatever response is waiting. */
INLINE void cd_poll(u32 frame) {
  static const u8 loc[3] = {0x00, 0x02, 0x16};
  if (cd_state == 0) {
    if ((frame & 255u) == 0 && frame != (u32)cd_wait) {
      cd_wait = (int)frame;
      cd_command(0x02, loc, 3); /* Setloc */
      cd_state = 1;
    }
    return;
  }
  CD_INDEX = 1;
  const u8 f = CD_FLAG & 7;
  if (!f) return;
  fold(f);
  CD_FLAG = 0x1F; /* acknowledge */
  if (cd_state == 1 && f == 3) {
    cd_command(0x06, 0, 0); /* ReadN */
    cd_state = 2;
  } else if (cd_state == 2 && f == 3) {
    cd_state = 3;
    cd_sectors = 0;
  } else if (cd_state == 3 && f == 1) {
    CD_INDEX = 0;
    CD_FLAG = 0x80; /* want data */
    W(0x1F8010B0u) = (u32)sector & 0xFFFFFFu;
    W(0x1F8010B4u) = 0x00010000u | kSectorWords;
    W(0x1F8010B8u) = 0x11000000u;
    while (W(0x1F8010B8u) & 0x01000000u) {
    }
    fold(sector[(u32)cd_sectors * 7u & (kSectorWords - 1)]);
    CD_INDEX = 0;
    CD_FLAG = 0x00;
    if (++cd_sectors == 8) {
      cd_command(0x09, 0, 0); /* Pause */
      cd_state = 4;
    }
  } else if (cd_state == 4 && f == 3) {
    cd_state = 5;
  } else if (cd_state == 5 && f == 2) {
    cd_state = 0;
  } else if (f == 5) {
    cd_state = 0; /* an error ends the cycle; the next starts it again */
  }
}

/* Guest time at little interpreting cost: dependent divisions stall about
 * 36 cycles each. */
INLINE void burn(void) {
  u32 q = 0x7FFFFFFFu;
  for (int i = 0; i < 6; i++) __asm__ volatile("divu $zero, %1, %2\n\tmflo %0" : "=r"(q) : "r"(q | 1u), "r"(3u));
  fold(q & 1u);
}

INLINE void spu_setup(void) {
  SPU_CNT = 0x8000; /* on, transfers stopped */
  H(0x1F801D80u) = 0x3FFF;
  H(0x1F801D82u) = 0x3FFF;
  SPU_ADDR = 0x1000 / 8;
  SPU_CNT = 0x8000;
  for (int i = 0; i < 32; i++) SPU_FIFO = (u16)(i == 1 ? 0x0300 : i * 0x1111); /* two blocks, the second loops */
  SPU_CNT = 0x8010; /* manual write */
  for (int spin = 0; spin < 100000 && (SPU_STAT & 0x0400); spin++) {
  }
  SPU_CNT = 0xC000;
  H(0x1F801C00u) = 0x2000; /* voice 0 */
  H(0x1F801C02u) = 0x2000;
  H(0x1F801C04u) = 0x0800;
  H(0x1F801C06u) = 0x1000 / 8;
  H(0x1F801C08u) = 0x80FF;
  H(0x1F801C0Au) = 0x1FC0;
}

/* One colour macroblock through the MDEC (quantisation tables, then a 15-bit
 * decode of six DC-only blocks, read back by the CPU), so that the state
 * holds a decoded MDEC. */
INLINE void mdec_decode(void) {
  W(0x1F801824u) = 0x80000000u;
  W(0x1F801820u) = 0x40000001u;
  for (int i = 0; i < 32; i++) W(0x1F801820u) = 0x01010101u;
  W(0x1F801820u) = 0x38000006u;
  for (int i = 0; i < 6; i++) W(0x1F801820u) = 0xFE000400u | (u32)(i * 37);
  for (int i = 0; i < 128 && !(W(0x1F801824u) & 0x80000000u); i++) fold(W(0x1F801820u));
}

INLINE void gpu_setup(void) {
  GP1 = 0x00000000u;
  GP1 = 0x08000001u; /* 320 x 240 */
  GP1 = 0x06C60260u;
  GP1 = 0x07040010u;
  GP1 = 0x03000000u; /* display on */
  GP0 = 0xE1000400u;
  GP0 = 0xE3000000u;
  GP0 = 0xE4077D3Fu;
  GP0 = 0xE5000000u;
  DPCR |= 0x08000800u; /* channels 2 and 6 */
  DPCR |= 0x00008000u; /* channel 3 */
}

INLINE void gpu_frame(u32 frame) {
  W(0x1F8010E0u) = (u32)&ot[kOt - 1];
  W(0x1F8010E4u) = kOt;
  W(0x1F8010E8u) = 0x11000002u;
  while (W(0x1F8010E8u) & 0x01000000u) {
  }
  packet[0] = 0x03000000u | (ot[kOt - 1] & 0xFFFFFFu);
  packet[1] = 0x02000000u | (frame * 0x010203u & 0xFFFFFFu);
  packet[2] = ((frame & 63u) << 16) | ((frame * 3u) & 0x3F0u);
  packet[3] = 0x00200040u;
  ot[kOt - 1] = (u32)packet & 0xFFFFFFu;
  W(0x1F8010A0u) = (u32)&ot[kOt - 1] & 0xFFFFFFu;
  W(0x1F8010A4u) = 0;
  W(0x1F8010A8u) = 0x01000401u;
  while (W(0x1F8010A8u) & 0x01000000u) {
  }
  fold(ot[0]);
}

INLINE void gte_frame(u32 frame) {
  u32 v;
  MTC2(0, ((frame & 0xFF) << 16) | ((frame * 5u) & 0xFF));
  MTC2(1, 0x200 + (frame & 0x7F));
  COP2(0x0180001); /* RTPS */
  MFC2(14, v);
  fold(v);
  MFC2(19, v);
  fold(v);
}

int main(void) {
  __asm__ volatile("mtc0 %0, $12" ::"r"(0x40000000u)); /* COP2 usable, interrupts off */
  CTC2(0, 0x00000FB0);
  CTC2(2, 0x00001000);
  CTC2(4, 0x00000FB0);
  CTC2(7, 600);
  CTC2(24, 160 << 16);
  CTC2(25, 120 << 16);
  CTC2(26, 400);
  gpu_setup();
  spu_setup();
  mdec_decode();
  W(0x1F801124u) = 0x0200; /* timer 2: system clock / 8 */
  W(0x1F801114u) = 0x0100; /* timer 1: horizontal blanks */
  I_MASK = 0x7FF;
  cd_command(0x0A, 0, 0); /* Init */
  cd_state = 4;
  for (u32 frame = 0; STATE_MIX_ENDLESS || frame < kFrames; frame++) {
    while (!(I_STAT & 1u)) {
      cd_poll(frame);
      burn();
    }
    I_STAT = ~1u;
    gte_frame(frame);
    gpu_frame(frame);
    fold(W(0x1F801100u) ^ W(0x1F801110u) << 8 ^ W(0x1F801120u) << 16);
    if ((frame & 15u) == 0) SPU_KON = 1;
    if ((frame & 15u) == 8) SPU_KOFF = 1;
    fold(H(0x1F801C0Cu));
    GUEST_OUT[0] = sum;
    GUEST_OUT[1] = frame + 1;
    /* The long run also draws, as a game does: flat triangles fill the
     * GPU's packet and primitive histories at a game's pace. */
    for (int i = 0; STATE_MIX_ENDLESS && i < 32; i++) {
      GP0 = 0x20000000u | (frame * 0x030201u + (u32)i) & 0xFFFFFFu;
      GP0 = (u32)(i * 8) << 16 | (frame & 0xFFu);
      GP0 = (u32)(i * 8) << 16 | ((frame + 40u) & 0x1FFu);
      GP0 = (u32)(i * 8 + 30) << 16 | ((frame + 20u) & 0x1FFu);
    }
  }
  return 0;
}
