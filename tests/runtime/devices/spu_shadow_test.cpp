// Float re-mix: the verifier's verdicts, calibration and withdrawal of trust,
// the enabling switch, and the re-mix replacing only the first 2048 frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/switches.h"
#include "runtime/devices/audio_shadow.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/spu_shadow.h"
#include "spu_test_support.h"

using namespace spu_test;

namespace {

constexpr uint32_t kAnalysis = 65536;  // frames per verdict

// A level envelope with a slow swell, so the verifier has a shape to correlate.
float canon_at(uint64_t t) { return 0.3f + 0.2f * float(std::sin(2 * M_PI * double(t) / 6000.0)); }

class ShadowVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    v = std::make_unique<ShadowVerifier>();
    shadow_verifier_init(v.get());
  }
  // Feeds `analyses` verdict periods; the re-mix is scale x canonical, times
  // the verifier's own gain as the re-mix applies it.
  void feed(int analyses, float scale) {
    for (uint64_t k = 0; k < uint64_t(analyses) * kAnalysis; k++, t++) {
      const float c = canon_at(t);
      const float s = scale * v->gain * c;
      shadow_verifier_judge(v.get(), c, -c, s, -s);
    }
  }
  std::unique_ptr<ShadowVerifier> v;
  uint64_t t = 0;
};

TEST_F(ShadowVerifierTest, SilenceNeverGetsAVerdict) {
  for (uint64_t k = 0; k < 3 * kAnalysis; k++) shadow_verifier_judge(v.get(), 0, 0, 0.5f, 0.5f);
  EXPECT_FALSE(v->active);
  EXPECT_EQ(v->last_ratio, 0.0f);
  EXPECT_EQ(v->cal_count, 0u);
  EXPECT_EQ(v->pass_count, 0u);
}

TEST_F(ShadowVerifierTest, MatchingRemixIsTrustedAfterOneAnalysis) {
  for (uint64_t k = 0; k + 1 < kAnalysis; k++, t++)
    shadow_verifier_judge(v.get(), canon_at(t), canon_at(t), canon_at(t), canon_at(t));
  EXPECT_FALSE(v->active);
  shadow_verifier_judge(v.get(), canon_at(t), canon_at(t), canon_at(t), canon_at(t));
  EXPECT_TRUE(v->active);
  EXPECT_NEAR(v->last_corr, 1.0f, 1e-4);
  EXPECT_NEAR(v->last_ratio, 1.0f, 1e-4);
}

TEST_F(ShadowVerifierTest, SteadyLevelPassesOnceTheEnvelopeHasSettled) {
  // The first analysis sees the envelope rising from 0 but no variation to
  // correlate after it: a failure. The second sees a steady level.
  for (int a = 0; a < 2; a++) {
    for (uint64_t k = 0; k < kAnalysis; k++) shadow_verifier_judge(v.get(), 0.3f, 0.3f, 0.3f, 0.3f);
    EXPECT_EQ(v->active, a == 1) << "analysis " << a;
  }
  EXPECT_EQ(v->last_corr, 1.0f);
}

TEST_F(ShadowVerifierTest, TwiceTheLevelIsCalibratedThenTrusted) {
  feed(2, 2.0f);
  EXPECT_FALSE(v->calibrated);
  EXPECT_EQ(v->cal_count, 2u);
  feed(1, 2.0f);
  EXPECT_TRUE(v->calibrated);
  EXPECT_NEAR(v->gain, 0.5f, 0.005f);
  EXPECT_FALSE(v->active);
  feed(1, 2.0f);
  EXPECT_TRUE(v->active);
  EXPECT_NEAR(v->last_ratio, 1.0f, 0.05f);
}

