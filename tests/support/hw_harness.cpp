#include "tests/support/hw_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cstdio>
#include <cstring>

#include "handwritten/authoring.h"
#include "handwritten/install.h"
#include "handwritten/registry.h"
#include "handwritten/verifier.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/hooks.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/r3000_isa.h"
#include "runtime/core/scheduler.h"
#include "tests/support/core_machine.h"

namespace test_support {
namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kRomSize = 0x80000u;
constexpr uint32_t kKernelRomOff = 0x1E4D4u, kKernelRam = 0x500u, kKernelSpan = 0x46A0u;
constexpr uint32_t kShellRomOff = 0xA500u, kShellRam = 0x30000u, kShellSpan = 0x13D44u;

constexpr uint32_t kJrRa = 0x03E00008u;
constexpr uint32_t kJalrRaT9 = 0x0320F809u;
constexpr uint32_t kSyscall = 0x0000000Cu;
constexpr uint32_t kStoreZero = 0xAC000000u;  // sw zero, 0(zero)

bool same_key(uint32_t a, uint32_t b) { return psx_dispatch_bios_key(a) == psx_dispatch_bios_key(b); }

bool is_call_kind(HwPointKind k) { return k == HW_POINT_CALL || k == HW_POINT_CALL_REG || k == HW_POINT_BAL; }

uint32_t call_word(const HwPoint& p, uint32_t site) {
  switch (p.kind) {
    case HW_POINT_CALL: return 0x0C000000u | ((p.target >> 2) & 0x03FFFFFFu);
    case HW_POINT_CALL_REG: return kJalrRaT9;
    case HW_POINT_BAL: return 0x04110000u | (((p.target - (site + 4)) >> 2) & 0xFFFFu);
    default: return 0;
  }
}

// ---- the stubs, the sentinel and the back end --------------------------------

struct Stub {
  uint32_t target = 0;
  uint32_t result = 0;
  std::function<void(CPUState&)> behaviour;
  bool missing = false;  // put in place of a declared callee the test left out
};
constexpr int kStubs = 256;
Stub s_stubs[kStubs];
int s_stub_count = 0;
HwRun* s_run = nullptr;
bool s_reached_sentinel = false;
// Where a run that cannot go on is sent: its row ends the run.
constexpr uint32_t kStopped = 0x8000FF08u;

HwStubCall call_record(const CPUState* ctx, uint32_t target) {
  HwStubCall c;
  c.target = target;
  for (int k = 0; k < 4; k++) c.a[k] = ctx->gpr[4 + k];
  c.sp = ctx->gpr[29];
  c.ra = ctx->gpr[31];
  for (int k = 0; k < 32; k++) c.gpr[k] = ctx->gpr[k];
  for (int k = 0; k < HwStubCall::kStackWords; k++) c.stack[k] = ctx->read_word(c.sp + 16 + 4 * k);
  return c;
}

// Ends the run at once with a test failure that names the call.
[[noreturn]] void stop_missing(const char* what, uint32_t target, uint32_t ra) {
  char msg[200];
  std::snprintf(msg, sizeof msg, "%s 0x%08X from the call at 0x%08X (return 0x%08X): no stub and no function under test",
                what, target, ra - 8, ra);
  if (s_run && s_run->missing.empty()) s_run->missing = msg;
  ADD_FAILURE() << msg;
  psx_scheduler_resume_at(kStopped);
  std::abort();  // the resume does not return
}

void run_stub(CPUState* ctx, int i) {
  const Stub& s = s_stubs[i];
  ctx->pc = 0;
  if (s.missing) stop_missing("call of", s.target, ctx->gpr[31]);
  const HwStubCall c = call_record(ctx, s.target);
  if (s_run) s_run->calls.push_back(c);
  // A callee may leave anything in the registers a caller may not rely on.
  static const int clobbered[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25};
  for (int r : clobbered) ctx->gpr[r] = 0xDEAD0000u | (static_cast<uint32_t>(r) << 8) | (s.target & 0xFFu);
  ctx->gpr[2] = s.result;
  if (s.behaviour) {
    CPUState view = *ctx;
    for (int k = 0; k < 4; k++) view.gpr[4 + k] = c.a[k];
    view.gpr[9] = c.gpr[9];  // a kernel table call's number
    s.behaviour(view);
    // What the behaviour set stays; the arguments it was shown do not.
    for (int r = 1; r < 32; r++)
      if ((r < 4 || r > 7 || view.gpr[r] != c.a[r - 4]) && (r != 9 || view.gpr[9] != c.gpr[9]))
        ctx->gpr[r] = view.gpr[r];
    ctx->hi = view.hi;
    ctx->lo = view.lo;
  }
  ctx->pc = ctx->gpr[31];
}

template <int I>
void stub_fn(CPUState* ctx) {
  run_stub(ctx, I);
}
template <int... I>
constexpr std::array<void (*)(CPUState*), sizeof...(I)> stub_table(std::integer_sequence<int, I...>) {
  return {&stub_fn<I>...};
}
constexpr auto kStubFns = stub_table(std::make_integer_sequence<int, kStubs>{});

void sentinel_fn(CPUState* ctx) {
  s_reached_sentinel = true;
  ctx->pc = 0;
}
void stopped_fn(CPUState* ctx) { ctx->pc = 0; }

// A fresh entry into a function under test from another one (not the test's
// own call, whose return is the sentinel): recorded as a call.
void on_entry(CPUState* ctx, const HwFunction* fn) {
  if (!s_run || ctx->pc != 0 || ctx->gpr[31] == HwHarness::kSentinel) return;
  s_run->calls.push_back(call_record(ctx, hw_run_address(fn->area, fn->entry)));
}
void on_unknown_dispatch(uint32_t pc, uint32_t, uint32_t ra, uint32_t, uint32_t) {
  stop_missing("a jump or call to", pc, ra);
}
void on_io_write(uint32_t addr, uint32_t value, uint32_t width) {
  if (s_run) s_run->io_writes.push_back({addr, value, width});
}

const PsxBiosImage kImage{kKernelRam, 0x4BA0u, kKernelRomOff, 0x30000u, 0, kRomSize, 0, 0, nullptr, "HWTEST", 0};
const PsxBiosBackend kBackend{&kImage, psx_dispatch_installed, psx_dispatch_call_installed, nullptr, 0};

// ---- the safe points the runs pass -------------------------------------------------

uint32_t s_safe_points = 0, s_loop_points = 0, s_restart_at = 0;
std::function<void(uint32_t)> s_on_loop_point;
std::function<void(uint32_t, uint32_t)> s_on_safe_point;

void observe(uint32_t pc, uint64_t, int entry) {
  if (entry == PSX_IRQ_CHECK_NO_SNAPSHOT) {
    s_loop_points++;
    if (s_on_loop_point) s_on_loop_point(s_loop_points);
    return;
  }
  if (pc == 0 || psx_get_in_exception() || !psx_is_dispatchable(pc)) return;
  s_safe_points++;
  if (s_on_safe_point) s_on_safe_point(s_safe_points, pc);
  if (s_restart_at && s_safe_points == s_restart_at) {
    // As a state load would: the machine stays as saved here, every host frame
    // above the scheduler is abandoned, and the guest resumes at pc.
    s_restart_at = 0;
    psx_scheduler_resume_at(pc);
  }
}

std::vector<uint8_t> s_text;  // the registered text reference (the guard may write into it)

}  // namespace

