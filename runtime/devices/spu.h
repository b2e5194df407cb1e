#pragma once
// SPU: 24 ADPCM voices playing out of 512 KiB of sound RAM, the reverb unit,
// CD-audio input, capture buffers and the sound-RAM address interrupt.
// One SPU, module-level state, emulation thread only.
#include <cstdint>

constexpr uint32_t kSpuRamBytes = 0x80000;
constexpr uint32_t kSpuVoices = 24;
constexpr uint32_t kSpuSnapshotBytes = 3120;
constexpr uint32_t kSpuCdRingFrames = 352800;  // 8 s at 44,100 Hz
constexpr uint32_t kSpuEventCapacity = 1048576;
constexpr uint32_t kSpuMaxTapFrames = 2048;  // frames per call that feed the traces

// The console's Gaussian interpolation table.
extern const int16_t spu_gauss_table[512];

// --- registers, sound RAM, transfers ---
void spu_init();
// 16-bit registers 0x1F801C00-0x1F801FFF; a 32-bit access is one access at its
// address: reads return a 16-bit value, writes keep the low 16 bits.
uint32_t spu_read(uint32_t address);
void spu_write(uint32_t address, uint32_t value);
void spu_dma_write(uint32_t word);
uint32_t spu_dma_read();
int spu_dma_ready();
uint8_t* spu_get_ram();
uint8_t* spu_get_ram_ptr();
uint32_t spu_get_ram_bytes();
uint16_t spu_ctrl_read();

// --- frame mixer: count interleaved stereo 16-bit frames at 44,100 Hz ---
void spu_render(int16_t* out, int count);

// --- CD-audio ring ---
void spu_cd_audio_push(const int16_t* frames, int count);
void spu_cd_audio_reset();

// --- snapshot of registers and internal state (sound RAM is saved apart) ---
uint32_t spu_snapshot_bytes();
// Fills kSpuSnapshotBytes bytes; returns the position after the last byte (null for null).
uint8_t* spu_snapshot_write(uint8_t* buf);
// 1 when the record was valid and restored; 0 (nothing changed) otherwise.
int spu_snapshot_read(const uint8_t* buf, uint32_t size);
// CRC-32 of the register, voice and tail sections of a fresh snapshot.
void spu_snapshot_part_digests(uint32_t* regs, uint32_t* voices, uint32_t* tail);

// --- event log ---
enum SpuEventKind : uint8_t {
  SPU_EV_KEYON = 1,
  SPU_EV_KEYOFF = 2,
  SPU_EV_END_STOP = 3,
  SPU_EV_END_LOOP = 4,
  SPU_EV_IRQ = 5,
};

struct SpuEvent {
  uint64_t seq;
  uint32_t frame;
  uint8_t kind;
  uint8_t voice;  // 0xFF: none
  uint16_t pitch;
  uint32_t value;
  uint16_t adsr_lo, adsr_hi, vol_l, vol_r;
};

const char* spu_event_kind_name(uint8_t kind);
void spu_event_record(uint8_t kind, uint8_t voice, uint32_t value);
uint64_t spu_event_total();
// Copies the newest min(max, held) records, oldest first; returns the count.
uint32_t spu_event_get(SpuEvent* dst, uint32_t max);
void spu_event_reset();

// --- diagnostics ---
struct SpuDebugInfo {
  uint32_t ctrl;
  uint32_t active_mask;
  int16_t main_l, main_r;
  int16_t cd_l, cd_r;
  uint32_t key_on_count;
  uint64_t render_frames, nonzero_frames;
  int32_t last_peak, peak;
  uint32_t cd_frames;
  uint64_t cd_push_frames, cd_overflow_frames, cd_underflow_frames;
};

struct SpuVoiceState {
  int32_t active;
  uint16_t vol_l, vol_r, pitch, start, adsr_lo, adsr_hi, loop;
  uint32_t cur_addr, repeat_addr;
  uint8_t flags;
  uint8_t sample_idx;
  uint16_t phase;
  uint16_t env;
  uint8_t env_phase;
  int16_t vol_cur_l, vol_cur_r;
};

struct SpuGlobalState {
  uint16_t ctrl, main_l, main_r;
  uint32_t kon, koff;
  uint32_t pmon, non, eon;
  uint32_t endx;
  uint32_t active_mask;
  uint16_t irq_flag, reverb_on;
  uint32_t irq_addr, reverb_mbase, reverb_cur;
  uint32_t capture_pos;
  uint16_t noise_lfsr;
  uint32_t sweep_l_mask, sweep_r_mask;
  uint32_t sweep_main;
};

void spu_debug_info(SpuDebugInfo* out);
void spu_get_voice_state(int voice, SpuVoiceState* out);
void spu_get_global_state(SpuGlobalState* out);
uint32_t spu_ram_peek(uint32_t addr, uint8_t* dst, uint32_t len);

// One reverb tick on inputs already limited to 16 bits; the mixer runs it at
// half rate. Offered so the network can be driven on its own.
void reverb_step(int32_t in_l, int32_t in_r, int write_enable);
