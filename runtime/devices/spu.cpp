#include "runtime/devices/spu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/record_codec.h"
#include "runtime/devices/audio_trace.h"
#include "runtime/devices/crc32.h"
#include "runtime/devices/spu_shadow.h"

const int16_t spu_gauss_table[512] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3,
    3, 4, 4, 5, 5, 6, 7, 7, 8, 9, 9, 10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 21, 22, 24, 25, 27, 28, 30, 32, 33, 35, 37,
    39, 41, 44, 46, 48, 51, 53, 56, 58, 61, 64, 67, 70, 73, 77, 80,
    84, 87, 91, 95, 99, 103, 107, 111, 116, 120, 125, 130, 135, 140, 145, 150,
    156, 161, 167, 173, 179, 186, 192, 199, 205, 212, 219, 227, 234, 242, 250, 257,
    266, 274, 283, 291, 300, 309, 319, 328, 338, 348, 358, 369, 379, 390, 401, 412,
    424, 436, 448, 460, 473, 485, 498, 512, 525, 539, 553, 567, 582, 597, 612, 627,
    643, 659, 675, 692, 708, 726, 743, 761, 779, 797, 816, 835, 854, 874, 894, 914,
    935, 956, 977, 999, 1020, 1043, 1066, 1089, 1112, 1136, 1160, 1184, 1209, 1234, 1260, 1286,
    1312, 1339, 1366, 1394, 1422, 1450, 1479, 1508, 1537, 1567, 1598, 1628, 1660, 1691, 1723, 1756,
    1789, 1822, 1856, 1890, 1924, 1959, 1995, 2031, 2067, 2104, 2141, 2179, 2217, 2256, 2295, 2334,
    2374, 2415, 2456, 2497, 2539, 2582, 2624, 2668, 2712, 2756, 2801, 2846, 2892, 2938, 2985, 3032,
    3079, 3128, 3176, 3225, 3275, 3325, 3376, 3427, 3479, 3531, 3584, 3637, 3691, 3745, 3799, 3855,
    3910, 3967, 4023, 4081, 4138, 4197, 4255, 4315, 4374, 4435, 4495, 4557, 4619, 4681, 4744, 4807,
    4871, 4935, 5000, 5065, 5131, 5197, 5264, 5332, 5399, 5468, 5536, 5606, 5676, 5746, 5817, 5888,
    5959, 6032, 6104, 6177, 6251, 6325, 6400, 6475, 6550, 6626, 6702, 6779, 6856, 6934, 7012, 7091,
    7170, 7249, 7329, 7409, 7490, 7571, 7653, 7735, 7817, 7900, 7983, 8066, 8150, 8234, 8319, 8404,
    8489, 8575, 8661, 8748, 8834, 8922, 9009, 9097, 9185, 9273, 9362, 9451, 9541, 9630, 9720, 9811,
    9901, 9992, 10083, 10174, 10266, 10358, 10450, 10542, 10635, 10727, 10820, 10913, 11007, 11100, 11194, 11288,
    11382, 11476, 11571, 11665, 11760, 11855, 11950, 12045, 12140, 12236, 12331, 12427, 12522, 12618, 12714, 12809,
    12905, 13001, 13097, 13193, 13289, 13385, 13481, 13577, 13673, 13769, 13865, 13961, 14056, 14152, 14248, 14343,
    14439, 14534, 14630, 14725, 14820, 14915, 15010, 15104, 15199, 15293, 15387, 15481, 15575, 15669, 15762, 15855,
    15948, 16041, 16133, 16226, 16317, 16409, 16500, 16592, 16682, 16773, 16863, 16953, 17042, 17131, 17220, 17308,
    17396, 17484, 17571, 17658, 17744, 17830, 17916, 18001, 18086, 18170, 18254, 18337, 18420, 18502, 18584, 18665,
    18746, 18826, 18905, 18985, 19063, 19141, 19219, 19295, 19372, 19447, 19522, 19597, 19671, 19744, 19816, 19888,
    19959, 20030, 20100, 20169, 20238, 20306, 20373, 20439, 20505, 20570, 20634, 20698, 20760, 20822, 20884, 20944,
    21004, 21063, 21121, 21178, 21235, 21290, 21345, 21399, 21452, 21505, 21556, 21607, 21657, 21706, 21754, 21801,
    21848, 21893, 21938, 21982, 22025, 22066, 22107, 22148, 22187, 22225, 22262, 22299, 22334, 22369, 22402, 22435,
    22467, 22498, 22527, 22556, 22584, 22611, 22637, 22662, 22686, 22709, 22731, 22752, 22772, 22791, 22809, 22826,
    22842, 22857, 22872, 22885, 22897, 22908, 22918, 22927, 22935, 22942, 22948, 22953, 22957, 22960, 22962, 22963,
};

