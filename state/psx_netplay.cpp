// Netplay settings, pad helpers and the offline answers of the session interface.
#include "state/psx_netplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host_clock.h"
#include "platform/switches.h"
#include "runtime/devices/sio.h"

// File-local, but keeping the g_ names the rest of the system knows them by.
static uint32_t g_start_consumer_offline_frame;

namespace {

void env_int(const std::optional<int64_t>& value, int& field) {
  if (value) field = int(*value);
}

void env_text_field(const std::string& value, char (&field)[64]) {
  if (value.empty()) return;
  std::strncpy(field, value.c_str(), sizeof field - 1);
  field[sizeof field - 1] = '\0';
}

}  // namespace

void psx_netplay_config_defaults(NetplayConfig* cfg) {
  if (!cfg) return;
  std::memset(cfg, 0, sizeof *cfg);
  cfg->slots = 2;
  cfg->input_player = -1;
  cfg->delay = 2;
  cfg->prediction = 4;
  cfg->session_id = 1;
  std::strcpy(cfg->bind, "0.0.0.0:7777");
}

void psx_netplay_apply_env(NetplayConfig* cfg) {
  if (!cfg) return;
  const PsxSwitches& sw = psx_switches();
  if (sw.netplay) cfg->enabled = 1;
  env_int(sw.net_slot, cfg->slot);
  env_int(sw.net_slots, cfg->slots);
  env_int(sw.net_input_player, cfg->input_player);
  env_int(sw.net_delay, cfg->delay);
  env_int(sw.net_prediction, cfg->prediction);
  if (sw.net_force_turn) cfg->force_turn = 1;
  const std::string& v = sw.net_transport;
  if (v == "ice" || v == "ICE") cfg->transport = 1;
  else if (v == "lan" || v == "LAN") cfg->transport = 2;
  const std::string& m = sw.net_mode;
  if (m == "rollback" || m == "rb") cfg->mode = 1;
  else if (m == "delay" || m == "delay-sync") cfg->mode = 0;
  if (sw.net_session_id) cfg->session_id = uint32_t(*sw.net_session_id);
  env_text_field(sw.net_bind, cfg->bind);
  env_text_field(sw.net_peer, cfg->peer);
}

void psx_netplay_normalize_pad(PsxNetPad* pad) {
  if (!pad) return;
  pad->present = 1;
  for (uint8_t& s : pad->sticks)
    if (s >= 105 && s <= 151) s = 0x80;  // within 23 of the centre
  if (pad->analog == 0)
    for (uint8_t& s : pad->sticks) s = 0x80;
}

int psx_netplay_release_pads(void) {
  sio_netplay_canonicalize_session_pads();
  return 0;
}

int psx_netplay_diag_snapshot(char* buf, size_t cap, int* a, int* b) {
  if (buf && cap > 0) std::snprintf(buf, cap, "off");
  if (a) *a = 0;
  if (b) *b = 0;
  return 0;
}

void psx_netplay_rb_cpu_for_present_digest(CPUState* dst, const CPUState* src) {
  if (!dst || !src) return;
  *dst = *src;
  dst->pc = 0;
}

