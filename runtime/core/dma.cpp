// DMA controller: registers, channel start, cancel and completion, the DICR
// interrupt rule, the save record and the diagnostic traces.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fatal.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/dma_internal.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/record_codec.h"

int32_t g_dma_exec_depth = 0;
uint32_t g_dma_initiator_pc = 0;
int32_t g_dma_cur_channel = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;

namespace dma_detail {

State g_dma;

// No device behind any channel: the GPU, SPU, MDEC and drive never answer; the
// code guards and the list walker are the core's own.
const DmaDeviceOps kNoDeviceOps = {
    [](uint32_t) {},
    [](uint32_t) {},
    []() -> uint32_t { return 0; },
    [](uint32_t, uint32_t) {},
    [] {},
    [] {},
    [](uint32_t) {},
    [](int32_t) {},
    [](uint32_t) {},
    []() -> uint32_t { return 0; },
    [](int, int32_t, uint32_t) {},
    [] { return 0; },
    [](uint32_t) {},
    [](const uint32_t*, uint32_t) -> uint32_t { return 0; },
    [] { return 0; },
    []() -> uint32_t { return 0; },
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    []() -> uint32_t { return 0; },
    [] { return 0; },
    []() -> uint32_t { return 0; },
    []() -> int32_t { return 0; },
    dirty_ram_mark_executable_range,
    dma_gpu_ll_start,
    dma_gpu_ll_cancel,
    dma_gpu_ll_cycles_to_event,
    dma_gpu_ll_advance,
};
const DmaDeviceOps* g_dma_devices = &kNoDeviceOps;

namespace {

enum : uint32_t { kTraceStart = 0x53, kTraceDone = 0x43, kTraceDicr = 0x57 };
enum { kEvKick = 5, kEvDone = 6, kEvEnq = 9, kEvDeq = 10 };

// Diagnostics: allocated zero-filled on first use, never freed.
DmaTraceRecord* s_trace = nullptr;
uint64_t s_trace_seq = 0;
bool s_trace_failed = false;
DmaCdromHistoryRecord* s_cd_hist = nullptr;
uint64_t s_cd_hist_seq = 0;
bool s_cd_hist_failed = false;
DmaCdromHistoryRecord s_cd_running;
bool s_cd_running_open = false;
struct CdLogEntry {
  int32_t lba;
  uint32_t addr, len;
};
CdLogEntry* s_cd_log = nullptr;
uint16_t s_cd_log_index = 0;
uint32_t s_cd_log_total = 0;
bool s_cd_log_failed = false;

template <typename T>
T* ring_alloc(T*& p, bool& failed, size_t n) {
  if (!p && !failed) {
    p = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (!p) failed = true;
  }
  return p;
}

DmaTraceRecord* trace_slot() {
  if (!ring_alloc(s_trace, s_trace_failed, DMA_TRACE_SIZE)) return nullptr;
  DmaTraceRecord* r = &s_trace[s_trace_seq & (DMA_TRACE_SIZE - 1)];
  std::memset(r, 0, sizeof *r);
  r->seq = s_trace_seq++;
  r->frame = static_cast<uint32_t>(s_frame_count);
  r->dpcr = g_dma.dpcr;
  r->func = g_debug_current_func_addr;
  r->store_pc = g_debug_last_store_pc;
  return r;
}

void trace_channel(uint32_t kind, int c, uint32_t words, uint32_t dicr_before, uint32_t istat_before) {
  DmaTraceRecord* r = trace_slot();
  if (!r) return;
  r->kind = kind;
  r->channel = static_cast<uint32_t>(c);
  r->words = words;
  r->madr = g_dma.ch[c].madr;
  r->bcr = g_dma.ch[c].bcr;
  r->chcr = g_dma.ch[c].chcr;
  r->dicr_before = dicr_before;
  r->dicr_after = dicr_read();
  r->istat_before = istat_before;
  r->istat_after = PSX_LOAD(i_stat);
}

uint32_t word_count_for_records(int c) {
  const uint32_t bcr = g_dma.ch[c].bcr, bs = bcr & 0xFFFFu;
  if (c == 3 && bs == 0) return g_dma_devices->cdrom_dma_sector_word_count();
  if (sync_mode(g_dma.ch[c].chcr) == 1) {
    const uint64_t n = uint64_t{bs_or_64k(bcr)} * (bcr < 0x10000u ? 1u : (bcr >> 16));
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
  }
  return bs_or_64k(bcr);
}

void try_execute(int c) {
  Channel& ch = g_dma.ch[c];
  if (!(ch.chcr & kChcrStart) || !enabled(c)) return;
  ch.chcr &= ~kChcrTrigger;
  const uint32_t words = word_count_for_records(c);
  trace_channel(kTraceStart, c, words, dicr_read(), PSX_LOAD(i_stat));
  g_psx_hooks.event_ring_record_aux(kEvKick, c, ch.chcr);
  g_psx_hooks.event_ring_record_aux(kEvEnq, c + 1, words);
  const uint32_t sync = sync_mode(ch.chcr);
  const bool linked_gpu = c == 2 && sync == 2;
  if (!linked_gpu && (sync == 1 || (c == 3 && (ch.bcr & 0xFFFFu) == 0)) && words > kInsaneWords) {
    char msg[160];
    std::snprintf(msg, sizeof msg,
                  "DMA ch%d insane transfer length 0x%X words (MADR=0x%08X BCR=0x%08X CHCR=0x%08X)", c, words,
                  ch.madr, ch.bcr, ch.chcr);
    psx_fatal_halt(msg);
  }
  g_dma_cur_channel = c;
  g_dma_cur_madr = ch.madr;
  g_dma_cur_bcr = ch.bcr;
  g_dma.initiator_pc[c] = g_debug_last_store_pc;
  g_dma_initiator_pc = g_dma.initiator_pc[c];
  ++g_dma_exec_depth;
  start_action(c, words);
  --g_dma_exec_depth;
  g_dma_cur_channel = -1;
}

void write_dicr(uint32_t value, uint32_t mask) {
  const uint32_t before = dicr_read();
  const uint32_t istat_before = PSX_LOAD(i_stat);
  const bool was = master_flag(g_dma.dicr);
  constexpr uint32_t kRw = 0x00FF807Fu;  // 0-6, 15, 16-23
  uint32_t d = (g_dma.dicr & ~(kRw & mask)) | (value & kRw & mask);
  d &= ~(value & mask & 0x7F000000u);
  g_dma.dicr = d & 0x7FFF807Fu;
  if (DmaTraceRecord* r = trace_slot()) {
    r->kind = kTraceDicr;
    r->channel = 0xFFFFFFFFu;
    r->reg_addr = 0x1F8010F4u;
    r->reg_value = value;
    r->reg_mask = mask;
    r->dicr_before = before;
    r->dicr_after = dicr_read();
    r->istat_before = istat_before;
    r->istat_after = PSX_LOAD(i_stat);
  }
  if (!was && master_flag(g_dma.dicr)) {
    psx_irq_raise(PSX_IRQ_DMA, static_cast<int32_t>((g_dma.dicr >> 24) & 0x7Fu));
    if (s_trace) s_trace[(s_trace_seq - 1) & (DMA_TRACE_SIZE - 1)].istat_after = PSX_LOAD(i_stat);
  }
}

void write_channel_reg(int c, uint32_t k, uint32_t value, uint32_t mask) {
  Channel& ch = g_dma.ch[c];
  switch (k) {
    case 0: ch.madr = (ch.madr & ~mask) | (value & mask); break;
    case 4: ch.bcr = (ch.bcr & ~mask) | (value & mask); break;
    case 8:
      ch.chcr = (ch.chcr & ~mask) | (value & mask);
      // A partial store that does not reach the start bit only stores.
      if (!(mask & kChcrStart)) break;
      if (ch.chcr & kChcrStart) try_execute(c);
      else cancel_channel(c);
      break;
    default: break;  // offset 12: ignored
  }
}

void write_masked(uint32_t addr, uint32_t value, uint32_t mask) {
  if (addr == 0x1F8010F0u) {
    g_dma.dpcr = (g_dma.dpcr & ~mask) | (value & mask);
  } else if (addr == 0x1F8010F4u) {
    write_dicr(value, mask);
  } else if (addr >= 0x1F801080u && addr < 0x1F8010F0u) {
    write_channel_reg(static_cast<int>((addr - 0x1F801080u) >> 4), addr & 0xCu, value, mask);
  } else {
    ++g_io_openbus_writes;
  }
}

}  // namespace

void complete_flags(int c, int32_t detail) {
  if (!((g_dma.dicr >> 23) & 1u) || !((g_dma.dicr >> (16 + c)) & 1u)) return;
  const bool was_clear = !(g_dma.dicr & 0x8000u) && !(g_dma.dicr & 0x7F000000u);
  g_dma.dicr |= 1u << (24 + c);
  if (was_clear && (g_dma.dicr & 0x7F000000u))
    psx_irq_raise(PSX_IRQ_DMA, detail < 0 ? static_cast<int32_t>((g_dma.dicr >> 24) & 0x7Fu) : detail);
}

void trace_completion(int c, uint32_t dicr_before, uint32_t istat_before) {
  trace_channel(kTraceDone, c, 0, dicr_before, istat_before);
  g_psx_hooks.event_ring_record_aux(kEvDone, c, g_dma.ch[c].chcr);
  g_psx_hooks.event_ring_record_aux(kEvDeq, c + 1, g_dma.ch[c].chcr);
}

void complete_transfer(int c) {
  const uint32_t dicr_before = dicr_read();
  const uint32_t istat_before = PSX_LOAD(i_stat);
  g_dma.ch[c].chcr &= ~(kChcrStart | kChcrTrigger);
  complete_flags(c, -1);
  trace_completion(c, dicr_before, istat_before);
}

void cd_history_open() {
  std::memset(&s_cd_running, 0, sizeof s_cd_running);
  const Channel& ch = g_dma.ch[3];
  const AsyncRecord& r = g_dma.async[kAsyncCdrom];
  s_cd_running.seq = s_cd_hist_seq;
  s_cd_running.frame = static_cast<uint32_t>(s_frame_count);
  s_cd_running.madr = ch.madr;
  s_cd_running.start_addr = r.start_addr;
  s_cd_running.end_addr = r.start_addr;
  s_cd_running.words_total = r.total;
  s_cd_running.bcr = ch.bcr;
  s_cd_running.chcr = ch.chcr;
  s_cd_running.dpcr = g_dma.dpcr;
  s_cd_running.dicr = dicr_read();
  s_cd_running.istat = PSX_LOAD(i_stat);
  s_cd_running.initiator_pc = g_dma.initiator_pc[3];
  s_cd_running.func = g_debug_current_func_addr;
  s_cd_running.lba = static_cast<uint32_t>(g_dma_devices->cdrom_get_setloc_lba());
  s_cd_running_open = true;
}

void cd_history_word(uint32_t word) {
  if (!s_cd_running_open) return;
  const uint32_t i = s_cd_running.words_moved++;
  if (i < 16) s_cd_running.first_words[i] = word;
  std::memmove(s_cd_running.last_words, s_cd_running.last_words + 1, 15 * sizeof(uint32_t));
  s_cd_running.last_words[15] = word;
  s_cd_running.end_addr = g_dma.ch[3].madr;
}

void cd_history_close(uint32_t why) {
  if (!s_cd_running_open) return;
  s_cd_running_open = false;
  s_cd_running.closed_by = why;
  s_cd_running.frame_end = static_cast<uint32_t>(s_frame_count);
  s_cd_running.dicr_end = dicr_read();
  s_cd_running.istat_end = PSX_LOAD(i_stat);
  if (!ring_alloc(s_cd_hist, s_cd_hist_failed, DMA_CDROM_HISTORY_SIZE)) return;
  s_cd_running.seq = s_cd_hist_seq;
  s_cd_hist[s_cd_hist_seq & (DMA_CDROM_HISTORY_SIZE - 1)] = s_cd_running;
  ++s_cd_hist_seq;
}

void cd_log_append(int32_t lba, uint32_t addr, uint32_t len) {
  if (!ring_alloc(s_cd_log, s_cd_log_failed, DMA_CD_LOG_SIZE)) return;
  s_cd_log[s_cd_log_index++] = {lba, addr, len};
  ++s_cd_log_total;
}

}  // namespace dma_detail

