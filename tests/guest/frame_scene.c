/* The frame programs' scene: see frame_scene.h. */
#include "frame_scene.h"

#define GP1 REG32(0x1F801814u)
#define DPCR REG32(0x1F8010F0u)
#define D2_MADR REG32(0x1F8010A0u)
#define D2_BCR REG32(0x1F8010A4u)
#define D2_CHCR REG32(0x1F8010A8u)
#define D6_MADR REG32(0x1F8010E0u)
#define D6_BCR REG32(0x1F8010E4u)
#define D6_CHCR REG32(0x1F8010E8u)

#define CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" ::"r"((u32)(v)))
#define LWC2(reg, addr) __asm__ volatile("lwc2 $" #reg ", 0(%0)" ::"r"(addr) : "memory")
#define SWC2(reg, addr) __asm__ volatile("swc2 $" #reg ", 0(%0)" ::"r"(addr) : "memory")
#define MFC2(reg, out) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))
#define COP2(cmd) __asm__ volatile("nop\n\t.word 0x4A000000 | " #cmd "\n\tnop\n\tnop")

enum { kOtLen = 256, kPacketWords = 8, kBusy = 0x01000000u };

static u32 s_vertices[kSceneTriangles * 3][2]; /* (y << 16 | x, z) */
static u32 s_colors[kSceneTriangles];
static u32 s_ot[2][kOtLen];
/* One packet per triangle, and last the buffer's drawing environment. */
static u32 s_packets[2][kSceneTriangles + 1][kPacketWords];

/* sin(2 pi a / 256) in 4.12 fixed point, a = 0..64. */
static const short kSineQuarter[65] = {
    0,    101,  201,  301,  401,  501,  601,  700,  799,  897,  995,  1092, 1189, 1285, 1380, 1474, 1567,
    1660, 1751, 1842, 1931, 2019, 2106, 2191, 2276, 2359, 2440, 2520, 2598, 2675, 2751, 2824, 2896, 2967,
    3035, 3102, 3166, 3229, 3290, 3349, 3406, 3461, 3513, 3564, 3612, 3659, 3703, 3745, 3784, 3822, 3857,
    3889, 3920, 3948, 3973, 3996, 4017, 4036, 4052, 4065, 4076, 4085, 4091, 4095, 4096};

static int sine(u32 a) {
  a &= 255u;
  if (a < 64u) return kSineQuarter[a];
  if (a < 128u) return kSineQuarter[128u - a];
  if (a < 192u) return -kSineQuarter[a - 128u];
  return -kSineQuarter[256u - a];
}

static int cosine(u32 a) { return sine(a + 64u); }

static u32 s_seed = 12345u;
/* A pseudo-random value in [-span, span) (span a power of two). */
static int random_in(int span) {
  s_seed = s_seed * 1103515245u + 12345u;
  return (int)((s_seed >> 16) & (u32)(2 * span - 1)) - span;
}

static u32 pack_xy(int x, int y) { return ((u32)y << 16) | ((u32)x & 0xFFFFu); }

void scene_init(void) {
  u32 i;
  GP1 = 0x00000000u; /* reset */
  GP1 = 0x06C60260u; /* horizontal range: 320 pixels */
  GP1 = 0x07040010u; /* vertical range: lines 16 to 256 */
  GP1 = 0x08000001u; /* 320 x 240, NTSC, 15-bit */
  GP1 = 0x04000002u; /* DMA: CPU to GPU */
  GP1 = 0x03000000u; /* display on */
  DPCR |= 0x08000800u; /* channels 2 (GPU) and 6 (ordering-table clear) */

  CTC2(5, 0); /* translation: the scene 1600 units ahead */
  CTC2(6, 0);
  CTC2(7, 1600);
  CTC2(24, 160u << 16); /* screen centre */
  CTC2(25, 120u << 16);
  CTC2(26, 300); /* projection distance */
  CTC2(27, 0);
  CTC2(28, 0);
  CTC2(29, 150); /* ordering-table depth of the average of three */

  for (i = 0; i < kSceneTriangles; ++i) {
    const int cx = random_in(512), cy = random_in(512), cz = random_in(512);
    u32 k;
    for (k = 0; k < 3; ++k) {
      s_vertices[3 * i + k][0] = pack_xy(cx + random_in(64), cy + random_in(64));
      s_vertices[3 * i + k][1] = (u32)(cz + random_in(64)) & 0xFFFFu;
    }
    s_colors[i] = (i * 0x9E3779B1u >> 8) & 0xFFFFFFu;
  }
}

