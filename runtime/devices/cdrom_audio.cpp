// CD-ROM audio: XA-ADPCM sectors decoded, resampled to 44,100 Hz and mixed
// through the CD volume matrix; CD-DA tracks played one raw sector per
// single-speed sector time. Both end in the SPU's CD-audio ring.
#include <algorithm>
#include <cstring>

#include "runtime/devices/audio_trace.h"
#include "runtime/devices/cdrom_internal.h"
#include "runtime/devices/iso_reader_c.h"
#include "runtime/devices/spu.h"

namespace cdrom_internal {

uint8_t cd_pending_vol[4] = {0x80, 0x00, 0x00, 0x80};
uint8_t cd_decode_vol[4] = {0x80, 0x00, 0x00, 0x80};

namespace {

constexpr int kMaxOut = 9408;
constexpr int32_t K0[4] = {0, 60, 115, 98};
constexpr int32_t K1[4] = {0, 0, -52, -55};

void (*s_audio_sink)(const int16_t*, int) = nullptr;

int16_t sat16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// 28 samples of one sound unit through history h (h[0] last, h[1] the one before).
void decode_unit(const uint8_t* group, int unit, int32_t h[2], int16_t* out, int stride) {
  const uint8_t param = group[4 + unit];
  const int range = param & 15;
  const int filter = (param >> 4) & 3;
  const int shift = range > 12 ? 0 : 12 - range;
  int32_t h1 = h[0], h2 = h[1];
  for (int i = 0; i < 28; i++) {
    const uint8_t byte = group[16 + i * 4 + (unit >> 1)];
    const int nib = (unit & 1) ? (byte >> 4) : (byte & 15);
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(nib) << 28) >> 28;
    const int32_t s = sat16(static_cast<int64_t>(n * (1 << shift)) + ((h1 * K0[filter] + h2 * K1[filter] + 32) >> 6));
    h2 = h1;
    h1 = s;
    out[i * stride] = static_cast<int16_t>(s);
  }
  h[0] = h1;
  h[1] = h2;
}

void silence_runs(const int16_t* frames, int count, int32_t lba, uint32_t flag) {
  int run = 0;
  for (int i = 0; i <= count; i++) {
    const bool zero = i < count && frames[2 * i] == 0 && frames[2 * i + 1] == 0;
    if (zero) {
      run++;
      continue;
    }
    if (run >= 64) {
      const uint32_t first = static_cast<uint32_t>(i - run);
      audio_trace_event(9, lba, (static_cast<uint32_t>(std::min(run, 0x3FFF)) | first << 14) + flag);
    }
    run = 0;
  }
}

}  // namespace

void apply_volume(int16_t* f, int count) {
  const uint8_t* v = cd_decode_vol;
  if (v[0] == 0x80 && v[1] == 0 && v[2] == 0 && v[3] == 0x80) return;
  for (int i = 0; i < count; i++) {
    const int32_t l = f[2 * i], r = f[2 * i + 1];
    f[2 * i] = sat16(((l * v[0]) >> 7) + ((r * v[2]) >> 7));
    f[2 * i + 1] = sat16(((r * v[3]) >> 7) + ((l * v[1]) >> 7));
  }
}

void audio_push(int16_t* frames, int count) {
  if (s_audio_sink) s_audio_sink(frames, count);
  spu_cd_audio_push(frames, count);
}

int maybe_deliver_xa_audio(const uint8_t* raw, int32_t lba, const uint8_t hdr[5]) {
  if (!(g_drive.mode_reg & 0x40) || g_drive.cd_muted || hdr[0] != 2 || (hdr[3] & 0x44) != 0x44) return 0;
  const uint8_t file = hdr[1], channel = hdr[2], submode = hdr[3], coding = hdr[4];
  (void)submode;
  const uint32_t tag = static_cast<uint32_t>(file) << 16 | channel << 8 | coding;
  if ((g_drive.mode_reg & 0x08) && (file != g_drive.filter_file || channel != g_drive.filter_channel)) {
    trace_cdrom('a', 0, tag);
    return 0;
  }
  const int rate_code = (coding >> 2) & 3;
  if (rate_code >= 2 || (coding & 0x30)) {
    trace_cdrom('X', 0, tag);
    return 0;
  }
  const int rate = rate_code == 0 ? 37800 : 18900;
  const bool stereo = coding & 1;
  if (!(g_drive.xa_stream_active && file == g_drive.xa_stream_file && channel == g_drive.xa_stream_channel &&
        coding == g_drive.xa_stream_coding)) {
    g_drive.xa_hist_l[0] = g_drive.xa_hist_l[1] = g_drive.xa_hist_r[0] = g_drive.xa_hist_r[1] = 0;
    g_drive.xa_stream_file = file;
    g_drive.xa_stream_channel = channel;
    g_drive.xa_stream_coding = coding;
    g_drive.xa_stream_active = 1;
  }
  static int16_t src[4032 * 2];
  int frames = 0;
  for (int g = 0; g < 18; g++) {
    const uint8_t* group = raw + 24 + g * 128;
    if (stereo) {
      for (int k = 0; k < 4; k++) {
        int16_t* base = src + 2 * frames;
        decode_unit(group, 2 * k, g_drive.xa_hist_l, base, 2);
        decode_unit(group, 2 * k + 1, g_drive.xa_hist_r, base + 1, 2);
        frames += 28;
      }
    } else {
      int16_t mono[28];
      for (int u = 0; u < 8; u++) {
        decode_unit(group, u, g_drive.xa_hist_l, mono, 1);
        for (int i = 0; i < 28; i++) src[2 * (frames + i)] = src[2 * (frames + i) + 1] = mono[i];
        frames += 28;
      }
    }
  }
  if (!stereo) {
    g_drive.xa_hist_r[0] = g_drive.xa_hist_l[0];
    g_drive.xa_hist_r[1] = g_drive.xa_hist_l[1];
  }
  silence_runs(src, frames, lba, 0);
  static int16_t out[kMaxOut * 2];
  int n = 0;
  int64_t p = 0;
  int j = 0;
  while (j < frames && n < kMaxOut) {
    const int k = j + 1 < frames ? j + 1 : j;
    for (int ch = 0; ch < 2; ch++) {
      const int64_t a = src[2 * j + ch], b = src[2 * k + ch];
      out[2 * n + ch] = static_cast<int16_t>(a + (b - a) * p / 44100);
    }
    n++;
    p += rate;
    if (p >= 44100) {
      j++;
      p -= 44100;
    }
  }
  apply_volume(out, n);
  silence_runs(out, n, lba, 0x10000000u);
  audio_push(out, n);
  trace_cdrom('A', 0, static_cast<uint32_t>(file) << 24 | channel << 16 | coding << 8 | ((n >> 5) & 0xFF));
  return 1;
}

