#include "runtime/devices/audio_trace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "platform/fs.h"

// The rings are plain word arrays touched only through std::atomic_ref, so the
// audio callback thread and the emulation thread may append at the same time
// without a data race. A stereo frame is one 32-bit word (left in the low half).
namespace {

using AtomicU32 = std::atomic_ref<uint32_t>;
using AtomicU64 = std::atomic_ref<uint64_t>;
constexpr auto kRelaxed = std::memory_order_relaxed;

struct Tap {
  uint32_t* ring = nullptr;  // kAudioTraceTapFrames packed frames
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> nonzero{0};
  std::atomic<uint64_t> audible{0};
  std::atomic<int32_t> peak{0};
};

// One event slot: seq, smp, frame | type << 32, a | b << 32.
struct EventSlot {
  uint64_t w[4];
};

Tap s_taps[kAudioTraceTaps];
std::atomic<int32_t> s_tap_rate[kAudioTraceTaps] = {44100, 44100, 44100, 44100};
EventSlot* s_events = nullptr;
std::atomic<uint64_t> s_event_head{0};
std::atomic<uint64_t> s_pump_calls{0}, s_pump_skips{0}, s_underruns{0};
std::atomic<uint64_t> s_mute_events{0}, s_unmute_events{0};
std::atomic<uint32_t> s_queue_hiwater{0}, s_queue_lowater{0xFFFFFFFFu};
std::atomic<uint32_t> s_noted_frame{0};
std::once_flag s_alloc_once;

// Allocated once, on first use; calloc leaves untouched pages unbacked.
void ensure_rings() {
  std::call_once(s_alloc_once, [] {
    for (Tap& t : s_taps)
      t.ring = static_cast<uint32_t*>(std::calloc(kAudioTraceTapFrames, sizeof(uint32_t)));
    s_events = static_cast<EventSlot*>(std::calloc(kAudioTraceEvents, sizeof(EventSlot)));
  });
}

inline uint32_t magnitude(int16_t v) { return v < 0 ? uint32_t(-int32_t(v)) : uint32_t(v); }

template <typename T>
void atomic_max(std::atomic<T>& a, T v) {
  T cur = a.load(kRelaxed);
  while (v > cur && !a.compare_exchange_weak(cur, v, kRelaxed)) {
  }
}
template <typename T>
void atomic_min(std::atomic<T>& a, T v) {
  T cur = a.load(kRelaxed);
  while (v < cur && !a.compare_exchange_weak(cur, v, kRelaxed)) {
  }
}

inline uint32_t load_frame(const Tap& t, uint64_t k) {
  return AtomicU32(t.ring[k % kAudioTraceTapFrames]).load(kRelaxed);
}

void put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

const char* audio_trace_event_name(uint16_t type) {
  static const char* const names[] = {"",       "REG",     "RENDER", "SKIP",  "UNDERRUN", "MUTE",
                                      "UNMUTE", "CD_PUSH", "DMA",    "XA_ZERO", "SINK_DROP"};
  return type < sizeof(names) / sizeof(names[0]) ? names[type] : "";
}

void audio_trace_init() {
  ensure_rings();
  for (Tap& t : s_taps) {
    t.frames.store(0, kRelaxed);
    t.nonzero.store(0, kRelaxed);
    t.audible.store(0, kRelaxed);
    t.peak.store(0, kRelaxed);
  }
  s_event_head.store(0, kRelaxed);
  s_noted_frame.store(0, kRelaxed);
  s_pump_calls.store(0, kRelaxed);
  s_pump_skips.store(0, kRelaxed);
  s_underruns.store(0, kRelaxed);
  s_mute_events.store(0, kRelaxed);
  s_unmute_events.store(0, kRelaxed);
  s_queue_hiwater.store(0, kRelaxed);
  s_queue_lowater.store(0xFFFFFFFFu, kRelaxed);
}

void audio_trace_set_tap_rate(int tap, int32_t rate) {
  if (tap < 0 || tap > 3 || rate == 0) return;
  s_tap_rate[tap].store(rate, kRelaxed);
}

int32_t audio_trace_tap_rate(int tap) {
  if (tap < 0 || tap > 3) return 44100;
  return s_tap_rate[tap].load(kRelaxed);
}

void audio_trace_note_frame(uint32_t frame) { s_noted_frame.store(frame, kRelaxed); }

void audio_trace_pcm(int tap, const int16_t* frames, int count) {
  if (!frames || count <= 0 || tap < 0 || tap > 3) return;
  ensure_rings();
  Tap& t = s_taps[tap];
  if (!t.ring) return;
  // Reserve the slots first: a concurrent writer gets the next range.
  const uint64_t first = t.frames.fetch_add(uint64_t(count), kRelaxed);
  uint64_t nonzero = 0, audible = 0;
  uint32_t peak = 0;
  for (int i = 0; i < count; i++) {
    const int16_t l = frames[2 * i], r = frames[2 * i + 1];
    AtomicU32(t.ring[(first + i) % kAudioTraceTapFrames])
        .store(uint32_t(uint16_t(l)) | uint32_t(uint16_t(r)) << 16, kRelaxed);
    const uint32_t m = std::max(magnitude(l), magnitude(r));
    if (m != 0) {
      nonzero++;
      if (m > 256) audible++;
    }
    peak = std::max(peak, m);
  }
  if (nonzero) t.nonzero.fetch_add(nonzero, kRelaxed);
  if (audible) t.audible.fetch_add(audible, kRelaxed);
  atomic_max<int32_t>(t.peak, int32_t(peak));
}

void audio_trace_event(int type, int32_t a, uint32_t b) {
  ensure_rings();
  const uint64_t seq = s_event_head.fetch_add(1, kRelaxed);
  if (s_events) {
    EventSlot& e = s_events[seq % kAudioTraceEvents];
    const uint64_t frame = s_noted_frame.load(kRelaxed);
    AtomicU64(e.w[1]).store(s_taps[0].frames.load(kRelaxed), kRelaxed);
    AtomicU64(e.w[2]).store(frame | uint64_t(uint16_t(type)) << 32, kRelaxed);
    AtomicU64(e.w[3]).store(uint64_t(uint32_t(a)) | uint64_t(b) << 32, kRelaxed);
    // The sequence goes last: a reader that sees it sees a whole record
    // unless a later writer has lapped the ring.
    AtomicU64(e.w[0]).store(seq, std::memory_order_release);
  }
  switch (type) {
    case AUDIO_EV_RENDER:
      s_pump_calls.fetch_add(1, kRelaxed);
      atomic_max<uint32_t>(s_queue_hiwater, b);
      atomic_min<uint32_t>(s_queue_lowater, b);
      break;
    case AUDIO_EV_SKIP: s_pump_skips.fetch_add(1, kRelaxed); break;
    case AUDIO_EV_UNDERRUN: s_underruns.fetch_add(1, kRelaxed); break;
    case AUDIO_EV_MUTE: s_mute_events.fetch_add(1, kRelaxed); break;
    case AUDIO_EV_UNMUTE: s_unmute_events.fetch_add(1, kRelaxed); break;
    default: break;
  }
}

void audio_trace_get_stats(AudioTraceStats* out) {
  if (!out) return;
  std::memset(out, 0, sizeof(*out));
  for (uint32_t i = 0; i < kAudioTraceTaps; i++) {
    out->frames[i] = s_taps[i].frames.load(kRelaxed);
    out->nonzero[i] = s_taps[i].nonzero.load(kRelaxed);
    out->audible[i] = s_taps[i].audible.load(kRelaxed);
    out->peak[i] = s_taps[i].peak.load(kRelaxed);
  }
  out->pump_calls = s_pump_calls.load(kRelaxed);
  out->pump_skips = s_pump_skips.load(kRelaxed);
  out->underruns = s_underruns.load(kRelaxed);
  out->queue_hiwater = s_queue_hiwater.load(kRelaxed);
  const uint32_t low = s_queue_lowater.load(kRelaxed);
  out->queue_lowater = low == 0xFFFFFFFFu ? 0 : low;
  out->mute_events = s_mute_events.load(kRelaxed);
  out->unmute_events = s_unmute_events.load(kRelaxed);
  out->events_total = s_event_head.load(kRelaxed);
}

uint64_t audio_trace_tap_total(int tap) {
  if (tap < 0 || tap > 3) return 0;
  return s_taps[tap].frames.load(kRelaxed);
}

uint64_t audio_trace_events_total() { return s_event_head.load(kRelaxed); }

uint32_t audio_trace_events_get(AudioTraceEvent* dst, uint32_t max) {
  if (!dst || max == 0 || !s_events) return 0;
  const uint64_t head = s_event_head.load(std::memory_order_acquire);
  const uint64_t n = std::min<uint64_t>({max, head, kAudioTraceEvents});
  for (uint64_t i = 0; i < n; i++) {
    const uint64_t seq = head - n + i;
    EventSlot& e = s_events[seq % kAudioTraceEvents];
    AudioTraceEvent& d = dst[i];
    d.seq = AtomicU64(e.w[0]).load(std::memory_order_acquire);
    d.smp = AtomicU64(e.w[1]).load(kRelaxed);
    const uint64_t w2 = AtomicU64(e.w[2]).load(kRelaxed);
    const uint64_t w3 = AtomicU64(e.w[3]).load(kRelaxed);
    d.frame = uint32_t(w2);
    d.type = uint16_t(w2 >> 32);
    d.a = int32_t(uint32_t(w3));
    d.b = uint32_t(w3 >> 32);
  }
  return uint32_t(n);
}

uint64_t audio_trace_dump_wav(int tap, const char* path, int64_t start, uint64_t max_frames) {
  constexpr uint64_t kFail = ~uint64_t(0);
  if (tap < 0 || tap > 3 || !path || !*path) return kFail;
  const Tap& t = s_taps[tap];
  const uint64_t frames = t.frames.load(kRelaxed);
  if (frames == 0 || !t.ring) return kFail;
  const uint64_t held = std::min(frames, kAudioTraceTapFrames);
  const uint64_t oldest = frames - held;
  uint64_t first, n;
  if (start < 0) {
    first = oldest;
    n = held;
  } else {
    first = std::max(uint64_t(start), oldest);
    if (first >= frames) return kFail;
    n = frames - first;
  }
  if (max_frames >= 1 && max_frames <= n) n = max_frames;

  const uint32_t rate = uint32_t(audio_trace_tap_rate(tap));
  const uint32_t data_bytes = uint32_t(4 * n);
  // The whole file is built first and replaces the target in one step: a
  // failed write leaves no partial file and never a half-rewritten one.
  std::vector<uint8_t> file;
  try {
    file.resize(44 + size_t(data_bytes));
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  uint8_t* h = file.data();
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);
  put_u16(h + 22, 2);
  put_u32(h + 24, rate);
  put_u32(h + 28, rate * 4);
  put_u16(h + 32, 4);
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
  // Copied out through the atomic view, little-endian on disk.
  for (uint64_t i = 0; i < n; i++) put_u32(h + 44 + 4 * i, load_frame(t, first + i));
  if (!platform_atomic_replace(std::filesystem::path(path), file.data(), file.size(), false)) return kFail;
  return n;
}
