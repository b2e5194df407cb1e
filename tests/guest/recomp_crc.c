/* CRC-32 over a pseudo-random buffer and a sieve, run compiled and interpreted
 * from the same bytes. Results go to the results area; main returns their checksum. */
#include "guest.h"

static u8 buf[8192];
static u8 sieve_flags[20000];

static u32 crc32(const u8* p, u32 n) {
  u32 c = 0xFFFFFFFFu;
  for (u32 i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & -(c & 1u));
  }
  return ~c;
}

static u32 sieve(u32 n) {
  u32 count = 0;
  for (u32 i = 0; i < n; i++) sieve_flags[i] = 1;
  for (u32 i = 2; i < n; i++) {
    if (!sieve_flags[i]) continue;
    count++;
    for (u32 j = i + i; j < n; j += i) sieve_flags[j] = 0;
  }
  return count;
}

int main(void) {
  u32 seed = 12345;
  for (u32 i = 0; i < sizeof buf; i++) {
    seed = seed * 1103515245u + 12345u;
    buf[i] = (u8)(seed >> 16);
  }
  GUEST_OUT[0] = crc32(buf, sizeof buf);
  GUEST_OUT[1] = sieve(sizeof sieve_flags);
  u32 sum = 0;
  for (u32 i = 0; i < 80; i++) sum = sum * 33 + GUEST_OUT[i];
  return (int)sum;
}
