// Code guards: compiled code may run only over the guest bytes it was
// compiled from. Three guards over the 2 MiB of RAM in 4 KiB pages: the
// code-page bitmap, the text guard against a reference copy of the game's
// code, and the kernel bless against the ROM copy of the kernel.
#include "runtime/core/code_guards.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"

uint32_t dirty_ram_bitmap[16];
uint32_t g_dirty_ram_code_gen = 0;
uint32_t g_overlay_region_floor = 0x98000u;
uint32_t g_text_image_lo = 0x10000u;
const uint8_t* text_ref_image = nullptr;
uint32_t text_ref_lo = 0, text_ref_hi = 0;
uint32_t text_modified_bitmap[16];
static uint32_t text_diverged_bitmap[16];
// File-local, but keeping the g_ names the rest of the system knows them by.
static uint64_t g_text_native_blocked = 0;
static uint32_t g_text_diverged_pages = 0;
static uint64_t g_text_exact_mismatches = 0;
uint32_t g_text_exact_last_live = 0, g_text_exact_last_ref = 0;
static uint32_t g_text_exact_last_range_lo = 0, g_text_exact_last_range_len = 0, g_text_exact_last_mismatch = 0;
uint32_t g_dirty_ram_exec_page_bitmap[16];
uint32_t g_dirty_ram_exec_pc_bitmap[16384];
uint32_t g_dirty_ram_dispatch_pc_bitmap[16384];
// kbless = kernel bless: RAM-resident kernel code runs natively only while its
// compiled body still equals the ROM bytes it was copied from.
static int32_t kbless_enabled = -1;  // -1 undecided
static uint8_t kbless_state[4096];
static uint64_t kbless_verifies = 0, kbless_native_hits = 0, kbless_mismatches = 0, kbless_invalidations = 0;
uint32_t overlay_watch_bitmap[16];
uint32_t overlay_page_gen[512];
uint32_t g_text_guard_page_gen[512];

namespace {

constexpr uint32_t kRamTop = 0x1FFFFFu;
// kb = kernel bless: its RAM window and the ROM offset of the window's source.
uint32_t s_kb_lo = 0, s_kb_span = 0, s_kb_rom_off = 0;

int force_interp() { return psx_switches().force_interp; }
int shellwin_interp() { return psx_switches().shellwin_interp; }

inline bool page_bit(const uint32_t* bm, uint32_t page) { return (bm[page >> 5] >> (page & 31)) & 1u; }

// Pages of (phys, len): false when there are none.
bool page_span(uint32_t phys, uint32_t len, uint32_t* first, uint32_t* last) {
  if (len == 0 || phys > kRamTop) return false;
  *first = phys >> 12;
  const uint64_t end = uint64_t{phys} + len - 1;
  *last = end > kRamTop ? 511u : static_cast<uint32_t>(end >> 12);
  return true;
}

void set_bits(uint32_t* bm, uint32_t first, uint32_t last, bool on) {
  for (uint32_t p = first; p <= last; ++p) {
    if (on) bm[p >> 5] |= 1u << (p & 31);
    else bm[p >> 5] &= ~(1u << (p & 31));
  }
}

// The text guard's epoch and the inputs of its rules it was last seen with.
uint32_t s_text_guard_epoch = 1;
struct GuardInputs {
  const uint8_t* ref;
  uint32_t ref_lo, ref_hi, floor, image_lo;
  bool force, shellwin;
};
GuardInputs s_seen_inputs{};

void text_guard_changed() { s_text_guard_epoch++; }

uint32_t body_count() { return psx_bios_kernel_body_count > 4096 ? 4096 : psx_bios_kernel_body_count; }

void kernel_bless_reset_all() {
  const uint32_t n = body_count();
  for (uint32_t i = 0; i < n; ++i)
    if (kbless_state[i]) {
      kbless_state[i] = 0;
      kbless_invalidations++;
    }
}

bool overlaps_kernel(uint32_t phys, uint32_t len) {
  if (kbless_enabled != 1 || s_kb_span == 0 || len == 0) return false;
  const uint64_t a = phys, b = uint64_t{phys} + len;
  return a < uint64_t{s_kb_lo} + s_kb_span && b > s_kb_lo;
}

// Decides the bless switch and window at the first kernel dispatch.
void kernel_bless_decide() {
  kbless_enabled = psx_switches().kernel_bless ? 1 : 0;
  if (psx_bios_kernel_body_count > 4096) kbless_enabled = 0;
  s_kb_lo = psx_bios_image.kbless_ram_lo;
  s_kb_span = psx_bios_image.kbless_ram_hi - psx_bios_image.kbless_ram_lo;
  s_kb_rom_off = psx_bios_image.kbless_rom_off;
  if (s_kb_span == 0) {
    kbless_enabled = 0;
    return;
  }
  if (uint64_t{s_kb_rom_off} + s_kb_span > PSX_BIOS_SIZE) {
    std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n", s_kb_rom_off,
                 s_kb_span, 524288u);
    std::fflush(stderr);
    std::exit(1);
  }
}

}  // namespace