std::vector<const HwPart*> hw_parts() {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  std::vector<const HwPart*> out;
  for (uint32_t i = 0; parts && i < count; i++)
    if (parts[i]) out.push_back(parts[i]);
  return out;
}

std::vector<const HwFunction*> hw_part(const std::string& topic) {
  // The build registers a topic file under its namespace id ("game_script_object_record").
  std::string id = topic;
  std::replace(id.begin(), id.end(), '/', '_');
  for (const HwPart* part : hw_parts())
    if (id == part->topic) return std::vector<const HwFunction*>(part->functions, part->functions + part->function_count);
  ADD_FAILURE() << "no topic file " << topic << " is registered";
  return {};
}

std::vector<const HwFunction*> hw_part_native(const std::string& topic) {
  static std::map<const HwFunction*, std::unique_ptr<HwFunction>> copies;
  std::vector<const HwFunction*> out;
  for (const HwFunction* f : hw_part(topic)) {
    if (f->flags & HW_KEEP_INTERPRETED) {
      std::unique_ptr<HwFunction>& copy = copies[f];
      if (!copy) {
        copy = std::make_unique<HwFunction>(*f);
        copy->flags &= ~static_cast<uint32_t>(HW_KEEP_INTERPRETED);
      }
      f = copy.get();
    }
    out.push_back(f);
  }
  return out;
}

