// The plugin interface and the calls that run plugins of the installed plan.
#include "mods/mod_plugin_api.h"

#include <cstring>

#include "mods/gpu_mod_hooks.h"
#include "mods/mod_runtime.h"
#include "mods/mod_runtime_state.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/display_info.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/widescreen/gpu_ws.h"

using TessarinV4::mod_runtime_state;

namespace {

bool plan_installed() {
  const auto& s = mod_runtime_state();
  return s.initialized && s.plan.ok;
}

// Each callback runs with its own plan entry as the current plugin.
void run_plan_plugins(void (*invoke)(const std::string&)) {
  auto& s = mod_runtime_state();
  if (!plan_installed()) return;
  for (const auto& plugin : s.plan.plugins) {
    s.current_plugin = &plugin;
    invoke(plugin.id);
    s.current_plugin = nullptr;
  }
}

// The whole text and its NUL, or nothing.
int copy_out(const std::string& text, char* out, uint32_t out_size) {
  if (text.empty() || uint64_t(out_size) < uint64_t(text.size()) + 1) return 0;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}

int display_field(int32_t GpuDisplayInfo::*field) {
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  return info.*field;
}

}  // namespace

void mod_runtime_activate_plugins(void) { run_plan_plugins(TessarinV4::mod_invoke_activation_plugin); }

void mod_runtime_on_vblank() { run_plan_plugins(TessarinV4::mod_invoke_vblank_plugin); }

void psx_mod_function_entry(uint32_t* regs, uint32_t pc) {
  if (!regs) return;
  for (const auto& entry : TessarinV4::function_entry_plugins())
    if (entry.address == pc) entry.callback(regs, pc);
}

int psx_mod_register_activation_plugin(const char* id, PsxModCallback callback) {
  return id && TessarinV4::mod_register_activation_plugin(id, callback) ? 1 : 0;
}

int psx_mod_register_vblank_plugin(const char* id, PsxModCallback callback) {
  return id && TessarinV4::mod_register_vblank_plugin(id, callback) ? 1 : 0;
}

int psx_mod_register_function_entry_plugin(const char* id, uint32_t address, PsxModEntryCallback callback) {
  if (!id || !*id || address == 0 || !callback) return 0;
  auto& entries = TessarinV4::function_entry_plugins();
  for (const auto& e : entries)
    if (e.id == id && e.address == address) return 0;
  entries.push_back({id, address, callback});
  return 1;
}

int psx_mod_option_value(const char* package_id, const char* feature_id, const char* option_id, char* out,
                         uint32_t out_size) {
  if (out && out_size) out[0] = 0;
  if (!package_id || !feature_id || !option_id || !out || !out_size || !plan_installed()) return 0;
  return copy_out(mod_runtime_state().manager.feature_option_value(package_id, feature_id, option_id), out,
                  out_size);
}

int psx_mod_current_resource_path(const char* resource_id, char* out, uint32_t out_size) {
  if (out && out_size) out[0] = 0;
  const auto& s = mod_runtime_state();
  if (!resource_id || !*resource_id || !out || !out_size || !plan_installed() || !s.current_plugin) return 0;
  for (const auto& r : s.plan.resources)
    if (r.package_id == s.current_plugin->package_id && r.feature_id == s.current_plugin->feature_id &&
        r.id == resource_id)
      return copy_out(r.path.string(), out, out_size);
  return 0;
}

int psx_mod_game_started() { return fntrace_is_game_started(); }

uint32_t psx_mod_read_byte(uint32_t address) { return psx_read_byte(address) & 0xFFu; }
uint32_t psx_mod_read_half(uint32_t address) { return psx_read_half(address) & 0xFFFFu; }
uint32_t psx_mod_read_word(uint32_t address) { return psx_read_word(address); }
void psx_mod_write_byte(uint32_t address, uint8_t value) { psx_write_byte(address, value); }
void psx_mod_write_half(uint32_t address, uint16_t value) { psx_write_half(address, value); }
void psx_mod_write_word(uint32_t address, uint32_t value) { psx_write_word(address, value); }

void psx_mod_write_code_word(uint32_t address, uint32_t value) {
  psx_write_word(address, value);
  dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, 4);
}

uint32_t psx_mod_alloc_guest_memory(uint32_t size, uint32_t alignment) { return psx_mod_memory_alloc(size, alignment); }
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t size, uint32_t alignment) {
  return psx_mod_gpu_dma_memory_alloc(size, alignment);
}

int psx_mod_widescreen_x_margin() { return psx_ws_x_margin(); }
int psx_mod_display_width() { return display_field(&GpuDisplayInfo::width); }
int psx_mod_display_height() { return display_field(&GpuDisplayInfo::height); }
