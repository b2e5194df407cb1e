/* A screen-edge cull as a game writes it: an object is kept while its X is
 * left of the right edge, one SLTI against 320 in a function of its own (the
 * only SLTI with that immediate, so the test can find the site).
 *   OUT[i]  the compare's result for the i-th X of the table */
#include "guest.h"

static const s32 kXs[] = {-60, 0, 319, 320, 340, 372, 373, 400};

__attribute__((noinline)) static u32 left_of_right_edge(s32 x) {
  u32 r;
  __asm__ volatile("slti %0, %1, 320" : "=r"(r) : "r"(x));
  return r;
}

int main(void) {
  for (u32 i = 0; i < sizeof kXs / sizeof kXs[0]; i++) GUEST_OUT[i] = left_of_right_edge(kXs[i]);
  return 0;
}