using namespace dma_detail;

void dma_init(void) {
  std::memset(&g_dma, 0, sizeof g_dma);
  g_dma.dpcr = 0x07654321u;
  g_dma_exec_depth = 0;
  g_dma_initiator_pc = 0;
  g_dma_cur_channel = -1;
  g_dma_cur_madr = 0;
  g_dma_cur_bcr = 0;
  dma_debug_clear_trace();
  dma_debug_clear_cdrom_history();
  if (s_cd_log) std::memset(s_cd_log, 0, sizeof(CdLogEntry) * DMA_CD_LOG_SIZE);
  s_cd_log_index = 0;
  s_cd_log_total = 0;
}

uint32_t dma_read(uint32_t addr) {
  if (addr == 0x1F8010F0u) return g_dma.dpcr;
  if (addr == 0x1F8010F4u) return dicr_read();
  if (addr >= 0x1F801080u && addr < 0x1F8010F0u && !(addr & 3u)) {
    const Channel& ch = g_dma.ch[(addr - 0x1F801080u) >> 4];
    switch (addr & 0xCu) {
      case 0: return ch.madr;
      case 4: return ch.bcr;
      case 8: return ch.chcr;
      default: return 0;
    }
  }
  ++g_io_openbus_reads;
  return 0;
}

void dma_write(uint32_t addr, uint32_t value) {
  if (addr & 3u) {
    ++g_io_openbus_writes;
    return;
  }
  write_masked(addr, value, 0xFFFFFFFFu);
}

