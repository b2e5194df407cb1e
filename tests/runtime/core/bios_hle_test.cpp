// BIOS back-end registry, the shortcut plan, the event shortcuts and the boot skip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/bios_hle.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_cycles.h"
#include "tests/support/synthetic_bios.h"

namespace {

TEST(BiosHlePlan, Table) {
  // call, keep intro, skip, event anchor, shell anchor, skip allowed -> on/refused flags
  const struct {
    uint32_t in[6];
    PsxBiosHlePlan out;
  } cases[] = {
      {{0, 0, 0, 0, 1, 1}, {0, 0, 0, 0}},
      {{1, 0, 0, 0, 1, 1}, {0, 1, 1, 0}},  // this build's descriptor: call refused, boot skip on
      {{1, 0, 0, 1, 1, 1}, {1, 1, 0, 0}},
      {{1, 1, 0, 1, 1, 1}, {1, 0, 0, 0}},  // keep intro
      {{0, 0, 1, 0, 0, 1}, {0, 0, 0, 1}},  // skip wanted, no shell anchor
      {{0, 0, 1, 0, 1, 0}, {0, 0, 0, 0}},  // skip not allowed
  };
  for (const auto& c : cases) {
    PsxBiosHlePlan p{9, 9, 9, 9};
    psx_bios_hle_plan(&p, c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5]);
    EXPECT_EQ(p.call_on, c.out.call_on);
    EXPECT_EQ(p.boot_skip_on, c.out.boot_skip_on);
    EXPECT_EQ(p.call_refused, c.out.call_refused);
    EXPECT_EQ(p.boot_skip_refused, c.out.boot_skip_refused);
  }
}

TEST(BiosBackend, RegistryAndActivation) {
  psx_bios_registry_reset();
  EXPECT_EQ(psx_bios_bundled(), nullptr);
  EXPECT_EQ(psx_bios_activate(nullptr), 0);
  EXPECT_EQ(psx_bios_register(&synth::backend()), 1);
  EXPECT_EQ(psx_bios_register(&synth::backend()), 0) << "listed once";
  EXPECT_EQ(psx_bios_bundled(), &synth::backend());
  EXPECT_EQ(psx_bios_has_selectable(), 0);
  EXPECT_EQ(psx_bios_find("SYNTH"), &synth::backend());
  EXPECT_EQ(psx_bios_find("OTHER"), nullptr);
  EXPECT_EQ(psx_bios_find(nullptr), nullptr);
  ASSERT_EQ(psx_bios_activate(&synth::backend()), 1);
  EXPECT_EQ(psx_bios_kernel_body_count, 2u);
  EXPECT_EQ(psx_bios_image.shell_entry_phys, 0x30000u);
  EXPECT_EQ(VedoDAZU_psx_bios_image.deliver_event_ret, 0u);
  EXPECT_EQ(VedoDAZU_psx_bios_image.size, 0x80000u);
  EXPECT_STREQ(VedoDAZU_psx_bios_image.id, "VEDODAZU");
}

class Hle : public ::testing::Test {
 protected:
  void SetUp() override {
    synth::boot(&ctx);
    static PsxBiosImage img = synth::image();
    img.deliver_event_ret = 0x80001000u;
    be = synth::backend();
    be.image = &img;
    psx_bios_activate(&be);
    // An event table of 4 blocks at 0x80100000.
    ctx.write_word(0xA0000120u, 0x80100000u);
    ctx.write_word(0xA0000124u, 4 * 28);
  }
  uint32_t call(uint32_t fn, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx.gpr[9] = fn;
    ctx.gpr[4] = a0;
    ctx.gpr[5] = a1;
    ctx.gpr[6] = a2;
    ctx.gpr[7] = a3;
    ctx.gpr[2] = 0x5A5A5A5Au;
    handled = bios_hle_dispatch(&ctx, 0xB0);
    return ctx.gpr[2];
  }
  CPUState ctx{};
  PsxBiosBackend be{};
  int handled = 0;
};

TEST_F(Hle, ThisBuildsDescriptorRefusesTheCallShortcut) {
  psx_bios_activate(&synth::backend());
  psx_bios_hle_configure(1, 1);
  EXPECT_EQ(psx_bios_hle_enabled(), 0);
  EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 1);
  EXPECT_STREQ(psx_bios_hle_backend_name(), "LLE (recompiled BIOS)");
  const uint64_t seq = psx_hle_ring_seq();
  EXPECT_EQ(call(0x08), 0x5A5A5A5Au);
  EXPECT_EQ(handled, 0);
  ASSERT_EQ(psx_hle_ring_seq(), seq + 1) << "B0 calls are only recorded";
  EXPECT_EQ(psx_hle_ring_entry(seq)->kind, 0);
}