const HwFunction* hw_function(const std::string& name) {
  for (const HwPart* part : hw_parts())
    for (uint32_t k = 0; k < part->function_count; k++)
      if (name == part->functions[k]->name) return part->functions[k];
  ADD_FAILURE() << "no function " << name << " is registered";
  return nullptr;
}

std::map<uint32_t, uint32_t> hw_synthetic_code(const HwFunction& fn) {
  std::map<uint32_t, uint32_t> out;
  if (fn.flags & HW_ALIAS_THUNK) return out;
  const uint32_t entry = hw_run_address(fn.area, fn.entry), end = hw_run_address(fn.area, fn.end);
  if (end <= entry) return out;
  const uint32_t n = (end - entry) / 4;
  std::vector<uint32_t> w(n, 0);
  std::vector<bool> used(n, false);
  auto transfer_before = [&](uint32_t i) { return i > 0 && used[i - 1] && r3k_is_control_transfer(w[i - 1]); };
  auto free_pair = [&](uint32_t i) { return i + 1 < n && !used[i] && !used[i + 1] && !transfer_before(i); };
  auto place = [&](uint32_t i, uint32_t word, bool with_slot) {
    w[i] = word;
    used[i] = true;
    if (with_slot && i + 1 < n) used[i + 1] = true;
  };
  if (!(fn.flags & HW_FALLS_INTO_NEXT) && n >= 2) {
    place(n - 2, kJrRa, true);
  }
  // A store at every declared store site.
  for (uint32_t k = 0; k < fn.point_count; k++) {
    const HwPoint& p = fn.points[k];
    if (p.kind != HW_POINT_STORE) continue;
    const uint32_t site = hw_run_address(fn.area, p.addr);
    if (site >= entry && site < end && !used[(site - entry) / 4]) place((site - entry) / 4, kStoreZero, false);
  }
  // Sites the description names (a call's return address), then the others in
  // declared order after them.
  for (uint32_t k = 0; k < fn.point_count; k++) {
    const HwPoint& p = fn.points[k];
    if (!is_call_kind(p.kind) || p.addr == 0) continue;
    const uint32_t site = hw_run_address(fn.area, p.addr) - 8;
    if (site >= entry && site < end) place((site - entry) / 4, call_word(p, site), true);
  }
  uint32_t cursor = 0;
  for (uint32_t k = 0; k < fn.point_count; k++) {
    const HwPoint& p = fn.points[k];
    const bool call = is_call_kind(p.kind) && p.addr == 0;
    if (!call && p.kind != HW_POINT_SYSCALL) {
      if (is_call_kind(p.kind)) cursor = std::max(cursor, (hw_run_address(fn.area, p.addr) - 8 - entry) / 4 + 2);
      continue;
    }
    uint32_t i = cursor;
    while (i < n && !free_pair(i)) i++;
    if (i >= n) break;  // too small: the resolver will say so
    const uint32_t site = entry + 4 * i;
    place(i, call ? call_word(p, site) : kSyscall, call);
    cursor = i + 2;
  }
  // A branch to every label (never taken: it only makes the label a block start).
  for (uint32_t k = 0; k < fn.point_count; k++) {
    const HwPoint& p = fn.points[k];
    if (p.kind != HW_POINT_LABEL) continue;
    const uint32_t target = hw_run_address(fn.area, p.addr);
    uint32_t i = 0;
    while (i < n && !(free_pair(i) && entry + 4 * i != target)) i++;
    if (i >= n) break;
    const uint32_t at = entry + 4 * i;
    place(i, 0x14000000u | (((target - (at + 4)) >> 2) & 0xFFFFu), true);
  }
  for (uint32_t i = 0; i < n; i++) out[entry + 4 * i] = w[i];
  return out;
}

