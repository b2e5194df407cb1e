/* Places the overlay test routines in RAM (as a game loads an overlay) and
 * calls them; the overlay loader tests run it with and without native
 * libraries for those routines and compare the results. */
#include "guest.h"
#include "overlay_routines.h"

static const u32 sum_words[] = OV_SUM_WORDS;
static const u32 call_words[] = OV_CALL_WORDS;
static const u32 self_words[] = OV_SELF_WORDS;
static const u32 rec_words[] = OV_REC_WORDS;
static const u32 helper_words[] = OV_HELPER_WORDS;

static void place(u32 address, const u32* words, int count) {
  volatile u32* dst = (volatile u32*)address;
  for (int i = 0; i < count; ++i) dst[i] = words[i];
}

typedef int (*Fn2)(int, int);
typedef int (*Fn1)(int);
typedef int (*Fn0)(void);

int main(void) {
  place(OV_SUM_ENTRY, sum_words, OV_SUM_COUNT);
  place(OV_CALL_ENTRY, call_words, OV_CALL_COUNT);
  place(OV_SELF_ENTRY, self_words, OV_SELF_COUNT);
  place(OV_REC_ENTRY, rec_words, OV_REC_COUNT);
  place(OV_HELPER_ENTRY, helper_words, OV_HELPER_COUNT);
  Fn2 sum = (Fn2)OV_SUM_ENTRY;
  GUEST_OUT[0] = (u32)sum(3, 4);
  GUEST_OUT[1] = (u32)((Fn1)OV_CALL_ENTRY)(10);
  /* One byte of sum's code changes (its last immediate, 7 -> 9), then back. */
  volatile u8* imm = (volatile u8*)(OV_SUM_ENTRY + 16);
  *imm = 9;
  GUEST_OUT[2] = (u32)sum(3, 4);
  *imm = 7;
  GUEST_OUT[3] = (u32)sum(3, 4);
  GUEST_OUT[4] = (u32)((Fn1)OV_REC_ENTRY)(70);
  GUEST_OUT[5] = (u32)((Fn0)OV_SELF_ENTRY)();
  GUEST_OUT[6] = (u32)sum(5, 6);
  GUEST_OUT[7] = (u32)((Fn0)OV_SELF_ENTRY)();
  return 0x600D;
}
