#pragma once
// Flat disc interface over an opaque handle (a PS1::ISOReader): what the CD-ROM
// drive uses. Every sector read is offered to the mod disc patch hook before
// the caller sees it. A null handle gives fixed answers.
#include <cstdint>

void* iso_open(const char* path);
void iso_close(void* handle);
int iso_read_sector(void* handle, uint32_t lba, uint8_t* buffer);
int iso_read_raw_sector(void* handle, uint32_t lba, uint8_t* buffer, int length);
int iso_read_subq(void* handle, uint32_t lba, uint8_t* buffer, int length, int* valid);
uint32_t iso_sector_count(void* handle);
int iso_track_count(void* handle);
uint32_t iso_track_start_lba(void* handle, int track);
uint32_t iso_track_pregap_lba(void* handle, int track);
int iso_track_is_audio(void* handle, int track);
