/* Guest clock, device service, timed loads, and MULT/DIV and GTE timing.
 * C-compatible: the inline helper header and generated code use these. */
#ifndef TESSARIN_PSX_CYCLES_H
#define TESSARIN_PSX_CYCLES_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

enum {
  PSX_CYCLES_PER_SECOND = 33868800,
  PSX_CYCLES_PER_SPU_SAMPLE = 768,
  PSX_SERVICE_MAX_AHEAD = 0x4000 /* devices are never left unserviced longer */
};

/* Exported variables here without the g_ prefix keep the names the rest of
 * the system knows them by. */

/* ---- clock state (one instance) ----
 * psx_cycle_count and g_psx_cyc_batch are read by the freeze heartbeat thread
 * through psx_get_cycle_count: relaxed atomics (see psx_c_api.h). */
extern PSX_ATOMIC(uint64_t) psx_cycle_count;  /* committed clock, batch excluded */
extern PSX_ATOMIC(uint32_t) g_psx_cyc_batch;  /* charged, not yet committed */
extern uint32_t g_psx_cyc_batch_limit;        /* 0 = recompute when next started */
extern uint32_t* g_psx_cyc_local_acc;         /* optional accumulator; always null here */
extern uint64_t psx_next_service_cycle;       /* clock value at which devices are stepped next */
extern int32_t psx_in_device_service;         /* nonzero while devices are being stepped */
extern int32_t g_event_step_conservative;     /* every charge steps devices cycle by cycle */
extern int32_t g_psx_load_delay;              /* PSX_LOAD_DELAY: -1 unread, 0 off, 1 on */
extern int32_t g_psx_poll_proof;              /* PSX_POLL_PROOF: -1 unread, else extra cycles per RAM load */
/* plp = post-load probe: the front end's timing diagnostic after a state load. */
extern int32_t g_plp_cycle_diag;              /* front end's post-load probe switch */
extern uint64_t g_plp_svc_calls;              /* services counted while the probe runs */
extern uint32_t g_plp_adv_calls, g_plp_adv_sum, g_plp_adv_max_chunk;

/* Lockstep and data-shard switches the helpers test (owned by their modules). */
extern int32_t g_ls_mode;           /* 0 off, 1 record, 2 replay */
void ls_set_mode(int32_t mode);     /* sets g_ls_mode and its store arm bit */
extern int32_t g_ls_replay_active;
extern int32_t g_ls_suppress_record;
extern int32_t g_ds_recording;
void ds_set_recording(int32_t on);  /* sets g_ds_recording and its store arm bit */
/* Set while a replay measures time (shadow verification's native half): the
 * interpreter then charges its cycles as it does live, since native code may
 * call guest code that runs interpreted inside the measured span. */
extern int32_t g_psx_cycle_replay_active;

/* Idle-loop skipping. */
extern int32_t g_idle_skip_enabled;   /* -1 unread */
extern int32_t g_idle_note_suppress;  /* set while native overlay code runs */
extern uint64_t g_idle_skip_count, g_idle_skip_cycles;
extern uint32_t g_idle_skip_last_pc, g_idle_skip_last_quantum;

/* ---- clock and device service ---- */
uint64_t psx_get_cycle_count(void);
void psx_devices_service_to_now(void);
void psx_devices_mmio_sync(void);
void psx_devices_mmio_written(void);
void psx_advance_cycles_slow(uint32_t n);
void psx_cycles_reset_for_boot(void);
void psx_cycles_resync_after_restore(CPUState* ctx);
uint32_t psx_cycle_replay_begin(uint64_t start);
uint64_t psx_cycle_replay_end(void);
void psx_event_step_conservative_env_init(void);
int psx_idle_skip_is_enabled(void);
void psx_idle_note_check(CPUState* ctx, uint32_t pc);
uint32_t psx_idle_cycles_to_next_observable_event(void);
void psx_cycles_watchdog_fire(void);
void psx_cycles_pc_sample_fire(void);
/* Save-state record: the clock as 8 little-endian bytes (batch flushed first). */
enum { PSX_CYCLES_RECORD_BYTES = 8 };
void psx_cycles_snapshot_write(uint8_t out[8]);
int psx_cycles_snapshot_read(const uint8_t* data, uint32_t size); /* 1 ok, 0 refused */

