/* Reads the word a mod plan writes at the entry point, before any of this
   program's own code has run, into the results area. */
#include "guest.h"

int main(void) {
  GUEST_OUT[0] = *(volatile u32*)0x80100000u;
  GUEST_OUT[1] = 0x600Du;
  return 0;
}
