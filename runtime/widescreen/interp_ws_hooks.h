#pragma once
// Widescreen substitutions at interpreted code sites. The interpreter reaches
// them through the hooks the machine installs, and only while the widescreen
// engine is on.
#include <cstdint>

#include "runtime/core/cpu_state.h"

int interp_ws_backdrop_hook(CPUState* ctx, uint32_t pc, uint32_t insn);
uint32_t interp_ws_addi(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
uint32_t interp_ws_slt(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
uint32_t interp_ws_sltu(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
uint32_t interp_ws_slti(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
uint32_t interp_ws_sltiu(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
int interp_ws_bltz(CPUState* ctx, uint32_t pc, uint32_t rs_value);
uint32_t interp_ws_lui(uint32_t pc, uint32_t insn, uint32_t value);
uint32_t interp_ws_lw(uint32_t pc, uint32_t value);
uint32_t interp_ws_sh(uint32_t pc, uint32_t value);
int interp_ws_negsub(uint32_t pc, uint32_t rt_value, uint32_t* out);
int ws_cull_site(uint32_t pc);
int psx_ws_backdrop_kind_at(int count, uint32_t window_start, uint32_t site, int32_t* magnitude);