/* The device queries and steps the clock drives. The machine layer installs
 * the real devices (machine_clock_devices); tests may install scripted ones.
 * Null leaves the core's own event sources: the CD-ROM drive and the serial
 * port have no event. */
typedef struct PsxClockDevices {
  uint32_t (*cycles_to_vblank)(void);
  uint32_t (*timers_cycles_to_irq)(uint32_t mask);
  uint32_t (*cdrom_cycles_to_irq)(uint32_t mask);
  uint32_t (*dma_cycles_to_internal_event)(void);
  uint32_t (*dma_cycles_to_deliverable_irq)(uint32_t mask);
  uint32_t (*sio_cycles_to_irq)(uint32_t mask);
  uint32_t (*spu_sample_cycles_to_next)(void);
  void (*sio_advance)(uint32_t n);
  void (*cdrom_advance)(uint32_t n);
  void (*dma_advance)(uint32_t n);
  void (*timers_advance)(uint32_t n);
  void (*interrupts_advance_cycles)(uint32_t n);
  void (*spu_sample_service)(void);
  void (*service_scheduled_events)(void);
  /* 1 when stepping the devices later, in one go, ends in the same state as
   * stepping them now: nothing they do between their events depends on where
   * the steps fall. Null counts as 0. */
  int (*steps_deferrable)(void);
} PsxClockDevices;
void psx_cycles_set_devices(const PsxClockDevices* devices);
/* Whether a read of a register that only device events change may leave the
 * devices behind the clock: 1 (the devices said their steps can wait), 0, or
 * -1 not yet asked since the last service; any other I/O access sets 0 until
 * the next service. psx_devices_steps_deferrable gives the answer, asking the
 * devices when it is not known. */
extern int32_t g_psx_devices_deferrable;
int psx_devices_steps_deferrable(void);
/* Before such a read: flushes the batch, and when nothing is due before the
 * clock and the steps can wait, leaves the devices where they are and returns
 * 1 with the cycles they are behind the clock; else 0 (the caller then takes
 * psx_devices_mmio_sync). */
int psx_devices_read_deferred(uint32_t* behind);
/* The cycles to the nearest device event counted from the clock (no cap), for
 * code that skips time it knows to be idle; 0 when one is due now. */
uint64_t psx_devices_next_event_cycle(void);
const PsxClockDevices* psx_cycles_get_devices(void);
uint64_t psx_cycles_devices_synced_cycle(void);

/* ---- timed loads and the load-delay model ---- */
int psx_load_delay_enabled(void);
uint32_t psx_cyc_load_word_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t psx_cyc_load_half_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t psx_cyc_load_byte(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t psx_cyc_lwc2_read(CPUState* ctx, uint32_t addr);
void psx_cyc_load_word_timing_only(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
/* Tests only: read the switches again, with the hot-path copies of the load,
 * instruction-cache, idle-skip and stepping switches. */
void psx_cycles_reload_switches(void);

/* ---- multiply/divide and GTE timing ---- */
uint32_t psx_mult_latency_s(uint32_t x);
uint32_t psx_mult_latency_u(uint32_t x);
void psx_muldiv_set(CPUState* ctx, uint32_t latency);
void psx_muldiv_stall(CPUState* ctx);
uint32_t psx_gte_cmd_latency(uint32_t cmd);
uint64_t psx_gte_set(CPUState* ctx, uint32_t latency);
void psx_gte_stall(CPUState* ctx);
void psx_gte_read(CPUState* ctx, uint32_t reg);

PSX_EXTERN_C_END

#endif
