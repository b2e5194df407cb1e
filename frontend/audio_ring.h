#pragma once
// Resampling audio ring: the SPU's 44.1 kHz frames are pushed into a float
// ring and pulled at the device's rate through a windowed-sinc polyphase
// filter, with a rate control loop that keeps the fill near a target latency
// and a short fade that hides underruns. The caller makes each push and each
// pull exclusive of the other (the audio device lock); the counters and the
// last fill and correction are atomics that other threads read without it.
#include <atomic>
#include <cstdint>

struct rab_config {
  int32_t channels;
  double in_rate;
  double out_rate;
  int32_t taps;
  int32_t phases;
  double target_ms;
  double max_ms;
  double kp;
  double ki;
  double max_correction;
  double filter_ms;
  double slew_percent_per_s;
  double deadband_ms;
  double reserved_a;  // carried in the record, not read
  double reserved_b;
};

struct rab_state {
  rab_config cfg;
  int32_t half;
  float* table;  // phases x taps, phase-major
  float* ring;   // ring_frames x channels, frame-major
  uint64_t ring_frames;
  uint64_t write_pos;
  double read_pos;
  double step;
  double err_filtered;
  double applied_correction;
  double integrator;
  double gain;
  int32_t started;
  float last_left, last_right;
  std::atomic<uint64_t> pushed, pulled, underruns, overflows;
  std::atomic<double> fill_ms;
  std::atomic<double> correction;
};

struct rab_stats {
  uint64_t pushed, pulled, underruns, overflows;
  double fill_ms, correction;
};

void rab_config_defaults(rab_config& cfg);
int rab_init(rab_state& s, const rab_config& cfg);
int rab_init(rab_state* s, const rab_config* cfg);
void rab_free(rab_state* s);
void rab_push(rab_state& s, const int16_t* frames, int32_t count);
int32_t rab_pull(rab_state& s, int16_t* out, int32_t count);
double rab_fill_ms(const rab_state& s);
void rab_get_stats(const rab_state& s, rab_stats& out);
