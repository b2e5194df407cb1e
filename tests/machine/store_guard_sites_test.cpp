// The game profile's store guards match the exact PC of a store. A hand-written
// function stamps its entry as the PC of its stores unless it declares the
// store's site, so every guarded store PC inside a hand-written function's
// code must be one of that function's declared store sites.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "handwritten/registry.h"
#include "machine/game_profile_values.h"

namespace {

std::vector<uint32_t> guarded_store_pcs(const PsxGameProfile& p) {
  std::vector<uint32_t> out(p.null_word_store_pcs, p.null_word_store_pcs + p.null_word_store_pc_count);
  for (uint32_t pc : {p.low_ram_store_pc, p.card_event_block_store_pc})
    if (pc) out.push_back(pc);
  return out;
}

// One line per guarded PC that lies in a function's code without being one of
// its declared store sites.
std::vector<std::string> undeclared_sites(const std::vector<const HwFunction*>& fns, const std::vector<uint32_t>& pcs) {
  std::vector<std::string> out;
  for (const HwFunction* f : fns) {
    if (!f->end || (f->flags & HW_ALIAS_THUNK)) continue;
    const uint32_t lo = hw_storage_address(f->area, f->entry) & 0x1FFFFFFFu;
    const uint32_t hi = lo + (hw_run_address(f->area, f->end) - hw_run_address(f->area, f->entry));
    for (uint32_t pc : pcs) {
      const uint32_t phys = pc & 0x1FFFFFFFu;
      if (phys < lo || phys >= hi) continue;
      bool declared = false;
      for (uint32_t k = 0; k < f->point_count; k++)
        declared |= f->points[k].kind == HW_POINT_STORE &&
                    (hw_storage_address(f->area, f->points[k].addr) & 0x1FFFFFFFu) == phys;
      if (!declared) {
        char line[160];
        std::snprintf(line, sizeof line, "%s holds the guarded store at 0x%08X without declaring it (hw_store_site)",
                      f->name, pc);
        out.push_back(line);
      }
    }
  }
  return out;
}

TEST(StoreGuardSites, EveryGuardedStoreInsideAHandWrittenFunctionIsDeclared) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  const std::vector<const HwFunction*> fns = hw_functions_of(parts, count);
  ASSERT_FALSE(fns.empty());
  const std::vector<uint32_t> pcs = guarded_store_pcs(*machine_game_profile());
  ASSERT_FALSE(pcs.empty());
  for (const std::string& line : undeclared_sites(fns, pcs)) ADD_FAILURE() << line;
}

// A planted function over a guarded PC: caught without the site, clean with it.
constexpr auto kBare = std::array<HwPoint, 1>{hw_label(0x80012430u)};
constexpr auto kWithSite = std::array<HwPoint, 2>{hw_label(0x80012430u), hw_store_site(0x80012434u)};
uint32_t g_none[2];
HwResolution g_res{0, 0, g_none, g_none, 0};
constexpr HwFunction planted(const HwPoint* points, uint32_t count) {
  return HwFunction{"func_80012400", HW_AREA_GAME, 0x80012400u, 0x80012400u, 0x80012480u, 0, points, count,
                    nullptr, nullptr, nullptr, nullptr, kHwCalleeSaved, &g_res};
}

TEST(StoreGuardSites, TheCheckCatchesAPlantedUndeclaredSite) {
  const HwFunction bare = planted(kBare.data(), 1), with_site = planted(kWithSite.data(), 2);
  EXPECT_EQ(undeclared_sites({&bare}, {0x80012434u}).size(), 1u);
  EXPECT_TRUE(undeclared_sites({&with_site}, {0x80012434u}).empty());
  EXPECT_TRUE(undeclared_sites({&bare}, {0x80012480u}).empty());  // the end is outside
}

}  // namespace
