#pragma once
// In-game text translation from TOML tables, and its dispatch hook.
#include <cstdint>

#include "runtime/core/cpu_state.h"

void text_xlate_on_dispatch(CPUState* ctx, uint32_t pc);
// Loads the translation tables under the base folder for the language.
void text_xlate_init(const char* base_dir, const char* language);
// Reloads when the language changed.
void text_xlate_set_language(const char* language);
