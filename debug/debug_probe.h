#pragma once
// PC probes, I/O register traces and the text parsers of probe and range
// lists (user text: bounded, never trusted).
#include <cstdint>

struct TraceRange {
  uint32_t lo, hi;
};
// Parses "lo,hi;lo,hi..." (numbers of automatic base, masked to physical,
// lo below hi) into at most `capacity` ranges. Returns the count, -1 on a
// malformed text (ranges before the fault stay stored), -2 when the array is
// full before the text ends.
int psx_debug_parse_trace_ranges(const char* text, TraceRange* out, int capacity);
// The numbers of a blank-, tab-, newline- or comma-separated list (its first
// 511 characters; automatic base; a token that is not a number reads as 0), at
// most `capacity`; returns how many.
constexpr int kProbeListMax = 256;
int debug_parse_probe_list(const char* text, uint32_t* out, int capacity);
// Adds the numbers of a blank- or comma-separated list to the PC-probe table
// (physical, no zero, no duplicates, at most 16).
void pc_probe_parse_list(const char* text);
// Slots in use and their addresses (tests).
int debug_pc_probe_count(void);
uint32_t debug_pc_probe_pc(int slot);

struct IoTraceRecord {
  uint64_t seq;
  uint32_t addr, val, func, pc, cpu_pc, ra, sp, a0, a1, a2, a3, sr, epc, i_stat, i_mask, frame;
  uint8_t w;
};
struct ProbeTraceRecord {
  uint64_t seq;
  uint32_t pc, func, store_pc, byte_seq, ra, sp, v0, v1, a0, a1, a2, a3, sr, epc, istat, imask, frame;
  uint8_t in_exc;
};
// Writers a recorder would use (tests inject with them).
void debug_mmio_trace_append(IoTraceRecord r);
void debug_mmio_rtrace_append(IoTraceRecord r);
void debug_probe_trace_append(ProbeTraceRecord r);
