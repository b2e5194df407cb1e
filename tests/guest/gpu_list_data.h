/* The GPU work of the gpu_list guest program, shared with the host test that
 * sends the same words straight to GP0: display set-up, a 16-colour CLUT, a
 * 16 x 16 4-bit texture, three packets for the ordering table and the
 * rectangle read back. Plain C, included by the guest and by C++ tests. */
#ifndef TESSARIN_GPU_LIST_DATA_H
#define TESSARIN_GPU_LIST_DATA_H

/* GP1 display set-up: reset, 320 x 240 NTSC 15-bit, ranges, origin, on. */
static const unsigned int kGpuListGp1[] = {
    0x00000000u, 0x08000001u, 0x06C60260u, 0x07040010u, 0x05000000u, 0x03000000u,
};

/* Drawing environment: texture page (640, 0) 4-bit, area 0,0-319,239, offset 0. */
static const unsigned int kGpuListEnv[] = {
    0xE100000Au, 0xE3000000u, 0xE4000000u | (239u << 10) | 319u, 0xE5000000u,
};

/* CLUT upload (CPU stores): 16 entries at (0, 480). */
static const unsigned int kGpuListClutCmd[] = {0xA0000000u, 480u << 16, 0x00010010u};
static const unsigned int kGpuListClut[8] = {
    0x001F0000u, 0x7C0003E0u, 0x03FF7FFFu, 0x7FE07C1Fu,
    0x00100008u, 0x42104000u, 0x01080210u, 0x21084210u,
};

/* Texture upload (DMA block mode): 16 x 16 texels = 4 x 16 halfwords at (640, 0),
 * outside the displayed area that the fill packet clears. */
static const unsigned int kGpuListTexCmd[] = {0xA0000000u, 640u, 0x00100004u};
enum { kGpuListTexWords = 32, kGpuListTexBlock = 8 };
/* Texel (u, v) = (u + v) & 15, packed four per halfword, low nibble first. */
#define GPU_LIST_TEX_HALF(v, q)                                                         \
  ((((4 * (q) + 0 + (v)) & 15) << 0) | (((4 * (q) + 1 + (v)) & 15) << 4) |              \
   (((4 * (q) + 2 + (v)) & 15) << 8) | (((4 * (q) + 3 + (v)) & 15) << 12))
#define GPU_LIST_TEX_WORD(i)                                                            \
  ((unsigned int)GPU_LIST_TEX_HALF((i) / 2, 2 * ((i) % 2)) |                            \
   ((unsigned int)GPU_LIST_TEX_HALF((i) / 2, 2 * ((i) % 2) + 1) << 16))

/* Packets hung on ordering-table entries (drawn from the highest entry down). */
enum { kGpuListOtEntries = 16 };
static const unsigned int kGpuListPktFill[] = {0x02101010u, 0x00000000u, 0x00F00140u};
static const unsigned int kGpuListPktSprite[] = {
    0x65808080u, (20u << 16) | 16u, (((480u << 6) | 0u) << 16) | 0x0000u, 0x00100010u};
static const unsigned int kGpuListPktTri[] = {0x2000F8F8u, (40u << 16) | 40u, (40u << 16) | 90u,
                                              (80u << 16) | 40u};
static const unsigned int kGpuListPktSlot[3] = {12, 7, 3};

/* Rectangle read back through GP0(C0h) and GPUREAD: 8 x 2 at (16, 20). */
static const unsigned int kGpuListReadCmd[] = {0xC0000000u, (20u << 16) | 16u, 0x00020008u};
enum { kGpuListReadWords = 8 };

#endif
