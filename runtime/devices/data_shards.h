#pragma once
// Data-shard recording hooks. The switch g_ds_recording is declared in
// runtime/core/psx_cycles.h (the inline helpers test it).
#include <cstdint>

#include "runtime/core/psx_cycles.h"

// Sets the data-shard folder "<base>/<game id>/datashards" and creates it.
void ds_init(const char* base_folder, const char* game_id);
void ds_note_read(uint32_t address, uint32_t width);
void ds_note_write(uint32_t address, uint32_t width);
void ds_note_dma_write(void);
// A BIOS thread switch happened: a running recording becomes unusable.
void ds_note_thread_switch(void);
