#include "handwritten/resolver.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "handwritten/registry.h"
#include "runtime/core/r3000_isa.h"

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kMaxFunctionBytes = 0x10000u;
constexpr uint32_t kKernelRamLo = 0x500u;
constexpr uint32_t kShellRomOff = 0xA500u;
constexpr uint32_t kKernelRomOff = PSX_KERNEL_ROM_LO - 0x1FC00000u;

std::string format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

const char* area_name(HwArea a) {
  switch (a) {
    case HW_AREA_GAME: return "game executable";
    case HW_AREA_BIOS_ROM: return "BIOS ROM";
    case HW_AREA_KERNEL: return "BIOS kernel copy";
    case HW_AREA_SHELL: return "BIOS shell copy";
  }
  return "?";
}

bool same(uint32_t a, uint32_t b) { return ((a ^ b) & kPhys) == 0; }

// What the decoder finds in a function's code.
struct Scan {
  struct Site {
    uint32_t at;
    uint32_t target;
  };
  std::vector<Site> jal, bal;
  std::vector<uint32_t> jalr, syscall;
  std::vector<uint32_t> jalr_bad_link;  // JALR sites linking into another register
  std::set<uint32_t> boundaries;        // run addresses where a block begins
};

uint32_t branch_target(uint32_t pc, uint32_t w) { return pc + 4 + (r3k_simm(w) << 2); }
uint32_t jump_target(uint32_t pc, uint32_t w) { return ((pc + 4) & 0xF0000000u) | (r3k_target(w) << 2); }

// Per function: the working state of its resolution.
struct Work {
  const HwFunction* fn = nullptr;
  uint32_t entry = 0, end = 0;  // run addresses
  HwStatus status = HW_ACCEPTED;
  std::string reason;
  std::vector<uint32_t> at, resume;  // per point
  int unit = -1;                     // union-find parent
  void refuse(std::string why) {
    if (status != HW_ACCEPTED) return;
    status = HW_REFUSED;
    reason = std::move(why);
  }
};

int find_unit(std::vector<Work>& w, int i) {
  while (w[i].unit != i) {
    w[i].unit = w[w[i].unit].unit;
    i = w[i].unit;
  }
  return i;
}
void link_units(std::vector<Work>& w, int a, int b) {
  a = find_unit(w, a);
  b = find_unit(w, b);
  if (a != b) w[b].unit = a;
}

bool image_has(const HwImages& img, HwArea area) {
  return area == HW_AREA_GAME ? img.text != nullptr && img.text_size != 0 : img.rom != nullptr && img.rom_size != 0;
}

