// Built-in plugins: they read their options through the plugin interface and
// hand the values to the front end (through its hook slots), the renderer or
// the geometry code, whose own checks decide what is accepted.
#include "mods/mod_builtin_plugins.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/mod_frontend_view.h"
#include "mods/mod_plugin_api.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/gpu/gpu.h"

namespace {

// A base-10 integer option greater than 0; 0 when absent or anything else.
int positive_option(const char* package, const char* feature, const char* option) {
  char text[32] = {};
  if (!psx_mod_option_value(package, feature, option, text, sizeof text)) return 0;
  char* end = nullptr;
  // strtoll saturates on overflow; values past the int range take its limit.
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0') return 0;
  if (value > INT_MAX) return INT_MAX;
  return value > 0 ? int(value) : 0;
}

bool true_option(const char* package, const char* feature, const char* option) {
  char text[16] = {};
  return psx_mod_option_value(package, feature, option, text, sizeof text) && std::strcmp(text, "true") == 0;
}

constexpr const char* kFastPackage = "psx.enhancement.fast-loading";
constexpr const char* kCdPackage = "psx.enhancement.cd-speed";
constexpr const char* kPgxpPackage = "psx.enhancement.pgxp";

}  // namespace

void builtin_fast_loading_activate() {
  if (true_option(kFastPackage, "fast-loading", "uncapped")) {
    g_mod_frontend_view.mod_set_load_acceleration(0, 0);
    return;
  }
  const int n = positive_option(kFastPackage, "fast-loading", "multiplier");
  g_mod_frontend_view.mod_set_load_acceleration(n > 0 ? unsigned(n) : 4u, 0);
}

void builtin_cd_speed_activate() {
  if (true_option(kCdPackage, "cd-speed", "instant")) {
    const int budget = positive_option(kCdPackage, "cd-speed", "instant_budget");
    g_mod_frontend_view.mod_set_disc_speed(0, budget > 0 ? unsigned(budget) : 32u);
    return;
  }
  const int n = positive_option(kCdPackage, "cd-speed", "multiplier");
  g_mod_frontend_view.mod_set_disc_speed(n > 0 ? unsigned(n) : 4u, 0);
}

void builtin_pgxp_activate() {
  gte_geometry_correction_set(1);
  gpu_texture_correction_set(1);
  pgxp_set_cpu_mode(true_option(kPgxpPackage, "pgxp", "cpu_mode") ? 1 : 0);
}

void builtin_bezel_activate() {
  char path[1024] = {};
  if (psx_mod_current_resource_path("artwork", path, sizeof path)) {
    g_mod_frontend_view.mod_set_bezel_artwork(path);
    return;
  }
  std::printf("tessarin: bezel artwork enabled with no image selected\n");
}

void psx_register_builtin_speed_plugins() {
  psx_mod_register_activation_plugin("psx.fast-loading", builtin_fast_loading_activate);
  psx_mod_register_activation_plugin("psx.cd-speed", builtin_cd_speed_activate);
}

void psx_register_builtin_pgxp_plugin() { psx_mod_register_activation_plugin("psx.pgxp", builtin_pgxp_activate); }

void psx_register_builtin_bezel_plugin() { psx_mod_register_activation_plugin("psx.bezel", builtin_bezel_activate); }