void dma_write_masked(uint32_t addr, uint32_t value, uint32_t byte_mask) {
  write_masked(addr & ~3u, value, byte_mask);
}

uint32_t dma_get_dicr(void) { return dicr_read(); }
uint32_t dma_get_dpcr(void) { return g_dma.dpcr; }

int dma_cdrom_transfer_active(void) {
  return g_dma.async[kAsyncCdrom].active && busy(3) && !(g_dma.ch[3].chcr & kChcrDir) && enabled(3) ? 1 : 0;
}

// ---- save record ----
namespace {
// The record's fields in order; one list serves writing and reading.
template <class IO>
void record_fields(IO& io, State& st) {
  for (Channel& ch : st.ch)
    for (uint32_t* w : {&ch.madr, &ch.bcr, &ch.chcr}) io.u32(*w);
  io.u32(st.dpcr);
  io.u32(st.dicr);
  for (AsyncRecord& a : st.async) {
    io.u8(a.active);
    io.u8(a.started);
    for (uint32_t* w : {&a.total, &a.left, &a.credit, &a.start_addr}) io.u32(*w);
  }
  DmaGpuLlState& ll = st.ll;
  for (uint8_t* b : {&ll.active, &ll.phase, &ll.emit, &ll.aborted}) io.u8(*b);
  for (uint32_t* w : {&ll.head, &ll.node, &ll.next, &ll.count, &ll.wait, &ll.nodes, &ll.limit, &ll.words})
    io.u32(*w);
  io.i32(ll.rank);
  for (Delayed& d : st.delayed) {
    io.u8(d.pending);
    io.u32(d.words);
    io.u32(d.cycles_left);
  }
}
}  // namespace

