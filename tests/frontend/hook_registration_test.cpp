// Every upward slot of the runtime is filled once the program's layers have
// registered: a slot left at its quiet default would silently drop a call.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/frontend_hooks.h"
#include "machine/machine.h"
#include "overlays/overlay_loader.h"
#include "runtime/core/hooks.h"
#include "state/savestate.h"

namespace {

constexpr size_t kSlots = sizeof(PsxHooks) / sizeof(void (*)());
static_assert(sizeof(PsxHooks) % sizeof(void (*)()) == 0, "the hooks are function pointers only");

TEST(HookRegistration, TheMachineAndEveryLayerFillEverySlot) {
  psx_hooks_reset();
  const PsxHooks quiet = g_psx_hooks;
  machine_install();
  install_all_hooks();
  const auto* before = reinterpret_cast<const unsigned char*>(&quiet);
  const auto* after = reinterpret_cast<const unsigned char*>(&g_psx_hooks);
  const size_t width = sizeof(void (*)());
  for (size_t i = 0; i < kSlots; ++i)
    EXPECT_NE(std::memcmp(before + i * width, after + i * width, width), 0) << "slot " << i << " is still quiet";
  EXPECT_EQ(g_psx_hooks.savestate_poll, &savestate_poll);
  EXPECT_EQ(g_psx_hooks.overlay_dispatch, &overlay_loader_dispatch);
  psx_hooks_reset();
}

}  // namespace
