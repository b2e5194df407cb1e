// Registries of trusted plugins (activation and vertical-blank callbacks by
// id, function-entry callbacks by guest address) and of built-in resolvers.
// Plugins register through an explicit call: a static constructor in a static
// library is dropped by the linker when nothing references its object.
#include "mods/mod_packages.h"

namespace TessarinV4 {

std::map<std::string, RegisteredPlugin>& registered_plugins() {
  static std::map<std::string, RegisteredPlugin> plugins;
  return plugins;
}

std::vector<FunctionEntryPlugin>& function_entry_plugins() {
  static std::vector<FunctionEntryPlugin> plugins;
  return plugins;
}

std::map<std::string, ModBuiltinResolver>& builtin_resolvers() {
  static std::map<std::string, ModBuiltinResolver> resolvers;
  return resolvers;
}

namespace {

bool register_slot(const std::string& id, ModPluginCallback callback, ModPluginCallback RegisteredPlugin::*slot) {
  if (!callback || !valid_id(id)) return false;
  RegisteredPlugin& entry = registered_plugins()[id];
  if (entry.*slot) return false;
  entry.*slot = callback;
  return true;
}

void invoke(const std::string& id, ModPluginCallback RegisteredPlugin::*slot) {
  const auto& plugins = registered_plugins();
  const auto it = plugins.find(id);
  if (it != plugins.end() && it->second.*slot) (it->second.*slot)();
}

}  // namespace

bool mod_register_activation_plugin(const std::string& id, ModPluginCallback callback) {
  return register_slot(id, callback, &RegisteredPlugin::activation);
}

bool mod_register_vblank_plugin(const std::string& id, ModPluginCallback callback) {
  return register_slot(id, callback, &RegisteredPlugin::vblank);
}

bool mod_plugin_registered(const std::string& id) {
  const auto& plugins = registered_plugins();
  const auto it = plugins.find(id);
  return it != plugins.end() && (it->second.activation || it->second.vblank);
}

void mod_invoke_activation_plugin(const std::string& id) { invoke(id, &RegisteredPlugin::activation); }

void mod_invoke_vblank_plugin(const std::string& id) { invoke(id, &RegisteredPlugin::vblank); }

bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolver resolver) {
  if (!resolver || !valid_id(id)) return false;
  return builtin_resolvers().emplace(id, std::move(resolver)).second;
}

void mod_clear_plugins_for_tests() { registered_plugins().clear(); }

void mod_clear_builtin_resolvers_for_tests() { builtin_resolvers().clear(); }

}  // namespace TessarinV4