/* Rotation about Y by the frame's angle, then about X by one and a half times it. */
static void set_rotation(u32 frame) {
  const int c = cosine(frame), s = sine(frame);
  const int c2 = cosine(frame + (frame >> 1)), s2 = sine(frame + (frame >> 1));
  const int r11 = c, r12 = (s * s2) >> 12, r13 = (s * c2) >> 12;
  const int r21 = 0, r22 = c2, r23 = -s2;
  const int r31 = -s, r32 = (c * s2) >> 12, r33 = (c * c2) >> 12;
  CTC2(0, pack_xy(r11, r12));
  CTC2(1, pack_xy(r13, r21));
  CTC2(2, pack_xy(r22, r23));
  CTC2(3, pack_xy(r31, r32));
  CTC2(4, r33);
}

/* The buffer's ordering table, cleared by DMA, with the drawing environment
 * and the background fill in its farthest entry (drawn first). */
static void begin_list(u32 buf) {
  u32* const ot = s_ot[buf];
  u32* const env = s_packets[buf][kSceneTriangles];
  const u32 y0 = buf * 240u;
  D6_MADR = (u32)&ot[kOtLen - 1];
  D6_BCR = kOtLen;
  D6_CHCR = 0x11000002u;
  while (D6_CHCR & kBusy) {
  }
  env[1] = 0xE1000200u;                              /* dithering on */
  env[2] = 0xE3000000u | (y0 << 10);                 /* drawing area top left */
  env[3] = 0xE4000000u | ((y0 + 239u) << 10) | 319u; /* bottom right */
  env[4] = 0xE5000000u | (y0 << 11);                 /* drawing offset */
  env[5] = 0x02302010u;                              /* fill, dark blue */
  env[6] = y0 << 16;
  env[7] = (240u << 16) | 320u;
  env[0] = (7u << 24) | (ot[kOtLen - 1] & 0xFFFFFFu);
  ot[kOtLen - 1] = (u32)env & 0xFFFFFFu;
}

u32 scene_transform(u32 frame, u32 buf, int with_list) {
  u32 i, sum = 0;
  u32* const ot = s_ot[buf];
  if (with_list) begin_list(buf);
  set_rotation(frame);
  for (i = 0; i < kSceneTriangles; ++i) {
    const u32* v = s_vertices[3 * i];
    u32 z;
    LWC2(0, &v[0]);
    LWC2(1, &v[1]);
    LWC2(2, &v[2]);
    LWC2(3, &v[3]);
    LWC2(4, &v[4]);
    LWC2(5, &v[5]);
    COP2(0x0280030); /* RTPT */
    COP2(0x158002D); /* AVSZ3 */
    MFC2(7, z);
    if (with_list) {
      u32* const p = s_packets[buf][i];
      const u32 c = s_colors[i];
      if (z > kOtLen - 2u) z = kOtLen - 2u;
      p[1] = 0x30000000u | c; /* Gouraud triangle */
      SWC2(12, &p[2]);
      p[3] = c ^ 0x00FF00u;
      SWC2(13, &p[4]);
      p[5] = c ^ 0xFF0000u;
      SWC2(14, &p[6]);
      p[0] = (6u << 24) | (ot[z] & 0xFFFFFFu);
      ot[z] = (u32)p & 0xFFFFFFu;
    } else {
      u32 xy;
      MFC2(14, xy);
      sum += xy + z;
    }
  }
  return sum;
}

void scene_wait_drawn(void) {
  while (D2_CHCR & kBusy) {
  }
}

void scene_show_and_draw(u32 buf) {
  GP1 = 0x05000000u | (((buf ^ 1u) * 240u) << 10);
  D2_MADR = (u32)&s_ot[buf][kOtLen - 1] & 0xFFFFFFu;
  D2_BCR = 0;
  D2_CHCR = 0x01000401u;
}