uint32_t dma_snapshot_bytes(void) { return DMA_SNAPSHOT_BYTES; }

void dma_snapshot_write(uint8_t* out) {
  if (!out) return;
  PstCursor cur{out, out + DMA_SNAPSHOT_BYTES, 0};
  PstWriter w{cur};
  record_fields(w, g_dma);
}

int dma_snapshot_read(const uint8_t* data, int size) {
  if (!data || size != DMA_SNAPSHOT_BYTES) return 0;
  State n = g_dma;  // diagnostics-only fields (initiator PCs) are kept
  PstCursor cur = pst_reading(data, DMA_SNAPSHOT_BYTES);
  PstReader r{cur};
  record_fields(r, n);
  if (!r.done()) return 0;
  n.dicr &= 0x7FFF807Fu;  // bit 31 and bits 7-14 are never stored
  // A damaged walker record could send a runaway payload count to the GPU.
  if (!dma_gpu_ll_state_valid(&n.ll)) return 0;
  const bool was_walking = g_dma.ll.active != 0;
  g_dma = n;
  if (was_walking) g_dma_devices->gpu_ws_end_linked_list();
  if (g_dma.ll.active) {
    g_dma_devices->gpu_ws_begin_linked_list();
    g_dma_devices->gpu_ws_prepass_linked_list(g_dma.ll.head);
    g_dma_devices->gpu_ws_restore_linked_list_rank(g_dma.ll.rank);
  }
  return 1;
}

