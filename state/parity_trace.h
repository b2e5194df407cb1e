#pragma once
// Thread parity trace: dispatches and thread switches of one watched guest
// thread, with the last writers of up to six watched words. Records only
// while armed, and stops at its trigger.
#include <cstdint>

#include "runtime/core/hooks.h"

struct ParityTraceRecord {
  uint64_t seq;
  uint32_t frame;
  uint32_t kind;  // 0 dispatch, 1 changethread, 2 rfe, 3 yield, 4 save, 5 restore, 6 trigger
  uint64_t cycle;
  uint32_t current_tcb;
  uint32_t pc;
  uint32_t ra;
  uint32_t sp;
  uint32_t watched_epc;
  uint32_t watched_state;
  uint32_t detail;
  uint32_t watch_value[6];
  uint32_t watch_writer_pc[6];
  uint64_t watch_write_cycle[6];
  uint32_t watch_write_frame[6];
  uint32_t watch_write_tcb[6];
};

enum { PARITY_TRACE_SIZE = 131072, PARITY_TRACE_WATCHES = 6 };

// Reads the guest word at `address` (the recorder passes the CPU's word read).
typedef uint32_t (*ParityReadFn)(void* context, uint32_t address);

void parity_trace_config(uint32_t watched_tcb, uint32_t trigger, uint32_t epc_offset, uint32_t state_offset,
                         const uint32_t* watch, int count);
void parity_trace_arm(int on);
void parity_trace_reset(void);
int parity_trace_is_armed(void);
int parity_trace_is_frozen(void);
uint64_t parity_trace_total(void);
const char* parity_kind_str(uint32_t kind);
void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t detail, ParityReadFn read,
                         void* context);
// Notes a guest RAM write against the parity trace's watched addresses.
void parity_trace_note_write(uint32_t address, uint32_t width, uint32_t pc);
// The store path's PSX_STORE_ARM_PARITY_TRACE bit (runtime/core/memory.h) is set while
// parity_trace_note_write has something to note (armed and not frozen): the
// memory map's store path calls it only then.
void parity_trace_note_read(uint32_t address, uint32_t pc, uint32_t value);
int parity_trace_get(ParityTraceRecord* out, int max);
uint64_t parity_trace_reads_total(void);
int parity_trace_reads_get(ParityTraceRecord* out, int max);
