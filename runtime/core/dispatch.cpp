// The dispatcher loop: finds who runs the code at each guest address (a BIOS
// shortcut, the kernel-call vector stub, guarded game code, a compiled BIOS
// function, or nobody) and follows ctx->pc until a return condition holds.
//
// Nothing with a destructor lives in these frames: any of them may be
// abandoned by a long jump (RFE escape, thread switch, state load).
#include "runtime/core/dispatch.h"

#include <vector>

#include "runtime/core/bios_hle.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/game_profile.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/traps.h"

int32_t g_psx_dispatch_depth = 0;
uint64_t g_dispatch_static_hits = 0;

namespace {

// The BIOS rows published at start-up (the bundled back end dispatches over
// them), and the table the innermost running loop searches.
const PsxDispatchEntry* s_bios_rows = nullptr;
uint32_t s_bios_row_count = 0;
const PsxDispatchEntry* s_loop_table = nullptr;
uint32_t s_loop_table_count = 0;

const PsxGameDispatchEntry* s_game_rows = nullptr;
uint32_t s_game_row_count = 0;
const PsxCodeRange* s_game_ranges = nullptr;
uint32_t s_game_range_count = 0;

// The last game-table search (a dispatch asks for the same row twice: for the
// guard's verdict, then to run it).
uint32_t s_found_key = 0xFFFFFFFFu;
const PsxGameDispatchEntry* s_found_row = nullptr;

// Where each 4 KiB page's rows begin in the game table: the search runs over
// one page's rows (s_page_rows[p] .. s_page_rows[p + 1], page p counted from
// s_first_page). Empty when the table spans too many pages to index.
uint32_t s_first_page = 0;
std::vector<uint32_t> s_page_rows;
constexpr uint32_t kMaxIndexedPages = 0x10000;

// Per game row, the text guard's last verdict that took no byte compare: the
// guard epoch and the sum of its pages' generations it was reached at, and
// its pages. It holds while neither has moved (epoch 0: none).
struct RowVerdict {
  uint32_t epoch = 0, page_gens = 0;
  uint16_t first_page = 0, last_page = 0;
};
std::vector<RowVerdict> s_row_verdicts;

// Keys strictly between these two are in no row of the table searched last:
// between the kernel's RAM keys and the ROM's (where game code lies). The
// gap is told by its two neighbour rows (s_gap_index is the upper one's) and
// is checked against them at every search: a table replaced at the same
// address with as many rows (a freed table's block reused, rows rewritten in
// place by an overlay or a mod) has other rows there. In a sorted table two
// adjacent rows with these keys leave no row between them.
uint32_t s_gap_index = 0, s_gap_lo = 0, s_gap_hi = 0;

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kScratchLo = 0x1F800000u;
constexpr uint32_t kScratchHi = 0x1F8003FFu;

inline bool in_scratchpad(uint32_t a) { return a >= kScratchLo && a <= kScratchHi; }
inline bool in_shell(uint32_t phys) { return phys - PSX_SHELL_RAM_LO <= PSX_SHELL_RAM_SPAN - 1; }

// The standard kernel-call vector stub: lui t0, hi; addiu t0, t0, lo; jr t0; nop.
bool run_vector_stub(CPUState* ctx, uint32_t pc, uint32_t phys) {
  const uint32_t w0 = ctx->read_word(phys);
  const uint32_t w1 = ctx->read_word(phys + 4);
  const uint32_t w2 = ctx->read_word(phys + 8);
  const uint32_t w3 = ctx->read_word(phys + 12);
  if ((w0 & 0xFFFF0000u) != 0x3C080000u || (w1 & 0xFFFF0000u) != 0x25080000u || w2 != 0x01000008u || w3 != 0)
    return false;
  psx_icache_fetch(ctx, pc);
  psx_cyc_step(ctx, 1u << 8);
  psx_cyc_step(ctx, 1u << 8);
  psx_cyc_step(ctx, 1u << 8);
  psx_cyc_step(ctx, 0);
  ctx->gpr[8] = (w0 << 16) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w1 & 0xFFFFu)));
  ctx->pc = ctx->gpr[8];
  return true;
}

