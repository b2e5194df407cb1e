/* qsort with a comparison callback, a deep switch (a jump table) and recursion,
 * run compiled and interpreted from the same bytes. */
#include "guest.h"

static s32 sort_data[200];

typedef int (*cmp_fn)(const void*, const void*);
static void swap_bytes(u8* a, u8* b, u32 size) {
  for (u32 i = 0; i < size; i++) { u8 t = a[i]; a[i] = b[i]; b[i] = t; }
}
static void my_qsort(void* base, u32 n, u32 size, cmp_fn cmp) {
  u8* b = (u8*)base;
  if (n < 2) return;
  u8* pivot = b + (n / 2) * size;
  swap_bytes(pivot, b + (n - 1) * size, size);
  pivot = b + (n - 1) * size;
  u32 store = 0;
  for (u32 i = 0; i + 1 < n; i++)
    if (cmp(b + i * size, pivot) < 0) swap_bytes(b + i * size, b + store++ * size, size);
  swap_bytes(b + store * size, pivot, size);
  my_qsort(b, store, size, cmp);
  my_qsort(b + (store + 1) * size, n - store - 1, size, cmp);
}
static int cmp_s32(const void* a, const void* b) {
  s32 x = *(const s32*)a, y = *(const s32*)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

__attribute__((noinline)) static u32 deep_switch(u32 v) {
  switch (v) {
    case 0: return 0x11;
    case 1: return v * 3 + 7;
    case 2: return 0x2222;
    case 3: return v << 9;
    case 4: return 0x4;
    case 5: return v ^ 0x5555;
    case 6: return 66;
    case 7: return v * v * v;
    case 8: return 0x88888888u;
    case 9: return 9999;
    case 10: return v - 100;
    case 11: return 0xB0B;
    case 12: return v | 0xC000;
    case 13: return 1313;
    default: return 0xDEAD;
  }
}

__attribute__((noinline)) static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(void) {
  u32 seed = 777;
  for (u32 i = 0; i < 200; i++) {
    seed = seed * 1103515245u + 12345u;
    sort_data[i] = (s32)(seed >> 8) - 0x400000;
  }
  my_qsort(sort_data, 200, 4, cmp_s32);
  u32 sorted = 1;
  for (u32 i = 1; i < 200; i++) sorted &= sort_data[i - 1] <= sort_data[i];
  GUEST_OUT[2] = sorted;
  GUEST_OUT[3] = (u32)sort_data[0];
  u32 sw = 0;
  for (u32 i = 0; i < 16; i++) sw = sw * 31 + deep_switch(i);
  GUEST_OUT[4] = sw;
  GUEST_OUT[5] = fib(15);
  u32 sum = 0;
  for (u32 i = 0; i < 80; i++) sum = sum * 33 + GUEST_OUT[i];
  return (int)sum;
}
