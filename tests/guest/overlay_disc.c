/* Loads routines from the disc, as a game loads an overlay, and runs them many
 * times. The disc's ISO 9660 tree is read with the CD-ROM controller on real
 * registers (one sector at a time, moved into RAM with DMA channel 3): the
 * primary volume descriptor gives the root directory, the root directory gives
 * CODE.BIN, whose first sector goes straight to the routines' page at
 * OV_SUM_ENTRY. That page is never written again, so the interpreter's marks
 * of what ran there survive for the capture. Results: GUEST_OUT[0] a checksum
 * of every routine result, [1] the number of calls, [2..4] the last results of
 * sum, call and rec, [5] the sector CODE.BIN starts at. Returns 0 on success,
 * else a step number. Interrupts stay disabled; the flag register is polled.
 *
 * When the page's last word is not zero, the 400 rounds repeat until that
 * many vertical blanks have passed, so a compile started by the running
 * program can land while the routines are still being called: [6] counts the
 * repetitions (kept up to date as they end, for the host to watch), [7] those
 * whose checksum differs from the first one's. The host
 * ends the repetition early, after the pass under way, by making the stop word
 * OV_DISC_STOP nonzero; it lies outside the routines' page, whose marks of
 * what ran the capture needs. */
#include "guest.h"
#include "overlay_routines.h"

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
#define I_STAT W(0x1F801070u)

enum { kWords = 512, kRounds = 400 };
static u32 sector[kWords];

static int wait_code(void) {
  for (u32 spin = 0; spin < 4000000u; spin++) {
    CD_INDEX = 1;
    u8 f = CD_FLAG & 7;
    if (f) return f;
  }
  return 0;
}

static void ack(void) {
  CD_INDEX = 1;
  CD_FLAG = 0x1F;
}

static void command(u8 c, const u8* params, int n) {
  CD_INDEX = 0;
  for (int i = 0; i < n; i++) CD_PARAM = params[i];
  CD_CMD = c;
}

/* Waits for `want`, acknowledging data-ready codes of sectors still arriving. */
static int expect(int want) {
  for (int k = 0; k < 64; k++) {
    int c = wait_code();
    ack();
    if (c == want) return 1;
    if (c != 1) return 0;
  }
  return 0;
}

static u8 bcd(u32 v) { return (u8)((v / 10) << 4 | (v % 10)); }

/* One 2048-byte sector into RAM at `dst` (physical address bits used). */
static int read_sector(u32 lba, u32 dst) {
  u32 f = lba + 150;
  u8 loc[3];
  loc[0] = bcd(f / 4500);
  loc[1] = bcd((f / 75) % 60);
  loc[2] = bcd(f % 75);
  command(0x02, loc, 3);
  if (!expect(3)) return 0;
  command(0x06, 0, 0);
  if (!expect(3)) return 0;
  if (wait_code() != 1) return 0;
  ack();
  CD_INDEX = 0;
  CD_FLAG = 0x80;
  CD_MADR = dst & 0xFFFFFFu;
  CD_BCR = 0x00010000u | kWords;
  CD_CHCR = 0x11000000u;
  for (u32 spin = 0; CD_CHCR & 0x01000000u; spin++)
    if (spin > 1000000u) return 0;
  CD_INDEX = 0;
  CD_FLAG = 0x00;
  command(0x09, 0, 0);
  if (!expect(3)) return 0;
  if (!expect(2)) return 0;
  return 1;
}

static u32 le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

typedef int (*Fn2)(int, int);
typedef int (*Fn1)(int);

int main(void) {
  const u8* s = (const u8*)sector;
  W(OV_DISC_STOP) = 0;
  command(0x0A, 0, 0);
  if (!expect(3) || !expect(2)) return 1;
  DPCR |= 0x8000u;
  if (!read_sector(16, (u32)sector)) return 2;
  if (s[0] != 1 || s[1] != 'C' || s[2] != 'D') return 3;
  if (!read_sector(le32(s + 156 + 2), (u32)sector)) return 4;
  u32 code = 0;
  for (u32 o = 0; o < 2048 && s[o] != 0; o += s[o]) {
    static const char name[] = "CODE.BIN;1";
    const u8* n = s + o + 33;
    int same = s[o + 32] == sizeof name - 1;
    for (u32 i = 0; same && i < sizeof name - 1; i++) same = n[i] == (u8)name[i];
    if (same) code = le32(s + o + 2);
  }
  if (code == 0) return 5;
  if (!read_sector(code, OV_SUM_ENTRY)) return 6;
  GUEST_OUT[5] = code;
  const u32 frames = W(OV_SUM_ENTRY + 2044);
  u32 check = 0, calls = 0, first = 0, blocks = 0, differ = 0, seen = 0;
  I_STAT = ~1u;
  do {
    check = 0;
    calls = 0;
    for (int i = 0; i < kRounds; i++) {
      u32 a = (u32)((Fn2)OV_SUM_ENTRY)(i, 2 * i + 1);
      u32 b = (u32)((Fn1)OV_CALL_ENTRY)(i);
      u32 c = (u32)((Fn1)OV_REC_ENTRY)(i & 15);
      check = (check << 5 | check >> 27) ^ a ^ (b << 7) ^ (c << 13);
      calls += 3;
      GUEST_OUT[2] = a;
      GUEST_OUT[3] = b;
      GUEST_OUT[4] = c;
      if (I_STAT & 1u) {
        I_STAT = ~1u;
        seen++;
      }
    }
    if (blocks == 0) first = check;
    else if (check != first) differ++;
    blocks++;
    GUEST_OUT[6] = blocks;
  } while (seen < frames && W(OV_DISC_STOP) == 0);
  GUEST_OUT[0] = check;
  GUEST_OUT[1] = calls;
  GUEST_OUT[6] = blocks;
  GUEST_OUT[7] = differ;
  return 0;
}
