#pragma once
// Network lobby client: inactive in this build. Requests fail (-1), queries
// answer 0 or an empty text.
#include <cstddef>

// PSX_NET_LOBBY_URL when set and not empty, else the built-in endpoint.
const char* psx_lobby_default_url(void);
// Copies the BIOS token of a session ("vedodazu"); -1 for a null buffer or a capacity below 9.
int psx_lobby_settle_session_bios(char* buf, size_t cap);
const char* psx_lobby_game_version(void);
int psx_lobby_connect(void);
int psx_lobby_create(void);
int psx_lobby_join(void);
int psx_lobby_leave(void);
int psx_lobby_kick(void);
int psx_lobby_move_member(void);
int psx_lobby_set_match_caps(void);
int psx_lobby_member_latency_ms(void);
int psx_lobby_send_signal(void);
int psx_lobby_request_turn_credentials(void);
int psx_lobby_set_ready(void);
int psx_lobby_request_start(void);
int psx_lobby_connected(void);
int psx_lobby_connecting(void);
int psx_lobby_list_count(void);
int psx_lobby_list_get(void);
int psx_lobby_in_lobby(void);
int psx_lobby_is_host(void);
int psx_lobby_member_count(void);
int psx_lobby_member_get(void);
int psx_lobby_member_is_host(void);
int psx_lobby_poll_signal(void);
int psx_lobby_local_ready(void);
int psx_lobby_all_ready(void);
int psx_lobby_launch_pending(void);
const char* psx_lobby_display_name(void);
const char* psx_lobby_player_id(void);
const char* psx_lobby_disc_fp(void);
const char* psx_lobby_host_player_id(void);
const char* psx_lobby_join_info(void);
const char* psx_lobby_match_caps(void);
const char* psx_lobby_turn_credentials(void);
const char* psx_lobby_bios_offer(void);
void psx_lobby_disconnect(void);
void psx_lobby_set_display_name(void);
void psx_lobby_pump(void);
void psx_lobby_request_list(void);
void psx_lobby_set_game_identity(void);
void psx_lobby_set_disc_fp(void);
void psx_lobby_set_max_slots(void);
void psx_lobby_resume_waiting_room_rtt(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(void);
void psx_lobby_set_bios_offer(void);
void psx_lobby_clear_launch_pending(void);
