#include "runtime/devices/audio_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kEnvRate = 0.0075f;
constexpr uint32_t kDecimation = 64;
constexpr uint32_t kLagSkip = 56;  // first canonical entry compared
constexpr uint32_t kMaxLag = 28;   // in steps of two entries

enum class Verdict { None, Pass, Fail, Calibrate };

// Best mean Pearson correlation over the lags; false when no lag had a channel
// with enough variation on both sides.
bool lag_correlation(const ShadowVerifier& v, double& best) {
  bool any = false;
  const uint32_t n = kShadowHistEntries - kLagSkip;
  for (uint32_t lag = 0; lag <= kMaxLag; lag++) {
    double sum = 0;
    int counted = 0;
    for (int ch = 0; ch < 2; ch++) {
      double mc = 0, ms = 0;
      for (uint32_t i = 0; i < n; i++) {
        mc += v.canon_hist[kLagSkip + i][ch];
        ms += v.shadow_hist[kLagSkip - 2 * lag + i][ch];
      }
      mc /= n;
      ms /= n;
      double sxy = 0, sxx = 0, syy = 0;
      for (uint32_t i = 0; i < n; i++) {
        const double x = v.canon_hist[kLagSkip + i][ch] - mc;
        const double y = v.shadow_hist[kLagSkip - 2 * lag + i][ch] - ms;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
      }
      if (sxx > 1e-12 && syy > 1e-12) {
        sum += sxy / std::sqrt(sxx * syy);
        counted++;
      }
    }
    if (counted) {
      const double value = sum / counted;
      if (!any || value > best) best = value;
      any = true;
    }
  }
  return any;
}

void degrade(ShadowVerifier& v, double corr, double ratio) {
  std::snprintf(v.reason, sizeof v.reason,
                "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported "
                "feature)",
                corr, ratio);
  v.passes_needed = std::min<uint32_t>(v.passes_needed * 2, 16);
  v.active = false;
  v.pass_count = 0;
  v.strikes = 0;
  v.degrade_count++;
}

void analyse(ShadowVerifier& v) {
  double mcl = 0, mcr = 0, msl = 0, msr = 0;
  for (uint32_t i = 0; i < kShadowHistEntries; i++) {
    mcl += v.canon_hist[i][0];
    mcr += v.canon_hist[i][1];
    msl += v.shadow_hist[i][0];
    msr += v.shadow_hist[i][1];
  }
  mcl /= kShadowHistEntries;
  mcr /= kShadowHistEntries;
  msl /= kShadowHistEntries;
  msr /= kShadowHistEntries;
  const double level = (mcl + mcr) / 2;
  if (level < 0.002) return;  // too quiet to judge
  const double ratio = ((msl + msr) / 2) / level;

  double spread = 0;
  for (uint32_t i = 0; i < kShadowHistEntries; i++) {
    const double dl = v.canon_hist[i][0] - mcl, dr = v.canon_hist[i][1] - mcr;
    spread += dl * dl + dr * dr;
  }
  spread /= kShadowHistEntries;
  const bool steady = spread <= 1e-10;
  double corr = 0;
  const bool has_corr = steady ? (corr = 1, true) : lag_correlation(v, corr);

  v.last_corr = has_corr ? float(corr) : 0.0f;
  v.last_ratio = float(ratio);
  const bool in_window = ratio >= 0.55 && ratio <= 1.6;

  Verdict verdict;
  if (!has_corr) {
    verdict = Verdict::Fail;
  } else if (!v.calibrated && corr >= 0.7) {
    if (ratio >= 0.85 && ratio <= 1.15)
      verdict = Verdict::Pass;
    else if ((ratio >= 0.2 && ratio < 0.85) || (ratio > 1.15 && ratio <= 5))
      verdict = v.cal_count <= 5 ? Verdict::Calibrate : (in_window ? Verdict::Pass : Verdict::Fail);
    else
      verdict = Verdict::Fail;
  } else {
    verdict = !in_window ? Verdict::Fail : (corr >= 0.5 ? Verdict::Pass : Verdict::Fail);
  }

  switch (verdict) {
    case Verdict::Pass:
      if (v.active) {
        v.strikes = v.strikes > 0 ? v.strikes - 1 : 0;
      } else if (++v.pass_count >= v.passes_needed) {
        v.active = true;
        v.strikes = 0;
      }
      break;
    case Verdict::Fail:
      if (v.active) {
        if (++v.strikes > 2) degrade(v, has_corr ? corr : 0.0, ratio);
      } else {
        v.pass_count = 0;
      }
      break;
    case Verdict::Calibrate: {
      v.cal_ratios[v.cal_count % 3] = float(ratio);
      v.cal_count++;
      if (v.cal_count >= 3) {
        const float m = (v.cal_ratios[0] + v.cal_ratios[1] + v.cal_ratios[2]) / 3.0f;
        bool consistent = m != 0.0f;
        for (float r : v.cal_ratios) consistent = consistent && std::fabs(r / m - 1.0f) < 0.1f;
        if (consistent) {
          v.gain = std::clamp(v.gain / m, 0.25f, 4.0f);
          v.calibrated = true;
          v.strikes = 0;
        }
      }
      break;
    }
    case Verdict::None: break;
  }
}

}  // namespace

void shadow_verifier_init(ShadowVerifier* v) {
  if (!v) return;
  std::memset(v, 0, sizeof(*v));
  v->gain = 1.0f;
  v->passes_needed = 1;
}

void shadow_verifier_judge(ShadowVerifier* v, float canon_l, float canon_r, float remix_l,
                           float remix_r) {
  if (!v) return;
  const float in[4] = {canon_l, canon_r, remix_l, remix_r};
  for (int i = 0; i < 4; i++) v->env[i] += (std::fabs(in[i]) - v->env[i]) * kEnvRate;
  if (++v->dec_count < kDecimation) return;
  v->dec_count = 0;
  v->canon_hist[v->hist_count][0] = v->env[0];
  v->canon_hist[v->hist_count][1] = v->env[1];
  v->shadow_hist[v->hist_count][0] = v->env[2];
  v->shadow_hist[v->hist_count][1] = v->env[3];
  if (++v->hist_count < kShadowHistEntries) return;
  analyse(*v);
  v->hist_count = 0;
}