namespace {

constexpr uint32_t kRegBase = 0x1F801C00;
constexpr uint32_t kRamMask = 0x7FFFF;

// Register word indexes ((address - 0x1F801C00) / 2).
constexpr uint32_t R_MAIN_L = 0x180 / 2, R_MAIN_R = 0x182 / 2;
constexpr uint32_t R_REV_OUT_L = 0x184 / 2, R_REV_OUT_R = 0x186 / 2;
constexpr uint32_t R_KON_LO = 0x188 / 2, R_KON_HI = 0x18A / 2;
constexpr uint32_t R_KOFF_LO = 0x18C / 2, R_KOFF_HI = 0x18E / 2;
constexpr uint32_t R_PMON_LO = 0x190 / 2, R_PMON_HI = 0x192 / 2;
constexpr uint32_t R_NON_LO = 0x194 / 2, R_NON_HI = 0x196 / 2;
constexpr uint32_t R_EON_LO = 0x198 / 2, R_EON_HI = 0x19A / 2;
constexpr uint32_t R_ENDX_LO = 0x19C / 2, R_ENDX_HI = 0x19E / 2;
constexpr uint32_t R_REV_MBASE = 0x1A2 / 2;
constexpr uint32_t R_IRQ_ADDR = 0x1A4 / 2;
constexpr uint32_t R_XFER_ADDR = 0x1A6 / 2;
constexpr uint32_t R_XFER_DATA = 0x1A8 / 2;
constexpr uint32_t R_CTRL = 0x1AA / 2;
constexpr uint32_t R_STATUS = 0x1AE / 2;
constexpr uint32_t R_CD_L = 0x1B0 / 2, R_CD_R = 0x1B2 / 2;
constexpr uint32_t R_CUR_MAIN_L = 0x1B8 / 2, R_CUR_MAIN_R = 0x1BA / 2;
// Reverb configuration.
constexpr uint32_t R_DAP1 = 0x1C0 / 2, R_DAP2 = 0x1C2 / 2;
constexpr uint32_t R_GREFL = 0x1C4 / 2;
constexpr uint32_t R_GCOMB1 = 0x1C6 / 2, R_GCOMB2 = 0x1C8 / 2, R_GCOMB3 = 0x1CA / 2, R_GCOMB4 = 0x1CC / 2;
constexpr uint32_t R_GWALL = 0x1CE / 2;
constexpr uint32_t R_GAP1 = 0x1D0 / 2, R_GAP2 = 0x1D2 / 2;
constexpr uint32_t R_REFL_L = 0x1D4 / 2, R_REFL_R = 0x1D6 / 2;
constexpr uint32_t R_COMB1_L = 0x1D8 / 2, R_COMB1_R = 0x1DA / 2;
constexpr uint32_t R_COMB2_L = 0x1DC / 2, R_COMB2_R = 0x1DE / 2;
constexpr uint32_t R_REFLSRC_L = 0x1E0 / 2, R_REFLSRC_R = 0x1E2 / 2;
constexpr uint32_t R_CROSS_L = 0x1E4 / 2, R_CROSS_R = 0x1E6 / 2;
constexpr uint32_t R_COMB3_L = 0x1E8 / 2, R_COMB3_R = 0x1EA / 2;
constexpr uint32_t R_COMB4_L = 0x1EC / 2, R_COMB4_R = 0x1EE / 2;
constexpr uint32_t R_CROSSSRC_L = 0x1F0 / 2, R_CROSSSRC_R = 0x1F2 / 2;
constexpr uint32_t R_AP1_L = 0x1F4 / 2, R_AP1_R = 0x1F6 / 2;
constexpr uint32_t R_AP2_L = 0x1F8 / 2, R_AP2_R = 0x1FA / 2;
constexpr uint32_t R_GIN_L = 0x1FC / 2, R_GIN_R = 0x1FE / 2;

// Per-voice register offsets (words).
constexpr uint32_t V_VOL_L = 0, V_VOL_R = 1, V_PITCH = 2, V_START = 3, V_ADSR_LO = 4,
                   V_ADSR_HI = 5, V_ENV = 6, V_LOOP = 7;

constexpr uint16_t CTRL_ENABLE = 0x8000, CTRL_REVERB = 0x0080, CTRL_IRQ = 0x0040,
                   CTRL_CD_REVERB = 0x0004, CTRL_CD = 0x0001;

constexpr int16_t kFilterC1[16] = {0, 60, 115, 98, 122};
constexpr int16_t kFilterC2[16] = {0, 0, -52, -55, -60};

struct SpuSweepEnv {
  int16_t level;
  int32_t counter;
};

struct SpuVoice {
  int32_t active;
  uint32_t cur_addr;
  uint32_t repeat_addr;
  // The interpolation window: prev[0..2] (last three samples of the previous
  // block) followed by samples[0..27] of the current block, contiguous.
  int16_t window[31];
  int32_t sample_idx;
  uint32_t phase;
  int16_t hist1, hist2;
  uint8_t flags;
  uint16_t env;
  int32_t env_counter;
  uint8_t env_phase;

