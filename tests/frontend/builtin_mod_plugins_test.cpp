// The built-in mod plugins in a test linked like the program: the program's
// hook installation registers them, and an activated plan's plugin sets the
// front end's values.
#include <gtest/gtest.h>

#include "frontend/config_handover.h"
#include "frontend/frontend_hooks.h"
#include "mods/mod_packages.h"
#include "mods/mod_runtime.h"
#include "mods/mod_runtime_state.h"
#include "runtime/core/hooks.h"

namespace {

using namespace TessarinV4;

TEST(BuiltinModPlugins, TheProgramsInstallationRegistersThemAndTheyReachTheFrontEnd) {
  const PsxHooks saved = g_psx_hooks;
  mod_clear_plugins_for_tests();
  psx_hooks_reset();
  install_all_hooks();
  for (const char* id : {"psx.fast-loading", "psx.cd-speed", "psx.pgxp", "psx.bezel"})
    EXPECT_TRUE(mod_plugin_registered(id)) << id;

  auto& s = mod_runtime_state();
  s = RuntimeMods();
  s.initialized = true;
  s.plan.ok = true;
  s.plan.plugins = {{"psx.cd-speed", "pkg", "f"}, {"psx.fast-loading", "pkg", "f"}};
  ModPackage p;
  p.id = "psx.enhancement.cd-speed";
  p.version = "1.0.0";
  ModFeature f;
  f.id = "cd-speed";
  p.feature = {f};
  s.manager.catalog[p.id]["1.0.0"] = p;
  auto& sel = s.manager.selections[p.id].features["cd-speed"];
  sel.enabled = sel.enabled_set = true;
  sel.values["multiplier"] = "8";

  g_mod_disc_speed_divisor = g_mod_disc_instant_rate = g_mod_load_wall_multiplier = -1;
  testing::internal::CaptureStdout();
  mod_runtime_activate_plugins();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_mod_disc_speed_divisor, 8);
  EXPECT_EQ(g_mod_load_wall_multiplier, 4) << "fast loading without its package takes its default";

  s = RuntimeMods();
  g_mod_disc_speed_divisor = g_mod_disc_instant_rate = g_mod_load_wall_multiplier = -1;
  g_psx_hooks = saved;
}

}  // namespace
