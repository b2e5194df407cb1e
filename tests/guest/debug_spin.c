/* Runs until a debug client stores a non-zero word at GUEST_OUT[1] (or a bound
   of loop turns passes), counting its turns in GUEST_OUT[0]. */
#include "guest.h"

int main(void) {
  GUEST_OUT[0] = 0;
  GUEST_OUT[1] = 0;
  for (u32 i = 0; i < 40000000u && GUEST_OUT[1] == 0; ++i) GUEST_OUT[0] = i;
  return 0x5EED;
}
