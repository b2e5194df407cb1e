// Stand-in until precision geometry is built: correction off, no speculative
// sections, nothing recorded. With nothing recorded a replay has no side
// effects to keep in, so the replay sandbox always opens.
#include "runtime/geometry/gte_precision.h"

void gte_geometry_correction_set(int) {}
int gte_geometry_correction_enabled() { return 0; }
int gte_geometry_correction_lookup(uint32_t, int32_t*, int32_t*) { return 0; }
void gte_geometry_correction_record(int32_t, int32_t, uint32_t) {}
void gte_precision_timeline_invalidate() {}
void gte_precision_speculative_begin() {}
void gte_precision_speculative_end() {}
uint32_t gte_precision_speculative_depth() { return 0; }
int gte_replay_side_effects_begin() { return 1; }
void gte_replay_side_effects_end() {}
int gte_replay_sandbox_active() { return 0; }
void gte_precision_store_word(uint32_t, uint32_t) {}
int gte_precision_load_word(uint32_t, uint32_t, int32_t*, int32_t*, uint16_t*) { return 0; }