// Decodes [entry, end) and checks the function against its declaration.
void check_function(Work& w, const HwImages& img) {
  const HwFunction& f = *w.fn;
  w.at.assign(f.point_count, 0);
  w.resume.assign(f.point_count, 0);
  if ((w.entry & 3u) || (w.end & 3u) || w.end <= w.entry || w.end - w.entry > kMaxFunctionBytes) {
    w.refuse(format("bad code range 0x%08X..0x%08X", w.entry, w.end));
    return;
  }
  Scan s;
  for (uint32_t a = w.entry; a < w.end; a += 4) {
    uint32_t word = 0;
    if (!hw_image_word(img, f.area, a, &word)) {
      w.refuse(format("code range 0x%08X..0x%08X lies outside the %s", w.entry, w.end, area_name(f.area)));
      return;
    }
    const uint32_t op = r3k_op(word);
    if (op == R3K_OP_JAL) {
      s.jal.push_back({a, jump_target(a, word)});
    } else if (op == R3K_OP_SPECIAL && r3k_funct(word) == R3K_FN_JALR) {
      s.jalr.push_back(a);
      if (r3k_rd(word) != 31) s.jalr_bad_link.push_back(a);
    } else if (op == R3K_OP_SPECIAL && r3k_funct(word) == R3K_FN_SYSCALL) {
      s.syscall.push_back(a);
    } else if (op == R3K_OP_REGIMM && (r3k_rt(word) & 0x1Eu) == 0x10u) {
      s.bal.push_back({a, branch_target(a, word)});
    }
    if (op == R3K_OP_REGIMM || (op >= R3K_OP_BEQ && op <= R3K_OP_BGTZ)) s.boundaries.insert(branch_target(a, word));
    if (op == R3K_OP_J) s.boundaries.insert(jump_target(a, word));
    if (r3k_is_control_transfer(word)) s.boundaries.insert(a + 8);
  }
  const uint32_t calls = static_cast<uint32_t>(s.jal.size() + s.jalr.size() + s.bal.size());
  if ((f.flags & HW_LEAF) && calls) {
    const uint32_t first = !s.jal.empty() ? s.jal[0].at : !s.jalr.empty() ? s.jalr[0] : s.bal[0].at;
    w.refuse(format("leaf with a call at 0x%08X", first));
    return;
  }
  if (!s.jalr_bad_link.empty()) {
    w.refuse(format("JALR at 0x%08X links into another register than ra", s.jalr_bad_link[0]));
    return;
  }
  // Declared points by kind, in declared order.
  std::vector<uint32_t> d_call, d_reg, d_bal, d_sys;
  for (uint32_t k = 0; k < f.point_count; k++) {
    switch (f.points[k].kind) {
      case HW_POINT_CALL: d_call.push_back(k); break;
      case HW_POINT_CALL_REG: d_reg.push_back(k); break;
      case HW_POINT_BAL: d_bal.push_back(k); break;
      case HW_POINT_SYSCALL: d_sys.push_back(k); break;
      default: break;
    }
  }
  if (s.jal.size() != d_call.size()) {
    w.refuse(format("count: %u calls in the code, %u declared", unsigned(s.jal.size()), unsigned(d_call.size())));
    return;
  }
  // JAL targets as a multiset (compared physically, reported as given).
  {
    std::vector<std::pair<uint32_t, uint32_t>> code, decl;
    for (const Scan::Site& site : s.jal) code.push_back({site.target & kPhys, site.target});
    for (uint32_t k : d_call) decl.push_back({f.points[k].target & kPhys, f.points[k].target});
    std::sort(code.begin(), code.end());
    std::sort(decl.begin(), decl.end());
    size_t i = 0;
    while (i < code.size() && code[i].first == decl[i].first) i++;
    if (i < code.size()) {
      const bool declared_missing =
          std::none_of(code.begin(), code.end(), [&](const auto& c) { return c.first == decl[i].first; });
      if (declared_missing)
        w.refuse(format("target: the code makes no call of 0x%08X", decl[i].second));
      else
        w.refuse(format("target: the code calls 0x%08X, which is not declared", code[i].second));
      return;
    }
  }
  if (s.jalr.size() != d_reg.size()) {
    w.refuse(format("JALR: %u in the code, %u declared", unsigned(s.jalr.size()), unsigned(d_reg.size())));
    return;
  }
  if (s.bal.size() != d_bal.size()) {
    w.refuse(format("BAL: %u in the code, %u declared", unsigned(s.bal.size()), unsigned(d_bal.size())));
    return;
  }
  if (s.syscall.size() != d_sys.size()) {
    w.refuse(format("SYSCALL: %u in the code, %u declared", unsigned(s.syscall.size()), unsigned(d_sys.size())));
    return;
  }
  // Sites: per target, the declared calls in declared order take the code's
  // calls in address order.
  auto check_named = [&](uint32_t k, uint32_t site, bool repeated, uint32_t nth) -> bool {
    const HwPoint& p = f.points[k];
    if (p.addr == 0) return true;
    const uint32_t named = hw_run_address(f.area, p.addr);
    if (same(named, site + 8)) return true;
    if (repeated)
      w.refuse(format("repeated-target order: call %u of 0x%08X returns to 0x%08X in the code, the declaration names 0x%08X",
                      nth + 1, p.target, site + 8, named));
    else
      w.refuse(format("named return: the call at 0x%08X returns to 0x%08X, the declaration names 0x%08X", site, site + 8,
                      named));
    return false;
  };
  {
    std::map<uint32_t, std::vector<uint32_t>> by_target_decl, by_target_code;
    for (uint32_t k : d_call) by_target_decl[f.points[k].target & kPhys].push_back(k);
    for (const Scan::Site& site : s.jal) by_target_code[site.target & kPhys].push_back(site.at);
    for (auto& [target, ks] : by_target_decl) {
      const std::vector<uint32_t>& sites = by_target_code[target];
      for (size_t i = 0; i < ks.size(); i++) {
        w.at[ks[i]] = sites[i];
        if (!check_named(ks[i], sites[i], ks.size() > 1, static_cast<uint32_t>(i))) return;
      }
    }
  }
  for (size_t i = 0; i < d_reg.size(); i++) {
    w.at[d_reg[i]] = s.jalr[i];
    if (!check_named(d_reg[i], s.jalr[i], false, 0)) return;
  }
  for (size_t i = 0; i < d_bal.size(); i++) {
    const uint32_t k = d_bal[i];
    if (!same(s.bal[i].target, f.points[k].target)) {
      w.refuse(format("target: BAL %u branches to 0x%08X, declared 0x%08X", unsigned(i + 1), s.bal[i].target,
                      f.points[k].target));
      return;
    }
    w.at[k] = s.bal[i].at;
    if (!check_named(k, s.bal[i].at, false, 0)) return;
  }
  for (size_t i = 0; i < d_sys.size(); i++) w.at[d_sys[i]] = s.syscall[i];
  // Labels and entries, and the resume value of every point with a row.
  for (uint32_t k = 0; k < f.point_count; k++) {
    const HwPoint& p = f.points[k];
    const bool native = !(p.flags & (HW_POINT_INTERPRETED | HW_POINT_RETURNS_ELSEWHERE));
    uint32_t pc = 0;
    switch (p.kind) {
      case HW_POINT_LABEL:
      case HW_POINT_ENTRY: {
        pc = hw_run_address(f.area, p.addr);
        w.at[k] = pc;
        if ((pc & 3u) || pc < w.entry || pc >= w.end) {
          w.refuse(format("%s 0x%08X lies outside the code 0x%08X..0x%08X",
                          p.kind == HW_POINT_LABEL ? "label" : "entry", pc, w.entry, w.end));
          return;
        }
        if (p.kind == HW_POINT_LABEL && !s.boundaries.count(pc)) {
          w.refuse(format("label 0x%08X is not a block boundary of the code", pc));
          return;
        }
        break;
      }
      case HW_POINT_CALL:
      case HW_POINT_CALL_REG:
      case HW_POINT_BAL: {
        pc = w.at[k] + 8;
        const bool inside = pc >= w.entry && pc < w.end;
        if (p.flags & HW_POINT_RETURNS_ELSEWHERE) {
          if (inside) {
            w.refuse(format("the call at 0x%08X is declared to return elsewhere but returns to 0x%08X inside", w.at[k],
                            pc));
            return;
          }
        }
        // A return outside the function is refused with the other functions
        // in view (it may be one's entry).
        break;
      }
      case HW_POINT_SYSCALL:
        continue;
      case HW_POINT_STORE: {
        const uint32_t site = hw_run_address(f.area, p.addr);
        w.at[k] = site;
        uint32_t word = 0;
        if ((site & 3u) || site < w.entry || site >= w.end || !hw_image_word(img, f.area, site, &word)) {
          w.refuse(format("store site 0x%08X lies outside the code 0x%08X..0x%08X", site, w.entry, w.end));
          return;
        }
        const uint32_t op = r3k_op(word);
        const bool store = (op >= R3K_OP_SB && op <= R3K_OP_SW) || op == R3K_OP_SWR || op == R3K_OP_SWC2;
        if (!store) {
          w.refuse(format("store site 0x%08X holds no store (0x%08X)", site, word));
          return;
        }
        continue;
      }
    }
    if (native && pc) w.resume[k] = f.area == HW_AREA_GAME ? pc : hw_storage_address(f.area, pc);
  }
}

}  // namespace