// Exit of a completed call.
void complete_call(CPUState* ctx, int32_t depth0, uint32_t ret) {
  g_psx_dispatch_depth--;
  if (depth0 == 0) {
    psx_check_interrupts_at(ctx, ret);
    if (((ctx->pc ^ ret) & kPhysMask) == 0) ctx->pc = 0;
  }
}

}  // namespace

uint32_t psx_dispatch_bios_key(uint32_t pc) {
  const uint32_t phys = pc & kPhysMask;
  if (pc & 0x1F800000u) {
    if (phys - PSX_KERNEL_ROM_LO < PSX_KERNEL_ROM_SPAN) return phys - PSX_KERNEL_KEY_BIAS;
    return phys;
  }
  const uint32_t k = pc & 0x1FFFFFu;
  return in_shell(k) ? k + PSX_SHELL_KEY_BIAS : k;
}

namespace {
// The lower-bound search below, over the whole table.
const PsxDispatchEntry* lower_bound(const PsxDispatchEntry* table, uint32_t count, uint32_t key) {
  const PsxDispatchEntry* base = table;
  uint32_t n = count;
  while (n > 1) {
    const uint32_t half = n / 2;
    base = base[half].key < key ? base + half : base;
    n -= half;
  }
  return base->key < key ? base + 1 : base;
}

// Finds the gap between the table's RAM keys and its ROM keys.
void learn_gap(const PsxDispatchEntry* table, uint32_t count) {
  const PsxDispatchEntry* rom = lower_bound(table, count, 0x1F800000u);
  s_gap_index = static_cast<uint32_t>(rom - table);
  s_gap_lo = rom == table ? 0 : rom[-1].key;
  s_gap_hi = rom == table + count ? 0xFFFFFFFFu : rom->key;
}

// Whether the gap learnt last lies in this table: its neighbour rows hold its
// bounds (a bound with no row is one no key passes).
bool gap_holds(const PsxDispatchEntry* table, uint32_t count) {
  const uint32_t i = s_gap_index;
  if (i > count) return false;
  const bool lo = i == 0 ? s_gap_lo == 0 : table[i - 1].key == s_gap_lo;
  const bool hi = i == count ? s_gap_hi == 0xFFFFFFFFu : table[i].key == s_gap_hi;
  return lo && hi;
}
}  // namespace

const PsxDispatchEntry* psx_dispatch_table_find(const PsxDispatchEntry* table, uint32_t count, uint32_t key) {
  // Half-open, branch-free lower-bound search: the base never moves below
  // row 0, so a key below the first row (the 0xA0/0xB0/0xC0 vectors) reads
  // nothing outside the table and simply misses.
  if (count == 0) return nullptr;
  if (!gap_holds(table, count)) learn_gap(table, count);
  if (key > s_gap_lo && key < s_gap_hi) return nullptr;
  const PsxDispatchEntry* base = table;
  uint32_t n = count;
  while (n > 1) {
    const uint32_t half = n / 2;
    base = base[half].key <= key ? base + half : base;
    n -= half;
  }
  return base->key == key ? base : nullptr;
}

