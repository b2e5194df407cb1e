// DMA channel transfers: what each channel moves when started, and how its
// completion is spread over guest time (at once, after a delay, or as the
// device is ready).
#include <algorithm>

#include "runtime/core/cpu_state.h"
#include "runtime/core/dma_internal.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"

namespace dma_detail {
namespace {

enum { kEvSched = 8 };
enum : uint32_t { kMdecInCost = 1, kMdecOutCost = 14, kSpuCyclesPerWord = 48, kOverlayCaptureCeiling = 0x1C0000 };
// The MDEC channels' carried credit: about 31 ms of the system clock, far more
// than the device's FIFOs ever let one step move.
constexpr uint32_t kMdecCreditCarry = 1u << 20;

void schedule(int c, uint32_t words, uint32_t cycles) {
  g_dma.delayed[c] = {1, words, cycles};
}

// Sends n words from MADR to GP0, then a delayed completion of n cycles.
void gpu_words_to_gp0(uint32_t n) {
  Channel& ch = g_dma.ch[2];
  uint32_t addr = ch.madr & kRamMask;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t w = psx_read_word(addr);
    g_dma_devices->gpu_set_gp0_source(addr);
    g_dma_devices->gpu_write_gp0(w);
    addr = step_addr(addr, ch.chcr);
  }
  ch.madr = addr;
  schedule(2, n, n);
  g_psx_hooks.event_ring_record_aux(kEvSched, 2, ch.chcr);
}

void start_gpu() {
  Channel& ch = g_dma.ch[2];
  const uint32_t sync = sync_mode(ch.chcr);
  if (ch.chcr & kChcrDir) {
    if (sync == 2) {
      if (g_dma.ll.active) return;
      const uint32_t head = psx_mod_gpu_dma_resolve_address(ch.madr);
      g_dma_devices->gpu_ws_begin_linked_list();
      g_dma_devices->gpu_ws_prepass_linked_list(head);
      g_dma_devices->ll_start(&g_dma.ll, head, kLlNodeLimit);
      g_psx_hooks.event_ring_record_aux(kEvSched, 2, ch.chcr);
      return;
    }
    const uint32_t n = sync == 1 ? (ch.bcr & 0xFFFFu) * (ch.bcr >> 16) : bs_or_64k(ch.bcr);
    if (n == 0) {
      ch.madr &= kRamMask;
      complete_transfer(2);
      return;
    }
    gpu_words_to_gp0(n);
    return;
  }
  if (sync != 1) {
    complete_transfer(2);
    return;
  }
  const uint32_t n = (ch.bcr & 0xFFFFu) * (ch.bcr >> 16);
  if (n == 0) {
    ch.madr &= kRamMask;
    complete_transfer(2);
    return;
  }
  uint32_t addr = ch.madr & kRamMask;
  for (uint32_t i = 0; i < n; ++i) {
    psx_write_word(addr, g_dma_devices->gpu_read_gpuread());
    addr = step_addr(addr, ch.chcr);
  }
  ch.madr = addr;
  schedule(2, n, n);
  g_psx_hooks.event_ring_record_aux(kEvSched, 2, ch.chcr);
}

void start_mdec(int c) {
  AsyncRecord& r = g_dma.async[c == 0 ? kAsyncMdecIn : kAsyncMdecOut];
  if (r.active) return;
  const Channel& ch = g_dma.ch[c];
  uint32_t n = bs_or_64k(ch.bcr);
  if (sync_mode(ch.chcr) == 1) n *= ba_or_1(ch.bcr);
  r = {1, 1, n, n, 0, 0};
  if (c == 0) g_dma_devices->mdec_debug_dma_in_start(ch.madr);
  else g_dma_devices->mdec_debug_dma_out_start(ch.madr);
}

void start_cdrom() {
  Channel& ch = g_dma.ch[3];
  if (ch.chcr & kChcrDir) {
    // From RAM to the drive does not exist: the channel just stops, no flag.
    ch.chcr &= ~(kChcrStart | kChcrTrigger);
    return;
  }
  AsyncRecord& r = g_dma.async[kAsyncCdrom];
  if (r.active) return;
  const uint32_t bs = ch.bcr & 0xFFFFu;
  uint32_t n;
  if (bs == 0) n = g_dma_devices->cdrom_dma_sector_word_count();
  else if (sync_mode(ch.chcr) == 1) n = bs * ba_or_1(ch.bcr);
  else n = bs;
  r = {1, 0, n, n, 0, ch.madr & kRamMask};
  cd_history_open();
  if (n == 0) {
    cd_history_close(3);
    r = {};
    complete_transfer(3);
  }
}

void start_spu() {
  Channel& ch = g_dma.ch[4];
  uint32_t n = bs_or_64k(ch.bcr);
  if (sync_mode(ch.chcr) == 1) n *= ba_or_1(ch.bcr);
  uint32_t addr = ch.madr & kRamMask;
  if (ch.chcr & kChcrDir) {
    for (uint32_t i = 0; i < n; ++i) {
      g_dma_devices->spu_dma_write(psx_read_word(addr));
      addr = step_addr(addr, ch.chcr);
    }
    g_dma_devices->audio_trace_event(8, static_cast<int32_t>(n), ch.madr);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      psx_write_word(addr, g_dma_devices->spu_dma_read());
      addr = step_addr(addr, ch.chcr);
    }
    g_dma_devices->audio_trace_event(11, static_cast<int32_t>(n), ch.madr);
  }
  const uint64_t cycles = uint64_t{n} * kSpuCyclesPerWord;
  schedule(4, n, cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles));
  g_psx_hooks.event_ring_record_aux(kEvSched, 4, ch.chcr);
}

