#pragma once
// In-game text translation from TOML tables.

// Loads the translation tables under the base folder for the language.
void text_xlate_init(const char* base_dir, const char* language);
// Reloads when the language changed.
void text_xlate_set_language(const char* language);
