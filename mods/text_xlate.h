#pragma once
// In-game text translation from TOML tables, and its dispatch hook.
#include <cstdint>

#include "runtime/core/cpu_state.h"

void text_xlate_on_dispatch(CPUState* ctx, uint32_t pc);
// Loads the translation tables under the base folder for the language.
void text_xlate_init(const char* base_dir, const char* language);
// Reloads when the language changed.
void text_xlate_set_language(const char* language);
// The translation's status as JSON for the debug server's "xlate" command
// ("stats", "reload", "vpatch", "glyph", "todo", anything else: every
// captured message). Returns the length of the whole reply, which may exceed
// what fitted into `buf`.
int text_xlate_debug_json(const char* cmd, char* buf, int size);
