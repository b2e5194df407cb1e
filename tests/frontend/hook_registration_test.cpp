// Every upward slot of the runtime, and every call of the tables through which
// the layers above the runtime reach a higher one, is filled once the
// program's layers have registered: one left at its quiet default would
// silently drop a call.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debug/debug_frontend_view.h"
#include "frontend/frontend_hooks.h"
#include "machine/machine.h"
#include "mods/mod_frontend_view.h"
#include "overlays/overlay_loader.h"
#include "runtime/core/hooks.h"
#include "state/savestate.h"
#include "state/state_debug_view.h"
#include "state/state_frontend_view.h"
#include "state/state_overlay_view.h"

namespace {

// Each table's slots still equal to its quiet copy, by index.
template <typename Table>
std::vector<size_t> quiet_slots(const Table& quiet, const Table& filled) {
  static_assert(sizeof(Table) % sizeof(void (*)()) == 0, "the tables are function pointers only");
  const size_t width = sizeof(void (*)());
  const auto* before = reinterpret_cast<const unsigned char*>(&quiet);
  const auto* after = reinterpret_cast<const unsigned char*>(&filled);
  std::vector<size_t> left;
  for (size_t i = 0; i < sizeof(Table) / width; ++i)
    if (std::memcmp(before + i * width, after + i * width, width) == 0) left.push_back(i);
  return left;
}

void reset_all() {
  psx_hooks_reset();
  state_overlay_view_reset();
  state_debug_view_reset();
  state_frontend_view_reset();
  debug_frontend_view_reset();
  mod_frontend_view_reset();
}

TEST(HookRegistration, TheMachineAndEveryLayerFillEverySlot) {
  reset_all();
  const PsxHooks hooks = g_psx_hooks;
  const StateOverlayView overlay_view = g_state_overlay_view;
  const StateDebugView debug_view = g_state_debug_view;
  const StateFrontendView frontend_view = g_state_frontend_view;
  const DebugFrontendView debug_frontend_view = g_debug_frontend_view;
  const ModFrontendView mod_frontend_view = g_mod_frontend_view;
  machine_install();
  install_all_hooks();
  EXPECT_EQ(quiet_slots(hooks, g_psx_hooks), std::vector<size_t>{}) << "the runtime's upward slots";
  EXPECT_EQ(quiet_slots(overlay_view, g_state_overlay_view), std::vector<size_t>{}) << "the loader's table for state";
  EXPECT_EQ(quiet_slots(debug_view, g_state_debug_view), std::vector<size_t>{}) << "the server's table for state";
  EXPECT_EQ(quiet_slots(frontend_view, g_state_frontend_view), std::vector<size_t>{})
      << "the front end's table for state";
  EXPECT_EQ(quiet_slots(debug_frontend_view, g_debug_frontend_view), std::vector<size_t>{})
      << "the front end's table for the debug server";
  EXPECT_EQ(quiet_slots(mod_frontend_view, g_mod_frontend_view), std::vector<size_t>{})
      << "the front end's table for the mods";
  EXPECT_EQ(g_psx_hooks.savestate_poll, &savestate_poll);
  EXPECT_EQ(g_psx_hooks.overlay_dispatch, &overlay_loader_dispatch);
  EXPECT_EQ(g_state_overlay_view.overlay_report, &overlay_loader_report);
  reset_all();
}

}  // namespace
