#pragma once
// Data-shard recording hooks. The switch g_ds_recording is declared in
// runtime/core/psx_cycles.h (the inline helpers test it).
#include <cstdint>

#include "runtime/core/psx_cycles.h"

void ds_note_read(uint32_t address, uint32_t width);
void ds_note_write(uint32_t address, uint32_t width);
void ds_note_dma_write(void);
// A BIOS thread switch happened: a running recording becomes unusable.
void ds_note_thread_switch(void);
