#include "handwritten/state_hashes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "handwritten/install.h"

namespace {

// FNV-1a over little-endian words and names: stable across builds and hosts.
struct Fnv {
  uint32_t h = 0x811C9DC5u;
  void byte(uint8_t b) {
    h ^= b;
    h *= 0x01000193u;
  }
  void word(uint32_t v) {
    for (int i = 0; i < 4; i++) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void text(const char* s) {
    for (; s && *s; s++) byte(static_cast<uint8_t>(*s));
    byte(0);
  }
};

std::vector<const HwFunction*> by_name(std::vector<const HwFunction*> v) {
  std::sort(v.begin(), v.end(), [](const HwFunction* a, const HwFunction* b) { return std::strcmp(a->name, b->name) < 0; });
  return v;
}

}  // namespace

uint32_t hw_code_hash(const std::vector<const HwFunction*>& functions) {
  Fnv f;
  for (const HwFunction* fn : by_name(functions)) {
    f.text(fn->name);
    f.word(fn->area);
    f.word(fn->entry);
    f.word(fn->end);
    f.word(fn->flags);
    f.word(fn->point_count);
    for (uint32_t k = 0; k < fn->point_count; k++) {
      const HwPoint& p = fn->points[k];
      f.word(p.kind | (static_cast<uint32_t>(p.flags) << 8));
      f.word(p.target);
      f.word(p.addr);
    }
  }
  return f.h;
}

uint32_t hw_accepted_hash(const HwTables& tables) {
  std::vector<const HwFunction*> accepted;
  for (const HwVerdict& v : tables.verdicts)
    if (v.status == HW_ACCEPTED) accepted.push_back(v.fn);
  Fnv f;
  for (const HwFunction* fn : by_name(accepted)) {
    f.text(fn->name);
    f.word(fn->res->end);
    for (uint32_t k = 0; k < fn->point_count; k++) f.word(fn->res->resume[k]);
  }
  return f.h;
}

uint32_t hw_state_code_hash(void) { return hw_code_hash(hw_installed_functions()); }

uint32_t hw_state_accepted_hash(void) {
  const HwTables* t = hw_installed();
  return t ? hw_accepted_hash(*t) : hw_accepted_hash(HwTables{});
}

int hw_state_hashes_check(uint32_t code_hash, uint32_t accepted_hash, char* why, size_t cap) {
  const uint32_t code_now = hw_state_code_hash(), accepted_now = hw_state_accepted_hash();
  std::string reason;
  if (code_hash != code_now) {
    char b[160];
    std::snprintf(b, sizeof b,
                  "the state was saved by a build with other hand-written code (code hash %08X, this build %08X)",
                  code_hash, code_now);
    reason = b;
  } else if (accepted_hash != accepted_now) {
    char b[200];
    std::snprintf(b, sizeof b,
                  "the state was saved while other hand-written functions ran natively (accepted hash %08X, this run "
                  "%08X): a switch, the refusal list or the files differ",
                  accepted_hash, accepted_now);
    reason = b;
  }
  if (why && cap) {
    std::snprintf(why, cap, "%s", reason.c_str());
  }
  return reason.empty() ? 1 : 0;
}