HwHarness::HwHarness(std::vector<const HwFunction*> functions, HwHarnessOptions opt)
    : functions_(std::move(functions)) {
  // The synthetic ROM and the game text the declarations imply.
  std::vector<uint8_t> rom(kRomSize, 0);
  std::map<uint32_t, uint32_t> text_words;
  auto rom_put = [&](uint32_t off, uint32_t v) {
    if (off + 4 <= kRomSize) std::memcpy(rom.data() + off, &v, 4);
  };
  for (const HwFunction* f : functions_) {
    for (const auto& [run, word] : hw_synthetic_code(*f)) {
      const uint32_t phys = run & kPhys;
      switch (f->area) {
        case HW_AREA_GAME:
          // A real program's text stands in for the game's as it is.
          if (!opt.text) text_words[run] = word;
          break;
        case HW_AREA_BIOS_ROM: rom_put(phys - 0x1FC00000u, word); break;
        case HW_AREA_KERNEL: rom_put(kKernelRomOff + ((run & 0x1FFFFFu) - kKernelRam), word); break;
        case HW_AREA_SHELL: rom_put(kShellRomOff + ((run & 0x1FFFFFu) - kShellRam), word); break;
      }
    }
  }
  for (const auto& [addr, word] : opt.rom_words) rom_put((addr & kPhys) - 0x1FC00000u, word);
  for (const auto& [addr, word] : opt.text_words) text_words[addr] = word;

  reset_core(&cpu_, &rom);
  dirty_ram_interp_reset_for_tests();
  ls_reset_for_tests();
  hw_verify_reset();
  g_psx_call_bail = 0;
  g_sched_return_tcb = 0;
  g_overlay_region_floor = 0x200000u;  // only the tests' own pages are code loaded at run time
  uint8_t* ram = memory_get_ram_ptr();
  std::memcpy(ram + kKernelRam, rom.data() + kKernelRomOff, kKernelSpan);
  std::memcpy(ram + kShellRam, rom.data() + kShellRomOff, kShellSpan);

  // The game text: a real program's bytes, or the words of the declarations.
  s_text.clear();
  uint32_t text_lo = 0;
  if (opt.text) {
    text_lo = opt.text_addr & 0x1FFFFFu;
    s_text = *opt.text;
    for (const auto& [addr, word] : text_words) {
      const uint32_t off = (addr & 0x1FFFFFu) - text_lo;
      if (off + 4 <= s_text.size()) std::memcpy(s_text.data() + off, &word, 4);
    }
  } else if (!text_words.empty()) {
    text_lo = text_words.begin()->first & 0x1FFFFFu;
    const uint32_t hi = (text_words.rbegin()->first & 0x1FFFFFu) + 4;
    s_text.assign(hi - text_lo, 0);
    for (const auto& [addr, word] : text_words) std::memcpy(s_text.data() + ((addr & 0x1FFFFFu) - text_lo), &word, 4);
  }
  if (!s_text.empty()) {
    std::memcpy(ram + text_lo, s_text.data(), s_text.size());
    dirty_ram_register_text_image(text_lo, s_text.data(), static_cast<uint32_t>(s_text.size()));
  } else {
    text_ref_image = nullptr;
  }

  s_on_loop_point = opt.on_loop_point;
  s_on_safe_point = opt.on_safe_point;
  // The shell runs where the game's text range lies: its rows are looked up
  // in the BIOS table only while its pages count as code loaded at run time,
  // as the kernel's launcher leaves them (a clean page there would be taken
  // for the game's text and interpreted).
  if (std::any_of(functions_.begin(), functions_.end(), [](const HwFunction* f) { return f->area == HW_AREA_SHELL; })) {
    uint32_t words[16];
    for (uint32_t i = 0; i < 16; i++) words[i] = dirty_ram_get_bitmap_word(i);
    for (uint32_t p = kShellRam >> 12; p <= (kShellRam + kShellSpan - 1) >> 12; p++) words[p >> 5] |= 1u << (p & 31);
    dirty_ram_set_bitmap_words(words, 16);
  }
  psx_bios_activate(&kBackend);
  hw_install(functions_, hw_machine_images(), opt.resolve);
  for (const PsxDispatchEntry& row : tables().bios_rows) rows_.push_back(row);
  for (const PsxBiosKernelBody& b : tables().kernel_bodies) bodies_.push_back(b);
  rows_.push_back({psx_dispatch_bios_key(kSentinel), 0, sentinel_fn});
  rows_.push_back({psx_dispatch_bios_key(kStopped), 0, stopped_fn});
  for (const auto& [key, fn] : opt.extra_rows) rows_.push_back({key, 0, fn});
  s_stub_count = 0;
  std::sort(rows_.begin(), rows_.end(), [](const PsxDispatchEntry& a, const PsxDispatchEntry& b) { return a.key < b.key; });
  psx_bios_tables_install(rows_.data(), static_cast<uint32_t>(rows_.size()));
  psx_bios_set_kernel_bodies(bodies_.empty() ? nullptr : bodies_.data(), static_cast<uint32_t>(bodies_.size()));

  // Every declared callee whose code the test does not provide (a function
  // under test, the test's own words or rows, a real program's text) gets a
  // stub that fails the test when it is reached, until the test stubs it.
  for (const HwFunction* f : functions_) entries_.push_back(hw_run_address(f->area, f->entry) & kPhys);
  auto provided = [&](uint32_t target) {
    const uint32_t phys = target & kPhys;
    if (std::find(entries_.begin(), entries_.end(), phys) != entries_.end()) return true;
    for (const auto& [addr, word] : opt.rom_words)
      if (same_key(addr, target) || (addr & kPhys) == phys) return true;
    for (const auto& [addr, word] : opt.text_words)
      if ((addr & kPhys) == phys) return true;
    for (const auto& [key, fn] : opt.extra_rows)
      if (key == psx_dispatch_bios_key(target)) return true;
    return opt.text && phys >= (opt.text_addr & kPhys) && phys < (opt.text_addr & kPhys) + opt.text->size();
  };
  for (const HwFunction* f : functions_)
    for (uint32_t k = 0; k < f->point_count; k++) {
      const HwPoint& p = f->points[k];
      if ((p.kind != HW_POINT_CALL && p.kind != HW_POINT_BAL) || provided(p.target)) continue;
      bool have = false;
      for (int i = 0; i < s_stub_count; i++) have |= same_key(s_stubs[i].target, p.target);
      if (have) continue;
      stub(p.target);
      s_stubs[s_stub_count - 1].missing = true;
    }
}

