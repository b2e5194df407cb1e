/* Smallest guest program: writes a known pattern to the results area. */
#include "guest.h"

int main(void) {
  for (u32 i = 0; i < 16; ++i) GUEST_OUT[i] = 0xC0DE0000u | (i * i);
  return 0x1234;
}
