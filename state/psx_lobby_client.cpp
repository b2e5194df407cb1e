// Network lobby client: offline answers.
#include "state/psx_lobby_client.h"

#include <cstring>
#include <string>

#include "platform/switches.h"

namespace {
// Where a launcher would find sessions; never contacted by this build.
const char kDefaultLobbyUrl[] = "wss://lobby.tessarin.invalid/v1/ws";
}  // namespace

const char* psx_lobby_default_url(void) {
  const std::string& url = psx_switches().net_lobby_url;
  return !url.empty() ? url.c_str() : kDefaultLobbyUrl;
}

int psx_lobby_settle_session_bios(char* buf, size_t cap) {
  if (!buf || cap < 9) return -1;
  std::memcpy(buf, "vedodazu", 9);
  return 0;
}

const char* psx_lobby_game_version(void) { return "dev"; }
int psx_lobby_connect(void) { return -1; }
int psx_lobby_create(void) { return -1; }
int psx_lobby_join(void) { return -1; }
int psx_lobby_leave(void) { return -1; }
int psx_lobby_kick(void) { return -1; }
int psx_lobby_move_member(void) { return -1; }
int psx_lobby_set_match_caps(void) { return -1; }
int psx_lobby_member_latency_ms(void) { return -1; }
int psx_lobby_send_signal(void) { return -1; }
int psx_lobby_request_turn_credentials(void) { return -1; }
int psx_lobby_set_ready(void) { return -1; }
int psx_lobby_request_start(void) { return -1; }
int psx_lobby_connected(void) { return 0; }
int psx_lobby_connecting(void) { return 0; }
int psx_lobby_list_count(void) { return 0; }
int psx_lobby_list_get(void) { return 0; }
int psx_lobby_in_lobby(void) { return 0; }
int psx_lobby_is_host(void) { return 0; }
int psx_lobby_member_count(void) { return 0; }
int psx_lobby_member_get(void) { return 0; }
int psx_lobby_member_is_host(void) { return 0; }
int psx_lobby_poll_signal(void) { return 0; }
int psx_lobby_local_ready(void) { return 0; }
int psx_lobby_all_ready(void) { return 0; }
int psx_lobby_launch_pending(void) { return 0; }
const char* psx_lobby_display_name(void) { return ""; }
const char* psx_lobby_player_id(void) { return ""; }
const char* psx_lobby_disc_fp(void) { return ""; }
const char* psx_lobby_host_player_id(void) { return ""; }
const char* psx_lobby_join_info(void) { return ""; }
const char* psx_lobby_match_caps(void) { return ""; }
const char* psx_lobby_turn_credentials(void) { return ""; }
const char* psx_lobby_bios_offer(void) { return ""; }
void psx_lobby_disconnect(void) {}
void psx_lobby_set_display_name(void) {}
void psx_lobby_pump(void) {}
void psx_lobby_request_list(void) {}
void psx_lobby_set_game_identity(void) {}
void psx_lobby_set_disc_fp(void) {}
void psx_lobby_set_max_slots(void) {}
void psx_lobby_resume_waiting_room_rtt(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(void) {}
void psx_lobby_set_bios_offer(void) {}
void psx_lobby_clear_launch_pending(void) {}