void process_cdda_stream(uint32_t cycles) {
  if (g_drive.cdda_playing) {
    g_drive.cdda_delay -= static_cast<int32_t>(std::min<uint32_t>(cycles, 0x7FFFFFFF));
    for (int k = 0; g_drive.cdda_delay <= 0 && k < 16; k++) {
      static uint8_t raw[2352];
      if (g_drive.cdda_lba < 0 || !iso_read_raw_sector(iso_handle, static_cast<uint32_t>(g_drive.cdda_lba), raw, sizeof raw))
        std::memset(raw, 0, sizeof raw);
      int16_t f[588 * 2];
      for (int i = 0; i < 588 * 2; i++) f[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
      const int32_t start = static_cast<int32_t>(iso_track_start_lba(iso_handle, g_drive.cdda_track));
      const int32_t a = std::max(g_drive.cdda_lba + 150, 0);
      if ((g_drive.mode_reg & 0x04) && !outstanding() && (a % 75) % 10 == 0) {
        int peak = 0;
        for (int i = 0; i < 588; i++) peak = std::max(peak, std::abs(static_cast<int>(f[2 * i])));
        peak = std::min(peak, 0x7FFF);
        uint8_t r[8];
        r[0] = g_drive.stat_reg;
        r[1] = bcd(g_drive.cdda_track);
        r[2] = g_drive.cdda_lba >= start ? 1 : 0;
        if (((a % 75) / 10) & 1) {
          const int32_t rel = std::abs(g_drive.cdda_lba - start);
          r[3] = bcd(rel / 4500);
          r[4] = static_cast<uint8_t>(bcd(rel / 75 % 60) | 0x80);
          r[5] = bcd(rel % 75);
        } else {
          r[3] = bcd(a / 4500);
          r[4] = bcd(a / 75 % 60);
          r[5] = bcd(a % 75);
        }
        r[6] = static_cast<uint8_t>(peak);
        r[7] = static_cast<uint8_t>(peak >> 8);
        g_drive.response_read = 0;
        post_irq(1, r, 8);
      }
      if (g_drive.cd_muted) std::memset(f, 0, sizeof f);
      apply_volume(f, 588);
      audio_push(f, 588);
      g_drive.cdda_sectors_played++;
      trace_cdrom('a', 0, static_cast<uint32_t>(g_drive.cdda_lba), static_cast<uint8_t>(g_drive.cdda_track));
      g_drive.cdda_delay += static_cast<int32_t>(kSectorCycles);
      g_drive.cdda_lba++;
      const int tracks = iso_track_count(iso_handle);
      const int32_t end = (g_drive.cdda_track >= 1 && g_drive.cdda_track <= tracks - 1)
                              ? static_cast<int32_t>(iso_track_pregap_lba(iso_handle, g_drive.cdda_track + 1))
                              : static_cast<int32_t>(iso_sector_count(iso_handle));
      if (g_drive.cdda_lba < end) continue;
      const int next = g_drive.cdda_track + 1;
      if ((g_drive.mode_reg & 0x02) || next > tracks || !iso_track_is_audio(iso_handle, next)) {
        g_drive.cdda_playing = 0;
        g_drive.cdda_track = 0;
        g_drive.cdda_delay = 0;
        g_drive.stat_reg &= 0x7F;
        if (!outstanding()) {
          g_drive.response_read = 0;
          post_irq(4, &g_drive.stat_reg, 1);
        } else {
          g_drive.cdda_data_end_pending = 1;
        }
        break;
      }
      g_drive.cdda_track = next;
    }
    if (g_drive.cdda_playing && g_drive.cdda_delay <= 0) g_drive.cdda_delay = static_cast<int32_t>(kSectorCycles);
  }
  if (g_drive.cdda_data_end_pending && !outstanding()) {
    g_drive.cdda_data_end_pending = 0;
    g_drive.response_read = 0;
    post_irq(4, &g_drive.stat_reg, 1);
  }
}

}  // namespace cdrom_internal

void cdrom_debug_set_audio_sink(void (*sink)(const int16_t*, int)) { cdrom_internal::s_audio_sink = sink; }