// ---- debug getters ----
uint64_t dma_debug_get_trace(const DmaTraceRecord** out_base) {
  if (out_base) *out_base = s_trace;
  return s_trace_seq;
}
void dma_debug_clear_trace(void) {
  if (s_trace) std::memset(s_trace, 0, sizeof(DmaTraceRecord) * DMA_TRACE_SIZE);
  s_trace_seq = 0;
}
uint64_t dma_debug_get_cdrom_history(const DmaCdromHistoryRecord** out_base) {
  if (out_base) *out_base = s_cd_hist;
  return s_cd_hist_seq;
}
void dma_debug_clear_cdrom_history(void) {
  if (s_cd_hist) std::memset(s_cd_hist, 0, sizeof(DmaCdromHistoryRecord) * DMA_CDROM_HISTORY_SIZE);
  std::memset(&s_cd_running, 0, sizeof s_cd_running);
  s_cd_running_open = false;
  s_cd_hist_seq = 0;
}
void dma_debug_get_state(DmaDebugState* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  out->dpcr = g_dma.dpcr;
  out->dicr = dicr_read();
  for (int c = 0; c < DMA_CHANNELS; ++c) {
    out->madr[c] = g_dma.ch[c].madr;
    out->bcr[c] = g_dma.ch[c].bcr;
    out->chcr[c] = g_dma.ch[c].chcr;
    out->delayed_pending[c] = g_dma.delayed[c].pending;
    out->delayed_words[c] = g_dma.delayed[c].words;
    out->delayed_cycles[c] = g_dma.delayed[c].cycles_left;
  }
  for (int i = 0; i < 3; ++i) {
    out->async_active[i] = g_dma.async[i].active;
    out->async_total[i] = g_dma.async[i].total;
    out->async_left[i] = g_dma.async[i].left;
    out->async_credit[i] = g_dma.async[i].credit;
  }
  out->ll_active = g_dma.ll.active;
  out->ll_phase = g_dma.ll.phase;
  out->ll_node = g_dma.ll.node;
  out->ll_nodes = g_dma.ll.nodes;
  out->ll_words = g_dma.ll.words;
  out->ll_wait = g_dma.ll.wait;
}
uint32_t cd_dma_log_get_total(void) { return s_cd_log_total; }
void cd_dma_log_get_entry(uint32_t index, int32_t* out_lba, uint32_t* out_addr, uint32_t* out_len) {
  const uint32_t slot = index & (DMA_CD_LOG_SIZE - 1);
  const bool written = s_cd_log && index < s_cd_log_total && s_cd_log_total - index <= DMA_CD_LOG_SIZE;
  if (out_lba) *out_lba = written ? s_cd_log[slot].lba : -1;
  if (out_addr) *out_addr = written ? s_cd_log[slot].addr : 0;
  if (out_len) *out_len = written ? s_cd_log[slot].len : 0;
}
