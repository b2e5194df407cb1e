#pragma once
// The host on-screen display: the pictures the front end puts over the game
// (the save-state menu panel, the rewind strip) and the host volume. Text
// messages and the status line are accepted and not drawn in this build.
#include <cstdint>

struct SDL_Renderer;

void host_osd_push(const char* text, int milliseconds);
// The message pushed `age` messages ago (0: the last one); null when none.
const char* host_osd_recent_message(int age);
void host_osd_set_status(const char* text);
void host_osd_show_volume(void);
// Composites the current pictures over what the software path's renderer holds.
void host_osd_draw_sdl(SDL_Renderer* renderer);
int host_volume_get(void);
void host_volume_set(int percent);
void host_volume_adjust(int step);
// Tests: the texture the menu panel was last drawn with (null: none).
const void* host_osd_menu_texture_for_test(void);
