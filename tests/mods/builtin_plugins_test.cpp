// The plugins built into the program: what each passes to the front end's
// setters (recorded here through the hook slots), the renderer and the
// geometry code for the options of its package.
#include <gtest/gtest.h>

#include <functional>

#include "mods/mod_builtin_plugins.h"
#include "mods/mod_frontend_view.h"
#include "mods/mod_hooks.h"
#include "mods/mod_packages.h"
#include "mods/mod_runtime.h"
#include "mods/mod_runtime_state.h"
#include "runtime/core/hooks.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/core_machine.h"

namespace {

using namespace TessarinV4;

std::vector<std::string> g_calls;

struct BuiltinPlugins : ::testing::Test {
  void SetUp() override {
    test_support::reset_core();
    psx_hooks_reset();
    mod_frontend_view_reset();
    g_calls.clear();
    g_mod_frontend_view.mod_set_disc_speed = [](unsigned d, unsigned b) {
      g_calls.push_back("disc " + std::to_string(d) + " " + std::to_string(b));
      return 1;
    };
    g_mod_frontend_view.mod_set_load_acceleration = [](unsigned m, unsigned r) {
      g_calls.push_back("load " + std::to_string(m) + " " + std::to_string(r));
      return 1;
    };
    g_mod_frontend_view.mod_set_bezel_artwork = [](const char* p) {
      g_calls.push_back(std::string("bezel ") + p);
      return 1;
    };
    auto& s = mod_runtime_state();
    s = RuntimeMods();
    s.initialized = true;
    s.plan.ok = true;
  }
  void TearDown() override {
    psx_hooks_reset();
    mod_frontend_view_reset();
    mod_runtime_state() = RuntimeMods();
    mod_clear_plugins_for_tests();
  }
  // Selects `package` with feature `feature` whose option values are `values`
  // (a value is returned as set, whatever its option's type).
  void select(const std::string& package, const std::string& feature,
              const std::map<std::string, std::string>& values) {
    auto& s = mod_runtime_state();
    ModPackage p;
    p.format_version = 5;
    p.id = package;
    p.version = "1.0.0";
    ModFeature f;
    f.id = feature;
    p.feature = {f};
    for (const auto& [id, v] : values) {
      ModOption o;
      o.feature = feature;
      o.id = id;
      p.option.push_back(o);
    }
    s.manager.catalog[package]["1.0.0"] = p;
    auto& sel = s.manager.selections[package].features[feature];
    sel.enabled = sel.enabled_set = true;
    sel.values = values;
  }
};

TEST_F(BuiltinPlugins, FastLoadingMultiplier) {
  struct Case {
    std::map<std::string, std::string> values;
    const char* call;
  } cases[] = {
      {{}, "load 4 0"},
      {{{"multiplier", "12"}}, "load 12 0"},
      {{{"multiplier", " +12"}}, "load 12 0"},
      {{{"multiplier", "0"}}, "load 4 0"},
      {{{"multiplier", "-3"}}, "load 4 0"},
      {{{"multiplier", "abc"}}, "load 4 0"},
      {{{"multiplier", "12x"}}, "load 4 0"},
      {{{"multiplier", ""}}, "load 4 0"},
      {{{"multiplier", "99999999999"}}, "load 2147483647 0"},
      {{{"multiplier", "12"}, {"uncapped", "true"}}, "load 0 0"},
      {{{"multiplier", "12"}, {"uncapped", "TRUE"}}, "load 12 0"},
  };
  for (const Case& c : cases) {
    SetUp();
    select("psx.enhancement.fast-loading", "fast-loading", c.values);
    builtin_fast_loading_activate();
    EXPECT_EQ(g_calls, std::vector<std::string>{c.call}) << c.call;
  }
}

TEST_F(BuiltinPlugins, DiscSpeed) {
  struct Case {
    std::map<std::string, std::string> values;
    const char* call;
  } cases[] = {
      {{}, "disc 4 0"},
      {{{"multiplier", "8"}}, "disc 8 0"},
      {{{"multiplier", "0"}}, "disc 4 0"},
      {{{"instant", "true"}}, "disc 0 32"},
      {{{"instant", "true"}, {"instant_budget", "64"}, {"multiplier", "8"}}, "disc 0 64"},
      {{{"instant", "true"}, {"instant_budget", "-1"}}, "disc 0 32"},
      {{{"instant", "false"}, {"instant_budget", "64"}}, "disc 4 0"},
  };
  for (const Case& c : cases) {
    SetUp();
    select("psx.enhancement.cd-speed", "cd-speed", c.values);
    builtin_cd_speed_activate();
    EXPECT_EQ(g_calls, std::vector<std::string>{c.call}) << c.call;
  }
}

TEST_F(BuiltinPlugins, PrecisionGeometryAlwaysCorrectsAndCpuModeFollowsItsOption) {
  for (const bool cpu : {false, true}) {
    SetUp();
    gte_geometry_correction_set(0);
    gpu_texture_correction_set(0);
    pgxp_set_cpu_mode(!cpu);
    select("psx.enhancement.pgxp", "pgxp", {{"cpu_mode", cpu ? "true" : "false"}});
    builtin_pgxp_activate();
    EXPECT_TRUE(gte_geometry_correction_enabled());
    EXPECT_TRUE(gpu_texture_correction_enabled());
    EXPECT_EQ(pgxp_cpu_mode() != 0, cpu);
    EXPECT_TRUE(g_calls.empty());
  }
  gte_geometry_correction_set(0);
  gpu_texture_correction_set(0);
  pgxp_set_cpu_mode(0);
}

TEST_F(BuiltinPlugins, BezelTakesItsOwnFeaturesArtwork) {
  struct Case {
    std::string path;
    const char* call;  // empty: the "no image" line
  } cases[] = {
      {"/art/frame.png", "bezel /art/frame.png"},
      {"", ""},
      {std::string(1024, 'a'), ""},  // does not fit the 1024-byte buffer with its NUL
      {std::string(1023, 'a'), "fits"},
  };
  mod_clear_plugins_for_tests();
  psx_register_builtin_bezel_plugin();
  for (const Case& c : cases) {
    SetUp();
    auto& s = mod_runtime_state();
    s.plan.plugins = {{"psx.bezel", "frames", "bezel"}};
    if (!c.path.empty()) s.plan.resources = {{"frames", "bezel", "artwork", c.path}};
    testing::internal::CaptureStdout();
    mod_runtime_activate_plugins();
    const std::string out = testing::internal::GetCapturedStdout();
    if (!*c.call) {
      EXPECT_TRUE(g_calls.empty());
      EXPECT_EQ(out, "tessarin: bezel artwork enabled with no image selected\n");
    } else {
      ASSERT_EQ(g_calls.size(), 1u);
      EXPECT_EQ(g_calls[0], "bezel " + c.path);
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(BuiltinPlugins, InstallingTheHooksRegistersTheFourIds) {
  mod_clear_plugins_for_tests();
  mods_install_hooks();
  mods_install_hooks();  // a second start-up changes nothing
  for (const char* id : {"psx.fast-loading", "psx.cd-speed", "psx.pgxp", "psx.bezel"})
    EXPECT_TRUE(mod_plugin_registered(id)) << id;
  EXPECT_EQ(registered_plugins().size(), 4u);
  for (const auto& [id, plugin] : registered_plugins()) EXPECT_EQ(plugin.vblank, nullptr) << id;
}

}  // namespace
