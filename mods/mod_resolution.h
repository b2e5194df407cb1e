#pragma once
// One resolved plan of mod changes, and the registries the resolution and the
// runtime consult (trusted plugins and built-in resolvers). Plain values.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_package.h"

namespace TessarinV4 {

struct ModResolution {
  // A guarded write: `expected` must be found at `address` before it is made.
  struct Write {
    struct Field {
      uint64_t offset = 0;  // from the write's address, inside the guard
      std::vector<uint8_t> bytes;
    };
    ModPatchTarget target = ModPatchTarget::main_exe;
    uint64_t address = 0;  // guest address, or byte offset in the target's image
    std::vector<uint8_t> expected;
    std::vector<uint8_t> replacement;  // as long as expected; unused when fields is not empty
    std::vector<Field> fields;         // sparse form: only these bytes are written
    std::string package_id;
    std::string feature_id;
  };
  struct Overlay {
    ModPatchTarget target = ModPatchTarget::disc_raw;
    uint64_t offset = 0;
    std::vector<uint8_t> payload;
    std::string sha256;
    std::string expected_sha256;  // of the stock bytes replaced; empty: unchecked
    std::string package_id;
    std::string feature_id;
  };
  struct DerivedDisc {
    std::string kind;
    std::filesystem::path patch;
    std::string patch_sha256;
    uint64_t output_size = 0;
    std::string output_sha256;
    std::string package_id;
  };
  struct Plugin {
    std::string id;
    std::string package_id;
    std::string feature_id;
  };
  struct Resource {
    std::string package_id;
    std::string feature_id;
    std::string id;
    std::filesystem::path path;
  };
  // A conflict between two contributions; the message is also an error.
  struct Diagnostic {
    std::string message;
    std::string resource;
    std::string package_id;
    std::string feature_id;
    std::string other_package_id;
    std::string other_feature_id;
  };

  bool ok = false;
  std::string plan_id;
  std::vector<const ModPackage*> packages;  // into the manager's catalogue
  std::vector<Write> writes;
  std::vector<Overlay> overlays;
  std::vector<DerivedDisc> derived_discs;
  std::vector<Plugin> plugins;
  std::vector<Resource> resources;
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> errors;
};

// Packages taking part in one resolution, by id.
using ModActivePackages = std::map<std::string, const ModPackage*>;

struct ModBuiltinResolverContext {
  const ModActivePackages* packages = nullptr;
  const std::map<std::string, ModSelection>* selections = nullptr;
};

using ModBuiltinResolver =
    std::function<bool(const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&,
                       std::vector<ModResolution::Write>&, std::vector<std::string>&)>;

// ---- registries ---------------------------------------------------------------

using ModPluginCallback = void (*)();
using ModFunctionEntryCallback = void (*)(uint32_t* registers, uint32_t address);

struct RegisteredPlugin {
  ModPluginCallback activation = nullptr;
  ModPluginCallback vblank = nullptr;
};

struct FunctionEntryPlugin {
  std::string id;
  uint32_t address = 0;
  ModFunctionEntryCallback callback = nullptr;
};

std::map<std::string, RegisteredPlugin>& registered_plugins();
std::vector<FunctionEntryPlugin>& function_entry_plugins();
std::map<std::string, ModBuiltinResolver>& builtin_resolvers();

// False for a null callback, an id that fails valid_id, or a slot already
// taken (the first registration stays).
bool mod_register_activation_plugin(const std::string& id, ModPluginCallback callback);
bool mod_register_vblank_plugin(const std::string& id, ModPluginCallback callback);
bool mod_plugin_registered(const std::string& id);
void mod_invoke_activation_plugin(const std::string& id);
void mod_invoke_vblank_plugin(const std::string& id);
bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolver resolver);
void mod_clear_plugins_for_tests();
void mod_clear_builtin_resolvers_for_tests();

// ---- plan identity ------------------------------------------------------------

std::string hex_bytes(const std::vector<uint8_t>& bytes);
// The plan as canonical lines; its SHA-256 is the plan id.
std::string canonical_resolution(const std::vector<const ModPackage*>& packages,
                                 const std::map<std::string, ModSelection>& selections,
                                 const std::vector<ModResolution::Write>& writes,
                                 const std::vector<ModResolution::Overlay>& overlays,
                                 const std::vector<ModResolution::DerivedDisc>& derived_discs,
                                 const std::vector<ModResolution::Plugin>& plugins,
                                 const std::vector<ModResolution::Resource>& resources,
                                 const std::string& source_disc_sha256);

}  // namespace TessarinV4
