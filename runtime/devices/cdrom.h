#pragma once
// CD-ROM drive: the controller registers 0x1F801800-0x1F801803 with their
// interrupt delivery (line 2), the command set, the sector read stream with
// disc speed, instant budget and warm routes, CD DMA (channel 3), XA-ADPCM and
// CD-DA audio into the SPU's CD-audio ring, the save-state snapshot with the
// post-load boost, and host-side diagnostics. One drive, module-level state,
// emulation thread only.
#include <cstddef>
#include <cstdint>

#include "runtime/devices/load_accel.h"

// ---- registers, stepping, start-up ------------------------------------------
// 8-bit registers 0x1F801800-0x1F801803; other addresses read 0 / are ignored.
uint32_t cdrom_read(uint32_t address);
void cdrom_write(uint32_t address, uint32_t value);
// The guest clock has moved on by n cycles: bring the drive up to now.
void cdrom_advance(uint32_t n);
// Guest cycles until the drive next needs stepping; 0xFFFFFFFF when nothing is
// scheduled or when bit 2 is not in mask.
uint32_t cdrom_cycles_to_irq(uint32_t mask);
// 1 when stepping the drive changes nothing (no disc work, command, pending
// response or interrupt to present, lid closed): such a drive costs nothing
// per step and may be stepped later in one go.
int cdrom_is_idle(void);
// Advances by 33,868 cycles.
void cdrom_tick();
// Resets the drive and, when path is not null, mounts that image.
void cdrom_init(const char* path);
// An image is mounted and the lid is closed.
int cdrom_has_disc(void);
// Opens the lid now and closes it again two seconds of guest time later.
void debug_force_cd_reinsert();

// ---- disc speed, instant budget, warm routes ----------------------------------
extern int32_t g_disc_speed_divisor;     // 1 real speed, n faster, 0 instant budget
extern int32_t g_game_divisor;           // becomes active when the game proper starts
extern int32_t g_instant_max_per_frame;  // sectors per 60 Hz frame, 1-4096
void cdrom_set_speed(int divisor);
void cdrom_set_game_speed(int divisor);
void cdrom_notify_game_started();
void cdrom_set_instant_rate(int sectors);
int cdrom_get_instant_rate(void);
// A load made of a seek to arm_lba followed by seeks to lbas[0..count-1];
// its sectors come at `rate` per frame. At most 16 routes of 1-64 entries; an
// arm LBA beyond 0x7FFFFFFF counts as negative and is refused.
void cdrom_register_warm_route(uint32_t arm_lba, const uint32_t* lbas, int count, int rate);
int cdrom_warm_route_set_enabled(int enabled);

// ---- DMA channel 3 and queries ----------------------------------------------
// Words of the current sector; whether 4 unread bytes remain; the next word.
uint32_t cdrom_dma_sector_word_count();
int cdrom_dma_ready();
uint32_t cdrom_dma_read();
// LBA of the last seek target; negative when none.
int32_t cdrom_get_setloc_lba();
int32_t cdrom_get_delivered_lba();
int cdrom_data_read_active();
int cdrom_fmv_stream_pending();
int cdrom_load_in_progress();
int cdrom_xa_stream_active();

// ---- snapshot and post-load boost -------------------------------------------
constexpr uint32_t kCdromSnapshotBytes = 4931;
uint32_t cdrom_snapshot_bytes();
// Writes kCdromSnapshotBytes bytes; a null buffer only measures. Returns the size.
uint32_t cdrom_snapshot_write(uint8_t* buf);
// 1 when the record was whole and sound and is now the drive's state; 0
// (nothing changed) otherwise.
int cdrom_snapshot_read(const uint8_t* buf, uint32_t size);
int cdrom_resync_deadlines_after_restore();
void cdrom_accelerate_after_savestate();
void cdrom_savestate_boost_vblank();
int cdrom_savestate_cd_wait_active();
int cdrom_savestate_boost_vblanks_remaining();