void psx_dispatch_impl_table(CPUState* ctx, uint32_t pc, uint32_t ret, const PsxDispatchEntry* table,
                             uint32_t count) {
  const int32_t depth0 = g_psx_dispatch_depth++;
  const uint32_t sp0 = ctx->gpr[29];
  // Every loop of a run searches the same table; interpreted BIOS code asks
  // it where the rowed code begins.
  s_loop_table = table;
  s_loop_table_count = count;
  for (;;) {
    // The code that runs sets the PC to continue at; 0 means it returned.
    fntrace_record(ctx, pc);
    ctx->pc = 0;
    const uint32_t phys = pc & kPhysMask;
    bool done = false;
    // BIOS shortcut.
    if (g_psx_bios_hle_hook && g_psx_bios_hle_hook(ctx, phys)) {
      ctx->pc = ctx->gpr[31];
      if (in_shell(phys) && psx_game_address_in_text(phys)) (void)dirty_ram_text_native_ok(phys);
      done = true;
    }
    // Kernel-call vector stub.
    if (!done && ((pc & 0x1FFFFFEFu) == 0xA0u || phys == 0xC0u)) done = run_vector_stub(ctx, pc, phys);
    // Boot-shell code (once the game has started, or where it overlaps the
    // game's text) and game code in modified pages go to the interpreted
    // dispatch before the table.
    if (!done) {
      const bool shell = in_shell(phys);
      const bool text = psx_game_address_in_text(pc) != 0;
      const bool started = fntrace_is_game_started() != 0;
      bool early = false;
      if (shell && started) {
        if (text) (void)dirty_ram_text_native_ok(phys);
        early = true;
      } else if (shell && !started && text && dirty_ram_text_native_ok(phys)) {
        early = true;
      } else if (!shell && text && phys <= 0x1FFFFFu && dirty_ram_is_dirty(phys)) {
        early = true;
      }
      if (early && dirty_ram_dispatch(ctx, pc, ret)) done = true;
    }
    if (!done) {
      // The BIOS table; a kernel row only while the kernel bless allows it.
      const uint32_t key = psx_dispatch_bios_key(pc);
      const PsxDispatchEntry* row = psx_dispatch_table_find(table, count, key);
      if (row && key >= PSX_KERNEL_BLESS_KEY_LO && key <= PSX_KERNEL_BLESS_KEY_HI && !psx_kernel_bless_dispatchable(key))
        row = nullptr;
      if (row) {
        g_debug_current_func_addr = key;
        g_psx_hooks.debug_trace_dispatch(key);
        row->fn(ctx);
        g_dispatch_static_hits++;
      } else if (!dirty_ram_dispatch(ctx, pc, ret)) {
        // Neither compiled nor interpretable.
        psx_unknown_dispatch(ctx, pc, key);
      }
    }

    // An RFE inside an interrupt handler leaves through the exception entry.
    psx_rfe_escape_check(ctx);
    // A call bail unwinds to the loop that owns the return address.
    if (g_psx_call_bail) {
      if (ret != 0 && ((ctx->pc ^ ret) & kPhysMask) == 0 && ctx->gpr[29] == sp0) {
        ctx->pc = 0;
        g_psx_call_bail = 0;
        g_psx_bail_resolved++;
        complete_call(ctx, depth0, ret);
        return;
      }
      if (depth0 != 0) {
        g_psx_dispatch_depth--;
        return;
      }
      g_psx_call_bail = 0;
      g_psx_bail_flattened++;
      pc = ctx->pc;
      continue;
    }
    // Nothing to continue at: a return, or a return to somewhere unexpected.
    if (ctx->pc == 0) {
      if (ret == 0) {
        g_psx_dispatch_depth--;
        if (depth0 == 0) psx_check_interrupts(ctx);
        return;
      }
      if (ctx->gpr[29] == sp0 && ((ctx->gpr[31] ^ ret) & kPhysMask) == 0) {
        complete_call(ctx, depth0, ret);
        return;
      }
      ctx->pc = ctx->gpr[31];
      g_psx_call_bail = 1;
      g_psx_bail_first++;
      if (depth0 != 0) {
        g_psx_dispatch_depth--;
        return;
      }
      g_psx_call_bail = 0;
      g_psx_bail_flattened++;
      pc = ctx->pc;
      continue;
    }
    // Returned to the expected address.
    if (ret != 0 && ctx->pc == ret) {
      const uint32_t sp = ctx->gpr[29];
      const bool complete = sp == sp0 || ((in_scratchpad(sp0 & kPhysMask) != in_scratchpad(sp & kPhysMask)) &&
                                          ((ctx->gpr[31] ^ ret) & kPhysMask) == 0);
      if (complete) {
        ctx->pc = 0;
        complete_call(ctx, depth0, ret);
        return;
      }
    }
    pc = ctx->pc;
  }
}