void start_pio() {
  Channel& ch = g_dma.ch[5];
  uint32_t n = bs_or_64k(ch.bcr);
  if (sync_mode(ch.chcr) == 1) n *= ba_or_1(ch.bcr);
  uint32_t addr = ch.madr & kRamMask;
  for (uint32_t i = 0; i < n; ++i) {
    if (ch.chcr & kChcrDir) (void)psx_read_word(addr);
    else psx_write_word(addr, 0);
    addr = step_addr(addr, ch.chcr);
  }
  ch.madr = addr;
  complete_transfer(5);
}

void start_otc() {
  const Channel& ch = g_dma.ch[6];
  const uint32_t n = bs_or_64k(ch.bcr);
  uint32_t addr = ch.madr & kRamMask;
  for (uint32_t i = 0; i < n; ++i) {
    psx_write_word(addr, i == n - 1 ? 0xFFFFFFu : ((addr - 4u) & 0xFFFFFFu));
    addr = (addr - 4u) & kRamMask;
  }
  complete_transfer(6);
}

bool mdec_ready(int c) { return c == 0 ? g_dma_devices->mdec_dma_write_ready() != 0 : g_dma_devices->mdec_dma_read_ready() != 0; }

void mdec_end(int c) {
  AsyncRecord& r = g_dma.async[c == 0 ? kAsyncMdecIn : kAsyncMdecOut];
  if (c == 0) g_dma_devices->mdec_debug_dma_in_end(g_dma.ch[c].madr, r.total);
  else g_dma_devices->mdec_debug_dma_out_end(g_dma.ch[c].madr, r.total);
  r = {};
  g_dma.delayed[c] = {};
  complete_transfer(c);
}

void advance_mdec(int c, uint32_t cycles) {
  AsyncRecord& r = g_dma.async[c == 0 ? kAsyncMdecIn : kAsyncMdecOut];
  Channel& ch = g_dma.ch[c];
  if (!busy(c) || !enabled(c)) return;
  const bool from_ram = (ch.chcr & kChcrDir) != 0;
  if (from_ram != (c == 0)) {
    mdec_end(c);
    return;
  }
  if (!mdec_ready(c)) return;
  const uint32_t cost = c == 0 ? kMdecInCost : kMdecOutCost;
  // Credit left over pays for words the device could not take at once; it is
  // held to a bounded carry on top of this step's cycles, so that a long
  // stall (or a damaged save record) cannot pay for billions of words in one
  // step while the device keeps accepting.
  r.credit = static_cast<uint32_t>(
      std::min<uint64_t>({uint64_t{r.credit} + cycles, uint64_t{cycles} + kMdecCreditCarry, 0xFFFFFFFFu}));
  if (r.credit < cost) return;
  uint32_t allowed = r.credit / cost;
  uint32_t addr = ch.madr & kRamMask;
  uint32_t moved = 0;
  if (c == 0 && !(ch.chcr & kChcrBack)) {
    const uint8_t* ram = memory_get_ram_ptr();
    while (allowed > 0 && r.left > 0 && g_dma_devices->mdec_dma_write_ready()) {
      const uint32_t to_end = (PSX_RAM_SIZE - addr) / 4u;
      const uint32_t run = std::min({r.left, allowed, to_end});
      const uint32_t n = g_dma_devices->mdec_dma_write_words(reinterpret_cast<const uint32_t*>(ram + addr), run);
      if (n == 0) break;
      moved += n;
      r.left -= n;
      allowed -= n;
      addr = (addr + 4u * n) & kRamMask;
    }
  } else if (c == 0) {
    while (allowed > 0 && r.left > 0 && g_dma_devices->mdec_dma_write_ready()) {
      g_dma_devices->mdec_dma_write_word(psx_read_word(addr));
      addr = step_addr(addr, ch.chcr);
      ++moved;
      --r.left;
      --allowed;
    }
  } else {
    while (allowed > 0 && r.left > 0 && g_dma_devices->mdec_dma_read_ready()) {
      psx_write_word(addr, g_dma_devices->mdec_dma_read_word());
      addr = step_addr(addr, ch.chcr);
      ++moved;
      --r.left;
      --allowed;
    }
  }
  if (moved) {
    r.credit -= moved * cost;
    ch.madr = addr;
  }
  if (r.left == 0) mdec_end(c);
}