  int16_t* samples() { return window + 3; }
  int16_t* prev() { return window; }
};

uint16_t spu_regs[256];
uint8_t spu_ram[kSpuRamBytes];
SpuVoice voices[kSpuVoices];
SpuSweepEnv sweep_main_env[2];
SpuSweepEnv sweep_voice_env[kSpuVoices][2];
uint32_t transfer_addr;
uint32_t kon_latch, koff_latch;
uint32_t endx_latch;
uint8_t irq_flag;
uint32_t key_on_count;

// Noise generator.
uint16_t noise_lfsr;
int32_t noise_timer;

// Reverb.
uint32_t rev_cur;
int32_t rev_out_l, rev_out_r;
uint8_t rev_phase;
int32_t rev_in_hold_l, rev_in_hold_r;

// Mixer.
uint32_t capture_pos;
uint64_t render_frames, nonzero_frames;
int32_t peak, last_peak;
int16_t s_voice_sum[kSpuMaxTapFrames * 2];

// CD-audio ring.
int16_t cd_ring[kSpuCdRingFrames * 2];
uint32_t cd_read_pos, cd_write_pos, cd_frame_count;
uint64_t cd_push_frames, cd_overflow_frames, cd_underflow_frames;

// Event log, allocated on first record.
SpuEvent* s_events;
uint32_t s_event_idx;
uint64_t s_event_seq;

uint8_t* s_digest_buf;

inline int32_t clamp16(int64_t v) { return int32_t(std::clamp<int64_t>(v, -0x8000, 0x7FFF)); }
// The same for sums known to fit in 32 bits (the voice path).
inline int32_t clamp16_32(int32_t v) { return v < -0x8000 ? -0x8000 : (v > 0x7FFF ? 0x7FFF : v); }
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint16_t& vreg(uint32_t v, uint32_t r) { return spu_regs[v * 8 + r]; }
inline uint32_t reg_pair(uint32_t lo) { return spu_regs[lo] | uint32_t(spu_regs[lo + 1]) << 16; }

inline uint32_t current_frame() { return uint32_t(s_frame_count); }

// Effective level of a volume register: its sweep level in sweep mode, else
// the register doubled (as 16 bits).
inline int16_t effective_volume(uint16_t reg, const SpuSweepEnv& e) {
  return (reg & 0x8000) ? e.level : int16_t(uint16_t(reg << 1));
}

void event_record(uint8_t kind, uint8_t voice, uint32_t value) {
  if (!s_events) {
    s_events = static_cast<SpuEvent*>(std::calloc(kSpuEventCapacity, sizeof(SpuEvent)));
    if (!s_events) return;
  }
  SpuEvent& e = s_events[s_event_idx & (kSpuEventCapacity - 1)];
  e = SpuEvent{};
  e.seq = s_event_seq;
  e.frame = current_frame();
  e.kind = kind;
  e.voice = voice;
  e.value = value;
  if (voice < kSpuVoices) {
    e.pitch = vreg(voice, V_PITCH);
    e.adsr_lo = vreg(voice, V_ADSR_LO);
    e.adsr_hi = vreg(voice, V_ADSR_HI);
    e.vol_l = vreg(voice, V_VOL_L);
    e.vol_r = vreg(voice, V_VOL_R);
  }
  s_event_seq++;
  s_event_idx++;
}

// The sound-RAM address interrupt: callers run it only while control bit 6 is set.
void irq_check(uint32_t a, uint32_t n) {
  if (irq_flag) return;
  a &= kRamMask;
  const uint16_t target = spu_regs[R_IRQ_ADDR];
  const uint32_t last = (a + n - 1) >> 3;
  for (uint32_t unit = a >> 3; unit <= last; unit++) {
    if (uint16_t(unit) == target) {
      irq_flag = 1;
      psx_irq_raise(9, int32_t(unit * 8));
      event_record(SPU_EV_IRQ, 0xFF, unit * 8);
      return;
    }
  }
}

inline void irq_touch(uint32_t a, uint32_t n) {
  if (spu_regs[R_CTRL] & CTRL_IRQ) irq_check(a, n);
}

// ---- rate rule shared by the envelope and the volume sweeps ----

// One step of a level at rate r with base step s. `test_level` decides the
// slow-down of exponential increase, `scale_level` scales exponential
// decrease; `stall_rate` is the rate at which a zero increment stays zero.
// Returns true when the counter fired (the level was updated).
inline bool rate_step(int32_t r, int32_t s, bool exponential, bool decrease, int32_t test_level,
                      int32_t scale_level, int32_t stall_rate, int32_t& level, int32_t& counter) {
  // At the stall rate the increment is 0 on every path: nothing moves.
  if (r == stall_rate) return false;
  const int32_t k = r >> 2;
  int32_t inc;
  if (k < 11) {
    s <<= (11 - k);
    inc = 0x8000;
  } else {
    inc = 0x8000 >> (k - 11);
  }
  if (exponential && !decrease && test_level > 0x5FFF) {
    if (r <= 39) {
      s >>= 2;
    } else if (r <= 43) {
      s >>= 1;
      inc = 0x4000;
    } else if (r <= 47) {
      inc = 0x2000;
    } else {
      inc >>= 2;
    }
  } else if (exponential && decrease) {
    s = int32_t((int64_t(s) * int16_t(scale_level)) >> 15);
  }
  if (inc == 0) inc = 1;
  counter += inc;
  if (!(counter & 0x8000)) return false;
  counter = 0;
  level = std::clamp(level + s, 0, 0x7FFF);
  return true;
}

void sweep_env_step(SpuSweepEnv& e, uint16_t v) {
  const bool exponential = v & 0x4000, decrease = v & 0x2000, negative = v & 0x1000;
  const int32_t r = v & 0x7F;
  const int32_t s = decrease ? -8 + (r & 3) : 7 - (r & 3);
  const int32_t cur = negative ? -int32_t(e.level) : int32_t(e.level);
  int32_t m = std::clamp(cur, 0, 0x7FFF);
  if (rate_step(r, s, exponential, decrease, cur, m, 0x7F, m, e.counter))
    e.level = int16_t(negative ? -m : m);
}

inline void env_step(SpuVoice& v, uint32_t adsr) {
  int32_t level = v.env;
  // A full attack turns into decay and this frame's step is a decay step.
  if (v.env_phase == 0 && v.env == 0x7FFF) v.env_phase = 1;
  switch (v.env_phase) {
    case 0: {
      const int32_t r = (adsr >> 8) & 0x7F;
      rate_step(r, 7 - (r & 3), adsr & 0x8000, false, level & 0x7FFF, level, 0x7F, level,
                v.env_counter);
      break;
    }
    case 1: {
      const int32_t r = ((adsr >> 4) & 0xF) * 4;
      if (rate_step(r, -8, true, true, level, level, 0x7F, level, v.env_counter) &&
          level < int32_t(((adsr & 0xF) + 1) * 0x800))
        v.env_phase = 2;
      break;
    }
    case 2: {
      const int32_t r = (adsr >> 22) & 0x7F;
      if (r == 0x7F) return;  // a held sustain: the common case
      const bool decrease = adsr & (1u << 30);
      const int32_t s = decrease ? -8 + (r & 3) : 7 - (r & 3);
      rate_step(r, s, adsr & (1u << 31), decrease, level & 0x7FFF, level, 0x7F, level,
                v.env_counter);
      break;
    }
    case 3: {
      const int32_t r = ((adsr >> 16) & 0x1F) * 4;
      rate_step(r, -8, adsr & (1u << 21), true, level, level, 0x7C, level, v.env_counter);
      v.env = uint16_t(level);
      if (v.env == 0) v.active = 0;
      return;
    }
    default: return;
  }
  v.env = uint16_t(level);
}

void noise_step(uint16_t ctrl) {
  noise_timer -= int32_t((ctrl >> 8) & 3) + 4;
  if (noise_timer < 0) {
    const int32_t period = 0x20000 >> ((ctrl >> 10) & 0xF);
    noise_timer += period;
    const uint16_t o = noise_lfsr;
    const uint16_t fb = ~((o >> 15) ^ (o >> 12) ^ (o >> 11) ^ (o >> 10)) & 1;
    noise_lfsr = uint16_t(o << 1 | fb);
    if (noise_timer < 0) noise_timer += period;
  }
}

// ---- voice engine ----

void block_fetch(uint32_t n, SpuVoice& v) {
  if (v.flags & 0x01) {
    v.cur_addr = v.repeat_addr & kRamMask;
    if (v.flags & 0x02) {
      spu_event_record(SPU_EV_END_LOOP, uint8_t(n), v.repeat_addr);
    } else {
      spu_event_record(SPU_EV_END_STOP, uint8_t(n), v.repeat_addr);
      v.env_phase = 3;
      v.env_counter = 0;
      v.env = 0;
    }
  }
  // Blocks are 16-byte aligned; the mask keeps any restored address in RAM.
  const uint32_t addr = v.cur_addr & 0x7FFF0;
  irq_touch(addr, 16);
  const uint8_t* b = spu_ram + addr;
  const uint32_t shift = std::min<uint32_t>(b[0] & 0xF, 12);
  const uint32_t filter = b[0] >> 4;
  const int32_t c1 = kFilterC1[filter], c2 = kFilterC2[filter];
  const uint8_t new_flags = b[1];

  int16_t* w = v.window;
  w[0] = w[28];
  w[1] = w[29];
  w[2] = w[30];
  int32_t h1 = v.hist1, h2 = v.hist2;
  int16_t* out = v.samples();
  for (int i = 0; i < 14; i++) {
    const uint8_t byte = b[2 + i];
    for (int half = 0; half < 2; half++) {
      const int32_t nib = int16_t(uint16_t(((byte >> (4 * half)) & 0xF) << 12));
      const int32_t s = clamp16_32((nib >> shift) + ((h1 * c1 + h2 * c2 + 32) >> 6));
      h2 = h1;
      h1 = s;
      *out++ = int16_t(s);
    }
  }
  v.hist1 = int16_t(h1);
  v.hist2 = int16_t(h2);
  v.flags = new_flags;
  v.sample_idx = 0;
  v.cur_addr = (addr + 16) & kRamMask;
  if (new_flags & 0x04) {
    v.repeat_addr = addr;
    vreg(n, V_LOOP) = uint16_t(addr >> 3);
  }
  if (new_flags & 0x01) endx_latch |= 1u << n;
}

inline int32_t voice_sample(const SpuVoice& v, bool noise) {
  int32_t raw;
  if (noise) {
    raw = int16_t(noise_lfsr);
  } else {
    const uint32_t i = (v.phase >> 4) & 0xFF;
    const int16_t* w = v.window + v.sample_idx;
    const int32_t sum = spu_gauss_table[255 - i] * w[0] + spu_gauss_table[511 - i] * w[1] +
                        spu_gauss_table[256 + i] * w[2] + spu_gauss_table[i] * w[3];
    raw = int16_t(uint16_t(uint32_t(sum >> 15)));
  }
  return clamp16_32((raw * int32_t(v.env)) >> 15);
}

// Whole steps move to the next samples; those that do not fit in the block
// stay in the counter until the next block is decoded.
inline void pitch_step(SpuVoice& v, uint16_t pitch) {
  v.phase += pitch & 0x3FFF;
  const uint32_t room = uint32_t(28 - std::min(v.sample_idx, 28));
  const uint32_t take = std::min(v.phase >> 12, room);
  v.phase -= take << 12;
  v.sample_idx += int32_t(take);
}

void key_on(uint32_t mask) {
  for (uint32_t n = 0; n < kSpuVoices; n++) {
    if (!(mask & (1u << n))) continue;
    SpuVoice& v = voices[n];
    v = SpuVoice{};
    v.active = 1;
    v.sample_idx = 28;
    v.cur_addr = (uint32_t(vreg(n, V_START)) * 8) & 0x7FFF0;
    v.repeat_addr = (uint32_t(vreg(n, V_LOOP)) * 8) & 0x7FFF0;
    endx_latch &= ~(1u << n);
    key_on_count++;
    spu_event_record(SPU_EV_KEYON, uint8_t(n), v.cur_addr);
  }
}

void key_off(uint32_t mask) {
  for (uint32_t n = 0; n < kSpuVoices; n++) {
    if (!(mask & (1u << n)) || !voices[n].active) continue;
    spu_event_record(SPU_EV_KEYOFF, uint8_t(n), voices[n].cur_addr);
    voices[n].env_phase = 3;
    voices[n].env_counter = 0;
  }
}

// ---- reverb ----

inline uint32_t rev_addr(uint32_t reg, int64_t o) {
  const int64_t base = int64_t(spu_regs[R_REV_MBASE]) * 8;
  const int64_t size = 0x80000 - base;
  const int64_t x = int64_t(rev_cur) - base + int64_t(spu_regs[reg]) * 8 + o;
  int64_t m;
  // Usually within one wrap of the area; the division is for small areas.
  if (x >= 0 && x < size)
    m = x;
  else if (x >= size && x < 2 * size)
    m = x - size;
  else if (x < 0 && x >= -size)
    m = x + size;
  else {
    m = x % size;
    if (m < 0) m += size;
  }
  return uint32_t(base + m) & 0x7FFFE;
}

int32_t rev_read(uint32_t reg, int64_t o) {
  const uint32_t a = rev_addr(reg, o);
  irq_touch(a, 2);
  return int16_t(rd16(spu_ram + a));
}
int32_t rev_read(uint32_t reg) { return rev_read(reg, 0); }

void rev_write(uint32_t reg, int64_t value) {
  const uint32_t a = rev_addr(reg, 0);
  irq_touch(a, 2);
  const uint16_t v = uint16_t(clamp16(value));
  spu_ram[a] = uint8_t(v);
  spu_ram[a + 1] = uint8_t(v >> 8);
}

inline int64_t g(uint32_t reg) { return int16_t(spu_regs[reg]); }

void reverb_tick(int32_t in_l, int32_t in_r, bool write) {
  const int64_t wall = g(R_GWALL), refl = g(R_GREFL);
  const int64_t lin = (g(R_GIN_L) * in_l) >> 15, rin = (g(R_GIN_R) * in_r) >> 15;
  {
    // Same-side and cross-side reflections: each reads the word before its
    // write address and its source, then (when enabled) writes.
    struct Refl {
      uint32_t dst, src;
      int64_t in;
      bool cross;
    };
    const Refl refls[4] = {{R_REFL_L, R_REFLSRC_L, lin, false},
                           {R_REFL_R, R_REFLSRC_R, rin, false},
                           {R_CROSS_L, R_CROSSSRC_R, lin, true},
                           {R_CROSS_R, R_CROSSSRC_L, rin, true}};
    for (const Refl& rf : refls) {
      const int64_t p = rev_read(rf.dst, -2);
      const int64_t s = rev_read(rf.src);
      if (write) rev_write(rf.dst, p + ((((s * wall) >> 15) + rf.in - p) * refl >> 15));
    }
  }
  int32_t lc = 0, rc = 0;
  lc += int32_t((g(R_GCOMB1) * rev_read(R_COMB1_L)) >> 15);
  lc += int32_t((g(R_GCOMB2) * rev_read(R_COMB2_L)) >> 15);
  lc += int32_t((g(R_GCOMB3) * rev_read(R_COMB3_L)) >> 15);
  lc += int32_t((g(R_GCOMB4) * rev_read(R_COMB4_L)) >> 15);
  rc += int32_t((g(R_GCOMB1) * rev_read(R_COMB1_R)) >> 15);
  rc += int32_t((g(R_GCOMB2) * rev_read(R_COMB2_R)) >> 15);
  rc += int32_t((g(R_GCOMB3) * rev_read(R_COMB3_R)) >> 15);
  rc += int32_t((g(R_GCOMB4) * rev_read(R_COMB4_R)) >> 15);

  auto all_pass = [write](int64_t in, uint32_t reg, uint32_t delay_reg, uint32_t gain_reg) {
    const int64_t gain = g(gain_reg);
    const int64_t back = -int64_t(spu_regs[delay_reg]) * 8;
    const int64_t x = in - ((rev_read(reg, back) * gain) >> 15);
    if (write) rev_write(reg, x);
    return rev_read(reg, back) + ((clamp16(x) * gain) >> 15);
  };
  const int64_t l1 = all_pass(lc, R_AP1_L, R_DAP1, R_GAP1);
  const int64_t r1 = all_pass(rc, R_AP1_R, R_DAP1, R_GAP1);
  const int64_t l2 = all_pass(l1, R_AP2_L, R_DAP2, R_GAP2);
  const int64_t r2 = all_pass(r1, R_AP2_R, R_DAP2, R_GAP2);
  rev_out_l = int32_t((clamp16(l2) * g(R_REV_OUT_L)) >> 15);
  rev_out_r = int32_t((clamp16(r2) * g(R_REV_OUT_R)) >> 15);

  const uint32_t base = uint32_t(spu_regs[R_REV_MBASE]) * 8;
  rev_cur = (rev_cur + 2) & 0x7FFFE;
  if (rev_cur < base) rev_cur = base;
}

// The reverb runs at half the output rate on the mean of two input frames.
inline void reverb_clock(int32_t in_l, int32_t in_r, bool write, int32_t& out_l, int32_t& out_r) {
  if (rev_phase == 0) {
    rev_in_hold_l = in_l;
    rev_in_hold_r = in_r;
    out_l = rev_out_l;
    out_r = rev_out_r;
    rev_phase = 1;
  } else {
    const int32_t pl = rev_out_l, pr = rev_out_r;
    reverb_tick(clamp16((int64_t(in_l) + rev_in_hold_l) >> 1),
                clamp16((int64_t(in_r) + rev_in_hold_r) >> 1), write);
    out_l = (pl + rev_out_l) >> 1;
    out_r = (pr + rev_out_r) >> 1;
    rev_phase = 0;
  }
}

inline void ram_put16(uint32_t a, int16_t v) {
  spu_ram[a & kRamMask] = uint8_t(uint16_t(v));
  spu_ram[(a + 1) & kRamMask] = uint8_t(uint16_t(v) >> 8);
}

// ---- snapshot field list ----

// The scalar state after the voices, as a decoded record holds it.
struct SpuTail {
  uint32_t transfer, kon_count, endx, kon, koff;
  uint8_t irq;
  uint16_t lfsr;
  int32_t timer;
  uint32_t rev_cur;
  uint8_t rev_phase;
  int32_t hold_l, hold_r, out_l, out_r;
  uint32_t capture;
  SpuSweepEnv main[2];
};

// The live scalars in the same order.
auto live_tail() {
  return std::tie(transfer_addr, key_on_count, endx_latch, kon_latch, koff_latch, irq_flag, noise_lfsr,
                  noise_timer, rev_cur, rev_phase, rev_in_hold_l, rev_in_hold_r, rev_out_l, rev_out_r,
                  capture_pos, sweep_main_env);
}

template <class IO>
void sweep_fields(IO& io, SpuSweepEnv& e) {
  io.i16(e.level);
  io.i32(e.counter);
}

// The record's fields in order; one list serves writing and reading, over
// the live state or over a decoded copy (Tail: SpuTail or live_tail()).
template <class IO, class Tail>
void record_fields(IO& io, uint16_t (&regs)[256], SpuVoice (&vs)[kSpuVoices],
                   SpuSweepEnv (&venv)[kSpuVoices][2], Tail&& tail) {
  for (uint16_t& r : regs) io.u16(r);
  for (uint32_t n = 0; n < kSpuVoices; n++) {
    SpuVoice& v = vs[n];
    io.i32(v.active);
    io.u32(v.cur_addr);
    io.u32(v.repeat_addr);
    for (int i = 0; i < 28; i++) io.i16(v.samples()[i]);
    for (int i = 0; i < 3; i++) io.i16(v.prev()[i]);
    io.i32(v.sample_idx);
    io.u32(v.phase);
    io.i16(v.hist1);
    io.i16(v.hist2);
    io.u8(v.flags);
    io.u16(v.env);
    io.i32(v.env_counter);
    io.u8(v.env_phase);
    sweep_fields(io, venv[n][0]);
    sweep_fields(io, venv[n][1]);
  }
  auto& [transfer, kon_count, endx, kon, koff, irq, lfsr, timer, rcur, rphase, hold_l, hold_r, out_l,
         out_r, capture, main] = tail;
  for (uint32_t* w : {&transfer, &kon_count, &endx, &kon, &koff}) io.u32(*w);
  io.u8(irq);
  io.u16(lfsr);
  io.i32(timer);
  io.u32(rcur);
  io.u8(rphase);
  for (int32_t* w : {&hold_l, &hold_r, &out_l, &out_r}) io.i32(*w);
  io.u32(capture);
  sweep_fields(io, main[0]);
  sweep_fields(io, main[1]);
}

}  // namespace

