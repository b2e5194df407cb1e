/* A non-local return through a saved context (setjmp/longjmp style) out of a
 * recursion, run compiled and interpreted from the same bytes. */
#include "guest.h"

typedef u32 jmp_ctx[12];
int guest_setjmp(jmp_ctx c);
void guest_longjmp(jmp_ctx c, int v);


static jmp_ctx escape;
__attribute__((noinline)) static void dive(u32 depth) {
  GUEST_OUT[64 + depth] = depth * 0x101u;
  if (depth == 9) guest_longjmp(escape, 0x77);
  dive(depth + 1);
  /* Never reached: the jump leaves every level at once. The store also keeps
   * the call a real call (no tail jump), so ten frames are on the stack. */
  GUEST_OUT[80 + depth] = 0xDEADu;
}

int main(void) {
  int r = guest_setjmp(escape);
  if (r == 0) dive(0);
  GUEST_OUT[6] = (u32)r;
  u32 sum = 0;
  for (u32 i = 0; i < 80; i++) sum = sum * 33 + GUEST_OUT[i];
  return (int)sum;
}