HwHarness::~HwHarness() {
  g_psx_irq_check_observer = nullptr;
  hw_verify_reset();
  hw_uninstall();
  psx_bios_tables_install(nullptr, 0);
  psx_bios_set_kernel_bodies(nullptr, 0);
  psx_bios_active = nullptr;
  psx_game_tables_install(nullptr, 0, nullptr, 0);
  text_ref_image = nullptr;
  g_overlay_region_floor = 0x98000u;
  s_stub_count = 0;
  s_run = nullptr;
  s_on_loop_point = nullptr;
  s_on_safe_point = nullptr;
  // The context goes with the harness (often a test frame the test reuses).
  release_core();
}

const HwTables& HwHarness::tables() const { return *hw_installed(); }

const HwVerdict& HwHarness::verdict(const HwFunction& fn) const {
  for (const HwVerdict& v : tables().verdicts)
    if (v.fn == &fn) return v;
  static const HwVerdict none{};
  return none;
}

namespace {
uint8_t* host_byte(uint32_t addr) {
  const uint32_t p = addr & kPhys;
  if (p < 0x800000u) return memory_get_ram_ptr() + (p & 0x1FFFFFu);
  if (p >= 0x1F800000u && p < 0x1F800400u) return memory_get_scratchpad_ptr() + (p - 0x1F800000u);
  return nullptr;
}
}  // namespace