void advance_cdrom(uint32_t cycles) {
  AsyncRecord& r = g_dma.async[kAsyncCdrom];
  Channel& ch = g_dma.ch[3];
  if (!busy(3) || (ch.chcr & kChcrDir) || !enabled(3) || !g_dma_devices->cdrom_dma_ready()) return;
  r.credit = r.credit > 0xFFFFFFFFu - cycles ? 0xFFFFFFFFu : r.credit + cycles;
  const uint32_t len = std::min<uint64_t>(uint64_t{r.total} * 4u, PSX_RAM_SIZE - r.start_addr);
  if (r.left == r.total && r.start_addr < kOverlayCaptureCeiling) g_psx_hooks.overlay_capture_before_dma(r.start_addr, len);
  uint32_t addr = ch.madr & kRamMask;
  uint32_t moved = 0;
  while (moved < r.credit && r.left > 0 && g_dma_devices->cdrom_dma_ready()) {
    const uint32_t w = g_dma_devices->cdrom_dma_read();
    psx_write_word(addr, w);
    g_dma_devices->dirty_ram_mark_executable_range(addr, 4);
    --r.left;
    ++moved;
    addr = step_addr(addr, ch.chcr);
    ch.madr = addr;
    cd_history_word(w);
  }
  r.credit -= moved;
  ch.madr = addr;
  if (r.left != 0) return;
  cd_history_close(1);
  if (!(ch.chcr & kChcrBack) && r.total > 0 && r.start_addr < kOverlayCaptureCeiling) {
    const int32_t lba = g_dma_devices->cdrom_get_setloc_lba();
    if (lba >= 0) cd_log_append(lba, r.start_addr, len);
    g_psx_hooks.overlay_capture_on_dma(r.start_addr, len, memory_get_ram_ptr() + r.start_addr);
  }
  r = {};
  complete_transfer(3);
}

uint32_t async_channel(int i) { return i == kAsyncMdecIn ? 0 : i == kAsyncMdecOut ? 1 : 3; }

uint32_t irq_distance(uint32_t mask, bool deliverable_only) {
  if (!(mask & (1u << 3))) return 0xFFFFFFFFu;
  auto counts = [&](uint32_t c) {
    return !deliverable_only || (((g_dma.dicr >> 23) & 1u) && ((g_dma.dicr >> (16 + c)) & 1u));
  };
  uint32_t best = 0xFFFFFFFFu;
  for (int i = 0; i < 3; ++i) {
    const AsyncRecord& r = g_dma.async[i];
    if (!r.active || r.left == 0 || !counts(async_channel(i))) continue;
    best = std::min(best, r.credit >= r.left ? 0u : r.left - r.credit);
  }
  if (g_dma.ll.active && counts(2)) best = std::min(best, g_dma.ll.wait);
  for (uint32_t c = 0; c < DMA_CHANNELS; ++c)
    if (g_dma.delayed[c].pending && counts(c)) best = std::min(best, g_dma.delayed[c].cycles_left);
  return best;
}

}  // namespace

void start_action(int c, uint32_t) {
  switch (c) {
    case 0:
    case 1: start_mdec(c); break;
    case 2: start_gpu(); break;
    case 3: start_cdrom(); break;
    case 4: start_spu(); break;
    case 5: start_pio(); break;
    case 6: start_otc(); break;
    default: break;
  }
}

void cancel_channel(int c) {
  if (c == 0 || c == 1) g_dma.async[c == 0 ? kAsyncMdecIn : kAsyncMdecOut] = {};
  if (c == 3) {
    cd_history_close(2);
    g_dma.async[kAsyncCdrom] = {};
  }
  if (c == 2 && g_dma.ll.active) {
    g_dma_devices->gpu_ws_end_linked_list();
    g_dma_devices->ll_cancel(&g_dma.ll);
  }
  g_dma.delayed[c] = {};
}

}  // namespace dma_detail

using namespace dma_detail;

