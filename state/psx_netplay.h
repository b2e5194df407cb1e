#pragma once
// Netplay session interface. The transport is not part of this build: no
// session ever runs, a start request always fails, and every caller takes
// its offline path from the answers below.
#include <cstddef>
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Settings of a netplay session: defaults, then the environment, then the command line.
struct NetplayConfig {
  int enabled;
  int slot;
  int slots;
  int input_player;
  int delay;
  int prediction;
  int force_turn;
  int transport;  // 0 default, 1 ICE, 2 LAN
  int mode;       // 0 delay, 1 rollback
  uint32_t session_id;
  char bind[64];
  char peer[64];
};

// One pad sample: active-low buttons, four stick bytes (0x80 centred), analog and present flags.
struct PsxNetPad {
  uint16_t buttons;
  uint8_t sticks[4];
  uint8_t analog;
  uint8_t present;
};
static_assert(sizeof(PsxNetPad) == 8, "pad sample is 8 bytes");

void psx_netplay_config_defaults(NetplayConfig* cfg);
void psx_netplay_apply_env(NetplayConfig* cfg);
void psx_netplay_normalize_pad(PsxNetPad* pad);
int psx_netplay_release_pads(void);
int psx_netplay_diag_snapshot(char* buf, size_t cap, int* a, int* b);
void psx_netplay_rb_cpu_for_present_digest(CPUState* dst, const CPUState* src);

// Session answers (offline).
int psx_netplay_active(void);
int psx_netplay_is_running(void);
int psx_netplay_ice_failed(void);
int psx_netplay_input_player(void);
int psx_netplay_sim_tick(void);
int psx_netplay_cd_bisect_active(void);
int psx_netplay_needs_local_sample(void);
int psx_netplay_input_desync(void);
int psx_netplay_peer_disconnected(void);
int psx_netplay_is_host(void);
int psx_netplay_request_save(int slot);
int psx_netplay_request_load(int slot);
int psx_netplay_in_load_barrier(void);
int psx_netplay_consume_load_apply_failed(void);
int psx_netplay_remote_lead(void);
int psx_netplay_catchup_budget(void);
int psx_netplay_resolved_through(void);
int psx_netplay_hash_confirm_through(void);
int psx_netplay_rollback_mode(void);
int psx_netplay_is_resimulating(void);
int psx_netplay_start(const NetplayConfig* cfg);
int psx_netplay_local_slot(void);
const char* psx_netplay_transport_name(void);
int psx_netplay_running_liveness_timeout_ms(void);
int psx_netplay_poll_admit(void);
int psx_netplay_input_delay(void);
int psx_netplay_live_pad_buttons(uint16_t* buttons);
void psx_netplay_admit_wait_info(char* buf, size_t cap, int* a, int* b);
void psx_netplay_diag_tick(void);
void psx_netplay_shutdown(void);
void psx_netplay_cold_reset(void);
void psx_netplay_stage_local(const PsxNetPad* pads, int count);
void psx_netplay_pad_trace_dev(int slot, uint16_t buttons);
void psx_netplay_on_rb_snap_loaded(void);
void psx_netplay_hc_fork_recovery_restart(void);
void psx_netplay_hc_fork_recovery_clear(void);
void psx_netplay_cd_bisect_arm(uint32_t frame);
void psx_netplay_touch_peer_liveness(void);
void psx_netplay_bind_guest_saves(void);
void psx_netplay_pump(void);
void psx_netplay_finish_frame(void);
void psx_netplay_catchup_consume_frame(void);
void psx_netplay_wait_recv(int timeout_ms);
void psx_netplay_bind_cpu(CPUState* ctx);
// Safe-point poll.
void psx_netplay_poll_snap(CPUState* ctx, uint32_t hint_pc);

// Start-button trace diagnostics (switches read once; exactly "1" is on).
int psx_start_bisect_enabled(void);
int psx_start_bisect_no_gc_update_in_admit(void);
int psx_start_bisect_no_tiphold_capture(void);
int psx_start_bisect_no_catchup(void);
int psx_start_bisect_no_replay_produce(void);
int psx_start_bisect_spin_log(void);
void psx_start_bisect_log(const char* path, uint32_t sim_tick, int sdl, int cap, int deb, int sio, int latch,
                          int tip_hold, int resim);
int psx_start_consumer_enabled(void);
uint32_t psx_start_consumer_offline_frame(void);
void psx_start_consumer_note(int slot, uint32_t sim_tick, uint16_t buttons);

// Tests only: forget the cached start-trace switches and their state.
void psx_start_trace_reset_for_test(void);
