/* The integer kernels as a guest program: results at GUEST_OUT, summary as
 * main's result. */
#include "guest.h"
#include "kernels.h"

/* The compiler may turn loops into calls of these. */
void* memset(void* d, int c, unsigned int n) {
  unsigned char* p = (unsigned char*)d;
  while (n--) *p++ = (unsigned char)c;
  return d;
}
void* memcpy(void* d, const void* s, unsigned int n) {
  unsigned char* p = (unsigned char*)d;
  const unsigned char* q = (const unsigned char*)s;
  while (n--) *p++ = *q++;
  return d;
}

static unsigned char scratch[4096];

int main(void) {
  return (int)kernels_run((unsigned int*)GUEST_OUT, scratch);
}
