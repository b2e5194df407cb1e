#pragma once
// The geometry coprocessor (COP2). Its 64 registers live in CPUState
// (cop2_data / cop2_ctrl), always in canonical form: the word a move-from
// instruction returns. Commands run on an unpacked GTEState working copy.
#include <cstdint>

#include "runtime/core/cpu_state.h"
#include "runtime/geometry/gte_precision.h"

namespace Tessarin::GTE {

struct GTEVector {
  int16_t x, y, z;
};

// Working copy of the register file; derived registers (reserved23,
// color15_in/out) have no field and are produced on write-back.
struct GTEState {
  GTEVector vec[3];
  uint32_t scr_xy[3];  // oldest to newest
  uint32_t scr_xy_push;
  uint16_t scr_z[4];   // oldest to newest
  uint32_t color_code;
  uint32_t color_fifo[3];
  int16_t rot[9];
  int32_t trans[3];
  int16_t light_dir[9];
  int32_t back[3];
  int16_t color_matrix[9];
  int32_t far_color[3];
  int32_t offset_x, offset_y;
  uint16_t proj_dist;
  int16_t dq_coef;
  int32_t dq_off;
  int16_t zscale3, zscale4;
  int16_t interp_factor;
  int16_t sat[3];
  uint32_t sum0;
  int32_t sum[3];
  uint16_t avg_z;
  uint32_t lead_src, lead_count;
  uint32_t flags;
};

// Flag-word bits.
inline constexpr uint32_t GTE_FLAG_SUM1_POS = 1u << 30;
inline constexpr uint32_t GTE_FLAG_SUM1_NEG = 1u << 27;
inline constexpr uint32_t GTE_FLAG_SAT1 = 1u << 24;
inline constexpr uint32_t GTE_FLAG_SAT2 = 1u << 23;
inline constexpr uint32_t GTE_FLAG_SAT3 = 1u << 22;
inline constexpr uint32_t GTE_FLAG_RED = 1u << 21;
inline constexpr uint32_t GTE_FLAG_GREEN = 1u << 20;
inline constexpr uint32_t GTE_FLAG_BLUE = 1u << 19;
inline constexpr uint32_t GTE_FLAG_Z = 1u << 18;
inline constexpr uint32_t GTE_FLAG_DIV = 1u << 17;
inline constexpr uint32_t GTE_FLAG_SUM0_POS = 1u << 16;
inline constexpr uint32_t GTE_FLAG_SUM0_NEG = 1u << 15;
inline constexpr uint32_t GTE_FLAG_SX = 1u << 14;
inline constexpr uint32_t GTE_FLAG_SY = 1u << 13;
inline constexpr uint32_t GTE_FLAG_IR0 = 1u << 12;
inline constexpr uint32_t GTE_FLAG_SUMMARY = 1u << 31;
inline constexpr uint32_t GTE_FLAG_SUMMARY_MASK = 0x7F87E000u;

// Register file <-> working copy.
void gte_unpack(const uint32_t data[32], const uint32_t ctrl[32], GTEState& s);
void gte_pack(const GTEState& s, uint32_t data[32], uint32_t ctrl[32]);

// Runs one command (low 25 bits of the COP2 word) on the working copy.
// Returns false for an unknown command number (the state is then untouched).
bool gte_run(GTEState& s, uint32_t command);

// One function per command; `command` supplies the shift, limit and MVMVA bits.
void gte_rtps(GTEState& s, uint32_t command);
void gte_rtpt(GTEState& s, uint32_t command);
void gte_nclip(GTEState& s, uint32_t command);
void gte_op(GTEState& s, uint32_t command);
void gte_dpcs(GTEState& s, uint32_t command);
void gte_intpl(GTEState& s, uint32_t command);
void gte_mvmva(GTEState& s, uint32_t command);
void gte_ncds(GTEState& s, uint32_t command);
void gte_cdp(GTEState& s, uint32_t command);
void gte_ncdt(GTEState& s, uint32_t command);
void gte_nccs(GTEState& s, uint32_t command);
void gte_cc(GTEState& s, uint32_t command);
void gte_ncs(GTEState& s, uint32_t command);
void gte_nct(GTEState& s, uint32_t command);
void gte_sqr(GTEState& s, uint32_t command);
void gte_dpcl(GTEState& s, uint32_t command);
void gte_dpct(GTEState& s, uint32_t command);
void gte_avsz3(GTEState& s, uint32_t command);
void gte_avsz4(GTEState& s, uint32_t command);
void gte_gpf(GTEState& s, uint32_t command);
void gte_gpl(GTEState& s, uint32_t command);
void gte_ncct(GTEState& s, uint32_t command);

// Register moves on a working copy (same rules as the CPUState entries, but
// with no precision-tracking notice; derived registers computed on read).
uint32_t gte_mfc2(const GTEState& s, uint32_t reg);
void gte_mtc2(GTEState& s, uint32_t reg, uint32_t value);
uint32_t gte_cfc2(const GTEState& s, uint32_t reg);
void gte_ctc2(GTEState& s, uint32_t reg, uint32_t value);

// Perspective division of proj_dist by screen Z; sets GTE_FLAG_DIV on overflow.
uint32_t gte_divide(uint16_t proj_dist, uint16_t z, uint32_t& flags);
// Shared derived values.
uint32_t gte_color15(int16_t sat1, int16_t sat2, int16_t sat3);
uint32_t gte_lead_count(uint32_t value);

// Canonical form of all 64 words (flags unchanged).
void gte_cpu_canonicalize_backing(uint32_t data[32], uint32_t ctrl[32]);

}  // namespace Tessarin::GTE

// Entries shared by compiled code, the interpreter and overlay libraries.
uint64_t gte_execute(CPUState* ctx, uint32_t command);
uint32_t gte_read_data(CPUState* ctx, uint32_t reg);
uint32_t gte_read_ctrl(CPUState* ctx, uint32_t reg);
void gte_write_data(CPUState* ctx, uint32_t reg, uint32_t value);
void gte_write_ctrl(CPUState* ctx, uint32_t reg, uint32_t value);
// After a save-state load restored the CPU context.
void gte_canonicalize_cpu_state(CPUState* ctx);
uint64_t gte_get_exec_count();

// Widescreen projection (X squeeze) and its diagnostics.
void gte_set_display_aspect(int num, int den);
void gte_ws_configure_dome_sites(const uint32_t* sites, int n);
void gte_ws_set_far_threshold(int threshold);
int gte_ws_get_far_threshold();
void gte_ws_set_dome_expand(int on, int num, int den);
void gte_ws_get_sz_stats(int32_t* min, int32_t* max, int32_t* count, int32_t* far_count);
void gte_dome_probe(int on, int threshold);
int gte_dome_probe_dump(uint32_t addresses[], uint32_t counts[], uint32_t largest_z[], int capacity);
void gte_ws_set_suppress(int on);
void gte_nclip_precise_stats(uint64_t* hits, uint64_t* fallbacks, uint64_t* disagreements);
uint32_t gte_nclip_precise_bltz(uint32_t value);
// Guest return address of the code issuing a projection (dome-site exemption).
void gte_set_caller_ra(uint32_t ra);
uint32_t gte_get_caller_ra();
