#pragma once
// On-screen messages, the readout line and the volume indicator.
struct SDL_Renderer;

// A message shown for `milliseconds`.
void host_osd_push(const char* text, int milliseconds);
// The readout line (null clears it).
void host_osd_set_status(const char* text);
// Draws the messages on the software path's canvas.
void host_osd_draw_sdl(SDL_Renderer* renderer);
// Output volume up or down by `step` percent.
void host_volume_adjust(int step);
