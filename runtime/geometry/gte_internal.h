#pragma once
// Register-write rules shared by the CPUState entries and the working-copy moves.
#include <cstdint>

namespace Tessarin::GTE {
// Writes data register reg of a canonical register file; notify tells
// precision tracking about screen-XY overwrites.
void gte_write_data_words(uint32_t data[32], uint32_t reg, uint32_t value, bool notify);
void gte_write_ctrl_words(uint32_t ctrl[32], uint32_t reg, uint32_t value);
}  // namespace Tessarin::GTE
