#pragma once
// Memory-write hook of the memory-card data-write recorder.
#include <cstdint>

// Offered every guest RAM write (RAM offset, value, width in bytes).
void card_data_writes_check(uint32_t address, uint32_t value, uint32_t width);