void HwHarness::write32(uint32_t addr, uint32_t v) {
  if (uint8_t* b = host_byte(addr)) std::memcpy(b, &v, 4);
  else cpu_.write_word(addr, v);
}
void HwHarness::write16(uint32_t addr, uint32_t v) {
  const uint16_t h = static_cast<uint16_t>(v);
  if (uint8_t* b = host_byte(addr)) std::memcpy(b, &h, 2);
  else cpu_.write_half(addr, v);
}
void HwHarness::write8(uint32_t addr, uint32_t v) {
  if (uint8_t* b = host_byte(addr)) *b = static_cast<uint8_t>(v);
  else cpu_.write_byte(addr, v);
}
uint32_t HwHarness::read32(uint32_t addr) const {
  uint32_t v = 0;
  if (const uint8_t* b = host_byte(addr)) std::memcpy(&v, b, 4);
  return v;
}
uint32_t HwHarness::read16(uint32_t addr) const {
  uint16_t v = 0;
  if (const uint8_t* b = host_byte(addr)) std::memcpy(&v, b, 2);
  return v;
}
uint32_t HwHarness::read8(uint32_t addr) const {
  const uint8_t* b = host_byte(addr);
  return b ? *b : 0;
}

void HwHarness::write_bytes(uint32_t addr, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); i++) write8(addr + static_cast<uint32_t>(i), bytes[i]);
}
std::vector<uint8_t> HwHarness::read_bytes(uint32_t addr, uint32_t count) const {
  std::vector<uint8_t> out(count);
  for (uint32_t i = 0; i < count; i++) out[i] = static_cast<uint8_t>(read8(addr + i));
  return out;
}
void HwHarness::write_string(uint32_t addr, const std::string& text) {
  for (size_t i = 0; i <= text.size(); i++)
    write8(addr + static_cast<uint32_t>(i), i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
}
std::string HwHarness::read_string(uint32_t addr, uint32_t max) const {
  std::string out;
  for (uint32_t i = 0; i < max; i++) {
    const uint32_t c = read8(addr + i);
    if (c == 0) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

void HwHarness::stub(uint32_t target, uint32_t result) {
  stub(target, std::function<void(CPUState&)>{});
  // The stub may be an earlier one (a declared callee's placeholder), not the last.
  for (int i = 0; i < s_stub_count; i++)
    if (same_key(s_stubs[i].target, target)) s_stubs[i].result = result;
}

void HwHarness::stub(uint32_t target, std::function<void(CPUState&)> behaviour) {
  for (int i = 0; i < s_stub_count; i++)
    if (same_key(s_stubs[i].target, target)) {
      s_stubs[i].behaviour = std::move(behaviour);
      s_stubs[i].result = 0;
      s_stubs[i].missing = false;
      return;
    }
  if (s_stub_count >= kStubs) {
    ADD_FAILURE() << "the harness holds at most " << kStubs << " stubs";
    return;
  }
  const int i = s_stub_count++;
  s_stubs[i] = Stub{target, 0, std::move(behaviour)};
  const uint32_t key = psx_dispatch_bios_key(target);
  rows_.push_back({key, 0, kStubFns[i]});
  std::sort(rows_.begin(), rows_.end(), [](const PsxDispatchEntry& a, const PsxDispatchEntry& b) { return a.key < b.key; });
  psx_bios_tables_install(rows_.data(), static_cast<uint32_t>(rows_.size()));
  if (key >= PSX_KERNEL_BLESS_KEY_LO && key <= PSX_KERNEL_BLESS_KEY_HI) {
    bodies_.push_back({key, key, key + 4});
    std::sort(bodies_.begin(), bodies_.end(),
              [](const PsxBiosKernelBody& a, const PsxBiosKernelBody& b) { return a.entry < b.entry; });
    psx_bios_set_kernel_bodies(bodies_.data(), static_cast<uint32_t>(bodies_.size()));
  }
}

HwRun HwHarness::call(uint32_t entry, std::initializer_list<uint32_t> args, const std::vector<uint32_t>& stack) {
  uint32_t i = 0;
  for (uint32_t a : args) cpu_.gpr[4 + (i++ & 3)] = a;
  cpu_.gpr[29] = kStackTop;
  cpu_.gpr[31] = kSentinel;
  for (size_t k = 0; k < stack.size(); k++) write32(kStackTop + 16 + 4 * static_cast<uint32_t>(k), stack[k]);
  uint32_t keeps = kHwCalleeSaved;
  for (const HwFunction* f : functions_)
    if (((hw_run_address(f->area, f->entry) ^ entry) & kPhys) == 0) keeps = f->keeps;
  return run(entry, keeps);
}

HwRun HwHarness::run_from(uint32_t pc) { return run(pc, 0); }

HwRun HwHarness::run(uint32_t pc, uint32_t keeps) {
  HwRun out;
  s_run = &out;
  s_reached_sentinel = false;
  s_safe_points = s_loop_points = 0;
  g_psx_irq_check_observer = observe;
  const auto unknown_dispatch = g_psx_hooks.unknown_dispatch_record;
  const auto mmio_write = g_psx_hooks.debug_trace_mmio_write;
  g_psx_hooks.unknown_dispatch_record = on_unknown_dispatch;
  g_psx_hooks.debug_trace_mmio_write = on_io_write;
  g_hw_entry_observer = on_entry;
  g_hw_verify_armed |= 2;
  const CPUState before = cpu_;
  psx_cyc_batch_flush();
  const uint64_t cycles0 = psx_cycle_count;
  cpu_.pc = pc;
  psx_scheduler_run(&cpu_);
  psx_cyc_batch_flush();
  out.cycles = psx_cycle_count - cycles0;
  g_hw_verify_armed &= ~2;
  g_hw_entry_observer = nullptr;
  g_psx_hooks.unknown_dispatch_record = unknown_dispatch;
  g_psx_hooks.debug_trace_mmio_write = mmio_write;
  g_psx_irq_check_observer = nullptr;
  s_run = nullptr;
  out.completed = s_reached_sentinel;
  out.safe_points = s_safe_points;
  out.loop_points = s_loop_points;
  out.cpu = cpu_;
  static const char* const names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                        "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                        "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
  for (int r = 1; r < 32; r++)
    if ((keeps & (1u << r)) && cpu_.gpr[r] != before.gpr[r]) out.kept.push_back(names[r]);
  return out;
}

HwRestartReport HwHarness::call_restarting(uint32_t entry, std::initializer_list<uint32_t> args,
                                           const std::vector<uint32_t>& stack) {
  HwRestartReport rep;
  std::vector<uint8_t> ram0(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x200000);
  std::vector<uint8_t> scratch0(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 0x400);
  const CPUState cpu0 = cpu_;
  auto restore = [&] {
    std::memcpy(memory_get_ram_ptr(), ram0.data(), ram0.size());
    std::memcpy(memory_get_scratchpad_ptr(), scratch0.data(), scratch0.size());
    cpu_ = cpu0;
  };
  const HwRun first = call(entry, args, stack);
  const std::vector<uint8_t> ram1(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x200000);
  const std::vector<uint8_t> scratch1(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 0x400);
  for (uint32_t i = 1; i <= first.safe_points; i++) {
    restore();
    s_restart_at = i;
    const HwRun again = call(entry, args, stack);
    s_restart_at = 0;
    rep.restarts++;
    std::string why;
    if (again.completed != first.completed) why += " completion";
    for (int r = 1; r < 32; r++)
      if (again.cpu.gpr[r] != first.cpu.gpr[r]) {
        char b[48];
        std::snprintf(b, sizeof b, " r%d=0x%08X(want 0x%08X)", r, again.cpu.gpr[r], first.cpu.gpr[r]);
        why += b;
      }
    if (again.cpu.hi != first.cpu.hi || again.cpu.lo != first.cpu.lo) why += " hi/lo";
    // memcmp first: a byte loop over 2 MiB per restart dominates the sanitized run.
    const uint8_t* ram = memory_get_ram_ptr();
    if (std::memcmp(ram, ram1.data(), ram1.size()) != 0) {
      const size_t a = static_cast<size_t>(std::mismatch(ram1.begin(), ram1.end(), ram).first - ram1.begin());
      char b[48];
      std::snprintf(b, sizeof b, " RAM[0x%06zX]=0x%02X(want 0x%02X)", a, ram[a], ram1[a]);
      why += b;
    }
    if (std::memcmp(memory_get_scratchpad_ptr(), scratch1.data(), scratch1.size()) != 0) why += " scratchpad";
    if (!why.empty()) {
      char b[64];
      std::snprintf(b, sizeof b, "restart at safe point %u:", i);
      rep.differences.push_back(b + why);
    }
  }
  return rep;
}

}  // namespace test_support