void dma_advance(uint32_t cycles) {
  if (cycles == 0) return;
  ++g_dma_exec_depth;
  if (g_dma.async[kAsyncMdecIn].active) advance_mdec(0, cycles);
  if (g_dma.async[kAsyncMdecOut].active) advance_mdec(1, cycles);
  if (g_dma.ll.active && busy(2) && enabled(2)) {
    const int32_t prev = g_dma_cur_channel;
    g_dma_cur_channel = 2;
    g_dma_cur_madr = g_dma.ch[2].madr;
    g_dma_cur_bcr = g_dma.ch[2].bcr;
    g_dma_initiator_pc = g_dma.initiator_pc[2];
    g_dma_devices->ll_advance(&g_dma.ll, cycles, &gpu_ll_ops, nullptr);
    g_dma_cur_channel = prev;
  }
  if (g_dma.async[kAsyncCdrom].active) {
    g_dma_initiator_pc = g_dma.initiator_pc[3];
    advance_cdrom(cycles);
  }
  for (int c = 0; c < DMA_CHANNELS; ++c) {
    Delayed& d = g_dma.delayed[c];
    if (!d.pending) continue;
    if (cycles >= d.cycles_left) {
      d = {};
      complete_transfer(c);
    } else {
      d.cycles_left -= cycles;
    }
  }
  --g_dma_exec_depth;
}

uint32_t dma_cycles_to_internal_event(void) {
  uint32_t best = 0xFFFFFFFFu;
  for (int c = 0; c < 2; ++c) {
    const AsyncRecord& r = g_dma.async[c == 0 ? kAsyncMdecIn : kAsyncMdecOut];
    if (!r.active || r.left == 0 || !busy(c) || !enabled(c)) continue;
    const bool from_ram = (g_dma.ch[c].chcr & kChcrDir) != 0;
    if (from_ram != (c == 0)) {
      best = std::min(best, 1u);
    } else if (mdec_ready(c)) {
      const uint32_t cost = c == 0 ? kMdecInCost : kMdecOutCost;
      best = std::min(best, (c == 1 && r.credit < cost) ? cost - r.credit : 1u);
    }
  }
  const AsyncRecord& cd = g_dma.async[kAsyncCdrom];
  if (cd.active && cd.left > 0 && busy(3) && enabled(3) &&
      ((g_dma.ch[3].chcr & kChcrDir) || g_dma_devices->cdrom_dma_ready()))
    best = std::min(best, 1u);
  if (g_dma.ll.active && busy(2) && enabled(2)) best = std::min(best, g_dma_devices->ll_cycles_to_event(&g_dma.ll));
  for (const Delayed& d : g_dma.delayed)
    if (d.pending) best = std::min(best, d.cycles_left);
  return best;
}

int dma_steps_deferrable(void) {
  for (const AsyncRecord& r : g_dma.async)
    if (r.active) return 0;
  return 1;
}

uint32_t dma_cycles_to_irq(uint32_t mask) { return irq_distance(mask, false); }
uint32_t dma_cycles_to_deliverable_irq(uint32_t mask) { return irq_distance(mask, true); }

// ---- the walker's operation table ----
uint32_t gpu_ll_resolve_address(void*, uint32_t address) { return psx_mod_gpu_dma_resolve_address(address); }
uint32_t gpu_ll_read_word(void*, uint32_t address) { return psx_read_word(address); }
int gpu_ll_begin_node(void*, uint32_t node, uint32_t count) {
  g_dma_devices->gpu_set_gp0_linked_list_node(node, count);
  return 1;
}
void gpu_ll_emit_word(void*, uint32_t address, uint32_t word) {
  g_dma_devices->gpu_set_gp0_source(address);
  g_dma_devices->gpu_write_gp0(word);
}
void gpu_ll_complete(void*, int aborted) {
  const uint32_t dicr_before = dicr_read();
  const uint32_t istat_before = PSX_LOAD(i_stat);
  Channel& ch = g_dma.ch[2];
  ch.madr = aborted ? g_dma.ll.node : 0xFFFFFFu;
  g_dma_devices->gpu_ws_end_linked_list();
  ch.chcr &= ~(kChcrStart | kChcrTrigger);
  complete_flags(2, 4);
  trace_completion(2, dicr_before, istat_before);
}
const DmaGpuLlOps gpu_ll_ops = {gpu_ll_resolve_address, gpu_ll_read_word, gpu_ll_begin_node, gpu_ll_emit_word,
                                gpu_ll_complete};

DmaGpuLlState* dma_gpu_ll_state() { return &g_dma.ll; }

const DmaDeviceOps* dma_set_device_ops(const DmaDeviceOps* ops) {
  const DmaDeviceOps* prev = g_dma_devices;
  g_dma_devices = ops ? ops : &kNoDeviceOps;
  return prev;
}
