// Stand-in for the front end's present services until the front end builds
// them: a working schedule and screenshot mailbox, no on-screen messages.
#include "frontend/host_present.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {
std::mutex s_shot_lock;
std::string s_shot_path;
bool s_shot_pending = false;
int s_shot_result = -1;
uint32_t s_shot_seq = 0;
const uint32_t* s_test_osd = nullptr;
int s_test_osd_w = 0, s_test_osd_h = 0;
int s_test_vsync = 0, s_test_needs = 0;
double s_test_alpha = -1.0;
}  // namespace

void frame_interpolation_schedule_reset(FrameInterpSchedule* s) {
  if (s) std::memset(s, 0, sizeof(*s));
}

int frame_interpolation_schedule_begin(FrameInterpSchedule* s, uint64_t now, uint64_t frequency,
                                       double source_hz, double target_hz) {
  if (!s) return 0;
  const bool bad = frequency == 0 || !std::isfinite(source_hz) || !std::isfinite(target_hz) ||
                   source_hz < 1.0 || source_hz > target_hz || source_hz > 1000.0 ||
                   target_hz > 1000.0;
  const double len = bad ? 0 : double(frequency) / source_hz;
  const double step = bad ? 0 : double(frequency) / target_hz;
  if (bad || len < 1.0 || step < 1.0) {
    frame_interpolation_schedule_reset(s);
    return 0;
  }
  const uint64_t ilen = uint64_t(len);
  const uint64_t prev_end = s->interval_start + s->interval_len;
  uint64_t start;
  if (s->interval_len == 0 || prev_end == 0 || prev_end > now + ilen || now > prev_end + 4 * ilen)
    start = now;  // stale or first: a fresh start
  else
    start = prev_end;
  s->interval_start = start;
  s->interval_len = ilen;
  s->present_step = uint64_t(step);
  s->next_deadline = start;
  s->presents_done = 0;
  s->active = 1;
  return 1;
}

int frame_interpolation_schedule_next(FrameInterpSchedule* s, uint64_t now, uint64_t* deadline,
                                      double* alpha) {
  if (!s || !s->active) return 0;
  const uint64_t end = s->interval_start + s->interval_len;
  if (s->next_deadline >= end) return 0;
  uint64_t d = s->next_deadline;
  if (d < now) d = now;
  if (d > end) d = end;
  // Skip deadlines already passed so a late present does not burst.
  while (s->next_deadline + s->present_step <= d && s->next_deadline + s->present_step < end)
    s->next_deadline += s->present_step;
  s->next_deadline += s->present_step;
  ++s->presents_done;
  double a = double(d - s->interval_start) / double(s->interval_len);
  if (a < 0) a = 0;
  if (a > 1) a = 1;
  if (s_test_alpha >= 0) a = s_test_alpha;
  if (deadline) *deadline = d;
  if (alpha) *alpha = a;
  return 1;
}

uint64_t frame_interpolation_schedule_end(const FrameInterpSchedule* s) {
  if (!s || !s->active) return 0;
  return s->interval_start + s->interval_len;
}

int host_osd_image(const uint32_t** px, int* w, int* h) {
  if (px) *px = s_test_osd;
  if (w) *w = s_test_osd ? s_test_osd_w : 0;
  if (h) *h = s_test_osd ? s_test_osd_h : 0;
  return s_test_osd ? 1 : 0;
}
int host_osd_volume_image(const uint32_t** px, int* w, int* h) {
  if (px) *px = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}
void host_osd_present_done() {}
int host_osd_needs_present() { return s_test_needs; }
int psx_savestate_menu_overlay_image(const uint32_t** px, int* w, int* h) {
  if (px) *px = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}

void present_shot_request(const char* path) {
  std::lock_guard<std::mutex> g(s_shot_lock);
  s_shot_path = path ? path : "";
  s_shot_pending = path != nullptr;
}
int present_shot_take(char* buf, int cap) {
  std::lock_guard<std::mutex> g(s_shot_lock);
  if (!s_shot_pending || !buf || cap <= 0) return 0;
  const size_t n = std::min<size_t>(s_shot_path.size(), size_t(cap) - 1);
  std::memcpy(buf, s_shot_path.data(), n);
  buf[n] = 0;
  s_shot_pending = false;
  return 1;
}
void present_shot_done(int ok) {
  std::lock_guard<std::mutex> g(s_shot_lock);
  s_shot_result = ok ? 1 : 0;
  ++s_shot_seq;
}
int present_shot_last_result() {
  std::lock_guard<std::mutex> g(s_shot_lock);
  return s_shot_result;
}
uint32_t present_shot_sequence() {
  std::lock_guard<std::mutex> g(s_shot_lock);
  return s_shot_seq;
}

int psx_present_vsync_owns_cadence() { return s_test_vsync; }

void host_osd_set_test_image(const uint32_t* px, int w, int h) {
  s_test_osd = px;
  s_test_osd_w = w;
  s_test_osd_h = h;
}
void host_present_set_test_flags(int vsync, int needs) {
  s_test_vsync = vsync;
  s_test_needs = needs;
}
void frame_interpolation_schedule_set_test_alpha(double alpha) { s_test_alpha = alpha; }
