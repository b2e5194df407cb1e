/* Writes a known pattern for the runner tool's test and exits. */
#include "guest.h"

int main(void) {
  for (u32 i = 0; i < 256; i++) GUEST_OUT[i] = i * 0x01010101u ^ 0xA5A5A5A5u;
  return 0x1234;
}
