#pragma once
// GTE entry points that generated code and the interpreter call.
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Executes one command (low 25 bits of the COP2 instruction); returns
// psx_gte_set(ctx, psx_gte_cmd_latency(command)).
uint64_t gte_execute(CPUState* ctx, uint32_t command);
uint32_t gte_read_data(CPUState* ctx, uint32_t reg);
uint32_t gte_read_ctrl(CPUState* ctx, uint32_t reg);
void gte_write_data(CPUState* ctx, uint32_t reg, uint32_t value);
void gte_write_ctrl(CPUState* ctx, uint32_t reg, uint32_t value);
// After every SWC2: precision record of GTE registers 12-15 for that address.
void gte_precision_store_word(uint32_t address, uint32_t reg);