int psx_netplay_active(void) { return 0; }
int psx_netplay_is_running(void) { return 0; }
int psx_netplay_ice_failed(void) { return 0; }
int psx_netplay_input_player(void) { return 0; }
int psx_netplay_sim_tick(void) { return 0; }
int psx_netplay_cd_bisect_active(void) { return 0; }
int psx_netplay_needs_local_sample(void) { return 0; }
int psx_netplay_input_desync(void) { return 0; }
int psx_netplay_peer_disconnected(void) { return 0; }
int psx_netplay_is_host(void) { return 0; }
int psx_netplay_request_save(int) { return 0; }
int psx_netplay_request_load(int) { return 0; }
int psx_netplay_in_load_barrier(void) { return 0; }
int psx_netplay_consume_load_apply_failed(void) { return 0; }
int psx_netplay_remote_lead(void) { return 0; }
int psx_netplay_catchup_budget(void) { return 0; }
int psx_netplay_resolved_through(void) { return 0; }
int psx_netplay_hash_confirm_through(void) { return 0; }
int psx_netplay_rollback_mode(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
int psx_netplay_start(const NetplayConfig*) { return -1; }
int psx_netplay_local_slot(void) { return -1; }
const char* psx_netplay_transport_name(void) { return "none"; }
int psx_netplay_running_liveness_timeout_ms(void) { return 1500; }
int psx_netplay_poll_admit(void) { return 1; }
int psx_netplay_input_delay(void) { return 2; }

int psx_netplay_live_pad_buttons(uint16_t* buttons) {
  if (buttons) *buttons = 0xFFFF;
  return 0;
}

void psx_netplay_admit_wait_info(char* buf, size_t cap, int* a, int* b) {
  if (buf && cap > 0) std::snprintf(buf, cap, "off");
  if (a) *a = 0;
  if (b) *b = 0;
}

void psx_netplay_diag_tick(void) {}
void psx_netplay_shutdown(void) {}
void psx_netplay_cold_reset(void) {}
void psx_netplay_stage_local(const PsxNetPad*, int) {}
void psx_netplay_pad_trace_dev(int, uint16_t) {}
void psx_netplay_on_rb_snap_loaded(void) {}
void psx_netplay_hc_fork_recovery_restart(void) {}
void psx_netplay_hc_fork_recovery_clear(void) {}
void psx_netplay_cd_bisect_arm(uint32_t) {}
void psx_netplay_touch_peer_liveness(void) {}
void psx_netplay_bind_guest_saves(void) {}
void psx_netplay_pump(void) {}
void psx_netplay_finish_frame(void) {}
void psx_netplay_catchup_consume_frame(void) {}
void psx_netplay_wait_recv(int) {}
void psx_netplay_bind_cpu(CPUState*) {}
void psx_netplay_poll_snap(CPUState*, uint32_t) {}

// ---- Start-button trace diagnostics

namespace {

struct Switch {
  bool PsxSwitches::*value;
  const char* banner;  // printed the first time the switch is found on (may be null)
  int state = -1;      // -1 unread
};

Switch s_bisect{&PsxSwitches::start_bisect,
                "tessarin: start-bisect ON (PSX_START_BISECT=1 \u2014 every SDL/cap/stage/sio Start sample; hold Start "
                "1s offline + online; compare streams)"};
Switch s_no_gc{&PsxSwitches::start_bisect_no_gc_update_in_admit,
               "tessarin: start-bisect NO GameControllerUpdate in admit spin"};
Switch s_no_tiphold{&PsxSwitches::start_bisect_no_tiphold_capture, "tessarin: start-bisect NO TipHold capture refresh"};
Switch s_no_catchup{&PsxSwitches::start_bisect_no_catchup, "tessarin: start-bisect NO catch-up budget"};
Switch s_no_replay{&PsxSwitches::start_bisect_no_replay_produce, "tessarin: start-bisect NO Replay tip produce"};
Switch s_spin{&PsxSwitches::start_bisect_spin, nullptr};
Switch s_consumer{&PsxSwitches::start_consumer,
                  "tessarin: start-consumer ON (PSX_START_CONSUMER=1 \u2014 per-sim Start bit at SIO apply; hold Start "
                  "offline + online; compare game-visible timelines)"};

int read_switch(Switch& s) {
  if (s.state < 0) {
    s.state = psx_switches().*s.value ? 1 : 0;
    if (s.state && s.banner) std::fprintf(stderr, "%s\n", s.banner);
  }
  return s.state;
}

uint32_t s_bisect_count;
uint32_t s_consumer_count;
struct SlotNote {
  bool seen;
  uint32_t sim;
  bool start;
};
SlotNote s_slot_notes[2];

const char* sample(int v) { return v < 0 ? "na" : (v ? "1" : "0"); }

}  // namespace

int psx_start_bisect_enabled(void) { return read_switch(s_bisect); }
int psx_start_bisect_no_gc_update_in_admit(void) { return read_switch(s_no_gc); }
int psx_start_bisect_no_tiphold_capture(void) { return read_switch(s_no_tiphold); }
int psx_start_bisect_no_catchup(void) { return read_switch(s_no_catchup); }
int psx_start_bisect_no_replay_produce(void) { return read_switch(s_no_replay); }
int psx_start_bisect_spin_log(void) { return read_switch(s_spin); }
int psx_start_consumer_enabled(void) { return read_switch(s_consumer); }

void psx_start_bisect_log(const char* path, uint32_t sim_tick, int sdl, int cap, int deb, int sio, int latch,
                          int tip_hold, int resim) {
  if (!psx_start_bisect_enabled()) return;
  std::fprintf(stderr,
               "tessarin: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
               "tip_hold=%d resim=%d\n",
               ++s_bisect_count, "offline", path ? path : "?", uint32_t(psx_host_mono_ms()), sim_tick, sample(sdl),
               sample(cap), sample(deb), sample(sio), latch ? 1 : 0, tip_hold ? 1 : 0, resim ? 1 : 0);
}

uint32_t psx_start_consumer_offline_frame(void) {
  if (!psx_start_consumer_enabled()) return 0;
  return ++g_start_consumer_offline_frame;
}

void psx_start_consumer_note(int slot, uint32_t sim_tick, uint16_t buttons) {
  if (!psx_start_consumer_enabled() || slot < 0 || slot > 1) return;
  const bool start = (buttons & 0x0008) == 0;  // active low
  SlotNote& last = s_slot_notes[slot];
  const char* edge;
  if (!last.seen) {
    edge = "-";
  } else if (last.sim == sim_tick) {
    if (last.start == start) return;  // nothing new within this tick
    edge = start ? "\u2193" : "\u2191";
  } else {
    edge = last.start == start ? "-" : (start ? "\u2193" : "\u2191");
  }
  std::fprintf(stderr,
               "tessarin: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u resim=%d\n",
               ++s_consumer_count, "offline", sim_tick, slot, start ? 1 : 0, edge, unsigned(buttons),
               uint32_t(psx_host_mono_ms()), 0);
  last = SlotNote{true, sim_tick, start};
}

void psx_start_trace_reset_for_test(void) {
  for (Switch* s : {&s_bisect, &s_no_gc, &s_no_tiphold, &s_no_catchup, &s_no_replay, &s_spin, &s_consumer})
    s->state = -1;
  s_bisect_count = s_consumer_count = 0;
  g_start_consumer_offline_frame = 0;
  s_slot_notes[0] = s_slot_notes[1] = SlotNote{};
}
