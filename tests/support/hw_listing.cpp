#include "tests/support/hw_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "handwritten/registry.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_icache.h"
#include "tests/support/test_paths.h"

namespace test_support {
namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kRamSize = 0x200000u, kScratchSize = 0x400u;
constexpr uint32_t kMaxRunLines = 12;  // differing runs of memory reported per case and memory

const char* const kRegNames[35] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3",
                                   "t4",   "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7",
                                   "t8",   "t9", "k0", "k1", "gp", "sp", "fp", "ra", "hi", "lo", "sr"};

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

std::string bytes_text(const uint8_t* p, uint32_t n) {
  std::string out;
  char b[4];
  for (uint32_t i = 0; i < n && i < 8; i++) {
    std::snprintf(b, sizeof b, "%02X", p[i]);
    if (i) out += ' ';
    out += b;
  }
  if (n > 8) out += " ..";
  return out;
}

// One line per run of differing bytes in [lo, hi) of two copies of a memory
// whose byte 0 is guest address `base`.
void memory_runs(const char* what, const std::string& prefix, uint32_t base, const std::vector<uint8_t>& native,
                 const std::vector<uint8_t>& listing, uint32_t lo, uint32_t hi, std::vector<std::string>* out) {
  uint32_t lines = 0, more = 0;
  for (uint32_t a = lo; a < hi;) {
    if (native[a] == listing[a]) {
      a++;
      continue;
    }
    uint32_t end = a;
    while (end < hi && native[end] != listing[end]) end++;
    if (lines < kMaxRunLines) {
      char b[96];
      std::snprintf(b, sizeof b, "%s 0x%08X-0x%08X (%u bytes): native ", what, base + a, base + end - 1, end - a);
      out->push_back(prefix + b + bytes_text(&native[a], end - a) + ", listing " + bytes_text(&listing[a], end - a));
      lines++;
    } else {
      more++;
    }
    a = end;
  }
  if (more) out->push_back(prefix + std::to_string(more) + " more runs of differing " + what + " bytes");
}

// The run address a call target or entry stands for in the listing's area.
uint32_t in_area(HwArea area, uint32_t addr) {
  return area == HW_AREA_GAME ? (0x80000000u | (addr & kPhys)) : hw_run_address(area, addr);
}

struct Side {
  HwRun run;
  std::vector<HwStubCall> calls;  // those compared
  std::vector<uint8_t> ram, scratch;
};

}  // namespace

const std::vector<uint8_t>& HwListing::bytes() const {
  static std::map<std::string, std::vector<uint8_t>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::vector<uint8_t> b = read_file(guest_dir() / "listings" / (name + ".bin"));
  if (b.empty()) {
    static const std::vector<uint8_t> none;
    ADD_FAILURE() << "no listing " << name << " (tests/" << name << ".S) was built";
    return none;
  }
  return cache.emplace(name, std::move(b)).first->second;
}

std::map<uint32_t, uint32_t> HwListing::words(uint32_t lo, uint32_t hi) const {
  const std::vector<uint8_t>& bin = bytes();
  std::map<uint32_t, uint32_t> out;
  for (uint32_t a = lo & ~3u; a < hi; a += 4) {
    const uint32_t off = a - base;
    uint32_t w = 0;
    if (off < bin.size() && off + 4 <= bin.size()) std::memcpy(&w, bin.data() + off, 4);
    out[area == HW_AREA_GAME ? (0x80000000u | (a & kPhys)) : hw_storage_address(area, a)] = w;
  }
  return out;
}

void HwListing::place(HwHarnessOptions& options, uint32_t lo, uint32_t hi) const {
  auto& into = area == HW_AREA_GAME ? options.text_words : options.rom_words;
  for (const auto& [addr, word] : words(lo, hi)) into[addr] = word;
}

