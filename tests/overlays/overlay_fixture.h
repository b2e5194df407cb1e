#pragma once
// A core in its start-up state with the overlay loader's hooks installed and
// its tables empty, a cache root in a temporary folder, and helpers that place
// the test routines in RAM and build libraries for them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "overlays/overlay_hooks.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/scheduler.h"
#include "tests/guest/overlay_routines.h"
#include "tests/overlays/fixture_lib.h"
#include "tests/support/core_machine.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "tests/support/test_paths.h"

namespace overlay_test {

constexpr const char* kGame = "TEST_00001";
constexpr uint32_t kConfigHash = 0x5EEDBEEFu;
constexpr uint32_t kReturn = 0x80010000u;  // return address of host-driven calls

// Nested dispatcher loops without BIOS code: every address goes to the game
// tables or the interpreted dispatch.
inline const PsxDispatchEntry kNoBiosRows[1] = {{0xFFFFFFFFu, 0, nullptr}};
inline void no_bios_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, kNoBiosRows, 0); }
inline void no_bios_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) {
  psx_dispatch_impl_table(ctx, pc, ret, kNoBiosRows, 0);
}
inline const PsxBiosImage kNoBiosImage{};
inline const PsxBiosBackend kNoBios{&kNoBiosImage, no_bios_dispatch, no_bios_dispatch_call, nullptr, 0};

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx);
    dirty_ram_interp_reset_for_tests();
    ls_reset_for_tests();
    overlay_loader_reset_for_tests();
    overlays_install_hooks();
    psx_bios_activate(&kNoBios);
    psx_game_tables_install(nullptr, 0, nullptr, 0);
    g_psx_call_bail = 0;
    // The generated code of the program marks continuation-passing form.
    saved_cps_mode_ = g_psx_cps_mode;
    g_psx_cps_mode = 1;
    root = test_support::temp_dir();
    make_private_dir(root);
  }
  void TearDown() override {
    overlay_loader_reset_for_tests();
    g_psx_cps_mode = saved_cps_mode_;
    psx_bios_active = nullptr;
    test_support::reset_core();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path folder(const char* tier) const { return cache_folder(root, kGame, tier, kConfigHash); }
  // Builds a library into the tier's cache folder; fails the test when it cannot.
  std::filesystem::path build(const char* tier, const std::string& name, const std::vector<Routine>& routines,
                              const LibraryOptions& opt = {}, Compiler compiler = Compiler::kGcc) {
    std::string error;
    const std::filesystem::path p = build_library(folder(tier), name, routines, compiler, opt, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }
  void init() { overlay_loader_init(root.c_str(), kGame, kConfigHash); }
  // Writes a routine's words into RAM through the guest store path.
  void place(const Routine& r) {
    for (size_t i = 0; i < r.words.size(); ++i) ctx.write_word(r.entry + 4 * static_cast<uint32_t>(i), r.words[i]);
  }
  void place_all() {
    for (const Routine& r : all_routines()) place(r);
    const uint32_t helper[] = OV_HELPER_WORDS;
    for (uint32_t i = 0; i < OV_HELPER_COUNT; ++i) ctx.write_word(OV_HELPER_ENTRY + 4 * i, helper[i]);
  }
  // Calls guest code at `entry` through the dispatcher loop, as a call from
  // kReturn, with the stack at the top of RAM.
  void call(uint32_t entry, uint32_t a0 = 0, uint32_t a1 = 0) {
    ctx.gpr[4] = a0;
    ctx.gpr[5] = a1;
    ctx.gpr[29] = 0x801FFF00u;
    ctx.gpr[31] = kReturn;
    ctx.pc = 0;
    psx_dispatch_call(&ctx, entry, kReturn);
  }
  uint32_t ram_word(uint32_t addr) {
    uint32_t w;
    std::memcpy(&w, memory_get_ram_ptr() + (addr & 0x1FFFFCu), 4);
    return w;
  }
  CPUState ctx{};
  std::filesystem::path root;

 private:
  int32_t saved_cps_mode_ = 0;
};

constexpr uint32_t kBase = 0x80010000u;

constexpr uint32_t kOut = 0x801F0000u;

struct GuestOutcome {
  bool finished = false;
  std::vector<uint32_t> out;
  uint64_t cycles = 0;
  CPUState cpu{};
};

class GuestOverlayTest : public OverlayTest {
 protected:
  // Runs guest program overlay_host from its start to its exit, interpreted,
  // and returns what it left in the results area.
  GuestOutcome run_host_program() {
    const std::vector<uint8_t> bin = test_support::guest_binary("overlay_host");
    EXPECT_GT(bin.size(), 16u);
    std::memcpy(memory_get_ram_ptr() + (kBase & 0x1FFFFFu), bin.data(), bin.size());
    dirty_ram_mark_executable_range(kBase & 0x1FFFFFu, static_cast<uint32_t>(bin.size()));
    const uint32_t exit_pc = test_support::guest_exit_pc(bin, kBase);
    GuestOutcome g;
    uint32_t pc = kBase;
    for (int i = 0; i < 100000; ++i) {
      if (pc == exit_pc) {
        g.finished = true;
        break;
      }
      if (!dirty_ram_dispatch(&ctx, pc, exit_pc) || ctx.pc == 0) break;
      pc = ctx.pc;
    }
    psx_cyc_batch_flush();
    g.cycles = psx_get_cycle_count();
    for (uint32_t i = 0; i < 8; ++i) g.out.push_back(ram_word(kOut + 4 * i));
    g.cpu = ctx;
    return g;
  }
};


}  // namespace overlay_test