// ---- diagnostics ----------------------------------------------------------------
#pragma pack(push, 1)
struct CdromTraceRecord {
  uint64_t seq;
  uint32_t addr, val, func, pc, frame, i_stat;
  uint8_t kind, w;
  uint8_t index, stat, irq_enable, irq_flag, param_count, response_read, response_count;
  uint8_t sector_avail, request, mode, pending_cmd, pending_active, reading, read_cmd;
  int32_t sector_pos, sector_size, pending_delay, read_delay;
};
struct CdromCommandRecord {
  uint64_t seq;
  uint64_t cycle;
  uint32_t frame, func, pc, i_stat;
  uint8_t kind, cmd, param_count;
  uint8_t params[16];
  uint8_t stat, request, irq_enable, irq_flag, mode;
  uint8_t seek_min, seek_sec, seek_sect, read_min, read_sec, read_sect;
  uint8_t read_cmd, reading, pending_cmd, pending_active, queued_cmd, queued_busy;
  uint8_t zero[4];
};
struct CdromSectorRecord {
  uint64_t seq;
  int32_t lba, size;
  uint32_t frame;
  uint8_t mode, have_raw, raw_mode, xa_file, xa_channel, xa_submode, xa_coding;
  uint8_t data_delivered, xa_audio_delivered, skip_reason;
  uint16_t bytes_len;
  uint8_t bytes[128];
};
#pragma pack(pop)
static_assert(sizeof(CdromTraceRecord) == 64, "trace record is 64 bytes");
static_assert(sizeof(CdromCommandRecord) == 72, "command record is 72 bytes");
static_assert(sizeof(CdromSectorRecord) == 160, "sector record is 160 bytes");

struct CdromTimingRecord {
  uint64_t seq, due, actual, armed, exposed;
  uint32_t frame;
  int32_t lba;
  uint8_t flags;  // 0x01 data, 0x02 DMA refill, 0x04 owed, 0x08 lost, 0x10 INT1 posted, 0x20 line raised
};
static_assert(sizeof(CdromTimingRecord) == 56, "timing record is 56 bytes");

struct CdromBurst {
  uint32_t first_frame, last_frame;
  uint64_t first_tick, last_tick;
  uint32_t sectors, rate;
  int32_t divisor;
};

struct CdromDebugState {
  uint64_t seq;
  uint8_t index, stat, request, irq_enable, irq_flag, mode, seek_min, seek_sec, seek_sect;
  uint8_t pending_cmd, queued_cmd, queued_busy, queued_count, zero[3];
  int32_t has_disc, param_count, response_read, response_count, sector_read_pos, sector_available, sector_size;
  int32_t reading, read_min, read_sec, read_sect;
  uint8_t read_cmd, filter_file, filter_channel, muted;
  int32_t read_delay, irq_present_delay, pending_active, pending_delay, pending_phase, disc_speed_divisor;
  uint32_t i_stat;
  int32_t last_lba, last_size;
  uint32_t last_frame;
  uint8_t last_mode, last_have_raw;
  uint64_t read_hold_cycles, read_hold_events;
  uint64_t int1_pended, int1_lost, ring_starved, ring_dropped, accel_consumer_waits, accel_consumer_wait_cycles;
  uint8_t int1_pending_now;
};

struct CdromLastSectorInfo {
  int32_t sector_avail, sector_pos, sector_size;
  int32_t lba, size;
  uint32_t frame;
  uint8_t mode, have_raw;
};

CdromDebugState* cdrom_debug_snapshot(CdromDebugState* out);
uint64_t cdrom_debug_get_trace(const CdromTraceRecord** out);
void cdrom_debug_clear_trace();
uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** out);
void cdrom_debug_clear_command_history();
uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord** out);
void cdrom_debug_clear_sector_history();
int cdrom_debug_copy_last_sector(int offset, int length, uint8_t* dst, CdromLastSectorInfo* info);
int cdrom_get_bursts(CdromBurst* out, int max);
int cdrom_get_burst_total();
uint64_t cdrom_get_dataready_fires();
uint64_t cdrom_timing_total();
int cdrom_timing_record(uint64_t seq, CdromTimingRecord* out);
void cdrom_timing_reset();
int cdrom_timing_stats_json(char* buf, int size);
int cdrom_warm_route_stats_json(char* buf, int size);

// Tests and tools: every block of frames handed to the SPU's CD-audio ring is
// also given to `sink` (null: none).
void cdrom_debug_set_audio_sink(void (*sink)(const int16_t* frames, int count));
