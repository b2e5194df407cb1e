#pragma once
// MDEC registers as the execution core uses them.
#include <cstdint>

// 0x1F801820 data/response, 0x1F801824 status.
uint32_t mdec_read(uint32_t address);
// 0x1F801820 command/parameter, 0x1F801824 control.
void mdec_write(uint32_t address, uint32_t value);