void dirty_ram_reset_switches(void) { psx_switches_reload(); }

int dirty_ram_is_dirty(uint32_t a) {
  if (a > kRamTop) return 0;
  const uint32_t page = a >> 12;
  if (force_interp()) {
    if (a > 0xFFFFu) return 1;
    if (a >= g_overlay_region_floor) return 1;
    return page_bit(dirty_ram_bitmap, page);
  }
  if (shellwin_interp() && a >= 0x30000u && a <= 0x5AFFFu) return 1;
  if (a >= g_overlay_region_floor) return 1;
  if (a > 0xFFFFu && a < g_text_image_lo) return 1;
  return page_bit(dirty_ram_bitmap, page);
}

void dirty_ram_mark_executable_range(uint32_t phys, uint32_t len) {
  uint32_t first, last;
  if (page_span(phys, len, &first, &last)) {
    if (overlaps_kernel(phys, len)) kernel_bless_reset_all();
    for (uint32_t p = first; p <= last; ++p) {
      if (page_bit(dirty_ram_bitmap, p)) continue;
      dirty_ram_bitmap[p >> 5] |= 1u << (p & 31);
      g_text_guard_page_gen[p]++;
    }
  }
  g_dirty_ram_code_gen++;
}

void dirty_ram_clear_image_baseline(void) {
  const uint32_t lo = g_text_image_lo > 0x10000u ? g_text_image_lo : 0x10000u;
  const uint32_t hi = g_overlay_region_floor < 0x200000u ? g_overlay_region_floor : 0x200000u;
  if (g_overlay_region_floor <= 0x10000u || hi <= lo) return;
  set_bits(dirty_ram_bitmap, lo >> 12, (hi - 1) >> 12, false);
  g_dirty_ram_code_gen++;
  text_guard_changed();
}

void dirty_ram_reset_for_boot(void) {
  std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
  std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
  std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
  std::memset(overlay_watch_bitmap, 0, sizeof overlay_watch_bitmap);
  std::memset(overlay_page_gen, 0, sizeof overlay_page_gen);
  std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
  std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
  std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
  g_text_diverged_pages = 0;
  g_dirty_ram_code_gen++;
  text_guard_changed();
  // A loader started before the machine was built watches its pages again.
  g_psx_hooks.overlay_rewatch_after_reset();
}

uint32_t dirty_ram_get_bitmap(void) { return dirty_ram_bitmap[0]; }
uint32_t dirty_ram_get_bitmap_word(uint32_t i) { return i < 16 ? dirty_ram_bitmap[i] : 0; }
uint32_t dirty_ram_get_bitmap_word_count(void) { return 16; }

void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t n) {
  const uint32_t k = n < 16 ? n : 16;
  if (words && k) std::memcpy(dirty_ram_bitmap, words, k * sizeof(uint32_t));
  g_dirty_ram_code_gen++;
  text_guard_changed();
}

void dirty_ram_register_text_image(uint32_t lo, const uint8_t* bytes, uint32_t size) {
  if (size == 0 || lo > kRamTop || !bytes) return;
  text_ref_image = bytes;
  text_ref_lo = lo;
  const uint32_t room = 0x200000u - lo;
  text_ref_hi = lo + (size < room ? size : room);
  std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
  std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
  g_text_native_blocked = 0;
  g_text_diverged_pages = 0;
  g_text_exact_mismatches = 0;
  g_text_exact_last_range_lo = g_text_exact_last_range_len = g_text_exact_last_mismatch = 0;
  g_text_exact_last_live = g_text_exact_last_ref = 0;
  text_guard_changed();
}

int dirty_ram_text_image_registered(void) { return text_ref_image ? 1 : 0; }

