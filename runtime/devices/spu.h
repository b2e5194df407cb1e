#pragma once
// SPU as the execution core uses it.
#include <cstdint>

// 16-bit registers 0x1F801C00-0x1F801FFF (words and halves; a word is one access).
uint32_t spu_read(uint32_t address);
void spu_write(uint32_t address, uint32_t value);