// ============================================================================
// Registers, sound RAM, transfers
// ============================================================================

void spu_init() {
  std::memset(spu_ram, 0, sizeof spu_ram);
  std::memset(spu_regs, 0, sizeof spu_regs);
  for (SpuVoice& v : voices) v = SpuVoice{};
  for (auto& e : sweep_main_env) e = SpuSweepEnv{};
  for (auto& pair : sweep_voice_env) pair[0] = pair[1] = SpuSweepEnv{};
  transfer_addr = 0;
  kon_latch = koff_latch = endx_latch = 0;
  irq_flag = 0;
  key_on_count = 0;
  noise_lfsr = 0;
  noise_timer = 0;
  rev_cur = 0;
  rev_out_l = rev_out_r = 0;
  rev_phase = 0;
  rev_in_hold_l = rev_in_hold_r = 0;
  capture_pos = 0;
  render_frames = nonzero_frames = 0;
  peak = last_peak = 0;
  std::memset(s_voice_sum, 0, sizeof s_voice_sum);
  spu_event_reset();
  spu_cd_audio_reset();
  spu_shadow_tap_begin(0, kSpuMaxTapFrames);
  spu_shadow_reset();
}

uint32_t spu_read(uint32_t addr) {
  if (addr < kRegBase || addr > 0x1F801E5F) return 0;
  const uint32_t idx = (addr - kRegBase) >> 1;
  if (idx >= 256) {
    // Current voice volumes, 0x1F801E00 + 4n (+2 for right).
    const uint32_t n = (idx - 256) >> 1, side = (idx - 256) & 1;
    if (n >= kSpuVoices) return 0;
    return uint16_t(effective_volume(vreg(n, side), sweep_voice_env[n][side]));
  }
  if (idx < kSpuVoices * 8) {
    const uint32_t n = idx >> 3, r = idx & 7;
    if (r == V_VOL_L || r == V_VOL_R) {
      const uint16_t v = spu_regs[idx];
      return (v & 0x8000) ? uint16_t(sweep_voice_env[n][r].level) : v;
    }
    if (r == V_ENV) return voices[n].env;
    return spu_regs[idx];
  }
  switch (idx) {
    case R_STATUS: {
      const uint16_t c = spu_regs[R_CTRL];
      return uint16_t((c & 0x3F) | ((c & 0x20) << 2) | (irq_flag ? 0x40 : 0) |
                      ((capture_pos & 0x200) << 2));
    }
    case R_CUR_MAIN_L: return uint16_t(effective_volume(spu_regs[R_MAIN_L], sweep_main_env[0]));
    case R_CUR_MAIN_R: return uint16_t(effective_volume(spu_regs[R_MAIN_R], sweep_main_env[1]));
    case R_MAIN_L:
    case R_MAIN_R: {
      const uint16_t v = spu_regs[idx];
      return (v & 0x8000) ? uint16_t(sweep_main_env[idx - R_MAIN_L].level) : v;
    }
    case R_ENDX_LO: return uint16_t(endx_latch & 0xFFFF);
    case R_ENDX_HI: return uint16_t((endx_latch >> 16) & 0xFF);
    default: return spu_regs[idx];
  }
}

