// Physical memory map: decodes a 32-bit guest address into RAM (mirrored),
// scratchpad, BIOS ROM, an I/O register, a mod window or nothing, and runs
// the hooks that guest stores owe the code guards and the overlay watch.
//
// No host access ever leaves its array: RAM wraps through its mirrors, and the
// bytes of an access that run past the scratchpad, the ROM or a mod window
// read as open bus (0) and are not written.
#include "runtime/core/memory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs.h"
#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dma.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/game_profile.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/timers.h"

namespace {

alignas(64) uint8_t ram[PSX_RAM_SIZE];
alignas(64) uint8_t scratchpad[PSX_SCRATCHPAD_SIZE];
alignas(64) uint8_t bios_rom[PSX_BIOS_SIZE];
alignas(64) uint8_t mod_memory[PSX_MOD_WINDOW_SIZE];
alignas(64) uint8_t mod_gpu_dma_memory[PSX_MOD_WINDOW_SIZE];
uint32_t mod_memory_used = 0;
uint32_t mod_gpu_dma_memory_used = 0;
uint32_t* sr_ptr = nullptr;
uint32_t s_bios_checksum = 0;
int s_ls_op_active = 0;

PsxImaskTraceRecord imask_trace[PSX_IMASK_TRACE_SIZE];
int32_t imask_trace_idx = 0;
int32_t imask_trace_count = 0;
int32_t imask_bit7_set_count = 0;
int32_t imask_bit7_clear_count = 0;

// Stores to the traced word (d44 = the RAM word 0x79D44), newest at g_d44_seq - 1.
D44WriteRecord g_d44_ring[PSX_TRACED_WORD_RING_SIZE];
uint64_t g_d44_seq = 0;

// The core's own registers (DMA, root counters) answer; the devices the machine
// layer installs (machine/) are open bus until then.
const PsxIoRoutes kCoreRoutes = {
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) {},
    [] { return 0; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t, uint32_t) {},
    [](uint32_t a) { return static_cast<uint32_t>(dma_read(a)); },
    [](uint32_t a, uint32_t v) { dma_write(a, v); },
    [](uint32_t a, uint32_t v, uint32_t m) { dma_write_masked(a, v, m); },
    [](uint32_t a) { return static_cast<uint32_t>(timers_read(a)); },
    [](uint32_t a, uint32_t v) { timers_write(a, v); },
    []() -> uint32_t { return 0; },
    []() -> uint32_t { return 0; },
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t a, uint32_t cycles) { return timers_read_ahead(a, cycles); },
    []() -> uint32_t { return 0; },
    [](uint32_t) { return 1; },
    [] { return 1; },
};
const PsxIoRoutes* s_io = &kCoreRoutes;

constexpr uint32_t kSrIsolateCache = 1u << 16;
constexpr uint32_t kCacheCtrlAddr = 0xFFFE0130u;

// ---- raw array access ----------------------------------------------------

template <int W>
inline uint32_t ram_load(uint32_t off) {
  if (off <= PSX_RAM_SIZE - W) {
    if constexpr (W == 4) { uint32_t v; std::memcpy(&v, ram + off, 4); return v; }
    if constexpr (W == 2) { uint16_t v; std::memcpy(&v, ram + off, 2); return v; }
    return ram[off];
  }
  uint32_t v = 0;  // a misaligned access at the end wraps to the start (mirror)
  for (int i = 0; i < W; i++) v |= static_cast<uint32_t>(ram[(off + i) & (PSX_RAM_SIZE - 1)]) << (8 * i);
  return v;
}

