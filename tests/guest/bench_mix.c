/* The interpreter's benchmark workload: CRC-32 over 64 KiB and a sieve of
 * Eratosthenes; results at GUEST_OUT. */
#include "guest.h"

static unsigned char buf[65536];
static unsigned char composite[32768];

int main(void) {
  unsigned int s = 1;
  for (unsigned int i = 0; i < sizeof buf; i++) {
    s = s * 1103515245u + 12345u;
    buf[i] = (unsigned char)(s >> 24);
  }
  unsigned int crc = 0xFFFFFFFFu;
  for (unsigned int i = 0; i < sizeof buf; i++) {
    crc ^= buf[i];
    for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  unsigned int primes = 0;
  for (unsigned int i = 2; i < sizeof composite; i++) {
    if (composite[i]) continue;
    primes++;
    for (unsigned int j = i * 2; j < sizeof composite; j += i) composite[j] = 1;
  }
  GUEST_OUT[0] = ~crc;
  GUEST_OUT[1] = primes;
  return (int)primes;
}
