#include "runtime/devices/spu_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/switches.h"

namespace {

constexpr uint32_t kTapFrames = 2048;

ShadowTapFrame s_shadow_tap[kTapFrames];
uint32_t s_shadow_tap_frame;
int s_shadow_tap_on;
float shadow_l[kTapFrames], shadow_r[kTapFrames];
ShadowVerifier s_verifier;
SpuShadowInfo s_info;
int s_setting;

}  // namespace

void spu_shadow_set_enabled(int on) { s_setting = on ? 1 : 0; }

int spu_shadow_enabled() { return psx_switches().audio_shadow.value_or(s_setting != 0) ? 1 : 0; }

void spu_shadow_reset() {
  shadow_verifier_init(&s_verifier);
  s_info = SpuShadowInfo{};
  s_info.enabled = spu_shadow_enabled();
  s_info.gain = 1.0f;
}

ShadowTapFrame* spu_shadow_tap_buffer() { return s_shadow_tap; }
uint32_t spu_shadow_tap_count() { return s_shadow_tap_frame; }

void spu_shadow_tap_begin(int on, uint32_t clear_frames) {
  s_shadow_tap_on = on;
  s_shadow_tap_frame = 0;
  std::memset(s_shadow_tap, 0, sizeof(ShadowTapFrame) * std::min(clear_frames, kTapFrames));
}

void spu_shadow_tap_set_count(uint32_t frames) { s_shadow_tap_frame = std::min(frames, kTapFrames); }

void spu_shadow_process(int16_t* out, int count) {
  if (!s_shadow_tap_on || !out || count <= 0 || s_shadow_tap_frame == 0) return;
  const uint32_t n = std::min<uint32_t>(s_shadow_tap_frame, uint32_t(count));
  const float gain = s_verifier.gain;
  for (uint32_t k = 0; k < n; k++) {
    const ShadowTapFrame& tf = s_shadow_tap[k];
    if (!tf.enabled) {
      shadow_l[k] = shadow_r[k] = 0.0f;
      continue;
    }
    float sum_l = 0.0f, sum_r = 0.0f;
    for (const ShadowTapVoice& tv : tf.voices) {
      if (!tv.valid) continue;
      // Catmull-Rom through the four samples around the position.
      const float q0 = tv.p0 / 32768.0f, q1 = tv.p1 / 32768.0f, q2 = tv.p2 / 32768.0f,
                  q3 = tv.p3 / 32768.0f, t = tv.frac;
      const float a3 = 1.5f * q1 - 0.5f * q0 - 1.5f * q2 + 0.5f * q3;
      const float a2 = q0 - 2.5f * q1 + 2.0f * q2 - 0.5f * q3;
      const float a1 = 0.5f * q2 - 0.5f * q0;
      const float y = (((a3 * t + a2) * t + a1) * t + q1) * float(tv.env) * (1.0f / 32768.0f);
      sum_l += float(tv.vol_l_half) * (1.0f / 16384.0f) * y;
      sum_r += float(tv.vol_r_half) * (1.0f / 16384.0f) * y;
    }
    shadow_l[k] = float(tf.main_l_half) * (1.0f / 16384.0f) * sum_l * gain;
    shadow_r[k] = float(tf.main_r_half) * (1.0f / 16384.0f) * sum_r * gain;
  }

  const bool was_active = s_verifier.active;
  for (uint32_t k = 0; k < n; k++)
    shadow_verifier_judge(&s_verifier, out[2 * k] / 32768.0f, out[2 * k + 1] / 32768.0f,
                          shadow_l[k], shadow_r[k]);

  s_info.enabled = 1;
  s_info.active = s_verifier.active;
  s_info.degrade_count = s_verifier.degrade_count;
  s_info.last_corr = s_verifier.last_corr;
  s_info.last_ratio = s_verifier.last_ratio;
  s_info.gain = s_verifier.gain;
  if (was_active && !s_verifier.active && s_verifier.reason[0]) {
    std::snprintf(s_info.reason, sizeof s_info.reason, "%s", s_verifier.reason);
    std::fprintf(stderr, "[spu_shadow] DEGRADED: reverting to canon SPU mix \xe2\x80\x94 %s\n",
                 s_verifier.reason);
    s_verifier.reason[0] = '\0';
  }
  if (!s_verifier.active) return;
  for (uint32_t k = 0; k < n; k++) {
    const float l = shadow_l[k] * 32768.0f, r = shadow_r[k] * 32768.0f;
    out[2 * k] = l > 32767.0f ? int16_t(32767) : int16_t(std::max(l, -32768.0f));
    out[2 * k + 1] = r > 32767.0f ? int16_t(32767) : int16_t(std::max(r, -32768.0f));
  }
}

void spu_shadow_get_info(SpuShadowInfo* out) {
  if (out) *out = s_info;
}