HwInterpretedCode::HwInterpretedCode(HwArea area, uint32_t lo, uint32_t hi) {
  uint32_t words[16];
  for (uint32_t i = 0; i < 16; i++) words[i] = saved_[i] = dirty_ram_get_bitmap_word(i);
  if ((area == HW_AREA_KERNEL || area == HW_AREA_SHELL) && hi > lo) {
    const uint32_t first = (lo & 0x1FFFFFu) >> 12, last = ((hi - 1) & 0x1FFFFFu) >> 12;
    for (uint32_t p = first; p <= last && p < 512; p++) words[p >> 5] |= 1u << (p & 31);
  }
  dirty_ram_set_bitmap_words(words, 16);
}

HwInterpretedCode::~HwInterpretedCode() { dirty_ram_set_bitmap_words(saved_, 16); }

HwListingReport hw_compare_listing(const HwListingCompare& c, const std::vector<HwListingCase>& cases) {
  HwListingReport rep;
  const HwArea area = c.listing.area;
  const uint32_t lo = in_area(area, c.lo), hi = c.hi - c.lo + lo;
  auto inside = [&](uint32_t addr) {
    const uint32_t a = in_area(area, addr);
    return a >= lo && a < hi;
  };
  std::vector<const HwFunction*> listed;
  std::set<std::string> names;
  for (const HwFunction* f : c.functions)
    if (f && f->area == area && !(f->flags & HW_KEEP_INTERPRETED) && inside(f->entry)) {
      listed.push_back(f);
      names.insert(f->name);
    }
  if (listed.empty()) rep.differences.push_back("no function under test has its code in the listing's range");
  if (!c.skip.empty()) {
    std::string s = "not compared:";
    for (const auto& [reg, why] : c.skip) s += std::string(" ") + (reg < 35 ? kRegNames[reg] : "?") + " (" + why + ")";
    rep.notes.push_back(s);
  }
  auto skipped = [&](unsigned r) { return c.skip.count(r) != 0; };
  bool inner_calls = false;

  for (const HwListingCase& k : cases) {
    rep.cases++;
    const std::string at = "case \"" + k.what + "\": ";
    const uint32_t entry = k.entry ? k.entry : (c.entry ? c.entry : c.lo);
    Side side[2];  // native, listing
    for (int interpreted = 0; interpreted < 2; interpreted++) {
      HwHarnessOptions o = c.options;
      c.listing.place(o, c.lo, c.hi);
      if (interpreted) o.resolve.refuse.insert(names.begin(), names.end());
      HwHarness h(c.functions, o);
      for (const HwFunction* f : listed) {
        const HwVerdict& v = h.verdict(*f);
        if (!interpreted && v.status != HW_ACCEPTED)
          rep.differences.push_back(at + f->name + " is refused against the listing: " + v.reason);
        if (interpreted && v.status == HW_ACCEPTED) rep.differences.push_back(at + f->name + " was not refused");
      }
      if (c.setup) c.setup(h);
      if (k.setup) k.setup(h);
      for (size_t i = 0; i < k.args.size() && i < 4; i++) h.cpu().gpr[4 + i] = k.args[i];
      Side& s = side[interpreted];
      {
        const HwInterpretedCode code(interpreted ? area : HW_AREA_GAME, lo, hi);
        const int32_t icache = g_psx_icache_active;
        if (!c.instruction_cache) g_psx_icache_active = 0;
        s.run = h.call(entry, {}, k.stack);
        g_psx_icache_active = icache;
      }
      if (!interpreted && k.check) k.check(h, s.run);
      for (const HwStubCall& call : s.run.calls) {
        if (inside(call.target)) {
          inner_calls = true;
          continue;
        }
        s.calls.push_back(call);
      }
      s.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + kRamSize);
      s.scratch.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + kScratchSize);
    }
    const Side& n = side[0];
    const Side& l = side[1];

    if (!n.run.completed || !l.run.completed)
      rep.differences.push_back(at + "native " + (n.run.completed ? "returned" : "did not return") + ", listing " +
                                (l.run.completed ? "returned" : "did not return"));
    if (!n.run.missing.empty()) rep.differences.push_back(at + "native: " + n.run.missing);
    if (!l.run.missing.empty()) rep.differences.push_back(at + "listing: " + l.run.missing);

    // Registers at the end.
    auto reg_line = [&](unsigned r, uint32_t nv, uint32_t lv) {
      if (nv != lv && !skipped(r))
        rep.differences.push_back(at + kRegNames[r] + " native " + hex(nv) + ", listing " + hex(lv));
    };
    for (unsigned r = 1; r < 32; r++) reg_line(r, n.run.cpu.gpr[r], l.run.cpu.gpr[r]);
    reg_line(kHwListingHi, n.run.cpu.hi, l.run.cpu.hi);
    reg_line(kHwListingLo, n.run.cpu.lo, l.run.cpu.lo);
    reg_line(kHwListingSr, n.run.cpu.cop0[PSX_COP0_SR], l.run.cpu.cop0[PSX_COP0_SR]);
    if (n.run.kept != l.run.kept) {
      std::string nk, lk;
      for (const std::string& r : n.run.kept) nk.append(" ").append(r);
      for (const std::string& r : l.run.kept) lk.append(" ").append(r);
      rep.differences.push_back(at + "registers not kept: native" + (nk.empty() ? " none" : nk) + ", listing" +
                                (lk.empty() ? " none" : lk));
    }

    // Memory.
    if (c.ram.empty()) {
      memory_runs("RAM", at, 0, n.ram, l.ram, 0, kRamSize, &rep.differences);
    } else {
      for (const auto& [rlo, rhi] : c.ram) {
        const uint32_t a = rlo & 0x1FFFFFu, b = ((rhi - 1) & 0x1FFFFFu) + 1;
        memory_runs("RAM", at, 0, n.ram, l.ram, a, b > a ? b : a, &rep.differences);
      }
    }
    memory_runs("scratchpad", at, 0x1F800000u, n.scratch, l.scratch, 0, kScratchSize, &rep.differences);

    // Calls, in order.
    if (n.calls.size() != l.calls.size()) {
      std::string nt, lt;
      for (const HwStubCall& x : n.calls) nt.append(" ").append(hex(x.target));
      for (const HwStubCall& x : l.calls) lt.append(" ").append(hex(x.target));
      rep.differences.push_back(at + "calls: native" + (nt.empty() ? " none" : nt) + ", listing" +
                                (lt.empty() ? " none" : lt));
    }
    for (size_t i = 0; i < n.calls.size() && i < l.calls.size(); i++) {
      const HwStubCall& x = n.calls[i];
      const HwStubCall& y = l.calls[i];
      const std::string call = at + "call " + std::to_string(i + 1) + " (" + hex(x.target) + "): ";
      if (((x.target ^ y.target) & kPhys) != 0) {
        rep.differences.push_back(call + "target native " + hex(x.target) + ", listing " + hex(y.target));
        continue;
      }
      for (unsigned r = 1; r < 32; r++)
        if (x.gpr[r] != y.gpr[r] && !skipped(r))
          rep.differences.push_back(call + kRegNames[r] + " native " + hex(x.gpr[r]) + ", listing " + hex(y.gpr[r]));
      for (uint32_t w = 0; w < c.stack_words && w < HwStubCall::kStackWords; w++)
        if (x.stack[w] != y.stack[w])
          rep.differences.push_back(call + "stack word sp+" + std::to_string(16 + 4 * w) + " native " +
                                    hex(x.stack[w]) + ", listing " + hex(y.stack[w]));
    }

    // Time.
    char cycles[96];
    std::snprintf(cycles, sizeof cycles, "cycles native %llu, listing %llu",
                  static_cast<unsigned long long>(n.run.cycles), static_cast<unsigned long long>(l.run.cycles));
    if (c.exact_cycles && n.run.cycles != l.run.cycles) rep.differences.push_back(at + cycles);
    rep.notes.push_back(at + cycles);
  }
  if (inner_calls)
    rep.notes.push_back("calls between functions inside the listing's range are not compared (the interpreter's "
                        "calls there are not seen)");
  return rep;
}

HwListingReport hw_expect_listing(const HwListingCompare& compare, const std::vector<HwListingCase>& cases) {
  HwListingReport rep = hw_compare_listing(compare, cases);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  for (const std::string& n : rep.notes) std::printf("[ listing  ] %s\n", n.c_str());
  return rep;
}

}  // namespace test_support