bool hw_image_word(const HwImages& img, HwArea area, uint32_t run, uint32_t* word) {
  const uint32_t phys = run & kPhys;
  const uint8_t* p = nullptr;
  switch (area) {
    case HW_AREA_GAME:
      if (img.text && phys >= img.text_lo && phys - img.text_lo + 4 <= img.text_size) p = img.text + (phys - img.text_lo);
      break;
    case HW_AREA_BIOS_ROM:
      if (img.rom && phys >= 0x1FC00000u && phys - 0x1FC00000u + 4 <= img.rom_size) p = img.rom + (phys - 0x1FC00000u);
      break;
    case HW_AREA_KERNEL: {
      const uint32_t ram = run & 0x1FFFFFu;
      if (img.rom && ram >= kKernelRamLo && ram - kKernelRamLo + 4 <= PSX_KERNEL_ROM_SPAN &&
          kKernelRomOff + (ram - kKernelRamLo) + 4 <= img.rom_size)
        p = img.rom + kKernelRomOff + (ram - kKernelRamLo);
      break;
    }
    case HW_AREA_SHELL: {
      const uint32_t ram = run & 0x1FFFFFu;
      if (img.rom && ram >= PSX_SHELL_RAM_LO && ram - PSX_SHELL_RAM_LO + 4 <= PSX_SHELL_RAM_SPAN &&
          kShellRomOff + (ram - PSX_SHELL_RAM_LO) + 4 <= img.rom_size)
        p = img.rom + kShellRomOff + (ram - PSX_SHELL_RAM_LO);
      break;
    }
  }
  if (!p) return false;
  std::memcpy(word, p, 4);
  return true;
}