void spu_write(uint32_t addr, uint32_t value32) {
  const uint16_t value = uint16_t(value32);
  if (addr < kRegBase || addr > 0x1F801DFF) return;
  const uint32_t idx = (addr - kRegBase) >> 1;
  spu_regs[idx] = value;
  audio_trace_event(AUDIO_EV_REG, int32_t(addr), value);

  if (idx < kSpuVoices * 8) {
    const uint32_t n = idx >> 3, r = idx & 7;
    if (r == V_LOOP) {
      voices[n].repeat_addr = (uint32_t(value) * 8) & 0x7FFF0;
    } else if (r == V_VOL_L || r == V_VOL_R) {
      SpuSweepEnv& e = sweep_voice_env[n][r];
      if (!(value & 0x8000)) e.level = int16_t(uint16_t(value << 1));
      e.counter = 0;
    }
    return;
  }
  const bool irq_on = spu_regs[R_CTRL] & CTRL_IRQ;
  switch (idx) {
    case R_MAIN_L:
    case R_MAIN_R: {
      SpuSweepEnv& e = sweep_main_env[idx - R_MAIN_L];
      if (!(value & 0x8000)) e.level = int16_t(uint16_t(value << 1));
      e.counter = 0;
      break;
    }
    case R_REV_MBASE: rev_cur = uint32_t(value) * 8; break;
    case R_IRQ_ADDR:
      if (irq_on) irq_check(transfer_addr, 2);
      break;
    case R_KON_LO:
      kon_latch = (kon_latch & 0xFFFF0000u) | value;
      key_on(value);
      break;
    case R_KON_HI:
      kon_latch = (kon_latch & 0xFFFFu) | uint32_t(value) << 16;
      key_on(uint32_t(value) << 16);
      break;
    case R_KOFF_LO:
      koff_latch = (koff_latch & 0xFFFF0000u) | value;
      key_off(value);
      break;
    case R_KOFF_HI:
      koff_latch = (koff_latch & 0xFFFFu) | uint32_t(value) << 16;
      key_off(uint32_t(value) << 16);
      break;
    case R_XFER_ADDR:
      transfer_addr = (uint32_t(value) * 8) & 0x7FFF8;
      if (irq_on) irq_check(transfer_addr, 2);
      break;
    case R_XFER_DATA:
      if (irq_on) irq_check(transfer_addr, 2);
      if (transfer_addr + 1 <= kRamMask) {
        spu_ram[transfer_addr] = uint8_t(value);
        spu_ram[transfer_addr + 1] = uint8_t(value >> 8);
      }
      transfer_addr = (transfer_addr + 2) & kRamMask;
      break;
    case R_CTRL:
      if (!(value & CTRL_IRQ))
        irq_flag = 0;
      else
        irq_check(transfer_addr, 2);
      break;
    default: break;
  }
}