int psx_dispatch_bios_row_at(uint32_t pc) {
  const uint32_t key = psx_dispatch_bios_key(pc);
  if (!psx_dispatch_table_find(s_loop_table, s_loop_table_count, key)) return 0;
  if (key >= PSX_KERNEL_BLESS_KEY_LO && key <= PSX_KERNEL_BLESS_KEY_HI) return psx_kernel_bless_dispatchable(key);
  return 1;
}

void psx_bios_tables_install(const PsxDispatchEntry* rows, uint32_t row_count) {
  s_bios_rows = rows;
  s_bios_row_count = rows ? row_count : 0;
}

const PsxDispatchEntry* psx_bios_installed_rows(uint32_t* count) {
  if (count) *count = s_bios_row_count;
  return s_bios_rows;
}

void psx_dispatch_installed(CPUState* ctx, uint32_t pc) {
  psx_dispatch_impl_table(ctx, pc, 0, s_bios_rows, s_bios_row_count);
}

void psx_dispatch_call_installed(CPUState* ctx, uint32_t pc, uint32_t ret) {
  psx_dispatch_impl_table(ctx, pc, ret, s_bios_rows, s_bios_row_count);
}

void psx_dispatch(CPUState* ctx, uint32_t pc) {
  if (psx_bios_active && psx_bios_active->dispatch) psx_bios_active->dispatch(ctx, pc);
}

void psx_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) {
  if (psx_bios_active && psx_bios_active->dispatch_call) psx_bios_active->dispatch_call(ctx, pc, ret);
}

// ---- the game's tables -----------------------------------------------------

void psx_game_tables_install(const PsxGameDispatchEntry* rows, uint32_t row_count, const PsxCodeRange* ranges,
                             uint32_t range_count) {
  s_game_rows = rows;
  s_game_row_count = rows ? row_count : 0;
  s_game_ranges = ranges;
  s_game_range_count = ranges ? range_count : 0;
  s_found_key = 0xFFFFFFFFu;
  s_found_row = nullptr;
  s_row_verdicts.assign(s_game_row_count, RowVerdict{});
  s_page_rows.clear();
  if (s_game_row_count == 0) return;
  s_first_page = (rows[0].pc & kPhysMask) >> 12;
  const uint32_t last_page = (rows[s_game_row_count - 1].pc & kPhysMask) >> 12;
  if (last_page < s_first_page || last_page - s_first_page >= kMaxIndexedPages) return;
  s_page_rows.assign(last_page - s_first_page + 2, s_game_row_count);
  for (uint32_t i = s_game_row_count; i-- > 0;) {
    const uint32_t page = ((rows[i].pc & kPhysMask) >> 12) - s_first_page;
    if (page < s_page_rows.size()) s_page_rows[page] = i;
  }
  // A page without rows begins where the next page's rows begin.
  for (size_t p = s_page_rows.size() - 1; p-- > 0;)
    if (s_page_rows[p] > s_page_rows[p + 1]) s_page_rows[p] = s_page_rows[p + 1];
}

int psx_game_address_in_text(uint32_t addr) {
  const PsxGameProfile& profile = g_psx_game_profile;
  return ((addr & kPhysMask) - profile.text_start) < profile.text_length ? 1 : 0;
}

