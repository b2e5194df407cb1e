#pragma once
// In-game text translation from TOML tables, and its dispatch hook.
#include <cstdint>

#include "runtime/core/cpu_state.h"

void text_xlate_on_dispatch(CPUState* ctx, uint32_t pc);
// Loads the translation tables under the base folder for the language.
void text_xlate_init(const char* base_dir, const char* language);
// Reloads when the language changed.
void text_xlate_set_language(const char* language);
// The debug report for a sub-command ("stats" when null; "reload", "vpatch",
// "glyph", anything else the captured messages) as one JSON value in `buf`;
// the length the whole text needs.
int text_xlate_debug_json(const char* sub, char* buf, int size);