template <int W>
inline void ram_store(uint32_t off, uint32_t v) {
  if (off <= PSX_RAM_SIZE - W) {
    if constexpr (W == 4) { std::memcpy(ram + off, &v, 4); return; }
    if constexpr (W == 2) { uint16_t h = static_cast<uint16_t>(v); std::memcpy(ram + off, &h, 2); return; }
    ram[off] = static_cast<uint8_t>(v);
    return;
  }
  for (int i = 0; i < W; i++) ram[(off + i) & (PSX_RAM_SIZE - 1)] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes past the end of a fixed array read as open bus (0) and are not written.
template <int W>
inline uint32_t array_load(const uint8_t* base, uint32_t size, uint32_t off) {
  if (off <= size - W) {
    uint32_t v = 0;
    std::memcpy(&v, base + off, W);
    return v;
  }
  uint32_t v = 0;
  for (int i = 0; i < W; i++)
    if (off + i < size) v |= static_cast<uint32_t>(base[off + i]) << (8 * i);
  return v;
}

template <int W>
inline void array_store(uint8_t* base, uint32_t size, uint32_t off, uint32_t v) {
  for (int i = 0; i < W; i++)
    if (off + i < size) base[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline int in_exception() { return psx_get_in_exception(); }

// ---- interrupt registers ---------------------------------------------------

void istat_acknowledge(uint32_t value, uint32_t lane_mask) {
  const uint32_t old = PSX_LOAD(i_stat);
  const uint32_t cleared = ~value & lane_mask & PSX_IRQ_LINE_MASK;
  const uint32_t now = old & ~cleared;
  PSX_STORE(i_stat, now);
  if ((old & 1u) && !(now & 1u)) PSX_ADD(g_vblank_ack_count, uint64_t{1});
  psx_irq_refresh_cause_ip2();
}

// ---- I/O registers ---------------------------------------------------------

inline uint32_t lane_shift(uint32_t p, int w) { return w == 2 ? 16 * ((p >> 1) & 1) : 8 * (p & 3); }
inline uint32_t lane_mask(uint32_t p, int w) { return (w == 2 ? 0xFFFFu : 0xFFu) << lane_shift(p, w); }
inline uint32_t lane_of(uint32_t reg, uint32_t p, int w) { return w == 4 ? reg : reg >> lane_shift(p, w); }

template <int W>
uint32_t io_route_read(uint32_t p, bool* open_bus) {
  const uint32_t a4 = p & ~3u;
  if (p >= 0x1F801000u && p <= 0x1F80103Fu) return lane_of(mem_ctrl[(a4 - 0x1F801000u) >> 2], p, W);
  if (p >= 0x1F801040u && p <= 0x1F80105Fu) {
    if (W != 1) return s_io->sio_read(p);
    if (p <= 0x1F80104Fu) return s_io->sio_read(a4) & 0xFFu;
  } else if (p >= 0x1F801060u && p <= 0x1F801063u) {
    if (W != 4 || p == 0x1F801060u) return lane_of(ram_size_reg, p, W);
  } else if (p >= 0x1F801070u && p <= 0x1F801073u) {
    if (W != 2 || p <= 0x1F801072u) {
      s_io->sio_tick(0);
      return lane_of(PSX_LOAD(i_stat), p, W);
    }
  } else if (p >= 0x1F801074u && p <= 0x1F801077u) {
    if (W != 2 || p <= 0x1F801076u) return lane_of(PSX_LOAD(i_mask), p, W);
  } else if (p >= 0x1F801080u && p <= 0x1F8010FFu) {
    return W == 4 ? s_io->dma_read(p) : lane_of(s_io->dma_read(a4), p, W);
  } else if (p >= 0x1F801100u && p <= 0x1F80112Fu) {
    if (W != 1) return s_io->timers_read(p);
  } else if (p >= 0x1F801800u && p <= 0x1F801803u) {
    if (W != 2) return s_io->cdrom_read(p);
  } else if (p == 0x1F801810u) {
    if (W == 4) return s_io->gpu_read_gpuread();
  } else if (p == 0x1F801814u) {
    if (W == 4) return s_io->gpu_read_gpustat();
  } else if (p >= 0x1F801820u && p <= 0x1F801827u) {
    if (W == 4) {
      if (p == 0x1F801820u || p == 0x1F801824u) return s_io->mdec_read(p);
    } else {
      return lane_of(s_io->mdec_read(a4), p, W);
    }
  } else if (p >= 0x1F801C00u && p <= 0x1F801FFFu) {
    if (W != 1) return s_io->spu_read(p);
  }
  *open_bus = true;
  return 0;
}

// Registers whose reads need no device step while no event is due: the
// interrupt registers, GPUSTAT and the counters' count and target (only an
// event or an access changes them, or their value follows from the clock).
template <int W>
inline bool deferrable_register(uint32_t p) {
  if (p >= 0x1F801070u && p <= 0x1F801077u) return true;
  if (W == 4 && p == 0x1F801814u) return true;
  return W != 1 && p >= 0x1F801100u && p <= 0x1F80112Fu && (p & 4u) == 0 && s_io->timers_read_ahead;
}

template <int W>
uint32_t deferred_read(uint32_t p, uint32_t behind, bool* open_bus) {
  if (p == 0x1F801814u) return s_io->gpu_read_gpustat();
  if (p >= 0x1F801100u) return s_io->timers_read_ahead(p, behind);
  return io_route_read<W>(p, open_bus);
}

inline void note_io_read(uint32_t p, uint32_t w, uint32_t v) {
  g_psx_io_last_read.addr = p;
  g_psx_io_last_read.width = w;
  g_psx_io_last_read.value = v;
  g_psx_io_last_read.cycle = PSX_LOAD(psx_cycle_count);
}

template <int W>
uint32_t io_read(uint32_t p) {
  bool open_bus = false;
  uint32_t v;
  uint32_t behind;
  if (deferrable_register<W>(p) && psx_devices_read_deferred(&behind)) {
    PSX_ADD(g_mmio_access_count, uint64_t{1});
    v = deferred_read<W>(p, behind, &open_bus);
  } else {
    psx_devices_mmio_sync();
    PSX_ADD(g_mmio_access_count, uint64_t{1});
    v = io_route_read<W>(p, &open_bus);
    // A read with effects of its own may change what the devices do next.
    if (!deferrable_register<W>(p)) g_psx_devices_deferrable = 0;
  }
  if (open_bus) g_io_openbus_reads++;
  note_io_read(p, W, v);
  g_psx_hooks.debug_trace_mmio_read(p, v, W);
  return v;
}

uint32_t gp0_source(uint32_t p) {
  // A BIOS copy loop stores words it has just read from RAM: name the RAM word.
  const uint32_t loop = g_psx_game_profile.bios_gp0_copy_loop_pc;
  if (loop != 0 && g_debug_last_store_pc == loop && debug_cpu_ptr) return (debug_cpu_ptr->gpr[4] - 4u) & 0x1FFFFCu;
  return p;
}

template <int W>
void io_write_route(uint32_t p, uint32_t v);

template <int W>
void io_write(uint32_t p, uint32_t v) {
  psx_devices_mmio_sync();
  PSX_ADD(g_mmio_access_count, uint64_t{1});
  g_psx_hooks.debug_trace_mmio_write(p, v, W);
  io_write_route<W>(p, v);
  // A write can schedule an event sooner than the deadline set before it (a counter
  // target, a DMA start, an unmasked line): bring the deadline in now, or the event's
  // interrupt would wait for the next I/O access or the 16,384-cycle horizon.
  psx_devices_mmio_written();
}

template <int W>
void io_write_route(uint32_t p, uint32_t v) {
  const uint32_t a4 = p & ~3u;
  const uint32_t vs = W == 4 ? v : (v & (W == 2 ? 0xFFFFu : 0xFFu)) << lane_shift(p, W);
  const uint32_t m = W == 4 ? 0xFFFFFFFFu : lane_mask(p, W);
  if (p >= 0x1F801000u && p <= 0x1F80103Fu) {
    uint32_t& r = mem_ctrl[(a4 - 0x1F801000u) >> 2];
    r = (r & ~m) | (vs & m);
    return;
  }
  if (p >= 0x1F801040u && p <= 0x1F80105Fu) {
    s_io->sio_write(W == 1 ? a4 : p, W == 1 ? (v & 0xFFu) : v);
    return;
  }
  if (p >= 0x1F801060u && p <= 0x1F801063u) {
    if (W != 4 || p == 0x1F801060u) {
      ram_size_reg = (ram_size_reg & ~m) | (vs & m);
      return;
    }
  } else if (p >= 0x1F801070u && p <= 0x1F801073u) {
    if (W == 1 || (W == 2 && p <= 0x1F801072u) || p == 0x1F801070u) {
      istat_acknowledge(vs, m);
      return;
    }
  } else if (p >= 0x1F801074u && p <= 0x1F801077u) {
    if (W == 1 || (W == 2 && p <= 0x1F801076u) || p == 0x1F801074u) {
      interrupt_write_mask_masked(vs, m, 8 * W);
      return;
    }
  } else if (p >= 0x1F801080u && p <= 0x1F8010FFu) {
    if (W == 4) s_io->dma_write(p, v);
    else s_io->dma_write_masked(a4, vs, m);
    return;
  } else if (p >= 0x1F801100u && p <= 0x1F80112Fu) {
    if (W != 1) s_io->timers_write(p, v);
    else s_io->timers_write(a4, vs | (s_io->timers_read(a4) & ~m));
    return;
  } else if (p >= 0x1F801800u && p <= 0x1F801803u) {
    if (W != 2) {
      s_io->cdrom_write(p, W == 1 ? (v & 0xFFu) : v);
      return;
    }
  } else if (p == 0x1F801810u) {
    if (W == 4) {
      s_io->gpu_set_gp0_source(gp0_source(p));
      s_io->gpu_write_gp0(v);
      return;
    }
  } else if (p == 0x1F801814u) {
    if (W == 4) {
      s_io->gpu_write_gp1(v);
      return;
    }
  } else if (p >= 0x1F801820u && p <= 0x1F801827u) {
    if (W == 4) {
      if (p == 0x1F801820u || p == 0x1F801824u) {
        s_io->mdec_write(p, v);
        return;
      }
    } else if (W == 2) {
      const uint32_t old = s_io->mdec_read(a4);
      const uint32_t h = v & 0xFFFFu;
      s_io->mdec_write(a4, (p & 2) ? (h << 16) | (old & 0xFFFFu) : (old & 0xFFFF0000u) | h);
      return;
    } else {
      s_io->mdec_write(a4, vs | (s_io->mdec_read(a4) & ~m));
      return;
    }
  } else if (p >= 0x1F801C00u && p <= 0x1F801FFFu) {
    if (W != 1) {
      s_io->spu_write(p, v);
      return;
    }
  }
  g_io_openbus_writes++;
}

// ---- RAM stores and their hooks -------------------------------------------

int card_event_block_protect_enabled() { return psx_switches().krel_card_evcb_protect; }

bool word_store_guarded(uint32_t off, uint32_t v) {
  if (!fntrace_is_game_started()) return false;
  const PsxGameProfile& profile = g_psx_game_profile;
  const uint32_t pc = g_debug_last_store_pc;
  if (pc == 0) return false;
  // Keep the first bytes of RAM intact against known late stray stores.
  if (off <= 15 && pc == profile.low_ram_store_pc) return true;
  if (off == 0) {
    for (uint32_t i = 0; i < profile.null_word_store_pc_count; ++i)
      if (pc == profile.null_word_store_pcs[i]) return true;
  }
  // The kernel's card event block: keep its status word once the block is
  // complete (class, status, spec and mode words as the kernel leaves them).
  if (v == profile.card_event_block_store_value && pc == profile.card_event_block_store_pc && off > 3 &&
      off + 8 <= 0x1FFFFFu && card_event_block_protect_enabled()) {
    const uint32_t spec = ram_load<4>(off + 4);
    const bool spec_ok = spec == 0x4u || spec == 0x100u || spec == 0x200u || spec == 0x2000u || spec == 0x8000u;
    if (ram_load<4>(off - 4) == 0xF0000011u && ram_load<4>(off) == 0x4000u && spec_ok &&
        ram_load<4>(off + 8) == 0x2000u)
      return true;
  }
  return false;
}

void traced_word_record(uint32_t v) {
  D44WriteRecord& r = g_d44_ring[g_d44_seq % PSX_TRACED_WORD_RING_SIZE];
  r.seq = g_d44_seq;
  r.new_value = v;
  r.old_value = ram_load<4>(g_psx_game_profile.traced_word_offset);
  r.store_pc = g_debug_last_store_pc;
  r.dma_depth = g_dma_exec_depth;
  r.dma_channel = g_dma_cur_channel;
  r.dma_madr = g_dma_cur_madr;
  r.dma_bcr = g_dma_cur_bcr;
  r.frame = static_cast<uint32_t>(s_frame_count);
  g_d44_seq++;
}

// The hooks below cost a test each while they are not armed: a store is on
// the path of every guest store instruction.
template <int W>
void ram_guest_store(uint32_t off, uint32_t v) {
  if constexpr (W == 4) {
    // Only stores into the first 16 bytes or of the card event block's value can be guarded.
    const PsxGameProfile& profile = g_psx_game_profile;
    if ((off <= 15u || v == profile.card_event_block_store_value) && word_store_guarded(off, v)) return;
    if (off == profile.traced_word_offset) traced_word_record(v);
  }
  if constexpr (W == 2) v &= 0xFFFFu;
  if constexpr (W == 1) v &= 0xFFu;
  if (__builtin_expect((g_psx_store_armed & PSX_STORE_ARM_WRITE_CHECK) != 0, 0))
    g_psx_hooks.debug_trace_write_check(off, ram_load<W>(off), v, W);
  if (__builtin_expect((g_psx_store_armed & PSX_STORE_ARM_PARITY_TRACE) != 0, 0)) {
    const uint32_t parity_pc =
        (g_dma_exec_depth >= 1 && g_dma_initiator_pc != 0) ? g_dma_initiator_pc : g_debug_last_store_pc;
    g_psx_hooks.parity_trace_note_write(off, W, parity_pc);
  }
  if (__builtin_expect((g_psx_store_armed & PSX_STORE_ARM_CARD_DATA) != 0, 0))
    g_psx_hooks.card_data_writes_check(off, v, W);
  const uint32_t page = off >> 12;
  const uint32_t word = off >> 17;
  const uint32_t bit = 1u << (page & 31);
  if (off <= 0xFFFFu) {
    if (!(dirty_ram_bitmap[0] & bit)) {
      dirty_ram_bitmap[0] |= bit;
      g_dirty_ram_code_gen++;
      g_text_guard_page_gen[page]++;
    }
    kbless_note_write(off);
  }
  if (text_ref_image && off >= text_ref_lo && off + W <= text_ref_hi) {
    uint32_t ref = 0;
    std::memcpy(&ref, text_ref_image + (off - text_ref_lo), W);
    if (ref != v && !(text_modified_bitmap[word] & bit)) {
      text_modified_bitmap[word] |= bit;
      g_text_guard_page_gen[page]++;
    }
  }
  if (g_dirty_ram_exec_page_bitmap[word] & bit) {
    g_dirty_ram_exec_page_bitmap[word] &= ~bit;
    std::memset(&g_dirty_ram_exec_pc_bitmap[page * 32], 0, 128);
    std::memset(&g_dirty_ram_dispatch_pc_bitmap[page * 32], 0, 128);
  }
  if (overlay_watch_bitmap[word] & bit) {
    overlay_page_gen[page]++;
    g_psx_hooks.overlay_note_code_write();
    g_psx_hooks.overlay_active_write_check(off, W);
  }
  ram_store<W>(off, v);
}

// ---- the address decode ----------------------------------------------------

template <int W>
uint32_t map_read(uint32_t addr) {
  if (addr > 0xBFFFFFFFu) {
    if (W == 4 && addr == kCacheCtrlAddr) return cache_ctrl;
    return 0;
  }
  if ((addr & 0x1F800000u) == 0) {
    const uint32_t off = addr & (PSX_RAM_SIZE - 1);
    const uint32_t v = ram_load<W>(off);
    if (W == 4 && g_ram_read_watch_active) g_psx_hooks.debug_trace_ram_read_watch(off, v);
    return v;
  }
  const uint32_t low24 = addr & 0xFFFFFFu;
  if (low24 >= 0xF00000u && (low24 - 0xF00000u) + W <= mod_gpu_dma_memory_used)
    return array_load<W>(mod_gpu_dma_memory, PSX_MOD_WINDOW_SIZE, low24 - 0xF00000u);
  const uint32_t p = addr & 0x1FFFFFFFu;
  if (p < 0x1F000000u) return 0;
  if ((p - 0x1F000000u) + W <= mod_memory_used)
    return array_load<W>(mod_memory, PSX_MOD_WINDOW_SIZE, p - 0x1F000000u);
  if (p < 0x1F800000u) return 0xFFFFFFFFu;
  if (p < 0x1F800400u) return array_load<W>(scratchpad, PSX_SCRATCHPAD_SIZE, p - 0x1F800000u);
  if (p >= 0x1F801000u && p < 0x1F804000u) return io_read<W>(p);
  if (p >= 0x1FC00000u && p < 0x1FC80000u) return array_load<W>(bios_rom, PSX_BIOS_SIZE, p - 0x1FC00000u);
  return 0;
}

template <int W>
void map_write(uint32_t addr, uint32_t v) {
  if (addr > 0xBFFFFFFFu) {
    g_kseg2_ignored_writes++;
    return;
  }
  if ((addr & 0x1F800000u) == 0) {
    ram_guest_store<W>(addr & (PSX_RAM_SIZE - 1), v);
    return;
  }
  const uint32_t low24 = addr & 0xFFFFFFu;
  if (low24 >= 0xF00000u && (low24 - 0xF00000u) + W <= mod_gpu_dma_memory_used) {
    array_store<W>(mod_gpu_dma_memory, PSX_MOD_WINDOW_SIZE, low24 - 0xF00000u, v);
    return;
  }
  const uint32_t p = addr & 0x1FFFFFFFu;
  if (p < 0x1F000000u) return;
  if ((p - 0x1F000000u) + W <= mod_memory_used) {
    array_store<W>(mod_memory, PSX_MOD_WINDOW_SIZE, p - 0x1F000000u, v);
    return;
  }
  if (p < 0x1F800000u) return;
  if (p < 0x1F800400u) {
    const uint32_t off = p - 0x1F800000u;
    const uint32_t keep = W == 4 ? v : (v & (W == 2 ? 0xFFFFu : 0xFFu));
    if (g_psx_store_armed & PSX_STORE_ARM_WRITE_CHECK)
      g_psx_hooks.debug_trace_write_check(p, array_load<W>(scratchpad, PSX_SCRATCHPAD_SIZE, off), keep, W);
    array_store<W>(scratchpad, PSX_SCRATCHPAD_SIZE, off, v);
    return;
  }
  if (p >= 0x1F801000u && p < 0x1F804000u) io_write<W>(p, v);
  // ROM and everything else: dropped.
}

// ---- the accessors ----------------------------------------------------------

template <int W>
uint32_t accessor_read(uint32_t addr) {
  if (g_ls_mode == 2) return ls_read_hook(addr, W, 0);
  if (W != 1 && g_ds_recording && g_dma_exec_depth == 0 && !in_exception()) g_psx_hooks.ds_note_read(addr, W);
  if (g_ls_mode == 1 && !s_ls_op_active && !g_ls_suppress_record && g_dma_exec_depth <= 0) {
    s_ls_op_active = 1;
    const uint32_t v = map_read<W>(addr);
    s_ls_op_active = 0;
    if (!in_exception()) ls_read_hook(addr, W, v);
    return v;
  }
  return map_read<W>(addr);
}

template <int W>
void store(uint32_t addr, uint32_t v) {
  const bool isolated = sr_ptr && (*sr_ptr & kSrIsolateCache);
  if (W == 4) {
    if (addr == kCacheCtrlAddr) {
      cache_ctrl = v;
      return;
    }
    if (addr > 0xBFFFFFFFu) {
      g_kseg2_ignored_writes++;
      return;
    }
    if (isolated) return;
  } else {
    if (isolated) return;
    if (addr > 0xBFFFFFFFu) {
      g_kseg2_ignored_writes++;
      return;
    }
  }
  map_write<W>(addr, v);
}

// The store a guest program makes nearly every time: into RAM above the
// kernel's first 64 KiB, with nothing in the armed mask, no cache isolation,
// no watched or executed code page and no store guard or traced word
// concerned. Decided before any effect, so anything else takes the
// full path from its start; what it does is what the full path does then.
template <int W>
inline bool quiet_ram_store(uint32_t addr, uint32_t v) {
  if (addr > 0xBFFFFFFFu || (addr & 0x1F800000u) != 0) return false;
  const uint32_t off = addr & (PSX_RAM_SIZE - 1);
  if (off <= 0xFFFFu || off > PSX_RAM_SIZE - W) return false;
  if constexpr (W == 4) {
    const PsxGameProfile& profile = g_psx_game_profile;
    if (off == profile.traced_word_offset || v == profile.card_event_block_store_value) return false;
  }
  if (g_psx_store_armed != 0) return false;
  const uint32_t* sr = sr_ptr;
  if (sr && (*sr & kSrIsolateCache)) return false;
  const uint32_t word = off >> 17;
  const uint32_t bit = 1u << ((off >> 12) & 31);
  if ((g_dirty_ram_exec_page_bitmap[word] | overlay_watch_bitmap[word]) & bit) return false;
  if constexpr (W == 2) v &= 0xFFFFu;
  if constexpr (W == 1) v &= 0xFFu;
  PSX_ADD(g_guest_store_count, uint64_t{1});
  if (text_ref_image && off >= text_ref_lo && off + W <= text_ref_hi) {
    uint32_t ref = 0;
    std::memcpy(&ref, text_ref_image + (off - text_ref_lo), W);
    if (ref != v && !(text_modified_bitmap[word] & bit)) {
      text_modified_bitmap[word] |= bit;
      g_text_guard_page_gen[off >> 12]++;
    }
  }
  ram_store<W>(off, v);
  return true;
}

template <int W>
__attribute__((noinline)) void accessor_write_full(uint32_t addr, uint32_t v);

template <int W>
inline void accessor_write(uint32_t addr, uint32_t v) {
  if (__builtin_expect(quiet_ram_store<W>(addr, v), 1)) return;
  accessor_write_full<W>(addr, v);
}

template <int W>
void accessor_write_full(uint32_t addr, uint32_t v) {
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  if (g_ls_mode == 2) {
    ls_write_hook(addr, W, v);
    return;
  }
  if (W != 1 && g_ds_recording) {
    if (g_dma_exec_depth > 0) g_psx_hooks.ds_note_dma_write();
    else if (!in_exception()) g_psx_hooks.ds_note_write(addr, W);
  }
  if (g_ls_mode == 1 && !s_ls_op_active && !g_ls_suppress_record && g_dma_exec_depth <= 0) {
    if (!in_exception()) ls_write_hook(addr, W, v);
    PSX_ADD(g_guest_store_count, uint64_t{1});
    s_ls_op_active = 1;
    store<W>(addr, v);
    s_ls_op_active = 0;
    return;
  }
  PSX_ADD(g_guest_store_count, uint64_t{1});
  store<W>(addr, v);
}

uint32_t mod_alloc(uint8_t* mem, uint32_t& used, uint32_t len, uint32_t align, uint32_t base) {
  if (len == 0) return 0;
  if (align == 0) align = 1;
  if ((align & (align - 1)) != 0 || align > 4096) return 0;
  const uint64_t pos = (static_cast<uint64_t>(used) + align - 1) & ~static_cast<uint64_t>(align - 1);
  if (pos > PSX_MOD_WINDOW_SIZE || PSX_MOD_WINDOW_SIZE - pos < len) return 0;
  std::memset(mem + pos, 0, len);
  used = static_cast<uint32_t>(pos + len);
  return base + static_cast<uint32_t>(pos);
}

void clear_machine_memory() {
  std::memset(ram, 0, sizeof ram);
  std::memset(scratchpad, 0, sizeof scratchpad);
  ram_size_reg = 0;
  std::memset(mem_ctrl, 0, sizeof mem_ctrl);
  PSX_STORE(i_stat, 0u);
  PSX_STORE(i_mask, 0u);
  s_ls_op_active = 0;
  dirty_ram_reset_for_boot();
  psx_kernel_bless_reset_for_boot();
}

void load_bios_image(const uint8_t* image) {
  std::memcpy(bios_rom, image, PSX_BIOS_SIZE);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < PSX_BIOS_SIZE; i += 4) {
    uint32_t w;
    std::memcpy(&w, bios_rom + i, 4);
    sum += w;
  }
  s_bios_checksum = sum;
}

}  // namespace

uint8_t* g_psx_ram = ram;
uint32_t g_psx_store_armed = 0;

void psx_store_arm(uint32_t bit, int on) {
  if (on) g_psx_store_armed |= bit;
  else g_psx_store_armed &= ~bit;
}

void psx_store_set_overlay_flush(void (*flush)(void)) {
  g_overlay_flush_pending_cycles = flush;
  psx_store_arm(PSX_STORE_ARM_OVERLAY_FLUSH, flush != nullptr);
}
PsxIoReadRecord g_psx_io_last_read;
PSX_ATOMIC(uint64_t) g_mmio_access_count{0};
PSX_ATOMIC(uint64_t) g_guest_store_count{0};
PSX_ATOMIC(uint64_t) g_vblank_ack_count{0};
uint64_t g_io_openbus_reads = 0, g_io_openbus_writes = 0;
uint64_t g_kseg2_ignored_writes = 0;
uint32_t cache_ctrl = 0;
uint32_t ram_size_reg = 0;
uint32_t mem_ctrl[16];

uint32_t psx_read_word(uint32_t addr) { return accessor_read<4>(addr); }
uint32_t psx_read_half(uint32_t addr) { return accessor_read<2>(addr); }
uint32_t psx_read_byte(uint32_t addr) { return accessor_read<1>(addr); }
void psx_write_word(uint32_t addr, uint32_t value) { accessor_write<4>(addr, value); }
void psx_write_half(uint32_t addr, uint32_t value) { accessor_write<2>(addr, value); }
void psx_write_byte(uint32_t addr, uint32_t value) { accessor_write<1>(addr, value); }
uint32_t psx_guest_read_word(uint32_t addr) { return accessor_read<4>(addr); }
uint32_t psx_guest_read_half(uint32_t addr) { return accessor_read<2>(addr); }
uint32_t psx_guest_read_byte(uint32_t addr) { return accessor_read<1>(addr); }

void memory_init(const char* bios_path) {
  clear_machine_memory();
  // Regular files only: a FIFO swapped in after the BIOS was chosen must not
  // block the start.
  const int fd = platform_open_regular(bios_path, nullptr);
  if (fd < 0) {
    std::fprintf(stderr, "FATAL: cannot open BIOS file: %s\n", bios_path);
    std::exit(1);
  }
  static uint8_t image[PSX_BIOS_SIZE];
  size_t got = 0;
  while (got < sizeof image) {
    const ssize_t n = ::read(fd, image + got, sizeof image - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  if (got < PSX_BIOS_SIZE) {
    std::fprintf(stderr, "FATAL: BIOS file %s is %zu bytes (expected %d)\n", bios_path, got, PSX_BIOS_SIZE);
    std::exit(1);
  }
  load_bios_image(image);
}

int memory_init_from_image(const uint8_t* image, size_t size) {
  if (!image || size < PSX_BIOS_SIZE) return 0;
  clear_machine_memory();
  load_bios_image(image);
  return 1;
}

void memory_set_sr_ptr(uint32_t* sr) { sr_ptr = sr; }
uint32_t memory_get_sr(void) { return sr_ptr ? *sr_ptr : 0; }
uint8_t* memory_get_ram_ptr(void) { return ram; }
uint8_t* memory_get_scratchpad_ptr(void) { return scratchpad; }
uint8_t* memory_get_bios_ptr(void) { return bios_rom; }
void memory_clear_low_boot_scratch(void) { std::memset(ram, 0, 16); }
uint32_t memory_get_bios_checksum(void) { return s_bios_checksum; }

uint32_t psx_mod_memory_alloc(uint32_t len, uint32_t align) {
  return mod_alloc(mod_memory, mod_memory_used, len, align, 0x9F000000u);
}
uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t len, uint32_t align) {
  return mod_alloc(mod_gpu_dma_memory, mod_gpu_dma_memory_used, len, align, 0x80F00000u);
}
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t addr) {
  const uint32_t a = addr & 0xFFFFFCu;
  if (a >= 0xF00000u && a - 0xF00000u + 4 <= mod_gpu_dma_memory_used) return a;
  return addr & 0x1FFFFCu;
}
void memory_reset_mod_windows(void) {
  mod_memory_used = 0;
  mod_gpu_dma_memory_used = 0;
}

void interrupt_write_mask_masked(uint32_t value, uint32_t mask, uint32_t width) {
  const uint32_t old = PSX_LOAD(i_mask);
  uint32_t now = ((old & ~mask) | (value & mask)) & PSX_IRQ_LINE_MASK;
  bool set = false, cleared = false;
  if (old & 0x80u) {
    if (!(now & 0x80u)) {
      if (s_io->sio_card_should_hold_imask_bit7()) {
        now |= 0x80u;
        if (!(PSX_LOAD(i_stat) & 0x80u)) PSX_STORE(i_stat, PSX_LOAD(i_stat) | 0x80u);
      } else {
        cleared = true;
      }
    }
  } else if (now & 0x80u) {
    set = true;
  }
  PSX_STORE(i_mask, now);
  PsxImaskTraceRecord& r = imask_trace[imask_trace_idx];
  r.old_mask = old;
  r.new_mask = now;
  r.func_addr = g_debug_current_func_addr;
  r.store_pc = g_debug_last_store_pc;
  r.width = static_cast<uint8_t>(width);
  r.bit7_set = set;
  r.bit7_cleared = cleared;
  r.in_exception = static_cast<uint8_t>(in_exception() != 0);
  imask_bit7_set_count += set;
  imask_bit7_clear_count += cleared;
  imask_trace_idx = (imask_trace_idx + 1) % PSX_IMASK_TRACE_SIZE;
  imask_trace_count++;
  s_io->sio_card_handoff_on_imask(old, now);
  psx_irq_refresh_cause_ip2();
}

int32_t memory_get_imask_bit7_set_count(void) { return imask_bit7_set_count; }
int32_t memory_get_imask_bit7_clear_count(void) { return imask_bit7_clear_count; }
const PsxImaskTraceRecord* memory_get_imask_trace(int32_t* out_index, int32_t* out_count) {
  if (out_index) *out_index = imask_trace_idx;
  if (out_count) *out_count = imask_trace_count;
  return imask_trace;
}
const D44WriteRecord* memory_get_traced_word_ring(uint64_t* out_seq) {
  if (out_seq) *out_seq = g_d44_seq;
  return g_d44_ring;
}

void memory_set_io_routes(const PsxIoRoutes* routes) {
  s_io = routes ? routes : &kCoreRoutes;
  g_psx_devices_deferrable = 0;
}

int memory_io_peek(uint32_t p, uint32_t width, uint32_t ahead, uint32_t* value) {
  p &= 0x1FFFFFFFu;
  const uint32_t lane = width == 4 ? 0 : (width == 2 ? 16 * ((p >> 1) & 1) : 8 * (p & 3));
  const uint32_t keep = width == 4 ? 0xFFFFFFFFu : (width == 2 ? 0xFFFFu : 0xFFu);
  if (p >= 0x1F801070u && p <= 0x1F801077u) {
    if (width == 2 && (p & 3u) == 3u) return 0;
    if (p <= 0x1F801073u && !(s_io->sio_istat_read_quiet && s_io->sio_istat_read_quiet())) return 0;
    *value = ((p <= 0x1F801073u ? PSX_LOAD(i_stat) : PSX_LOAD(i_mask)) >> lane) & keep;
    return 1;
  }
  if (width == 4 && p == 0x1F801814u) {
    if (!s_io->gpu_peek_gpustat || !s_io->gpu_count_gpustat_reads || !s_io->gpu_count_gpustat_reads(0)) return 0;
    *value = s_io->gpu_peek_gpustat();
    return 1;
  }
  if (width != 1 && p >= 0x1F801100u && p <= 0x1F80112Fu && (p & 4u) == 0 && s_io->timers_read_ahead) {
    *value = s_io->timers_read_ahead(p, ahead);
    return 1;
  }
  return 0;
}

void memory_io_count_skipped_reads(uint32_t p, uint32_t width, uint32_t n) {
  PSX_ADD(g_mmio_access_count, uint64_t{n});
  if (width == 4 && (p & 0x1FFFFFFFu) == 0x1F801814u && s_io->gpu_count_gpustat_reads)
    s_io->gpu_count_gpustat_reads(n);
}
