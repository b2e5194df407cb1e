// Parity trace. Its two 25 MiB rings are allocated on first use (arming or
// the first read note), never at start-up.
#include "state/parity_trace.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"


namespace {

ParityTraceRecord* s_ring;
ParityTraceRecord* s_rring;
uint64_t s_seq;
uint64_t s_rseq;
int s_armed;
int s_frozen;
uint32_t s_watched_tcb;
uint32_t s_trigger;
uint32_t s_epc_off = 136;
uint32_t s_state_off;
uint32_t s_watch[PARITY_TRACE_WATCHES];
int s_watch_count;
uint32_t s_last_current_tcb;
uint32_t s_wpc[PARITY_TRACE_WATCHES];
uint64_t s_wcycle[PARITY_TRACE_WATCHES];
uint32_t s_wframe[PARITY_TRACE_WATCHES];
uint32_t s_wtcb[PARITY_TRACE_WATCHES];

void note_state_changed() { psx_store_arm(PSX_STORE_ARM_PARITY_TRACE, s_armed && !s_frozen); }

ParityTraceRecord* alloc_ring() {
  return static_cast<ParityTraceRecord*>(std::calloc(PARITY_TRACE_SIZE, sizeof(ParityTraceRecord)));
}

void clear_last_writes() {
  std::memset(s_wpc, 0, sizeof s_wpc);
  std::memset(s_wcycle, 0, sizeof s_wcycle);
  std::memset(s_wframe, 0, sizeof s_wframe);
  std::memset(s_wtcb, 0, sizeof s_wtcb);
}

void copy_last_writes(ParityTraceRecord& r, int i) {
  r.watch_writer_pc[i] = s_wpc[i];
  r.watch_write_cycle[i] = s_wcycle[i];
  r.watch_write_frame[i] = s_wframe[i];
  r.watch_write_tcb[i] = s_wtcb[i];
}

bool overlaps(uint32_t lo, uint32_t size, uint32_t watch) {
  const uint64_t a = lo, b = uint64_t(lo) + size, w = watch & 0x1FFFFFFFu;
  return a < w + 4 && w < b;
}

int copy_newest(const ParityTraceRecord* ring, uint64_t total, ParityTraceRecord* out, int max) {
  if (!out || max <= 0 || !ring) return 0;
  uint64_t n = total < uint64_t(PARITY_TRACE_SIZE) ? total : uint64_t(PARITY_TRACE_SIZE);
  if (n > uint64_t(max)) n = uint64_t(max);
  for (uint64_t i = 0; i < n; i++) out[i] = ring[(total - n + i) % PARITY_TRACE_SIZE];
  return int(n);
}

}  // namespace

void parity_trace_config(uint32_t watched_tcb, uint32_t trigger, uint32_t epc_offset, uint32_t state_offset,
                         const uint32_t* watch, int count) {
  s_watched_tcb = watched_tcb;
  s_trigger = trigger;
  s_epc_off = epc_offset;
  s_state_off = state_offset;
  s_watch_count = count < 0 ? 0 : (count > PARITY_TRACE_WATCHES ? PARITY_TRACE_WATCHES : count);
  for (int i = 0; i < PARITY_TRACE_WATCHES; i++) s_watch[i] = (watch && i < s_watch_count) ? watch[i] : 0;
  clear_last_writes();
  s_rseq = 0;
}

void parity_trace_arm(int on) {
  s_armed = on != 0;
  if (s_armed && !s_ring) {
    s_ring = alloc_ring();
    if (!s_ring) s_armed = 0;
  }
  note_state_changed();
}

void parity_trace_reset(void) {
  if (s_ring) std::memset(s_ring, 0, sizeof(ParityTraceRecord) * PARITY_TRACE_SIZE);
  if (s_rring) std::memset(s_rring, 0, sizeof(ParityTraceRecord) * PARITY_TRACE_SIZE);
  s_seq = s_rseq = 0;
  s_frozen = 0;
  s_last_current_tcb = 0;
  clear_last_writes();
  note_state_changed();
}

int parity_trace_is_armed(void) { return s_armed; }
int parity_trace_is_frozen(void) { return s_frozen; }
uint64_t parity_trace_total(void) { return s_seq; }
uint64_t parity_trace_reads_total(void) { return s_rseq; }

const char* parity_kind_str(uint32_t kind) {
  static const char* const names[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
  return kind <= 6 ? names[kind] : "?";
}

void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t detail, ParityReadFn read,
                         void* context) {
  if (!s_armed || s_frozen || !read || !s_ring) return;
  // 0x108 holds the kernel's pointer to its process control block, whose
  // first word is the current thread control block.
  const uint32_t pcb = read(context, 0x108);
  const uint32_t tcb = pcb ? read(context, pcb) : 0;
  s_last_current_tcb = tcb;
  if (s_watched_tcb && tcb != s_watched_tcb) return;
  ParityTraceRecord& r = s_ring[s_seq % PARITY_TRACE_SIZE];
  std::memset(&r, 0, sizeof r);
  r.seq = s_seq;
  r.frame = uint32_t(s_frame_count);
  r.kind = kind;
  r.cycle = psx_get_cycle_count();
  r.current_tcb = tcb;
  r.pc = pc;
  r.ra = ra;
  r.sp = sp;
  r.detail = detail;
  if (s_watched_tcb) {
    r.watched_epc = read(context, s_watched_tcb + s_epc_off);
    r.watched_state = read(context, s_watched_tcb + s_state_off);
  }
  for (int i = 0; i < PARITY_TRACE_WATCHES; i++) {
    r.watch_value[i] = (i < s_watch_count && s_watch[i]) ? read(context, s_watch[i]) : 0;
    copy_last_writes(r, i);
  }
  s_seq++;
  if (s_trigger && s_trigger == detail) {
    s_frozen = 1;
    note_state_changed();
    r.kind = 6;
  }
}

void parity_trace_note_write(uint32_t address, uint32_t width, uint32_t pc) {
  if (!s_armed || s_frozen) return;
  const uint32_t lo = address & 0x1FFFFFFFu;
  const uint32_t size = width ? width : 1;
  for (int i = 0; i < s_watch_count; i++) {
    if (!s_watch[i] || !overlaps(lo, size, s_watch[i])) continue;
    s_wpc[i] = pc;
    s_wcycle[i] = psx_get_cycle_count();
    s_wframe[i] = uint32_t(s_frame_count);
    s_wtcb[i] = s_last_current_tcb;
  }
}

void parity_trace_note_read(uint32_t address, uint32_t pc, uint32_t value) {
  if (!s_armed || s_frozen) return;
  const uint32_t lo = address & 0x1FFFFFFFu;
  for (int i = 0; i < s_watch_count; i++) {
    if (!s_watch[i] || !overlaps(lo, 4, s_watch[i])) continue;
    if (!s_rring && !(s_rring = alloc_ring())) return;
    ParityTraceRecord& r = s_rring[s_rseq % PARITY_TRACE_SIZE];
    std::memset(&r, 0, sizeof r);
    r.seq = s_rseq;
    r.frame = uint32_t(s_frame_count);
    r.cycle = psx_get_cycle_count();
    r.pc = value;
    r.watched_epc = address;
    r.detail = pc;
    r.kind = 0;
    r.watch_value[i] = pc;
    copy_last_writes(r, i);
    s_rseq++;
    return;
  }
}

int parity_trace_get(ParityTraceRecord* out, int max) { return copy_newest(s_ring, s_seq, out, max); }
int parity_trace_reads_get(ParityTraceRecord* out, int max) { return copy_newest(s_rring, s_rseq, out, max); }
