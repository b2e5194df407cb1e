#pragma once
// Audio trace: four PCM taps (rings of the last 4 Mi stereo frames with running
// statistics) and a ring of audio events, for diagnosing the audio path.
//
// Taps: 0 SPU output, 1 CD audio pushes, 2 host output (front end, host rate),
// 3 auxiliary (the SPU's dry voice mix).
//
// Every entry point may be called from any thread (the emulation thread and the
// host audio callback both append): appends reserve their ring slots with an
// atomic counter and every shared word is accessed atomically, so concurrent
// writers never lose counts or overwrite each other's slots. Readers may see a
// tap's counters slightly ahead of its samples; the data is diagnostic.
#include <cstdint>

constexpr uint32_t kAudioTraceTaps = 4;
constexpr uint64_t kAudioTraceTapFrames = 4194304;  // per tap
constexpr uint64_t kAudioTraceEvents = 524288;

enum AudioTraceEventType : uint16_t {
  AUDIO_EV_REG = 1,
  AUDIO_EV_RENDER = 2,
  AUDIO_EV_SKIP = 3,
  AUDIO_EV_UNDERRUN = 4,
  AUDIO_EV_MUTE = 5,
  AUDIO_EV_UNMUTE = 6,
  AUDIO_EV_CD_PUSH = 7,
  AUDIO_EV_DMA = 8,
  AUDIO_EV_XA_ZERO = 9,
  AUDIO_EV_SINK_DROP = 10,
  AUDIO_EV_DMA_READ = 11,
};

struct AudioTraceEvent {
  uint64_t seq;
  uint64_t smp;    // tap 0's frame count when recorded
  uint32_t frame;  // last frame number noted by the front end
  uint16_t type;
  int32_t a;
  uint32_t b;
};

struct AudioTraceStats {
  uint64_t frames[kAudioTraceTaps];
  uint64_t nonzero[kAudioTraceTaps];
  uint64_t audible[kAudioTraceTaps];
  int32_t peak[kAudioTraceTaps];
  uint64_t pump_calls;
  uint64_t pump_skips;
  uint64_t underruns;
  uint32_t queue_hiwater;
  uint32_t queue_lowater;  // 0 until the first pump event
  uint64_t mute_events;
  uint64_t unmute_events;
  uint64_t events_total;
};

// Name the diagnostics print for an event type ("" for unnamed types).
const char* audio_trace_event_name(uint16_t type);

void audio_trace_init();
void audio_trace_set_tap_rate(int tap, int32_t rate);
int32_t audio_trace_tap_rate(int tap);
void audio_trace_note_frame(uint32_t frame);
// Appends count interleaved stereo frames to a tap.
void audio_trace_pcm(int tap, const int16_t* frames, int count);
void audio_trace_event(int type, int32_t a, uint32_t b);
void audio_trace_get_stats(AudioTraceStats* out);
uint64_t audio_trace_tap_total(int tap);
uint64_t audio_trace_events_total();
// Copies the newest min(max, held) events, oldest first; returns the count.
uint32_t audio_trace_events_get(AudioTraceEvent* dst, uint32_t max);
// Writes a 16-bit stereo WAVE file of a tap's frames from `start` (negative:
// the oldest held) up to `max_frames` (0: no limit). Returns the frames
// written, or UINT64_MAX on failure.
uint64_t audio_trace_dump_wav(int tap, const char* path, int64_t start, uint64_t max_frames);
