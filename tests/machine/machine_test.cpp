// The machine's wiring and its bring-up: the real devices answer through the
// core's tables and hooks, the game profile is installed, and machine_build
// leaves every device at power-on with the context registered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/game_profile_values.h"
#include "machine/machine.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/dma.h"
#include "runtime/core/dma_devices.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/game_profile.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/core_machine.h"

namespace {

TEST(Machine, InstallWiresTheRealDevicesIntoTheCore) {
  psx_hooks_reset();
  memory_set_io_routes(nullptr);
  psx_cycles_set_devices(nullptr);
  dma_set_device_ops(nullptr);
  psx_set_game_profile(nullptr);
  CPUState ctx;
  machine_reset(&ctx);
  EXPECT_EQ(psx_cycles_get_devices(), machine_clock_devices());
  EXPECT_EQ(dma_set_device_ops(machine_dma_device_ops()), machine_dma_device_ops());
  EXPECT_EQ(std::memcmp(&g_psx_game_profile, machine_game_profile(), sizeof(PsxGameProfile)), 0);
  // The GPU answers at its port through the memory map.
  EXPECT_EQ(psx_read_word(0x1F801814u), gpu_read_gpustat());
  EXPECT_EQ(g_psx_hooks.vblank_tick, &gpu_vblank_tick);
  EXPECT_EQ(g_psx_hooks.gpu_get_display_info, &gpu_get_display_info);
}

TEST(Machine, WithoutItThePortsAreOpenBusAndTheCoreRunsAlone) {
  CPUState ctx;
  machine_reset(&ctx);
  memory_set_io_routes(nullptr);
  EXPECT_EQ(psx_read_word(0x1F801814u), 0u) << "no GPU behind the port";
  EXPECT_EQ(psx_read_word(0x1F8010F0u), 0x07654321u) << "the core's own DMA register answers";
  machine_install();
  EXPECT_EQ(psx_read_word(0x1F801814u), gpu_read_gpustat());
}

TEST(Machine, TheGameProfileGuardsEachListedStore) {
  CPUState ctx;
  machine_reset(&ctx);
  const PsxGameProfile& profile = g_psx_game_profile;
  ASSERT_GT(profile.null_word_store_pc_count, 0u);
  fntrace_set_game_range(0x80010000u, 0);
  fntrace_mark_game_started(&ctx);
  for (uint32_t i = 0; i < profile.null_word_store_pc_count; ++i) {
    std::memset(memory_get_ram_ptr(), 0, 16);
    g_debug_last_store_pc = profile.null_word_store_pcs[i];
    psx_write_word(0x80000000u, 0xFFFFFFFFu);
    EXPECT_EQ(psx_read_word(0x80000000u), 0u) << std::hex << profile.null_word_store_pcs[i];
  }
  // The text range is the game's own.
  EXPECT_TRUE(psx_game_address_in_text(0x80000000u | profile.text_start));
  EXPECT_FALSE(psx_game_address_in_text(0x80000000u | (profile.text_start + profile.text_length)));
  machine_reset(&ctx);
}

TEST(Machine, BuildLeavesEveryDeviceAtPowerOnWithTheContextRegistered) {
  std::vector<uint8_t> rom(PSX_BIOS_SIZE);
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 13 + 1);
  CPUState ctx;
  machine_reset(&ctx);
  // Dirty the machine, then build it again.
  psx_write_word(0x80001000u, 0xDEADBEEFu);
  psx_write_word(0x1F8010F0u, 0x0u);
  psx_advance_cycles_slow(5000);
  s_frame_count = 7;
  ctx.gpr[4] = 1;
  MachineConfig config;
  config.bios_image = rom.data();
  config.bios_size = rom.size();
  ASSERT_EQ(machine_build(config, &ctx), 1);
  EXPECT_EQ(psx_read_word(0x80001000u), 0u) << "RAM cleared";
  EXPECT_EQ(psx_read_byte(0xBFC00000u), rom[0]) << "the image is the ROM";
  EXPECT_EQ(psx_read_word(0x1F8010F0u), 0x07654321u) << "DMA at its reset value";
  EXPECT_EQ(psx_get_cycle_count(), 0u);
  EXPECT_EQ(s_frame_count, 0u);
  EXPECT_EQ(ctx.pc, 0xBFC00000u);
  EXPECT_EQ(ctx.gpr[4], 0u);
  // The status register is the memory map's: cache isolation drops stores.
  ctx.cop0[PSX_COP0_SR] |= 0x10000u;
  psx_write_word(0x80001000u, 1u);
  EXPECT_EQ(psx_read_word(0x80001000u), 0u);
  ctx.cop0[PSX_COP0_SR] &= ~0x10000u;
  // A short image is refused.
  config.bios_size = rom.size() - 4;
  EXPECT_EQ(machine_build(config, &ctx), 0);
  machine_reset(nullptr);
}

TEST(Machine, BuildingAgainNeverWritesThroughThePreviousContext) {
  // The first context's storage is reused for other data once it is gone; a
  // device reset that refreshed its cause register would change that data.
  std::vector<CPUState> first(1);
  machine_reset(&first[0]);
  first[0].cop0[PSX_COP0_CAUSE] = 0xFFFFFFFFu;
  first[0].cop0[PSX_COP0_SR] = 0xFFFFFFFFu;
  CPUState ctx;
  machine_reset(&ctx);
  EXPECT_EQ(first[0].cop0[PSX_COP0_CAUSE], 0xFFFFFFFFu);
  EXPECT_EQ(first[0].cop0[PSX_COP0_SR], 0xFFFFFFFFu);
  // The new context is the registered one.
  psx_irq_raise(0, 0);
  psx_write_word(0x1F801074u, 1u);
  EXPECT_EQ(ctx.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u);
  machine_reset(nullptr);
}

}  // namespace
