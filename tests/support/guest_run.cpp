#include "tests/support/guest_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "handwritten/install.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/scheduler.h"
#include "tests/support/core_machine.h"

namespace test_support {
namespace {

struct Elf {
  uint32_t lo = 0, entry = 0, exit_pc = 0;
  std::vector<uint8_t> bytes;
};

uint32_t rd32(const std::vector<uint8_t>& f, size_t o) {
  if (o + 4 > f.size()) throw std::runtime_error("truncated ELF");
  return f[o] | (f[o + 1] << 8) | (f[o + 2] << 16) | ((uint32_t)f[o + 3] << 24);
}

// The loadable image and the _exit symbol of a guest ELF.
Elf read_elf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (f.size() < 52 || std::memcmp(f.data(), "\x7F" "ELF", 4) != 0) throw std::runtime_error("not an ELF: " + path);
  Elf e;
  e.entry = rd32(f, 24);
  uint32_t phoff = rd32(f, 28), shoff = rd32(f, 32);
  uint32_t phnum = f[44] | (f[45] << 8), shnum = f[48] | (f[49] << 8);
  uint32_t lo = 0xFFFFFFFFu, hi = 0;
  for (uint32_t i = 0; i < phnum; i++) {
    size_t p = phoff + i * 32;
    if (rd32(f, p) != 1 || rd32(f, p + 20) == 0) continue;
    lo = std::min(lo, rd32(f, p + 8));
    hi = std::max(hi, rd32(f, p + 8) + rd32(f, p + 16));
  }
  e.lo = lo;
  e.bytes.assign(hi - lo, 0);
  for (uint32_t i = 0; i < phnum; i++) {
    size_t p = phoff + i * 32;
    if (rd32(f, p) != 1 || rd32(f, p + 20) == 0) continue;
    std::memcpy(e.bytes.data() + (rd32(f, p + 8) - lo), f.data() + rd32(f, p + 4), rd32(f, p + 16));
  }
  for (uint32_t i = 0; i < shnum; i++) {
    size_t s = shoff + i * 40;
    if (rd32(f, s + 4) != 2) continue;
    uint32_t off = rd32(f, s + 16), size = rd32(f, s + 20), link = rd32(f, s + 24);
    uint32_t stroff = rd32(f, shoff + link * 40 + 16);
    for (uint32_t p = off; p + 16 <= off + size; p += 16)
      if (std::strcmp(reinterpret_cast<const char*>(f.data() + stroff + rd32(f, p)), "_exit") == 0)
        e.exit_pc = rd32(f, p + 4);
  }
  if (!e.exit_pc) throw std::runtime_error("no _exit in " + path);
  return e;
}

// A back end with no BIOS code: nested dispatcher loops (calls the
// interpreter hands off) find every guest address through the game tables or
// the interpreter.
const PsxDispatchEntry kNoBiosRows[1] = {{0xFFFFFFFFu, 0, nullptr}};
void no_bios_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, kNoBiosRows, 0); }
void no_bios_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) {
  psx_dispatch_impl_table(ctx, pc, ret, kNoBiosRows, 0);
}
const PsxBiosImage kNoBiosImage{};
const PsxBiosBackend kNoBios{&kNoBiosImage, no_bios_dispatch, no_bios_dispatch_call, nullptr, 0};

uint32_t s_entry = 0;  // run_guest_program_at's start (0: the ELF's)
void (*s_tweak)() = nullptr;

std::vector<IrqCheck>* s_checks = nullptr;
void note_check(uint32_t pc, uint64_t cycle, int entry) {
  IrqCheck c;
  c.pc = pc;
  c.cycle = cycle;
  c.entry = entry;
  c.pump = g_dirty_safe_resume_pc ? g_cosim_dirty_pump_site : 0;
  c.in_handler = psx_get_in_exception() != 0;
  c.loops = g_psx_dispatch_depth;
  s_checks->push_back(c);
}

uint64_t le(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

}  // namespace

namespace {
const std::vector<const HwFunction*>* s_handwritten = nullptr;  // run_guest_program_handwritten's
}  // namespace

