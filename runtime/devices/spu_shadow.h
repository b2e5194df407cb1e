#pragma once
// Optional float re-mix of the SPU output: the voices mixed again in floating
// point with cubic interpolation (no reverb, no CD audio). The result replaces
// the console-exact mix only while the verifier trusts it.
#include <cstdint>

#include "runtime/devices/audio_shadow.h"

// What the mixer records per voice and frame for the re-mix.
struct ShadowTapVoice {
  int16_t p0, p1, p2, p3;  // samples around the playing position (current block)
  float frac;              // pitch counter / 4096
  uint16_t env;            // envelope level used for the canonical sample
  int16_t vol_l_half, vol_r_half;
  uint8_t valid;
};

struct ShadowTapFrame {
  ShadowTapVoice voices[24];
  int16_t main_l_half, main_r_half;
  int32_t enabled;  // control bit 15 was set
};

struct SpuShadowInfo {
  int32_t enabled;
  int32_t active;
  uint64_t degrade_count;
  float last_corr, last_ratio, gain;
  char reason[kShadowReasonChars];
};

// The settings switch (`spu_hq`); the next query decides again.
void spu_shadow_set_enabled(int on);
// PSX_AUDIO_SHADOW (on when its first character is 1, O, T, Y, o, t or y,
// except for "off") overrides the settings switch; decided once and cached.
int spu_shadow_enabled();
void spu_shadow_reset();

// The tap: the mixer starts it for each rendered block and counts its frames.
ShadowTapFrame* spu_shadow_tap_buffer();
uint32_t spu_shadow_tap_count();
// Starts a block: records whether the re-mix is on, sets the frame count to 0
// and clears the first `clear_frames` tap frames.
void spu_shadow_tap_begin(int on, uint32_t clear_frames);
void spu_shadow_tap_set_count(uint32_t frames);

// Re-mixes the tapped block and, while the verifier trusts the re-mix,
// replaces the first min(tap frames, count) output frames with it.
void spu_shadow_process(int16_t* out, int count);
void spu_shadow_get_info(SpuShadowInfo* out);
