/* Fills a 256-entry ordering table through DMA channel 6, waits for the
 * channel to finish, and checks the chain in RAM. Returns 0 when every entry
 * links to the one below it and the last holds the end marker; otherwise the
 * index of the first bad entry plus 1 (0x1000 when the channel never
 * finished). The DICR flag of channel 6 is reported in GUEST_OUT[0]. */
#include "guest.h"

#define REG(a) (*(volatile u32*)(a))
#define DPCR REG(0x1F8010F0u)
#define DICR REG(0x1F8010F4u)
#define OTC_MADR REG(0x1F8010E0u)
#define OTC_BCR REG(0x1F8010E4u)
#define OTC_CHCR REG(0x1F8010E8u)

enum { kEntries = 256 };
static u32 ot[kEntries];

int main(void) {
  for (u32 i = 0; i < kEntries; ++i) ot[i] = 0xDEADBEEFu;
  DPCR |= 0x08000000u;        /* enable channel 6 */
  DICR = 0x00C00000u;         /* master enable + channel 6 flag enable */
  OTC_MADR = (u32)&ot[kEntries - 1];
  OTC_BCR = kEntries;
  OTC_CHCR = 0x11000002u;     /* start + trigger, backwards */
  for (u32 spin = 0; OTC_CHCR & 0x01000000u; ++spin)
    if (spin > 100000u) return 0x1000;
  GUEST_OUT[0] = DICR;
  for (u32 i = kEntries - 1; i > 0; --i)
    if (ot[i] != (((u32)&ot[i - 1]) & 0xFFFFFFu)) return (int)i + 1;
  if (ot[0] != 0xFFFFFFu) return 1;
  return 0;
}