void spu_dma_write(uint32_t word) {
  irq_touch(transfer_addr, 4);
  if (transfer_addr + 3 <= kRamMask) {
    for (int i = 0; i < 4; i++) spu_ram[transfer_addr + i] = uint8_t(word >> (8 * i));
  }
  transfer_addr = (transfer_addr + 4) & kRamMask;
}

uint32_t spu_dma_read() {
  irq_touch(transfer_addr, 4);
  uint32_t word = 0;
  if (transfer_addr + 3 <= kRamMask) {
    for (int i = 0; i < 4; i++) word |= uint32_t(spu_ram[transfer_addr + i]) << (8 * i);
  }
  transfer_addr = (transfer_addr + 4) & kRamMask;
  return word;
}

int spu_dma_ready() { return 1; }
uint8_t* spu_get_ram() { return spu_ram; }
uint8_t* spu_get_ram_ptr() { return spu_ram; }
uint32_t spu_get_ram_bytes() { return kSpuRamBytes; }
uint16_t spu_ctrl_read() { return spu_regs[R_CTRL]; }

void reverb_step(int32_t in_l, int32_t in_r, int write_enable) {
  reverb_tick(in_l, in_r, write_enable != 0);
}

// ============================================================================
// Frame mixer
// ============================================================================

void spu_render(int16_t* out, int count) {
  if (!out || count <= 0) return;
  const uint32_t n = std::min<uint32_t>(uint32_t(count), kSpuMaxTapFrames);
  const uint16_t ctrl = spu_regs[R_CTRL];
  const bool enabled = ctrl & CTRL_ENABLE;
  bool voices_present = false;
  if (enabled)
    for (const SpuVoice& v : voices) voices_present |= v.active != 0;
  const bool shadow_on = spu_shadow_enabled() != 0;
  spu_shadow_tap_begin(shadow_on, shadow_on ? n : 0);
  ShadowTapFrame* tap = shadow_on ? spu_shadow_tap_buffer() : nullptr;

  // Registers cannot change during a call (nothing here runs guest code), so
  // the per-voice settings are read once.
  uint32_t sweep_l = 0, sweep_r = 0;
  uint32_t adsr[kSpuVoices];
  for (uint32_t v = 0; v < kSpuVoices; v++) {
    if (vreg(v, V_VOL_L) & 0x8000) sweep_l |= 1u << v;
    if (vreg(v, V_VOL_R) & 0x8000) sweep_r |= 1u << v;
    adsr[v] = vreg(v, V_ADSR_LO) | uint32_t(vreg(v, V_ADSR_HI)) << 16;
  }
  const uint32_t noise_mask = reg_pair(R_NON_LO) & 0xFFFFFF;
  const uint32_t reverb_mask = reg_pair(R_EON_LO) & 0xFFFFFF;
  const bool reverb_write = ctrl & CTRL_REVERB;
  int32_t call_peak = 0;

  for (uint32_t f = 0; f < uint32_t(count); f++) {
    const int32_t main_l = effective_volume(spu_regs[R_MAIN_L], sweep_main_env[0]);
    const int32_t main_r = effective_volume(spu_regs[R_MAIN_R], sweep_main_env[1]);
    ShadowTapFrame* tf = (tap && f < kSpuMaxTapFrames) ? &tap[f] : nullptr;
    if (!enabled) {
      out[2 * f] = out[2 * f + 1] = 0;
      if (tf) {
        tf->main_l_half = int16_t(main_l >> 1);
        tf->main_r_half = int16_t(main_r >> 1);
        tf->enabled = 0;
        spu_shadow_tap_set_count(f + 1);
      }
      continue;
    }
    if (spu_regs[R_MAIN_L] & 0x8000) sweep_env_step(sweep_main_env[0], spu_regs[R_MAIN_L]);
    if (spu_regs[R_MAIN_R] & 0x8000) sweep_env_step(sweep_main_env[1], spu_regs[R_MAIN_R]);

    int32_t dry_l = 0, dry_r = 0, rin_l = 0, rin_r = 0;
    int32_t out1 = 0, out3 = 0;
    if (voices_present) {
      if (sweep_l | sweep_r) {
        for (uint32_t v = 0; v < kSpuVoices; v++) {
          if (sweep_l & (1u << v)) sweep_env_step(sweep_voice_env[v][0], vreg(v, V_VOL_L));
          if (sweep_r & (1u << v)) sweep_env_step(sweep_voice_env[v][1], vreg(v, V_VOL_R));
        }
      }
      for (uint32_t v = 0; v < kSpuVoices; v++) {
        SpuVoice& vc = voices[v];
        const int32_t vol_l = effective_volume(vreg(v, V_VOL_L), sweep_voice_env[v][0]);
        const int32_t vol_r = effective_volume(vreg(v, V_VOL_R), sweep_voice_env[v][1]);
        ShadowTapVoice* tv = tf ? &tf->voices[v] : nullptr;
        if (!vc.active) {
          if (tv) {
            tv->valid = 0;
            tv->vol_l_half = int16_t(vol_l >> 1);
            tv->vol_r_half = int16_t(vol_r >> 1);
          }
          continue;
        }
        if (vc.sample_idx > 27) block_fetch(v, vc);
        const int32_t o = voice_sample(vc, noise_mask & (1u << v));
        if (tv) {
          const int16_t* s = vc.samples();
          const int32_t i = vc.sample_idx;
          tv->p0 = s[std::max(i - 1, 0)];
          tv->p1 = s[i];
          tv->p2 = s[std::min(i + 1, 27)];
          tv->p3 = s[std::min(i + 2, 27)];
          tv->frac = float(vc.phase) * (1.0f / 4096.0f);
          tv->env = vc.env;
          tv->vol_l_half = int16_t(vol_l >> 1);
          tv->vol_r_half = int16_t(vol_r >> 1);
          tv->valid = 1;
        }
        env_step(vc, adsr[v]);
        pitch_step(vc, vreg(v, V_PITCH));
        if (v == 1) out1 = o;
        if (v == 3) out3 = o;
        if (o != 0) {
          const int32_t l = (vol_l * o) >> 15, r = (vol_r * o) >> 15;
          dry_l += l;
          dry_r += r;
          if (reverb_mask & (1u << v)) {
            rin_l += l;
            rin_r += r;
          }
        }
      }
    }
    if (f < n) {
      s_voice_sum[2 * f] = int16_t(clamp16(dry_l));
      s_voice_sum[2 * f + 1] = int16_t(clamp16(dry_r));
    }

    // CD audio: the ring drains whether or not CD audio is enabled.
    int32_t cd_raw_l = 0, cd_raw_r = 0;
    if (cd_frame_count > 0) {
      cd_raw_l = cd_ring[2 * cd_read_pos];
      cd_raw_r = cd_ring[2 * cd_read_pos + 1];
      cd_read_pos = (cd_read_pos + 1) % kSpuCdRingFrames;
      cd_frame_count--;
      if (ctrl & CTRL_CD) {
        const int32_t cdl = (cd_raw_l * int32_t(int16_t(spu_regs[R_CD_L]))) >> 15;
        const int32_t cdr = (cd_raw_r * int32_t(int16_t(spu_regs[R_CD_R]))) >> 15;
        dry_l += cdl;
        dry_r += cdr;
        if (ctrl & CTRL_CD_REVERB) {
          rin_l += cdl;
          rin_r += cdr;
        }
      }
    } else if ((ctrl & CTRL_CD) && cd_push_frames > 0) {
      cd_underflow_frames++;
    }

    // Capture buffers: CD left, CD right, voice 1, voice 3.
    const int32_t cap[4] = {cd_raw_l, cd_raw_r, out1, out3};
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t a = (capture_pos + 0x400 * k) & kRamMask;
      irq_touch(a, 2);
      ram_put16(a, int16_t(cap[k]));
    }
    capture_pos = (capture_pos + 2) & 0x3FF;

    noise_step(ctrl);
    int32_t rvl, rvr;
    reverb_clock(rin_l, rin_r, reverb_write, rvl, rvr);

    const int32_t left = std::min((clamp16(int64_t(dry_l) + rvl) * main_l) >> 15, 0x7FFF);
    const int32_t right = std::min((clamp16(int64_t(dry_r) + rvr) * main_r) >> 15, 0x7FFF);
    out[2 * f] = int16_t(left);
    out[2 * f + 1] = int16_t(right);
    if (left != 0 || right != 0) {
      nonzero_frames++;
      call_peak = std::max({call_peak, std::abs(left), std::abs(right)});
    }
    if (tf) {
      tf->main_l_half = int16_t(main_l >> 1);
      tf->main_r_half = int16_t(main_r >> 1);
      tf->enabled = 1;
      spu_shadow_tap_set_count(f + 1);
    }
  }

  if (enabled) {
    audio_trace_pcm(3, s_voice_sum, int(n));
    static const int16_t silence[256 * 2] = {};
    for (uint32_t done = n; done < uint32_t(count);) {
      const uint32_t piece = std::min<uint32_t>(uint32_t(count) - done, 256);
      audio_trace_pcm(3, silence, int(piece));
      done += piece;
    }
  }
  render_frames += uint64_t(count);
  last_peak = call_peak;
  peak = std::max(peak, call_peak);
  spu_shadow_process(out, count);
  audio_trace_pcm(0, out, count);
}

