/* Diagnostics at the boundary between interpreted and compiled code: per-frame
 * counters of known re-entry sites, the call/return ring of interpreted JALR
 * calls inside an armed window, and the boundary probe for nested guest calls
 * made by native overlay code. C-compatible. */
#ifndef TESSARIN_INTERP_PROBES_H
#define TESSARIN_INTERP_PROBES_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

typedef struct SiteHistoryEntry {
  uint32_t frame, count;
  uint64_t cycle;
} SiteHistoryEntry;

typedef struct SiteCounter {
  SiteHistoryEntry history[32];
  uint64_t written;
  uint32_t cur_count;
  uint32_t cur_frame; /* 0xFFFFFFFF: none open */
  uint32_t max_per_frame;
} SiteCounter;

extern SiteCounter g_site_interp; /* compiled entries at 0x8001A954 made from the interpreter */
extern SiteCounter g_site_dd954;  /* interpreted dispatches of 0x8001A954 */
extern SiteCounter g_site_dd264;  /* interpreted dispatches of 0x80046264 */

void interp_probe_site_hit(SiteCounter* site);
int site_json(char* buf, int size, const char* name, const SiteCounter* site);
int dirty_ram_re954_json(char* buf, int size);

typedef struct CallRetEntry {
  uint64_t cycle;
  uint32_t frame, call_pc, target, sp, ra, r16, r19, exit_code;
  uint32_t resume_pc, ra_after, sp_after, r16_after, r19_after, r2_after;
  uint32_t bail, rfe_escape_pending, escape_reason, in_exception;
  uint32_t bios_dispatches, interp_runs, exception_entries;
  uint32_t func_addr;
} CallRetEntry;

extern CallRetEntry g_callret_ring[64];
extern uint64_t g_callret_seq;
extern uint32_t g_callret_lo, g_callret_hi;
int callret_armed(void);
CallRetEntry* callret_open(CPUState* ctx, uint32_t call_pc, uint32_t target);
void callret_end(CPUState* ctx, CallRetEntry* entry, int code);

typedef struct XprobeSummary {
  uint32_t frame, crossings, crossings_a954, depth_max, stk_max_kb;
  uint64_t cycles;
} XprobeSummary;

typedef struct XprobeDetail {
  uint32_t frame;
  uint64_t cycle;
  uint32_t return_pc, target, arg, sp, ra, stk_kb, istat, imask;
  uint16_t depth;
  uint8_t op, site;
} XprobeDetail;

enum { XPROBE_SUMMARY_SIZE = 512, XPROBE_DETAIL_SIZE = 16384 };
extern uint64_t g_xdet_seq;

void dirty_ram_xprobe_call_note(CPUState* ctx, uint32_t target, uint32_t return_pc, uint8_t phase);
void dirty_ram_xprobe_arm(int frame_trip, int stk_kb, int warmup);
void dirty_ram_xprobe_watch_set(const char* text);
int dirty_ram_xprobe_watch_get(int i, uint32_t* out);
int dirty_ram_xprobe_watch_count(void);
int dirty_ram_xprobe_json(char* buf, int size);
/* The instruction log: its one latest record (pc, target, frame and the
 * transferred code byte) and the count of records written. */
typedef struct InsnLogEntry {
  uint64_t seq;
  uint32_t a, b, frame;
  int32_t kind;
  uint32_t rest[4];
} InsnLogEntry;
extern InsnLogEntry g_dirty_ram_insn_log[1];
extern uint64_t g_dirty_ram_insn_log_seq;
void dirty_ram_log_marker(uint32_t a, uint32_t b, int kind);

/* Instruction-log freeze: the interpreted dispatch counts its entries at the
 * physical PC g_insn_freeze_addr (0: none) and freezes the log at the nth. */
extern uint32_t g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count;
void interp_insn_freeze_note(uint32_t pc);

/* Tests only: every record back to its start-up state. */
void interp_probes_reset_for_tests(void);

PSX_EXTERN_C_END

#endif
