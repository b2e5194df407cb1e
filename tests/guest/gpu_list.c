/* Sets the display up through GP1, uploads a CLUT by CPU stores and a 4-bit
 * texture by DMA block mode, clears an ordering table with channel 6, hangs
 * three packets on it, sends it by the channel 2 linked list and reads a
 * rectangle back through GP0(C0h) and GPUREAD.
 * GUEST_OUT[0] = DICR after the list, [1..8] = the words read back.
 * Returns 0, or 1 / 2 / 3 when the texture, OT or list DMA never finished. */
#include "guest.h"
#include "gpu_list_data.h"

#define REG(a) (*(volatile u32*)(a))
#define GP0 REG(0x1F801810u)
#define GP1 REG(0x1F801814u)
#define GPUREAD REG(0x1F801810u)
#define DPCR REG(0x1F8010F0u)
#define DICR REG(0x1F8010F4u)
#define GPU_MADR REG(0x1F8010A0u)
#define GPU_BCR REG(0x1F8010A4u)
#define GPU_CHCR REG(0x1F8010A8u)
#define OTC_MADR REG(0x1F8010E0u)
#define OTC_BCR REG(0x1F8010E4u)
#define OTC_CHCR REG(0x1F8010E8u)

#define N(a) (sizeof(a) / sizeof((a)[0]))

static u32 tex[kGpuListTexWords];
static u32 ot[kGpuListOtEntries];
static u32 packets[3][8];

static int wait_chcr(volatile u32* chcr) {
  for (u32 spin = 0; *chcr & 0x01000000u; ++spin)
    if (spin > 200000u) return 1;
  return 0;
}

static void hang(u32 slot, u32* pkt, const unsigned int* words, u32 n) {
  for (u32 i = 0; i < n; ++i) pkt[1 + i] = words[i];
  pkt[0] = (n << 24) | (ot[slot] & 0xFFFFFFu);
  ot[slot] = (ot[slot] & 0xFF000000u) | ((u32)pkt & 0xFFFFFFu);
}

int main(void) {
  u32 i;
  for (i = 0; i < N(kGpuListGp1); ++i) GP1 = kGpuListGp1[i];
  for (i = 0; i < N(kGpuListEnv); ++i) GP0 = kGpuListEnv[i];

  for (i = 0; i < N(kGpuListClutCmd); ++i) GP0 = kGpuListClutCmd[i];
  for (i = 0; i < N(kGpuListClut); ++i) GP0 = kGpuListClut[i];

  for (i = 0; i < kGpuListTexWords; ++i) tex[i] = GPU_LIST_TEX_WORD(i);
  DPCR |= 0x08000800u;  /* channels 2 and 6 */
  DICR = 0x00840000u;   /* master enable + channel 2 flag enable */
  GP1 = 0x04000002u;    /* DMA: CPU to GPU */
  for (i = 0; i < N(kGpuListTexCmd); ++i) GP0 = kGpuListTexCmd[i];
  GPU_MADR = (u32)tex;
  GPU_BCR = ((kGpuListTexWords / kGpuListTexBlock) << 16) | kGpuListTexBlock;
  GPU_CHCR = 0x01000201u;
  if (wait_chcr(&GPU_CHCR)) return 1;
  DICR = 0x04840000u;   /* acknowledge: the list's completion needs a fresh edge */

  OTC_MADR = (u32)&ot[kGpuListOtEntries - 1];
  OTC_BCR = kGpuListOtEntries;
  OTC_CHCR = 0x11000002u;
  if (wait_chcr(&OTC_CHCR)) return 2;
  hang(kGpuListPktSlot[0], packets[0], kGpuListPktFill, N(kGpuListPktFill));
  hang(kGpuListPktSlot[1], packets[1], kGpuListPktSprite, N(kGpuListPktSprite));
  hang(kGpuListPktSlot[2], packets[2], kGpuListPktTri, N(kGpuListPktTri));

  GPU_MADR = (u32)&ot[kGpuListOtEntries - 1];
  GPU_BCR = 0;
  GPU_CHCR = 0x01000401u;
  if (wait_chcr(&GPU_CHCR)) return 3;
  GUEST_OUT[0] = DICR;

  for (i = 0; i < N(kGpuListReadCmd); ++i) GP0 = kGpuListReadCmd[i];
  for (i = 0; i < kGpuListReadWords; ++i) GUEST_OUT[1 + i] = GPUREAD;
  return 0;
}
