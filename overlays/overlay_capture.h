#pragma once
// Capture of guest code loaded into RAM at run time: the RAM bytes of every
// 4 KiB page in which code was interpreted, with the executed and dispatched
// instruction addresses, written as "tessarin overlay capture v2" JSON for the
// compile command. Each capture becomes the latest file, a content-addressed
// copy in the store folder ("<latest>.d"), and optionally a history line.
#include <cstddef>
#include <cstdint>
#include <string>

// 0 (with a message) for a path longer than 767 bytes; empty or null means
// "overlay_captures.json". Starts the preserve writer.
int overlay_capture_set_path(const char* path);
void overlay_capture_set_enabled(int on);
// History lines (and immutable copies in persist_dir when given).
int overlay_capture_configure_history(int enabled, const char* persist_dir, const char* game_id);
void overlay_autocapture_set_enabled(int on);
void overlay_autocapture_get_futility(uint32_t* backoff, uint32_t* futile);
const char* overlay_autocapture_gate_name(void);
uint64_t overlay_autocapture_last_insns_delta(void);
// Milliseconds since the last sample; 0 before the first.
uint64_t overlay_autocapture_ms_since_sample(void);
// Optional outputs: capture active, writer state (0 idle, 1 writing, 2
// written), a job waiting, its failed writes, a capture waiting for the
// provider, the provider's refusals.
void overlay_autocapture_get_gates(int* active, int* write_state, int* job_pending, uint32_t* job_retries,
                                   int* provider_pending, uint32_t* provider_attempts);
// CRC-32 of the DMA log's blocks inside [addr, addr + size), zero-filled
// elsewhere; 0 when the buffer cannot be had.
uint32_t overlay_capture_get_region_crc(uint32_t addr, uint32_t size);
// The latest file as "<dir>/overlay_captures.json" ("." for null).
int overlay_capture_init(const char* dir);
int overlay_capture_set_out_dir(const char* dir);

// ---- The file format (exposed for tests and tools) ----
// FNV-1a 64 with this project's offset basis.
constexpr uint64_t kCaptureFnvBasis = 0x14650FB0739D0383ull;
uint64_t overlay_capture_fnv64(const void* data, size_t size);
std::string overlay_capture_base64(const uint8_t* data, size_t size);
// The snapshot text of a RAM copy (2 MiB) with its bitmaps (16384 words each)
// over the marked pages (`words` words of page bits).
std::string overlay_capture_snapshot_text(const uint8_t* ram, const uint32_t* dispatch_bits, const uint32_t* exec_bits,
                                          const uint32_t* page_bits, uint32_t words, uint32_t region_floor);
// Marks the pages of [start, end) that hold executed code, one page of
// context on each side.
void capture_executed_pages(const uint32_t* exec_bits, uint32_t start, uint32_t end, uint32_t* page_bits,
                            uint32_t words);
// Writes a snapshot text as the latest capture and into the store; the
// content hash, 0 on failure.
uint64_t overlay_capture_commit_text(const std::string& text, uint64_t sequence, const char* reason);
// The store file a content hash and text would use (an existing identical
// file, else the first free name).
std::string overlay_capture_store_name(const std::string& store_dir, uint64_t hash, const std::string& text);

// Tests only.
void overlay_capture_reset_for_tests(void);
uint64_t overlay_capture_dma_log_bytes(void);
// Smaller store and history caps (0: the defaults, 256 and 64 MiB).
void overlay_capture_set_caps_for_tests(uint64_t store_bytes, uint64_t history_bytes);