int dirty_ram_text_native_ok(uint32_t a) {
  if (text_ref_image && a >= text_ref_lo && a < text_ref_hi) {
    const uint32_t page = a >> 12;
    if (page_bit(text_diverged_bitmap, page)) {
      g_text_native_blocked++;
      return 0;
    }
    if (!page_bit(text_modified_bitmap, page) && !dirty_ram_is_dirty(a)) return 1;
    const uint32_t n = text_ref_hi - a < 256 ? text_ref_hi - a : 256;
    if (std::memcmp(memory_get_ram_ptr() + a, text_ref_image + (a - text_ref_lo), n) == 0) return 1;
    text_diverged_bitmap[page >> 5] |= 1u << (page & 31);
    g_text_diverged_pages++;
    g_text_native_blocked++;
    return 0;
  }
  if (a > kRamTop) return 1;
  return dirty_ram_is_dirty(a) ? 0 : 1;
}

int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange* ranges, uint32_t count, uint32_t) {
  return dirty_ram_text_native_ok_ranges_clean(ranges, count, nullptr);
}

int dirty_ram_text_native_ok_ranges_clean(const PsxCodeRange* ranges, uint32_t count, int* clean) {
  if (clean) *clean = 1;
  if (!text_ref_image || !ranges || count == 0) return 0;
  const uint8_t* ram = memory_get_ram_ptr();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t start = ranges[i].addr & 0x1FFFFFFFu;
    const uint32_t len = ranges[i].len;
    if (len == 0 || start < text_ref_lo || start >= text_ref_hi || text_ref_hi - start < len) {
      g_text_native_blocked++;
      return 0;
    }
    const uint32_t first = start >> 12, last = (start + len - 1) >> 12;
    for (uint32_t p = first; p <= last; ++p) {
      if (!page_bit(text_modified_bitmap, p) && !dirty_ram_is_dirty(p << 12)) continue;
      if (clean) *clean = 0;
      const uint8_t* live = ram + start;
      const uint8_t* ref = text_ref_image + (start - text_ref_lo);
      if (std::memcmp(live, ref, len) != 0) {
        uint32_t k = 0;
        while (k < len && live[k] == ref[k]) ++k;
        g_text_exact_mismatches++;
        g_text_exact_last_range_lo = ranges[i].addr;
        g_text_exact_last_range_len = len;
        g_text_exact_last_mismatch = start + k;
        g_text_exact_last_live = live[k];
        g_text_exact_last_ref = ref[k];
        g_text_native_blocked++;
        return 0;
      }
      break;
    }
  }
  return 1;
}

int dirty_ram_text_native_ok_ranges(const PsxCodeRange* ranges, uint32_t count) {
  return dirty_ram_text_native_ok_ranges_from(ranges, count, 0);
}

void dirty_ram_text_bless(uint32_t phys, const uint8_t* src, uint32_t len) {
  if (!text_ref_image || !src || len == 0) return;
  const uint64_t a = phys > text_ref_lo ? phys : text_ref_lo;
  const uint64_t b_raw = uint64_t{phys} + len;
  const uint64_t b = b_raw < text_ref_hi ? b_raw : text_ref_hi;
  if (a >= b) return;
  const uint8_t* s = src + (a - phys);
  uint8_t* ref = const_cast<uint8_t*>(text_ref_image) + (a - text_ref_lo);
  const size_t n = static_cast<size_t>(b - a);
  if (std::memcmp(ref, s, n) == 0) return;
  std::memcpy(ref, s, n);
  set_bits(text_diverged_bitmap, static_cast<uint32_t>(a >> 12), static_cast<uint32_t>((b - 1) >> 12), false);
  text_guard_changed();
}

uint64_t dirty_ram_text_native_blocked(void) { return g_text_native_blocked; }
uint32_t dirty_ram_text_diverged_pages(void) { return g_text_diverged_pages; }
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i) { return i < 16 ? text_modified_bitmap[i] : 0; }
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t i) { return i < 16 ? text_diverged_bitmap[i] : 0; }

void dirty_ram_text_exact_mismatch_stats(uint64_t* count, TextMismatchStats* out) {
  if (count) *count = g_text_exact_mismatches;
  if (out)
    *out = {g_text_exact_last_range_lo, g_text_exact_last_range_len, g_text_exact_last_mismatch,
            g_text_exact_last_live, g_text_exact_last_ref};
}

void dirty_ram_text_guard_resync_after_restore(void) {
  std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
  std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
  g_text_diverged_pages = 0;
  text_guard_changed();
}

