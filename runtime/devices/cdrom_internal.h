#pragma once
// State shared by the CD-ROM drive's source files. Not for other modules.
#include <cstdint>

#include "runtime/core/psx_cycles.h"
#include "runtime/devices/cdrom.h"

namespace cdrom_internal {

constexpr int kRingSlots = 8;
constexpr int kSlotBytes = 2340;
constexpr uint32_t kSectorCycles = 451584;  // one sector at single speed
constexpr uint32_t kFrameCycles = 564480;   // one 60 Hz frame
constexpr uint32_t kPresentDelay = 5000;    // reply posted -> line raised
constexpr uint64_t kLidCycles = 67737600;   // two seconds
constexpr int kMinStep = 500;
constexpr int kMaxRoutes = 16;
constexpr int kMaxRouteEntries = 64;
constexpr int kBurstRing = 128;

struct RingSlot {
  uint8_t data[kSlotBytes];
  int32_t size;
  int32_t pos;
};
struct Pending {
  uint8_t cmd;
  int32_t active, phase;
  uint64_t due;
};
struct Queued {
  uint8_t cmd;
  uint8_t params[16];
  int32_t count, busy;
};
struct Lid {
  uint64_t reinsert_due;
  uint8_t open, shell_latch;
};
struct WarmRoute {
  int32_t arm_lba;
  int32_t lbas[kMaxRouteEntries];
  int32_t count, rate;
};

// The drive's logical state: everything a reset clears.
struct Drive {
  // registers and interrupts
  uint8_t index_reg = 0, stat_reg = 0, request_reg = 0, irq_enable = 0x1F, irq_flag = 0;
  uint8_t param_fifo[16] = {};
  int32_t param_count = 0;
  uint8_t response_fifo[16] = {};
  int32_t response_count = 0, response_read = 0;
  uint64_t cdrom_irq_present_due = 0;
  int32_t cdrom_intc_request_latched = 0, cdrom_irq_generation = 0, cdrom_intc_latched_generation = 0;
  Pending pending{};
  Queued queued_cmd{};
  Lid s_lid{};
  int32_t s_lid_irq_pending = 0;
  // commands
  uint8_t seek_min = 0, seek_sec = 0, seek_sect = 0;
  int32_t s_setloc_lba = -1, setloc_pending = 0, setloc_seek_far = 0;
  uint8_t mode_reg = 0, filter_file = 0, filter_channel = 0, cd_muted = 0;
  // read stream
  int32_t reading = 0;
  uint8_t read_cmd = 0;
  int32_t read_min = 0, read_sec = 0, read_sect = 0, read_delay = 0;
  RingSlot s_sector_ring[kRingSlots] = {};
  int32_t s_ring_write = 0, s_ring_read = 0;
  uint8_t pending_dataready = 0, pending_dataready_stat = 0;
  int32_t pending_dataready_slot = 0;
  uint64_t pending_present_due = 0;
  int32_t s_accel_block_accum = 0;
  uint8_t last_sector_buffer[kSlotBytes] = {};
  int32_t last_sector_lba = -1, last_sector_size = 0;
  uint32_t last_sector_frame = 0;
  uint8_t last_sector_mode = 0, last_sector_have_raw = 0, last_sector_raw_mode = 0;
  uint8_t last_sector_xa_file = 0, last_sector_xa_channel = 0, last_sector_xa_submode = 0, last_sector_xa_coding = 0;
  // audio
  int32_t xa_stream_active = 0;
  uint8_t xa_stream_file = 0xFF, xa_stream_channel = 0xFF, xa_stream_coding = 0xFF;
  int32_t xa_hist_l[2] = {}, xa_hist_r[2] = {};
  int32_t cdda_playing = 0, cdda_track = 0, cdda_lba = 0, cdda_delay = 0, cdda_data_end_pending = 0;
  uint64_t cdda_sectors_played = 0;
};

extern Drive g_drive;
// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern void* iso_handle;
// CD volume matrix: [0] L->L, [1] L->R, [2] R->L, [3] R->R.
extern uint8_t cd_pending_vol[4];
extern uint8_t cd_decode_vol[4];
// Timing due time of the read stream (diagnostic and restore bookkeeping).
extern uint64_t s_cd_timing_next_due;
extern int64_t s_cd_timing_pending_seq, s_cd_timing_irq_seq;

// Counters and host-side records (never saved).
struct Counters {
  uint64_t s_ring_dropped, s_ring_starved, s_dataready_fires, s_int1_pended, s_int1_lost;
  uint64_t s_accel_consumer_waits, s_accel_consumer_wait_cycles;
  uint64_t probe_count[5], probe_cycles[5];  // read start, pause, seek, motor, stop
  uint64_t stream_starts;
};
extern Counters g_cd_counters;
enum { kProbeReadStart, kProbePause, kProbeSeek, kProbeMotor, kProbeStop };

// Warm routes.
struct WarmState {
  WarmRoute routes[kMaxRoutes];
  int32_t count, configured, enabled, armed, armed_lba, active, active_index, next, last_lba;
  uint64_t matches, mismatches, sectors, consumer_waits, consumer_wait_cycles;
};
extern WarmState g_warm;
void warm_routes_forget();
void warm_route_check(int32_t t);
// Cycles between sectors under the active warm route.
int32_t warm_route_step();

// Bursts.
extern CdromBurst s_bursts[kBurstRing];
extern int32_t s_burst_count;

// The drive's clock: the committed guest cycle count.
inline uint64_t now() { return psx_cycle_count; }
inline uint32_t dist(uint64_t from, uint64_t to) {
  if (to <= from) return 0;
  uint64_t v = to - from;
  return v > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(v);
}
inline int slot_has_unread(const RingSlot& s) { return s.size > 0 && s.pos < s.size; }
inline RingSlot& cur_slot() { return g_drive.s_sector_ring[g_drive.s_ring_read & (kRingSlots - 1)]; }
inline int outstanding() { return g_drive.irq_flag != 0; }
inline int32_t msf_to_lba(int m, int s, int f) { return (m * 60 + s) * 75 + f - 150; }
inline uint8_t bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }
inline int from_bcd(uint8_t v) { return (v >> 4) * 10 + (v & 15); }

