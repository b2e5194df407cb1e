#pragma once
// Precision timeline, replay sandbox and geometry-correction cache: what the
// GTE and its callers use of it.
#include <cstdint>

// Geometry correction: precise projected positions keyed by screen position.
void gte_geometry_correction_set(int on);
int gte_geometry_correction_enabled();
int gte_geometry_correction_lookup(uint32_t packed_sxy, int32_t* x, int32_t* y);
// Records one projected vertex (16.16 X and Y) under its packed screen XY.
void gte_geometry_correction_record(int32_t x, int32_t y, uint32_t packed_sxy);

// After a save-state load: every precise record from before is void.
void gte_precision_timeline_invalidate();
void gte_precision_speculative_begin();
void gte_precision_speculative_end();
// Nesting depth of open speculative sections (0 outside them).
uint32_t gte_precision_speculative_depth();

// Replay sandbox: a shadow run whose GTE side effects must not leak.
int gte_replay_side_effects_begin();
void gte_replay_side_effects_end();
int gte_replay_sandbox_active();

// After every SWC2: keeps the precise screen XY of registers 12..15 with the stored word.
void gte_precision_store_word(uint32_t addr, uint32_t reg);
int gte_precision_load_word(uint32_t addr, uint32_t value, int32_t* x, int32_t* y, uint16_t* z);
