#pragma once
// Memory-card images: two raw 128 KiB cards (1,024 sectors of 128 bytes) held
// in memory, created formatted when their file is missing, served a sector at a
// time to the card protocol and rewritten whole (crash-safe) after each change.
// A player's saves come first: a file that is there but cannot be read (no
// permission, a link to an unplugged drive, a FIFO...) leaves its slot empty and
// is never written, two slots on one file are refused, a card another running
// instance holds (each bound card is locked for the run) is left alone, and a
// save that cannot be written is reported, kept in memory and tried again.
#include <cstddef>
#include <cstdint>

constexpr int kMemcardSectorBytes = 128;
constexpr int kMemcardSectors = 1024;
constexpr int kMemcardBytes = kMemcardSectorBytes * kMemcardSectors;  // 131,072
constexpr int kMemcardPathCap = 512;                                  // NUL included
constexpr int kMemcardBlocks = 15;

struct memcard_slot {
  uint8_t data[kMemcardBytes];
  char path[kMemcardPathCap];  // empty = bound to no file
  int32_t present;             // 1 = the card protocol may use the image
  int32_t dirty;               // 1 = data differs from the file
};

// Start-up settings of one slot: a configured file (null or empty = the card
// folder's "cardN.mcd") and whether the slot has a card at all.
struct memcard_slot_config {
  const char* path;
  int32_t enabled;
};

struct memcard_summary {
  int32_t exists;  // the file could be opened
  int32_t valid;   // 131,072 bytes read and it starts with "MC"
  int32_t used;    // directory entries in use
  int32_t total;   // always 15
  uint8_t block_used[kMemcardBlocks];
  int64_t mtime;       // seconds
  int64_t bytes_read;
};

// Binds both slots: folder (may be null) and per-slot settings (array of two, may be null).
void memcard_init_slots(const char* folder, const memcard_slot_config* settings);
// Both slots enabled, no configured paths.
void memcard_init(const char* folder);

int memcard_read_sector(int slot, int sector, uint8_t* out128);
int memcard_write_sector(int slot, int sector, const uint8_t* in128);
void memcard_flush(int slot);
void memcard_flush_all();
// At the end of a run, after the last flush: reports each card whose data could
// not be saved (one line on stderr each) and returns how many there were.
int memcard_report_unsaved();
int memcard_is_present(int slot);

// Creates a folder and every missing parent ("/" and "\\" both separate;
// trailing separators are ignored, a drive root "X:" is not created).
void memcard_ensure_dir(const char* path);

// Fills a 131,072-byte buffer with a freshly formatted card.
void memcard_format(uint8_t* out);
int memcard_format_file(const char* path);
int memcard_summary_path(const char* path, memcard_summary* out);

// Small card-management and diagnostic interface.
int memcard_debug_info(int slot, char* path_out, size_t path_out_size, uint8_t* first_two_out,
                       int* present_out, int* dirty_out);
size_t memcard_debug_read_buffer(int slot, size_t offset, size_t length, uint8_t* dest);
int memcard_export_raw(int slot, uint8_t* dest);
int memcard_import_raw(int slot, const uint8_t* src);
int memcard_rebind_dir(const char* folder);
int memcard_rebind_paths(const char* path0, const char* path1);
int memcard_reload_bound();