uint32_t dirty_ram_text_guard_epoch(void) {
  const GuardInputs now{text_ref_image,   text_ref_lo,   text_ref_hi,       g_overlay_region_floor,
                        g_text_image_lo, force_interp() != 0, shellwin_interp() != 0};
  const GuardInputs& was = s_seen_inputs;
  if (now.ref != was.ref || now.ref_lo != was.ref_lo || now.ref_hi != was.ref_hi || now.floor != was.floor ||
      now.image_lo != was.image_lo || now.force != was.force || now.shellwin != was.shellwin) {
    s_seen_inputs = now;
    text_guard_changed();
  }
  return s_text_guard_epoch;
}

// ---- kernel bless -----------------------------------------------------------

int psx_kernel_bless_dispatchable(uint32_t k) {
  if (kbless_enabled < 0) kernel_bless_decide();
  if (kbless_enabled != 1) return 0;
  if (k < s_kb_lo || k - s_kb_lo >= s_kb_span) return 0;
  const PsxBiosKernelBody* bodies = psx_bios_kernel_bodies;
  uint32_t lo = 0, hi = body_count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) >> 1;
    if (bodies[mid].entry == k) {
      uint8_t& st = kbless_state[mid];
      if (st == 1) {
        kbless_native_hits++;
        return 1;
      }
      if (st == 2) return 0;
      kbless_verifies++;
      const PsxBiosKernelBody& b = bodies[mid];
      const uint8_t* rom = memory_get_bios_ptr();
      const uint8_t* ram = memory_get_ram_ptr();
      const bool inside = b.body_lo >= s_kb_lo && b.body_hi >= b.body_lo && b.body_hi - s_kb_lo <= s_kb_span;
      if (inside && rom && ram &&
          std::memcmp(ram + b.body_lo, rom + s_kb_rom_off + (b.body_lo - s_kb_lo), b.body_hi - b.body_lo) == 0) {
        st = 1;
        kbless_native_hits++;
        return 1;
      }
      kbless_mismatches++;
      st = 2;
      return 0;
    }
    if (bodies[mid].entry < k) lo = mid + 1;
    else hi = mid;
  }
  return 0;
}

void psx_kernel_bless_note_range(uint32_t phys, uint32_t len) {
  if (overlaps_kernel(phys, len)) kernel_bless_reset_all();
}

void kbless_note_write(uint32_t phys) {
  if (kbless_enabled != 1 || phys - s_kb_lo >= s_kb_span) return;
  const uint32_t n = body_count();
  const PsxBiosKernelBody* bodies = psx_bios_kernel_bodies;
  for (uint32_t i = 0; i < n; ++i)
    if (kbless_state[i] && phys >= bodies[i].body_lo && phys < bodies[i].body_hi) {
      kbless_state[i] = 0;
      kbless_invalidations++;
    }
}

void psx_kernel_bless_stats(KernelBlessStats* out) {
  if (!out) return;
  const uint32_t n = body_count();
  uint64_t ok = 0, bad = 0;
  for (uint32_t i = 0; i < n; ++i) {
    ok += kbless_state[i] == 1;
    bad += kbless_state[i] == 2;
  }
  *out = {psx_bios_kernel_body_count, ok, bad, kbless_native_hits, kbless_verifies, kbless_invalidations};
}

void psx_kernel_bless_resync_after_restore(void) { std::memset(kbless_state, 0, sizeof kbless_state); }

void psx_kernel_bless_reset_for_boot(void) {
  kbless_enabled = -1;
  s_kb_lo = s_kb_span = s_kb_rom_off = 0;
  std::memset(kbless_state, 0, sizeof kbless_state);
}

// ---- overlay write watch -----------------------------------------------------

void overlay_watch_set_range(uint32_t phys, uint32_t len) {
  uint32_t first, last;
  if (page_span(phys, len, &first, &last)) set_bits(overlay_watch_bitmap, first, last, true);
}

void overlay_watch_clear_range(uint32_t phys, uint32_t len) {
  uint32_t first, last;
  if (page_span(phys, len, &first, &last)) set_bits(overlay_watch_bitmap, first, last, false);
}

uint32_t overlay_watch_pagegen_sum(uint32_t phys, uint32_t len) {
  uint32_t first, last, sum = 0;
  if (!page_span(phys, len, &first, &last)) return 0;
  for (uint32_t p = first; p <= last; ++p) sum += overlay_page_gen[p];
  return sum;
}

void overlay_watch_invalidate_after_ram_restore(void) {
  for (uint32_t& g : overlay_page_gen) g++;
  g_psx_hooks.overlay_note_code_write();
  dirty_ram_text_guard_resync_after_restore();
  std::memset(kbless_state, 0, sizeof kbless_state);
  g_psx_hooks.overlay_resync_validation_after_restore();
}