TEST_F(ShadowVerifierTest, UncorrelatedRemixIsNeverTrusted) {
  // Same mean level, but the re-mix swells at another rate: no lag lines up.
  for (uint64_t k = 0; k < 4 * kAnalysis; k++, t++) {
    const float c = canon_at(t);
    const float s = 0.3f + 0.2f * float(std::sin(2 * M_PI * double(t) / 4100.0));
    shadow_verifier_judge(v.get(), c, c, s, s);
  }
  EXPECT_FALSE(v->active);
  EXPECT_LT(v->last_corr, 0.5f);
  EXPECT_EQ(v->pass_count, 0u);
}

TEST_F(ShadowVerifierTest, ThreeFailuresWhileActiveDegrade) {
  // A level ratio above 5 cannot be calibrated away: a plain failure.
  feed(1, 1.0f);
  ASSERT_TRUE(v->active);
  feed(2, 6.0f);
  EXPECT_TRUE(v->active) << "two strikes are tolerated";
  EXPECT_EQ(v->strikes, 2u);
  feed(1, 6.0f);
  EXPECT_FALSE(v->active);
  EXPECT_EQ(v->degrade_count, 1u);
  EXPECT_EQ(v->passes_needed, 2u);
  EXPECT_EQ(v->strikes, 0u);
  EXPECT_NE(std::strstr(v->reason, "level ratio 6.00"), nullptr) << v->reason;
  // Trust comes back only after two passes now.
  feed(1, 1.0f / v->gain);
  EXPECT_FALSE(v->active);
  feed(1, 1.0f / v->gain);
  EXPECT_TRUE(v->active);
}

class SpuShadowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("PSX_AUDIO_SHADOW");
    psx_switches_reload();
    spu_shadow_set_enabled(0);
  }
};