TEST_F(Hle, OpenUntilFullThenTestEnableAndClose) {
  psx_bios_hle_configure(1, 0);
  EXPECT_STREQ(psx_bios_hle_backend_name(), "HLE (LLE fallback)");
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(call(0x08, 0xF0000003u, 0x4, 0x2000, 0), 0xF1000000u | i);
  const uint64_t before = psx_get_cycle_count();
  EXPECT_EQ(call(0x08, 1, 2, 0x2000, 0), 0xFFFFFFFFu);
  EXPECT_EQ(psx_get_cycle_count() - before, 6u * 4 + 40);
  EXPECT_EQ(ctx.read_word(0x80100000u + 4), 0x1000u) << "opened disabled";
  EXPECT_EQ(call(0x0C, 0xF1000001u), 1u);
  EXPECT_EQ(ctx.read_word(0x80100000u + 28 + 4), 0x2000u);
  EXPECT_EQ(call(0x07, 0xF0000003u, 0x4), 0u) << "deliver marks mode-0x2000 events ready";
  EXPECT_EQ(ctx.read_word(0x80100000u + 28 + 4), 0x4000u);
  EXPECT_EQ(call(0x0B, 0xF1000001u), 1u);
  EXPECT_EQ(call(0x0B, 0xF1000001u), 0u) << "the test consumed the ready state";
  EXPECT_EQ(call(0x0D, 0xF1000001u), 1u);
  EXPECT_EQ(ctx.read_word(0x80100000u + 28 + 4), 0x1000u);
  EXPECT_EQ(call(0x09, 0xF1000001u), 1u);
  EXPECT_EQ(ctx.read_word(0x80100000u + 28 + 4), 0u);
  EXPECT_EQ(call(0x0A, 0xF1000001u), 0x5A5A5A5Au) << "wait event is never answered";
  EXPECT_EQ(handled, 0);
}

TEST_F(Hle, OutOfRangeEventIndexGoesBackToTheBios) {
  psx_bios_hle_configure(1, 0);
  const uint32_t beyond = ctx.read_word(0x80100000u + 4 * 28 + 4);
  for (uint32_t fn : {0x09u, 0x0Bu, 0x0Cu, 0x0Du}) {
    EXPECT_EQ(call(fn, 0xF1000004u), 0x5A5A5A5Au) << std::hex << fn;
    EXPECT_EQ(handled, 0) << std::hex << fn;
    EXPECT_EQ(call(fn, 0xF100FFFFu), 0x5A5A5A5Au);
    EXPECT_EQ(handled, 0);
  }
  EXPECT_EQ(ctx.read_word(0x80100000u + 4 * 28 + 4), beyond) << "nothing written past the table";
}

TEST_F(Hle, IdenticalCallsCoalesceInTheRing) {
  psx_bios_hle_configure(1, 0);
  call(0x08, 1, 2, 0x2000, 0);
  const uint64_t seq = psx_hle_ring_seq();
  for (int i = 0; i < 12; ++i) call(0x0B, 0xF1000000u);
  EXPECT_EQ(psx_hle_ring_seq(), seq + 1);
  EXPECT_EQ(psx_hle_ring_entry(seq)->count, 12u);
  EXPECT_EQ(psx_hle_ring_entry(seq + 1), nullptr);
}

TEST_F(Hle, EventHandlerCallReturnsThroughTheAnchor) {
  psx_bios_hle_configure(1, 0);
  call(0x08, 7, 8, 0x1000, synth::kLeaf);  // handler mode: calls the leaf
  call(0x0C, 0xF1000000u);
  ctx.gpr[31] = 0x80077000u;
  call(0x07, 7, 8);
  EXPECT_EQ(synth::g_leaf_calls, 1u);
  EXPECT_EQ(ctx.gpr[31], 0x80077000u) << "ra restored";
}

TEST_F(Hle, BootSkipAnswersTheShellOnceAndNeverAfterGameStart) {
  psx_bios_hle_configure(0, 1);
  EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 1);
  ctx.gpr[31] = 0xBFC06000u;  // returns to a ROM function that ends the run
  psx_dispatch(&ctx, 0x80030000u);
  EXPECT_EQ(ctx.gpr[2], 0u);
  EXPECT_EQ(psx_hle_ring_entry(psx_hle_ring_seq() - 1)->kind, 2);
  EXPECT_EQ(bios_hle_dispatch(&ctx, 0x30000), 0) << "only once";
  psx_bios_hle_configure(0, 1);
  fntrace_set_game_range(0x80010000u, 0);
  fntrace_mark_game_started(&ctx);
  EXPECT_EQ(bios_hle_dispatch(&ctx, 0x30000), 0) << "not after the game started";
  EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0);
}

}  // namespace
