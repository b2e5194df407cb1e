// Frame latency ring. Stamping is one clock read and one store.
#include "state/latency_ring.h"

#include <time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

LatencyFrameRecord s_ring[LATENCY_RING_SIZE];
uint64_t s_head;
char s_backend[16] = "?";
int s_present_mode = 1;
double s_scratch[LATENCY_RING_SIZE];

uint64_t mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint64_t (*s_now)(void) = mono_ns;
uint64_t s_frequency = 1000000000u;

double to_us(uint64_t ticks) {
  const double f = s_frequency > 0 ? 1000000.0 / double(s_frequency) : 1000000.0;
  return double(ticks) * f;
}

bool owns(uint64_t i) { return s_ring[i % LATENCY_RING_SIZE].frame == i; }

uint64_t stamp(const LatencyFrameRecord& r, int mark) {
  switch (mark) {
    case 0: return r.input;
    case 1: return r.paced;
    case 2: return r.swap_begin;
    default: return r.swap_end;
  }
}

// First frame of a window of w frames ending with the newest.
uint64_t window_start(int w) { return uint64_t(w) < s_head ? s_head - uint64_t(w) : 0; }

int interval_samples(int w, int a, int b) {
  int n = 0;
  for (uint64_t i = window_start(w); i < s_head && n < LATENCY_RING_SIZE; i++) {
    if (!owns(i)) continue;
    const LatencyFrameRecord& r = s_ring[i % LATENCY_RING_SIZE];
    const uint64_t ta = stamp(r, a), tb = stamp(r, b);
    if (ta == 0 || tb == 0 || tb < ta) continue;
    s_scratch[n++] = to_us(tb - ta);
  }
  return n;
}

int period_samples(int w) {
  int n = 0;
  uint64_t start = window_start(w);
  if (start == 0) start = 1;
  for (uint64_t i = start; i < s_head && n < LATENCY_RING_SIZE; i++) {
    if (!owns(i) || !owns(i - 1)) continue;
    const uint64_t t0 = s_ring[(i - 1) % LATENCY_RING_SIZE].input, t1 = s_ring[i % LATENCY_RING_SIZE].input;
    if (t0 == 0 || t0 > t1) continue;
    s_scratch[n++] = to_us(t1 - t0);
  }
  return n;
}

int stats(char* buf, size_t cap, const char* name, int n) {
  double mean = 0, lo = 0, hi = 0, p50 = 0, p95 = 0;
  if (n > 0) {
    std::sort(s_scratch, s_scratch + n);
    double sum = 0;
    for (int i = 0; i < n; i++) sum += s_scratch[i];
    mean = sum / n;
    lo = s_scratch[0];
    hi = s_scratch[n - 1];
    p50 = s_scratch[int(0.5 * n)];
    p95 = s_scratch[int(0.95 * n)];
  }
  return std::snprintf(buf, cap, "\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,\"p95_us\":%.1f,\"n\":%d}",
                       name, mean, lo, hi, p50, p95, n);
}

// Appends with snprintf counting; never writes past the buffer.
struct Cursor {
  char* buf;
  int size;
  int n = 0;
  char* at() { return n < size ? buf + n : nullptr; }
  size_t left() const { return n < size ? size_t(size - n) : 0; }
  void add(int len) { n += len; }
};

}  // namespace

void latency_ring_set_clock(uint64_t (*now)(void), uint64_t frequency) {
  s_now = now ? now : mono_ns;
  s_frequency = now ? frequency : 1000000000u;
}

void latency_ring_reset(void) {
  std::memset(s_ring, 0, sizeof s_ring);
  s_head = 0;
}

void latency_ring_frame_begin(void) {
  LatencyFrameRecord& r = s_ring[s_head % LATENCY_RING_SIZE];
  r = LatencyFrameRecord{};
  r.frame = s_head;
  s_head++;
  r.input = s_now();
}

void latency_ring_mark(int mark) {
  if (s_head == 0 || mark < 1 || mark > 3) return;
  LatencyFrameRecord& r = s_ring[(s_head - 1) % LATENCY_RING_SIZE];
  const uint64_t t = s_now();
  if (mark == 1) r.paced = t;
  else if (mark == 2) r.swap_begin = t;
  else r.swap_end = t;
}

void latency_ring_restamp_input(void) {
  if (s_head == 0) return;
  s_ring[(s_head - 1) % LATENCY_RING_SIZE].input = s_now();
}

void latency_ring_set_backend(const char* name) {
  if (!name) return;
  std::strncpy(s_backend, name, sizeof s_backend - 1);
  s_backend[sizeof s_backend - 1] = '\0';
}

void latency_ring_set_present_mode(int mode) { s_present_mode = mode; }

int latency_ring_summary_json(char* buf, int size, int window) {
  if (!buf || size <= 0) return 0;
  if (window <= 0) window = 240;
  Cursor c{buf, size};
  c.add(std::snprintf(c.at(), c.left(), "{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%" PRIu64 ",", s_backend,
                      s_present_mode, s_head));
  struct {
    const char* name;
    int a, b;
  } const parts[] = {{"input_to_swap", 0, 2}, {"swap_block", 2, 3}, {"input_to_paced", 0, 1}};
  int n = period_samples(window);
  if (c.at()) c.add(stats(c.at(), c.left(), "frame_period", n));
  for (const auto& p : parts) {
    n = interval_samples(window, p.a, p.b);
    if (c.at()) c.add(std::snprintf(c.at(), c.left(), ","));
    if (c.at()) c.add(stats(c.at(), c.left(), p.name, n));
  }
  if (c.at()) c.add(std::snprintf(c.at(), c.left(), "}"));
  return c.n;
}

int latency_ring_dump_json(char* buf, int size, int count) {
  if (!buf || size <= 0) return 0;
  if (count <= 0) count = 120;
  Cursor c{buf, size};
  c.add(std::snprintf(c.at(), c.left(), "["));
  bool first = true;
  uint64_t base = 0;
  for (uint64_t i = window_start(count); i < s_head; i++) {
    if (!owns(i)) continue;
    if (int(c.left()) < 128) break;
    const LatencyFrameRecord& r = s_ring[i % LATENCY_RING_SIZE];
    if (first) base = r.input;
    auto rel = [&](uint64_t t) { return t == 0 ? -1.0 : (double(int64_t(t - base)) * (1000000.0 / double(s_frequency ? s_frequency : 1000000))); };
    c.add(std::snprintf(c.at(), c.left(), "%s{\"f\":%" PRIu64 ",\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,\"swap_end\":%.1f}",
                        first ? "" : ",", i, rel(r.input), rel(r.paced), rel(r.swap_begin), rel(r.swap_end)));
    first = false;
  }
  if (c.at()) c.add(std::snprintf(c.at(), c.left(), "]"));
  return c.n;
}