// ============================================================================
// CD-audio ring
// ============================================================================

void spu_cd_audio_push(const int16_t* frames, int count) {
  if (!frames || count <= 0) return;
  uint32_t c = uint32_t(count);
  if (c > kSpuCdRingFrames) {
    const uint32_t skip = c - kSpuCdRingFrames;
    cd_overflow_frames += skip;
    frames += 2 * uint64_t(skip);
    c = kSpuCdRingFrames;
  }
  if (cd_frame_count + c > kSpuCdRingFrames) {
    const uint32_t excess = cd_frame_count + c - kSpuCdRingFrames;
    cd_read_pos = (cd_read_pos + excess) % kSpuCdRingFrames;
    cd_frame_count -= excess;
    cd_overflow_frames += excess;
  }
  const uint32_t first = std::min(c, kSpuCdRingFrames - cd_write_pos);
  std::memcpy(cd_ring + 2 * uint64_t(cd_write_pos), frames, size_t(first) * 4);
  if (c > first) std::memcpy(cd_ring, frames + 2 * uint64_t(first), size_t(c - first) * 4);
  cd_write_pos = (cd_write_pos + c) % kSpuCdRingFrames;
  cd_frame_count += c;
  cd_push_frames += c;
  audio_trace_pcm(1, frames, int(c));
  audio_trace_event(AUDIO_EV_CD_PUSH, int32_t(uint32_t(psx_get_cycle_count())), cd_frame_count);
}

void spu_cd_audio_reset() {
  std::memset(cd_ring, 0, sizeof cd_ring);
  cd_read_pos = cd_write_pos = cd_frame_count = 0;
  cd_push_frames = cd_overflow_frames = cd_underflow_frames = 0;
}

// ============================================================================
// Snapshot
// ============================================================================

uint32_t spu_snapshot_bytes() { return kSpuSnapshotBytes; }

uint8_t* spu_snapshot_write(uint8_t* buf) {
  if (!buf) return nullptr;
  PstCursor cur{buf, buf + kSpuSnapshotBytes, 0};
  PstWriter w{cur};
  record_fields(w, spu_regs, voices, sweep_voice_env, live_tail());
  return cur.cur;
}

int spu_snapshot_read(const uint8_t* buf, uint32_t size) {
  if (!buf || size != kSpuSnapshotBytes) return 0;
  // Decode into a copy and check every value that indexes a buffer; only a
  // record that passes is read again into the live state, so a refused
  // record changes nothing.
  uint16_t regs[256];
  SpuVoice vs[kSpuVoices];
  SpuSweepEnv venv[kSpuVoices][2];
  SpuTail t;
  PstCursor cur = pst_reading(buf, size);
  PstReader r{cur};
  record_fields(r, regs, vs, venv, t);
  if (!r.done()) return 0;
  for (const SpuVoice& v : vs)
    if (v.cur_addr > kRamMask || v.repeat_addr > kRamMask || v.sample_idx < 0 || v.sample_idx > 28)
      return 0;
  if (t.transfer > kRamMask || t.rev_cur > kRamMask || t.capture > 0x3FF) return 0;

  PstCursor again = pst_reading(buf, size);
  PstReader live{again};
  record_fields(live, spu_regs, voices, sweep_voice_env, live_tail());
  return live.done() ? 1 : 0;
}