HwTables hw_resolve(const std::vector<const HwFunction*>& functions, const HwImages& img,
                    const HwResolveOptions& opt) {
  HwTables out;
  std::vector<Work> w(functions.size());
  // Every row a function would publish, by key: to find collisions between functions.
  for (size_t i = 0; i < functions.size(); i++) {
    Work& x = w[i];
    const HwFunction& f = *functions[i];
    x.fn = &f;
    x.unit = static_cast<int>(i);
    x.entry = hw_run_address(f.area, f.entry);
    x.end = f.end ? hw_run_address(f.area, f.end) : 0;
    f.res->accepted = 0;
    for (uint32_t k = 0; k < f.point_count; k++) f.res->resume[k] = f.res->at[k] = 0;
    if (f.flags & HW_ALIAS_THUNK) continue;  // checked through its body
    if (!image_has(img, f.area)) {
      x.status = HW_UNAVAILABLE;
      x.reason = f.area == HW_AREA_GAME ? "no game executable registered" : "no BIOS image";
      continue;
    }
    check_function(x, img);
  }
  std::map<const HwFunction*, int> index;
  for (size_t i = 0; i < w.size(); i++) index[w[i].fn] = static_cast<int>(i);
  // Alias thunks: their entry must be an entry point of their body.
  for (size_t i = 0; i < w.size(); i++) {
    const HwFunction& f = *w[i].fn;
    if (!(f.flags & HW_ALIAS_THUNK)) continue;
    auto b = f.alias_body ? index.find(f.alias_body) : index.end();
    if (b == index.end()) {
      w[i].refuse("alias thunk without a registered body");
      continue;
    }
    link_units(w, b->second, static_cast<int>(i));
    const Work& body = w[b->second];
    if (body.status == HW_UNAVAILABLE) {
      w[i].status = HW_UNAVAILABLE;
      w[i].reason = body.reason;
      continue;
    }
    w[i].entry = hw_run_address(f.area, f.entry);
    if (body.status == HW_REFUSED) {
      // Its code is the body's; the body's entries were never resolved.
      w[i].refuse(body.reason);
      continue;
    }
    w[i].end = body.end;
    bool found = false;
    for (uint32_t k = 0; k < body.fn->point_count; k++)
      found |= body.fn->points[k].kind == HW_POINT_ENTRY && same(body.at.empty() ? 0 : body.at[k], w[i].entry);
    if (!found && !same(w[i].entry, body.entry)) w[i].refuse(format("entry 0x%08X is no entry of its body", w[i].entry));
  }
  // Entries by run address (physical) within an area family.
  auto family = [](HwArea a) { return a == HW_AREA_GAME ? 0 : 1; };
  std::map<std::pair<int, uint32_t>, int> by_entry;
  for (size_t i = 0; i < w.size(); i++) {
    if (w[i].fn->flags & HW_ALIAS_BODY) continue;
    by_entry[{family(w[i].fn->area), w[i].entry & kPhys}] = static_cast<int>(i);
  }
  auto containing = [&](HwArea area, uint32_t pc) -> int {
    for (size_t j = 0; j < w.size(); j++)
      if (family(w[j].fn->area) == family(area) && !(w[j].fn->flags & HW_ALIAS_THUNK) && w[j].end &&
          (pc & kPhys) >= (w[j].entry & kPhys) && (pc & kPhys) < (w[j].end & kPhys))
        return static_cast<int>(j);
    return -1;
  };
  // Links and cross-function conflicts.
  for (size_t i = 0; i < w.size(); i++) {
    Work& x = w[i];
    const HwFunction& f = *x.fn;
    if (x.status == HW_UNAVAILABLE) continue;
    const int me = static_cast<int>(i);
    if ((f.flags & HW_FALLS_INTO_NEXT) && x.end) {
      auto n = by_entry.find({family(f.area), x.end & kPhys});
      if (n != by_entry.end()) link_units(w, me, n->second);
    }
    if (x.at.empty()) continue;
    for (uint32_t k = 0; k < f.point_count; k++) {
      const HwPoint& p = f.points[k];
      if (p.kind == HW_POINT_ENTRY && p.target) {
        auto from = by_entry.find({family(f.area), hw_run_address(f.area, p.target) & kPhys});
        if (from != by_entry.end()) link_units(w, me, from->second);
      }
      const bool call = p.kind == HW_POINT_CALL || p.kind == HW_POINT_CALL_REG || p.kind == HW_POINT_BAL;
      if (!call || x.at[k] == 0) continue;
      const uint32_t ret = x.at[k] + 8;
      auto e = by_entry.find({family(f.area), ret & kPhys});
      if (p.flags & HW_POINT_RETURNS_ELSEWHERE) {
        const int other = e != by_entry.end() ? e->second : containing(f.area, ret);
        if (other >= 0) link_units(w, me, other);
      } else if ((ret & kPhys) < (x.entry & kPhys) || (ret & kPhys) >= (x.end & kPhys)) {
        if (e != by_entry.end() && e->second != me) {
          // The return is another function's entry: neither can run as declared.
          Work& o = w[e->second];
          x.refuse(format("return 0x%08X of the call at 0x%08X is the entry of %s", ret, x.at[k], o.fn->name));
          o.refuse(format("its entry 0x%08X is a return address of %s", ret, f.name));
        } else {
          x.refuse(format("return 0x%08X of the call at 0x%08X lies outside the function", ret, x.at[k]));
        }
      }
    }
  }
  // Overlapping code and colliding rows between functions.
  {
    std::vector<int> order;
    for (size_t i = 0; i < w.size(); i++)
      if (w[i].status != HW_UNAVAILABLE && !(w[i].fn->flags & HW_ALIAS_THUNK) && w[i].end) order.push_back(int(i));
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      const int fa = family(w[a].fn->area), fb = family(w[b].fn->area);
      return fa != fb ? fa < fb : (w[a].entry & kPhys) < (w[b].entry & kPhys);
    });
    for (size_t i = 1; i < order.size(); i++) {
      Work& a = w[order[i - 1]];
      Work& b = w[order[i]];
      if (family(a.fn->area) == family(b.fn->area) && (b.entry & kPhys) < (a.end & kPhys)) {
        a.refuse(format("its code overlaps %s", b.fn->name));
        b.refuse(format("its code overlaps %s", a.fn->name));
      }
    }
  }
  // Switches and the persisted list.
  for (Work& x : w) {
    if (x.status == HW_UNAVAILABLE) continue;
    if (!opt.enabled) x.refuse("hand-written code is switched off (PSX_HANDWRITTEN=0)");
    else if (opt.refuse.count(x.fn->name)) x.refuse("refused by PSX_HANDWRITTEN_REFUSE");
    else if (opt.refused_before.count(x.fn->name)) x.refuse("refused by the verifier in an earlier run");
  }
  // Linked functions share their verdict.
  for (size_t i = 0; i < w.size(); i++) {
    if (w[i].status != HW_REFUSED) continue;
    const int root = find_unit(w, static_cast<int>(i));
    for (size_t j = 0; j < w.size(); j++)
      if (j != i && find_unit(w, static_cast<int>(j)) == root && w[j].status == HW_ACCEPTED)
        w[j].refuse(format("linked with %s, which is refused", w[i].fn->name));
  }
  for (Work& x : w)
    if (x.status == HW_ACCEPTED && (x.fn->flags & HW_KEEP_INTERPRETED)) {
      x.status = HW_INTERPRETED;
      x.reason = "kept interpreted";
    }
  // Publish.
  std::map<const HwFunction*, HwEntryFn> thunk_of;  // an alias body's rows go to its first thunk
  for (const Work& x : w)
    if ((x.fn->flags & HW_ALIAS_THUNK) && x.status == HW_ACCEPTED && !thunk_of.count(x.fn->alias_body))
      thunk_of[x.fn->alias_body] = x.fn->fn;
  std::map<const HwFunction*, uint32_t> range_of;
  for (Work& x : w) {
    const HwFunction& f = *x.fn;
    if (x.status != HW_ACCEPTED) continue;
    for (uint32_t k = 0; k < f.point_count; k++) {
      f.res->at[k] = x.at[k];
      f.res->resume[k] = x.resume[k];
    }
    f.res->end = x.end;
    f.res->accepted = 1;
    if (f.area == HW_AREA_GAME) {
      const HwFunction* owner = (f.flags & HW_ALIAS_THUNK) ? f.alias_body : &f;
      auto r = range_of.find(owner);
      if (r == range_of.end()) {
        const Work& ow = w[index[owner]];
        r = range_of.emplace(owner, static_cast<uint32_t>(out.game_ranges.size())).first;
        out.game_ranges.push_back({ow.entry, ow.end - ow.entry});
      }
      if (f.flags & HW_ALIAS_BODY) {
        auto t = thunk_of.find(&f);
        if (t == thunk_of.end()) continue;
        for (uint32_t k = 0; k < f.point_count; k++) {
          if (!x.resume[k]) continue;
          bool thunk_entry = false;  // an entry label with a thunk of its own has its entry row
          for (const Work& y : w)
            thunk_entry |= (y.fn->flags & HW_ALIAS_THUNK) && y.fn->alias_body == &f && same(y.entry, x.resume[k]);
          if (!thunk_entry) out.game_rows.push_back({x.resume[k], x.resume[k], r->second, 1, t->second});
        }
        continue;
      }
      out.game_rows.push_back({x.entry, 0, r->second, 1, f.fn});
      for (uint32_t k = 0; k < f.point_count; k++)
        if (x.resume[k]) out.game_rows.push_back({x.resume[k], x.resume[k], r->second, 1, f.fn});
      out.accepted_game++;
    } else {
      out.bios_rows.push_back({hw_dispatch_key(f.area, x.entry), 0, f.fn});
      for (uint32_t k = 0; k < f.point_count; k++)
        if (x.resume[k] && f.conts) out.bios_rows.push_back({hw_dispatch_key(f.area, x.resume[k]), 0, f.conts[k]});
      out.accepted_bios++;
    }
  }
  auto game_less = [](const PsxGameDispatchEntry& a, const PsxGameDispatchEntry& b) {
    return (a.pc & kPhys) < (b.pc & kPhys);
  };
  std::stable_sort(out.game_rows.begin(), out.game_rows.end(), game_less);
  out.game_rows.erase(std::unique(out.game_rows.begin(), out.game_rows.end(),
                                  [](const PsxGameDispatchEntry& a, const PsxGameDispatchEntry& b) {
                                    return same(a.pc, b.pc) && a.fn == b.fn;
                                  }),
                      out.game_rows.end());
  std::stable_sort(out.bios_rows.begin(), out.bios_rows.end(),
                   [](const PsxDispatchEntry& a, const PsxDispatchEntry& b) { return a.key < b.key; });
  out.bios_rows.erase(std::unique(out.bios_rows.begin(), out.bios_rows.end(),
                                  [](const PsxDispatchEntry& a, const PsxDispatchEntry& b) { return a.key == b.key; }),
                      out.bios_rows.end());
  for (const PsxDispatchEntry& row : out.bios_rows) {
    if (row.key >= 0x200000u) continue;
    // The kernel bless compares the whole routine that holds the key.
    for (const Work& x : w)
      if (x.status == HW_ACCEPTED && x.fn->area == HW_AREA_KERNEL && row.key >= (x.entry & 0x1FFFFFu) &&
          row.key < (x.end & 0x1FFFFFu)) {
        out.kernel_bodies.push_back({row.key, x.entry & 0x1FFFFFu, x.end & 0x1FFFFFu});
        break;
      }
  }
  for (const Work& x : w) {
    out.verdicts.push_back({x.fn, x.status, x.reason});
    if (x.status == HW_REFUSED) out.refused++;
    else if (x.status == HW_UNAVAILABLE) out.unavailable++;
    else if (x.status == HW_INTERPRETED) out.interpreted++;
  }
  return out;
}

std::string hw_refusal_report(const HwTables& t) {
  std::string s;
  // Functions without their image (no disc, no BIOS) or declared to run
  // interpreted are only counted in the summary: they are no refusals.
  for (const HwVerdict& v : t.verdicts)
    if (v.status == HW_REFUSED) s += std::string(v.fn->name) + ": " + v.reason + "\n";
  return s;
}

std::string hw_summary_line(const HwTables& t) {
  return format("tessarin: hand-written code: %u of %u functions native (game %u, BIOS %u); %u refused, "
                "%u without their image, %u kept interpreted",
                t.accepted_game + t.accepted_bios, unsigned(t.verdicts.size()), t.accepted_game, t.accepted_bios,
                t.refused, t.unavailable, t.interpreted);
}
