#pragma once
// Verifier of the SPU's float re-mix: judges, from smoothed level envelopes of
// the canonical and the re-mixed output, whether the two agree in shape and
// level, calibrates a gain for a consistent level offset, and withdraws trust
// after repeated failures.
#include <cstdint>

constexpr uint32_t kShadowHistEntries = 1024;  // one entry per 64 frames
constexpr uint32_t kShadowReasonChars = 160;   // 159 characters and the terminator

struct ShadowVerifier {
  float env[4];  // canonical left, right; re-mix left, right
  float canon_hist[kShadowHistEntries][2];
  float shadow_hist[kShadowHistEntries][2];
  uint32_t hist_count;
  uint32_t dec_count;
  uint32_t strikes;
  float gain;
  bool calibrated;
  float cal_ratios[3];
  uint32_t cal_count;
  bool active;  // the re-mix is in use
  uint32_t passes_needed;
  uint32_t pass_count;
  uint64_t degrade_count;
  char reason[kShadowReasonChars];
  float last_corr;
  float last_ratio;
};

void shadow_verifier_init(ShadowVerifier* v);
// Feeds one frame (normalised: full scale 1.0).
void shadow_verifier_judge(ShadowVerifier* v, float canon_l, float canon_r, float remix_l,
                           float remix_r);