void spu_snapshot_part_digests(uint32_t* regs, uint32_t* voice, uint32_t* tail) {
  if (regs) *regs = 0;
  if (voice) *voice = 0;
  if (tail) *tail = 0;
  if (!s_digest_buf) {
    s_digest_buf = static_cast<uint8_t*>(std::malloc(kSpuSnapshotBytes));
    if (!s_digest_buf) return;
  }
  spu_snapshot_write(s_digest_buf);
  if (regs) *regs = crc32_compute(s_digest_buf, 512);
  if (voice) *voice = crc32_compute(s_digest_buf + 512, 24 * 106);
  if (tail) *tail = crc32_compute(s_digest_buf + 3056, 64);
}

// ============================================================================
// Event log
// ============================================================================

const char* spu_event_kind_name(uint8_t kind) {
  switch (kind) {
    case SPU_EV_KEYON: return "KEYON";
    case SPU_EV_KEYOFF: return "KEYOFF";
    case SPU_EV_END_STOP: return "END_STOP";
    case SPU_EV_END_LOOP: return "END_LOOP";
    case SPU_EV_IRQ: return "IRQ";
    default: return "";
  }
}

void spu_event_record(uint8_t kind, uint8_t voice, uint32_t value) { event_record(kind, voice, value); }

uint64_t spu_event_total() { return s_event_seq; }

uint32_t spu_event_get(SpuEvent* dst, uint32_t max) {
  if (!dst || max == 0 || !s_events) return 0;
  const uint64_t n = std::min<uint64_t>({max, s_event_seq, kSpuEventCapacity});
  for (uint64_t i = 0; i < n; i++)
    dst[i] = s_events[(s_event_seq - n + i) & (kSpuEventCapacity - 1)];
  return uint32_t(n);
}

void spu_event_reset() {
  // Only the slots written since the last reset hold anything.
  if (s_events)
    std::memset(s_events, 0,
                size_t(std::min<uint64_t>(s_event_seq, kSpuEventCapacity)) * sizeof(SpuEvent));
  s_event_idx = 0;
  s_event_seq = 0;
}

// ============================================================================
// Diagnostics
// ============================================================================

namespace {
uint32_t active_mask() {
  uint32_t m = 0;
  for (uint32_t n = 0; n < kSpuVoices; n++)
    if (voices[n].active) m |= 1u << n;
  return m;
}
}  // namespace

void spu_debug_info(SpuDebugInfo* out) {
  if (!out) return;
  *out = SpuDebugInfo{};
  out->ctrl = spu_regs[R_CTRL];
  out->active_mask = active_mask();
  out->main_l = int16_t(effective_volume(spu_regs[R_MAIN_L], sweep_main_env[0]) >> 1);
  out->main_r = int16_t(effective_volume(spu_regs[R_MAIN_R], sweep_main_env[1]) >> 1);
  out->cd_l = int16_t(spu_regs[R_CD_L]);
  out->cd_r = int16_t(spu_regs[R_CD_R]);
  out->key_on_count = key_on_count;
  out->render_frames = render_frames;
  out->nonzero_frames = nonzero_frames;
  out->last_peak = last_peak;
  out->peak = peak;
  out->cd_frames = cd_frame_count;
  out->cd_push_frames = cd_push_frames;
  out->cd_overflow_frames = cd_overflow_frames;
  out->cd_underflow_frames = cd_underflow_frames;
}

void spu_get_voice_state(int voice, SpuVoiceState* out) {
  if (!out) return;
  *out = SpuVoiceState{};
  if (voice < 0 || voice >= int(kSpuVoices)) return;
  const uint32_t n = uint32_t(voice);
  const SpuVoice& v = voices[n];
  out->active = v.active;
  out->vol_l = vreg(n, V_VOL_L);
  out->vol_r = vreg(n, V_VOL_R);
  out->pitch = vreg(n, V_PITCH);
  out->start = vreg(n, V_START);
  out->adsr_lo = vreg(n, V_ADSR_LO);
  out->adsr_hi = vreg(n, V_ADSR_HI);
  out->loop = vreg(n, V_LOOP);
  out->cur_addr = v.cur_addr;
  out->repeat_addr = v.repeat_addr;
  out->flags = v.flags;
  out->sample_idx = uint8_t(v.sample_idx);
  out->phase = uint16_t(v.phase);
  out->env = v.env;
  out->env_phase = v.env_phase;
  out->vol_cur_l = effective_volume(vreg(n, V_VOL_L), sweep_voice_env[n][0]);
  out->vol_cur_r = effective_volume(vreg(n, V_VOL_R), sweep_voice_env[n][1]);
}

void spu_get_global_state(SpuGlobalState* out) {
  if (!out) return;
  *out = SpuGlobalState{};
  out->ctrl = spu_regs[R_CTRL];
  out->main_l = spu_regs[R_MAIN_L];
  out->main_r = spu_regs[R_MAIN_R];
  out->kon = kon_latch & 0xFFFFFF;
  out->koff = koff_latch & 0xFFFFFF;
  out->pmon = reg_pair(R_PMON_LO);
  out->non = reg_pair(R_NON_LO);
  out->eon = reg_pair(R_EON_LO);
  out->endx = endx_latch & 0xFFFFFF;
  out->active_mask = active_mask();
  out->irq_flag = irq_flag;
  out->reverb_on = (spu_regs[R_CTRL] & CTRL_REVERB) ? 1 : 0;
  out->irq_addr = uint32_t(spu_regs[R_IRQ_ADDR]) * 8;
  out->reverb_mbase = uint32_t(spu_regs[R_REV_MBASE]) * 8;
  out->reverb_cur = rev_cur;
  out->capture_pos = capture_pos;
  out->noise_lfsr = noise_lfsr;
  for (uint32_t n = 0; n < kSpuVoices; n++) {
    if (vreg(n, V_VOL_L) & 0x8000) out->sweep_l_mask |= 1u << n;
    if (vreg(n, V_VOL_R) & 0x8000) out->sweep_r_mask |= 1u << n;
  }
  out->sweep_main = ((spu_regs[R_MAIN_L] & 0x8000) ? 1u : 0u) | ((spu_regs[R_MAIN_R] & 0x8000) ? 2u : 0u);
}

uint32_t spu_ram_peek(uint32_t addr, uint8_t* dst, uint32_t len) {
  if (!dst || addr > kRamMask) return 0;
  const uint32_t n = std::min(len, kSpuRamBytes - addr);
  std::memcpy(dst, spu_ram + addr, n);
  return n;
}
