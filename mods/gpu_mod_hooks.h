#pragma once
// Mod-runtime and text-translation hooks the GPU calls.
#include <cstdint>

// Applies the text translation's VRAM patches that fall into an uploaded rectangle.
void text_xlate_vram_upload(int x, int y, int w, int h);
// Calls the vertical-blank callback of every plugin of the active mod plan.
void mod_runtime_on_vblank();