// Registers and interrupts.
void post_irq(uint8_t code, const uint8_t* bytes, int n);
void fire_cdrom_irq();
void post_lid_error();

// Commands.
void exec_command(uint8_t cmd);
void process_pending();
void stop_read_stream();
void stop_audio_play();
void reset_xa_stream();
void reset_state_for_init();

// Read stream.
int read_continues_current_stream();
void start_read_stream(uint8_t cmd);
int read_sector_at(int m, int s, int f);
void advance_read_position();
void pended_dataready_step();
void read_stream_step(uint32_t cycles);
int stream_held_by_warm_route();

// Audio.
int maybe_deliver_xa_audio(const uint8_t* raw, int32_t lba, const uint8_t header[5]);
void process_cdda_stream(uint32_t cycles);
void audio_push(int16_t* frames, int count);
void apply_volume(int16_t* frames, int count);

// Diagnostics.
void trace_cdrom(uint8_t kind, uint32_t addr, uint32_t val, uint8_t w = 0);
void history_command(uint8_t kind, uint8_t cmd, const uint8_t* params, int n);
void history_sector(int32_t lba, int32_t size, int delivered, int xa, const uint8_t* bytes);
uint64_t timing_create(uint64_t actual, int32_t lba, uint32_t frame);
void timing_flag(int64_t seq, uint8_t flag);
void timing_mark_armed(int64_t seq);
void timing_mark_exposed();
void timing_clear_all();
void diag_clear_on_init();
// Command log of the netplay CD bisect (inactive in this build).
void bisect_log(const char* tag, uint8_t cmd, const uint8_t* params, int n);

}  // namespace cdrom_internal