namespace {
// Half-open, branch-free search on the physical address, over the rows of
// the key's page.
const PsxGameDispatchEntry* search_game_rows(uint32_t key) {
  const PsxGameDispatchEntry* base = s_game_rows;
  uint32_t n = s_game_row_count;
  if (!s_page_rows.empty()) {
    const uint32_t page = (key >> 12) - s_first_page;
    if (page >= s_page_rows.size() - 1) return nullptr;
    base = s_game_rows + s_page_rows[page];
    n = s_page_rows[page + 1] - s_page_rows[page];
    if (n == 0) return nullptr;
  }
  while (n > 1) {
    const uint32_t half = n / 2;
    // Both possible next midpoints: the table is larger than the L1 cache.
    __builtin_prefetch(&base[half / 2]);
    __builtin_prefetch(&base[half + half / 2]);
    base = (base[half].pc & kPhysMask) <= key ? base + half : base;
    n -= half;
  }
  return (base->pc & kPhysMask) == key ? base : nullptr;
}
}  // namespace

const PsxGameDispatchEntry* psx_game_dispatch_find(uint32_t addr) {
  if (s_game_row_count == 0) return nullptr;
  const uint32_t key = addr & kPhysMask;
  if (key == s_found_key) return s_found_row;
  s_found_key = key;
  s_found_row = search_game_rows(key);
  return s_found_row;
}

namespace {
// The row's code ranges, or null when they do not lie inside the range table.
const PsxCodeRange* row_ranges(const PsxGameDispatchEntry* row) {
  if (!row || row->range_count == 0 || !s_game_ranges) return nullptr;
  if (row->first_range >= s_game_range_count || row->range_count > s_game_range_count - row->first_range)
    return nullptr;
  return s_game_ranges + row->first_range;
}

uint32_t page_gen_sum(uint32_t first, uint32_t last) {
  uint32_t sum = 0;
  for (uint32_t p = first; p <= last; ++p) sum += g_text_guard_page_gen[p];
  return sum;
}

// The text guard's verdict on the row's code ranges; a verdict that needed no
// byte compare is kept and given again while nothing it rests on changed.
bool row_native_ok(const PsxGameDispatchEntry* row) {
  const PsxCodeRange* r = row_ranges(row);
  if (!r) return false;
  RowVerdict& kept = s_row_verdicts[static_cast<size_t>(row - s_game_rows)];
  const uint32_t epoch = dirty_ram_text_guard_epoch();
  if (kept.epoch == epoch && kept.page_gens == page_gen_sum(kept.first_page, kept.last_page)) return true;
  int clean = 0;
  if (!dirty_ram_text_native_ok_ranges_clean(r, row->range_count, &clean)) return false;
  if (clean && row->range_count == 1) {
    // Accepted without a compare: the range lies inside the reference.
    const uint32_t start = r->addr & kPhysMask;
    kept.first_page = static_cast<uint16_t>(start >> 12);
    kept.last_page = static_cast<uint16_t>((start + r->len - 1) >> 12);
    kept.page_gens = page_gen_sum(kept.first_page, kept.last_page);
    kept.epoch = epoch;
  }
  return true;
}
}  // namespace

int psx_game_text_native_ok(uint32_t addr) {
  return s_game_row_count != 0 && row_native_ok(psx_game_dispatch_find(addr)) ? 1 : 0;
}

// The interpreter asks at nearly every instruction it runs in the game's text.
int psx_game_text_native_ok_full(uint32_t addr) {
  return s_game_row_count != 0 && row_native_ok(psx_game_dispatch_find(addr)) ? 1 : 0;
}

int psx_game_is_function_entry(uint32_t addr) { return psx_game_dispatch_find(addr) ? 1 : 0; }

int psx_dispatch_game_compiled(CPUState* ctx, uint32_t addr) {
  const PsxGameDispatchEntry* row = psx_game_dispatch_find(addr);
  if (!row_native_ok(row)) return 0;
  // A handler delivered at the entry that sent the guest elsewhere: the
  // function is not entered, and the caller goes on at ctx->pc.
  if (psx_check_interrupts_dispatch_entry(ctx, addr)) return 1;
  ctx->pc = row->resume;
  if (!g_psx_hooks.vsync_query_shortcut(ctx, addr)) row->fn(ctx);
  return 1;
}
