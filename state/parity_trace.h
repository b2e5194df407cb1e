#pragma once
#include <cstdint>

// Notes a guest RAM write against the parity trace's watched addresses.
void parity_trace_note_write(uint32_t address, uint32_t width, uint32_t pc);
