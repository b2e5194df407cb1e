#pragma once
// Screenshots of the software present: the picture the SDL renderer is about
// to show, written as a PNG of stored blocks through an atomic replace.
#include <cstdint>

struct SDL_Renderer;

// When a screenshot waits, reads the renderer's viewport and writes it; the
// result goes to present_shot_done either way.
void present_shot_capture_sdl(SDL_Renderer* renderer);
// Writes `width` x `height` RGB rows as the screenshot PNG at `path`; false
// when the path is empty or the file cannot be written whole (nothing is left
// behind then).
bool present_shot_write_png(const char* path, int width, int height, const uint8_t* rgb);