TEST_F(SpuShadowTest, EnvironmentOverridesTheSetting) {
  struct Case {
    const char* env;  // nullptr: unset
    int setting;
    int enabled;
  } cases[] = {
      {nullptr, 0, 0}, {nullptr, 1, 1}, {"yes", 0, 1}, {"1", 0, 1},   {"on", 0, 1},
      {"True", 0, 1},  {"0", 1, 0},     {"off", 1, 0}, {"OFF", 1, 0}, {"false", 1, 0},
      {"", 1, 0},      {"no", 1, 0},
      // Not a flag word: the setting decides.
      {"N", 1, 1},     {"O", 0, 0},     {"2", 1, 1},   {"2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env)
      setenv("PSX_AUDIO_SHADOW", c.env, 1);
    else
      unsetenv("PSX_AUDIO_SHADOW");
    psx_switches_reload();
    spu_shadow_set_enabled(c.setting);
    EXPECT_EQ(spu_shadow_enabled(), c.enabled);
  }
}

void start_sine_voice() {
  std::vector<int16_t> pcm(28 * 100);
  for (size_t i = 0; i < pcm.size(); i++)
    pcm[i] = int16_t(12000 * std::sin(2 * M_PI * double(i) / 112.0));
  const auto adpcm = adpcm_encode(pcm, 0x03);
  std::memcpy(spu_get_ram_ptr() + 0x1000, adpcm.data(), adpcm.size());
  spu_get_ram_ptr()[0x1000 + 1] = 0x04;  // loop start at the first block
  setup_voice(0, 0x1000, 0x1000, 0x00FF, 0x5000);  // sustain falls slowly
  w(kMainL, 0x3FFF);
  w(kMainR, 0x3FFF);
  w(kCtrl, 0x8000);
  key_on(1);
}

// A voice playing a sine whose envelope slowly falls: the re-mix agrees with
// the console mix, is trusted after the first analysis, and then replaces the
// first 2048 frames of every block, never the rest.
TEST_F(SpuShadowTest, TrustedRemixReplacesOnlyTheFirst2048Frames) {
  spu_init();
  spu_shadow_set_enabled(1);
  spu_shadow_reset();
  start_sine_voice();
  for (uint32_t done = 0; done < kAnalysis; done += 1024) render(1024);
  SpuShadowInfo info;
  spu_shadow_get_info(&info);
  ASSERT_EQ(info.active, 1) << "corr " << info.last_corr << " ratio " << info.last_ratio;
  EXPECT_EQ(info.enabled, 1);

  std::vector<uint8_t> snap(kSpuSnapshotBytes);
  spu_snapshot_write(snap.data());
  const std::vector<uint8_t> ram(spu_get_ram_ptr(), spu_get_ram_ptr() + kSpuRamBytes);
  const auto remixed = render(3000);
  std::memcpy(spu_get_ram_ptr(), ram.data(), ram.size());
  ASSERT_EQ(spu_snapshot_read(snap.data(), kSpuSnapshotBytes), 1);
  spu_shadow_set_enabled(0);
  const auto canonical = render(3000);

  int differ = 0;
  double max_err = 0;
  for (size_t i = 0; i < 2048 * 2; i++) {
    differ += remixed[i] != canonical[i];
    max_err = std::max(max_err, std::fabs(double(remixed[i]) - canonical[i]));
  }
  EXPECT_GT(differ, 100) << "the first 2048 frames come from the re-mix";
  // Close, not equal: the console's interpolation is centred about two samples
  // behind the cubic one, a small phase offset at this pitch.
  EXPECT_LT(max_err, 2000) << "and agree with the console mix closely";
  EXPECT_TRUE(std::equal(remixed.begin() + 2048 * 2, remixed.end(), canonical.begin() + 2048 * 2))
      << "frames beyond the 2048th are never replaced";
}

// Loud CD audio, which the re-mix leaves out, drives the level ratio far
// below anything calibration accepts: after three failed analyses the re-mix
// is dropped with one message, and the console mix is heard again.
TEST_F(SpuShadowTest, RemixThatStopsAgreeingIsDroppedWithOneMessage) {
  spu_init();
  spu_shadow_set_enabled(1);
  spu_shadow_reset();
  start_sine_voice();
  for (uint32_t done = 0; done < kAnalysis; done += 1024) render(1024);
  SpuShadowInfo info;
  spu_shadow_get_info(&info);
  ASSERT_EQ(info.active, 1);

  std::vector<int16_t> cd(2 * 2048);
  for (size_t i = 0; i < cd.size(); i++) cd[i] = int16_t(i & 1 ? -30000 : 30000);
  w(kCdL, 0x7FFF);
  w(kCdR, 0x7FFF);
  w(kCtrl, 0x8001);
  testing::internal::CaptureStderr();
  // Blocks of 2048 frames: the verifier sees only the first 2048 of a block.
  for (uint32_t done = 0; done < 3 * kAnalysis; done += 2048) {
    spu_cd_audio_push(cd.data(), 2048);
    render(2048);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  spu_shadow_get_info(&info);
  EXPECT_EQ(info.active, 0) << info.last_ratio << " " << info.last_corr << " " << info.gain;
  EXPECT_EQ(info.degrade_count, 1u);
  EXPECT_NE(std::strstr(info.reason, "level ratio"), nullptr) << info.reason;
  size_t count = 0;
  for (size_t p = err.find("[spu_shadow] DEGRADED: reverting to canon SPU mix"); p != std::string::npos;
       p = err.find("[spu_shadow] DEGRADED", p + 1))
    count++;
  EXPECT_EQ(count, 1u) << err;

  // From here the output is the console mix.
  std::vector<uint8_t> snap(kSpuSnapshotBytes);
  spu_snapshot_write(snap.data());
  const std::vector<uint8_t> ram(spu_get_ram_ptr(), spu_get_ram_ptr() + kSpuRamBytes);
  spu_cd_audio_push(cd.data(), 1000);
  const auto with_shadow = render(1000);
  std::memcpy(spu_get_ram_ptr(), ram.data(), ram.size());
  ASSERT_EQ(spu_snapshot_read(snap.data(), kSpuSnapshotBytes), 1);
  spu_cd_audio_reset();
  spu_cd_audio_push(cd.data(), 1000);
  spu_shadow_set_enabled(0);
  EXPECT_EQ(render(1000), with_shadow);
}

}  // namespace
