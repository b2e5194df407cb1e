#pragma once
// The text image guard: the game executable's bytes (after the 2048-byte
// header), read from the configured file or from the disc's boot file, are
// registered as the reference that compiled game code may run over.
#include <cstdint>

void arm_text_image_guard(const char* exe_path, uint32_t load_address, const char* disc_path);
// The most bytes read for a boot file from the disc: RAM plus the header.
constexpr uint32_t kTextImageMaxFileBytes = 2 * 1024 * 1024 + 2048;