GuestMachine run_guest_program(const std::string& elf_path, const CompiledProgram* compiled, uint64_t budget,
                               bool record_checks, const std::function<void(CPUState&)>& on_start) {
  Elf elf = read_elf(elf_path);
  GuestMachine m;
  reset_core(&m.cpu);
  if (s_tweak) s_tweak();
  dirty_ram_interp_reset_for_tests();
  g_psx_call_bail = 0;
  psx_bios_activate(&kNoBios);
  psx_game_tables_install(nullptr, 0, nullptr, 0);
  text_ref_image = nullptr;
  std::memcpy(memory_get_ram_ptr() + (elf.lo & 0x1FFFFFu), elf.bytes.data(), elf.bytes.size());
  // Interpreted, the program is code loaded into RAM at run time (dirty
  // pages): the interpreter follows its calls and returns in one run, as
  // compiled code returns each of them to the one dispatcher loop. Clean game
  // text without compiled code would nest a dispatcher loop per call, waiting
  // for a return that a non-local return never makes.
  if (!compiled) dirty_ram_mark_executable_range(elf.lo & 0x1FFFFFu, (uint32_t)elf.bytes.size());
  std::vector<PsxGameDispatchEntry> rows;
  if (compiled) {
    compiled->install();
    rows.assign(compiled->rows, compiled->rows + *compiled->row_count);
    for (PsxGameDispatchEntry& r : rows)
      if (r.pc == elf.exit_pc) r.range_count = 0;
    psx_game_tables_install(rows.data(), (uint32_t)rows.size(), compiled->ranges, *compiled->range_count);
  }
  std::vector<PsxCodeRange> ranges;
  if (compiled && s_handwritten) {
    // The program's bytes are the game's registered text, as the user's
    // executable is: the resolver matches the functions against them.
    dirty_ram_register_text_image(elf.lo & 0x1FFFFFu, elf.bytes.data(), (uint32_t)elf.bytes.size());
    const HwTables& t = hw_install(*s_handwritten, hw_machine_images(), HwResolveOptions{});
    for (const HwVerdict& v : t.verdicts)
      if (v.status != HW_ACCEPTED) ADD_FAILURE() << v.fn->name << " refused: " << v.reason;
    ranges.assign(compiled->ranges, compiled->ranges + *compiled->range_count);
    auto covered = [&](uint32_t pc) {
      for (const PsxCodeRange& r : t.game_ranges)
        if (pc - r.addr < r.len) return true;
      return false;
    };
    std::vector<PsxGameDispatchEntry> merged;
    for (const PsxGameDispatchEntry& r : rows)
      if (!covered(r.pc)) merged.push_back(r);
    const uint32_t first = (uint32_t)ranges.size();
    ranges.insert(ranges.end(), t.game_ranges.begin(), t.game_ranges.end());
    for (PsxGameDispatchEntry r : t.game_rows) {
      r.first_range += first;
      merged.push_back(r);
    }
    std::sort(merged.begin(), merged.end(),
              [](const PsxGameDispatchEntry& a, const PsxGameDispatchEntry& b) { return a.pc < b.pc; });
    rows = merged;
    psx_game_tables_install(rows.data(), (uint32_t)rows.size(), ranges.data(), (uint32_t)ranges.size());
  }
  const bool install = compiled != nullptr;
  const uint64_t first_delivery = g_irqctx_seq;
  if (record_checks) {
    s_checks = &m.checks;
    g_psx_irq_check_observer = note_check;
  }
  uint32_t pc = s_entry ? s_entry : elf.entry;
  if (on_start) on_start(m.cpu);
  for (; m.dispatches < budget; m.dispatches++) {
    if (pc == elf.exit_pc) {
      m.finished = true;
      break;
    }
    int ran = install ? psx_dispatch_game_compiled(&m.cpu, pc) : 0;
    m.native_runs += ran ? 1 : 0;
    if (!ran) ran = dirty_ram_dispatch(&m.cpu, pc, elf.exit_pc);
    if (!ran || m.cpu.pc == 0) break;
    pc = m.cpu.pc;
  }
  g_psx_irq_check_observer = nullptr;
  s_checks = nullptr;
  for (uint64_t n = first_delivery; n < g_irqctx_seq && n - first_delivery < PSX_IRQCTX_RING_SIZE; n++) {
    const uint8_t* rec = g_irqctx_ring[n & (PSX_IRQCTX_RING_SIZE - 1)];
    m.deliveries.push_back({(uint32_t)le(rec + 52, 4), le(rec + 8, 8), (uint32_t)le(rec + 56, 4)});
  }
  m.cpu.pc = pc;
  psx_cyc_batch_flush();
  m.cycles = psx_get_cycle_count();
  m.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x200000);
  m.scratch.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 0x400);
  if (s_handwritten) hw_uninstall();
  // m is returned by copy: its context here is not the caller's.
  release_core();
  psx_game_tables_install(nullptr, 0, nullptr, 0);
  text_ref_image = nullptr;
  psx_bios_active = nullptr;
  return m;
}

GuestMachine run_guest_program_handwritten(const std::string& elf_path, const CompiledProgram* compiled,
                                           const std::vector<const HwFunction*>& functions, uint64_t budget) {
  s_handwritten = &functions;
  GuestMachine m;
  try {
    m = run_guest_program(elf_path, compiled, budget, false);
  } catch (...) {
    s_handwritten = nullptr;
    throw;
  }
  s_handwritten = nullptr;
  return m;
}

void set_machine_tweak(void (*tweak)()) { s_tweak = tweak; }

GuestMachine run_guest_program_at(const std::string& elf_path, uint32_t entry, const CompiledProgram* compiled,
                                  uint64_t budget, bool record_checks) {
  s_entry = entry;
  GuestMachine m;
  try {
    m = run_guest_program(elf_path, compiled, budget, record_checks);
  } catch (...) {
    s_entry = 0;
    throw;
  }
  s_entry = 0;
  return m;
}

}  // namespace test_support
