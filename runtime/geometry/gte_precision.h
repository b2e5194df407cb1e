#pragma once
// Precision timeline, replay sandbox and geometry-correction cache: what the
// GTE and its callers use of it.
#include <cstdint>

// Geometry correction: the precise position the last projection produced at
// each integer screen position, so a renderer can find a precise vertex even
// when the tracked word lost its record on the way (compiled code, for one).
void gte_geometry_correction_set(int on);
int gte_geometry_correction_enabled();
// 1 with the precise 16.16 X and Y (either pointer may be null) when this
// generation recorded exactly one precise position at the packed screen XY.
int gte_geometry_correction_lookup(uint32_t packed_sxy, int32_t* x, int32_t* y);
// Records one projected vertex (16.16 X and Y) under its packed screen XY.
void gte_geometry_correction_record(int32_t x, int32_t y, uint32_t packed_sxy);
// Lookups in range, hits, misses on an entry of another generation, misses on
// an ambiguous entry; each pointer optional.
void gte_geometry_correction_stats(uint32_t* lookups, uint32_t* hits, uint32_t* unrecorded,
                                   uint32_t* ambiguous);
uint32_t gte_geometry_correction_hits();

// After a save-state load: every precise record from before is void.
void gte_precision_timeline_invalidate();
// A speculative section postpones that voiding to its end and records nothing.
void gte_precision_speculative_begin();
void gte_precision_speculative_end();
// Nesting depth of open speculative sections (0 outside them).
uint32_t gte_precision_speculative_depth();

// Replay sandbox: a shadow run whose GTE side effects must not leak. Begin
// returns 0 (and changes nothing) when a sandbox is already open.
int gte_replay_side_effects_begin();
void gte_replay_side_effects_end();
int gte_replay_sandbox_active();

// After every SWC2: keeps the precise screen XY of registers 12..15 with the stored word.
void gte_precision_store_word(uint32_t addr, uint32_t reg);
// The precision record of a guest word holding `value`: 1 when it carries a
// non-zero depth (x, y and z filled as pgxp_load_precise_word does).
int gte_precision_load_word(uint32_t addr, uint32_t value, int32_t* x, int32_t* y, uint16_t* z);
void gte_precision_tracking_set(int on);
void gte_precision_invalidate_word();

// GTE diagnostics the debug server can ask for; this build keeps no GTE rings,
// so they report nothing.
uint32_t gte_rtp_ring_total();
uint32_t gte_latch_total();
uint32_t gte_intpl_ring_total();
int gte_rtp_ring_dump_json(char* buffer, int size, uint32_t first, uint32_t count);
int gte_intpl_ring_dump_json(char* buffer, int size, uint32_t first, uint32_t count);
int gte_latch_dump_json(char* buffer, int size, uint32_t count);
int gte_fstat_dump_json(char* buffer, int size, uint32_t frames);

// Tests only: the cache's generation (to reach the wrap without 2^32 bumps).
uint32_t gte_geometry_correction_test_generation();
void gte_geometry_correction_test_set_generation(uint32_t generation);
