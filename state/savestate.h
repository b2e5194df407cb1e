#pragma once
// Save-state slots: twelve per game, a state file and a 128 x 96 thumbnail
// each, in a folder per BIOS image. The front end queues saves and loads; the
// execution core's safe point carries them out, where a resume PC can be
// chosen. A load resumes the guest through the scheduler's long jump.
#include <cstddef>
#include <cstdint>

#include "runtime/core/cpu_state.h"

constexpr int kSavestateSlots = 12;
constexpr int kThumbWidth = 128;
constexpr int kThumbHeight = 96;
constexpr size_t kThumbBytes = 12 + kThumbWidth * kThumbHeight * 4;  // 49,164

// Safe-point poll: a pending save, then a pending load (which does not return).
void savestate_poll(CPUState* ctx, uint32_t pc);

// Slot folder and identity of this run's states: the writable-state folder,
// the BIOS word sum, the game's entry PC, the BIOS folder name ("vedodazu" or
// "scph1001") and the shipped image's word sum (sorts old files into folders).
void savestate_configure(const char* root, uint32_t bios_checksum, uint32_t entry_pc, const char* bios_token,
                         uint32_t vedodazu_wordsum);
// Disc number of a multi-disc set (0: none); called before savestate_configure.
void savestate_set_disc_scope(uint32_t disc_index);

// Queue a slot (0-11) for the next safe point; 1 when queued.
int savestate_request_save(int slot);
int savestate_request_load(int slot);
// 1 while a save or a load is queued.
int savestate_pending(void);
int savestate_slot_exists(int slot);
int savestate_slot_mtime(int slot, int64_t* out_time);
// A slot's thumbnail into 128 x 96 pixels (0xAARRGGBB); 1 when read.
int savestate_read_thumb(int slot, uint32_t* pixels, int width, int height);
// Writes the slot's thumbnail from the current display; 1 or 0.
int savestate_capture_thumb(int slot);
// The status as JSON members without braces; nothing for a null buffer.
void savestate_status_json(char* buf, size_t cap);

const char* savestate_dir(void);
const char* savestate_root_dir(void);
const char* savestate_bios_token(void);
uint32_t savestate_vedodazu_wordsum(void);
void savestate_get_integrity(uint32_t* bios_checksum, uint32_t* entry_pc);
int savestate_slot_path(int slot, char* buf, size_t cap);
// A whole state file (1 byte to 8 MiB) in a new malloc'd buffer the caller frees.
int savestate_read_slot(int slot, uint8_t** out, size_t* out_len);
int savestate_slot_compatible(int slot, char* why, size_t cap);
int savestate_write_slot(int slot, const uint8_t* bytes, size_t len);
int savestate_request_save_protocol(int slot);
int savestate_request_load_protocol(int slot);
int savestate_request_load_blob_protocol(const uint8_t* bytes, size_t len);
int savestate_take_load_completed(void);
int savestate_take_load_failed(void);
int savestate_take_save_failed(void);
uint32_t savestate_last_save_pc(void);

// Tests only: back to the unconfigured state with nothing queued; and the
// millisecond clock of the save deferral (null: the monotonic clock).
void savestate_reset_for_test(void);
void savestate_set_clock_for_test(double (*now_ms)(void));
