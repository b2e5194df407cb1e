/* Integer kernels run both as a guest program (kernels.c, built for the
 * R3000) and on the host (the differential test): the two must produce the
 * same words. Plain C with fixed-width behaviour only: no undefined or
 * implementation-specific arithmetic besides arithmetic right shifts. */
#ifndef TESSARIN_GUEST_KERNELS_H
#define TESSARIN_GUEST_KERNELS_H

#define KERNEL_WORDS 64

static unsigned int k_lcg(unsigned int* s) {
  *s = *s * 1103515245u + 12345u;
  return *s;
}

static unsigned int k_arith(void) {
  unsigned int s = 1, acc = 0;
  for (int i = 0; i < 500; i++) {
    unsigned int a = k_lcg(&s), b = k_lcg(&s);
    acc += a + b;
    acc ^= a - b;
    acc += a * b;
    acc = (acc << 3) | (acc >> 29);
    acc -= (a & b) | (~a & 0x5555u);
    acc += (int)a < (int)b ? 1u : 0u;
    acc += a < b ? 2u : 0u;
  }
  return acc;
}

static unsigned int k_shifts(void) {
  unsigned int s = 7, acc = 0;
  for (int i = 0; i < 300; i++) {
    unsigned int v = k_lcg(&s);
    unsigned int n = k_lcg(&s) & 31u;
    acc += v << n;
    acc ^= v >> n;
    acc += (unsigned int)((int)v >> n);
    acc ^= (unsigned int)((int)v >> 7) + (v >> 13) + (v << 5);
  }
  return acc;
}

static void k_muldiv(unsigned int* out) {
  unsigned int s = 99, h = 0, l = 0, q = 0, r = 0;
  for (int i = 0; i < 200; i++) {
    unsigned int a = k_lcg(&s), b = k_lcg(&s);
    unsigned long long pu = (unsigned long long)a * b;
    long long ps = (long long)(int)a * (long long)(int)b;
    h += (unsigned int)(pu >> 32) ^ (unsigned int)((unsigned long long)ps >> 32);
    l += (unsigned int)pu + (unsigned int)ps;
    unsigned int d = (b >> (b & 15u)) | 1u;
    int sd = (int)(d >> 1) + 1;
    if (i & 1) sd = -sd;
    int sa = (int)(a >> 1);
    if (i & 2) sa = -sa;
    q += a / d + (unsigned int)(sa / sd);
    r += a % d + (unsigned int)(sa % sd);
  }
  out[0] = h;
  out[1] = l;
  out[2] = q;
  out[3] = r;
}

static unsigned int k_sort(void) {
  unsigned int v[256];
  unsigned int s = 12345;
  for (int i = 0; i < 256; i++) v[i] = k_lcg(&s) >> 8;
  for (int i = 1; i < 256; i++) {
    unsigned int x = v[i];
    int j = i - 1;
    while (j >= 0 && v[j] > x) {
      v[j + 1] = v[j];
      j--;
    }
    v[j + 1] = x;
  }
  unsigned int acc = 0;
  for (int i = 0; i < 256; i++) acc = acc * 31u + v[i] + (i > 0 && v[i - 1] > v[i] ? 0x10000000u : 0u);
  return acc;
}

static unsigned int k_crc32(const unsigned char* p, unsigned int n) {
  unsigned int crc = 0xFFFFFFFFu;
  for (unsigned int i = 0; i < n; i++) {
    crc ^= p[i];
    for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

static unsigned int k_strlen(const char* s) {
  unsigned int n = 0;
  while (s[n]) n++;
  return n;
}

static int k_strcmp(const char* a, const char* b) {
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return (int)(unsigned char)*a - (int)(unsigned char)*b;
}

static void k_utoa(unsigned int v, char* out) {
  char tmp[12];
  int n = 0;
  do {
    tmp[n++] = (char)('0' + v % 10u);
    v /= 10u;
  } while (v);
  for (int i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
  out[n] = 0;
}

static void k_strings(unsigned int* out) {
  char buf[64];
  char num[12];
  const char* words[4] = {"tessarin", "interp", "R3000", "delay-slot"};
  unsigned int acc = 0;
  int pos = 0;
  for (int w = 0; w < 4; w++) {
    unsigned int n = k_strlen(words[w]);
    for (unsigned int i = 0; i < n && pos < 62; i++) buf[pos++] = words[w][i];
    buf[pos++] = ' ';
    acc = acc * 131u + n;
  }
  buf[pos] = 0;
  /* Reverse in place, with byte loads and stores at every alignment. */
  for (int i = 0, j = pos - 1; i < j; i++, j--) {
    char t = buf[i];
    buf[i] = buf[j];
    buf[j] = t;
  }
  for (int i = 0; i < pos; i++) acc = acc * 33u + (unsigned char)buf[i];
  k_utoa(0xDEADBEEFu, num);
  out[0] = acc;
  out[1] = k_strlen(num) * 1000u + (unsigned int)(num[0] - '0') * 10u + (unsigned int)(num[9] - '0');
  out[2] = (unsigned int)(k_strcmp(words[0], words[1]) > 0) | ((unsigned int)(k_strcmp("abc", "abd") < 0) << 1) |
           ((unsigned int)(k_strcmp("same", "same") == 0) << 2);
}

/* Runs every kernel; fills out[0..KERNEL_WORDS-1] and returns a summary. */
static unsigned int kernels_run(unsigned int* out, unsigned char* scratch /* 4096 bytes */) {
  for (int i = 0; i < KERNEL_WORDS; i++) out[i] = 0;
  out[0] = k_arith();
  out[1] = k_shifts();
  k_muldiv(out + 2);
  out[6] = k_sort();
  unsigned int s = 2024;
  for (int i = 0; i < 4096; i++) scratch[i] = (unsigned char)(k_lcg(&s) >> 24);
  out[7] = k_crc32(scratch, 4096);
  out[8] = k_crc32((const unsigned char*)"123456789", 9); /* the standard check value */
  k_strings(out + 9);
  unsigned int sum = 0;
  for (int i = 0; i < KERNEL_WORDS; i++) sum = sum * 17u + out[i];
  return sum;
}

#endif
