#include "handwritten/install.h"

#include <sstream>

#include "platform/fs.h"
#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"

namespace {
HwTables s_tables;
bool s_installed = false;
std::vector<const HwFunction*> s_functions;

std::vector<std::string> split_names(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}
}  // namespace

HwImages hw_machine_images() {
  HwImages img;
  if (text_ref_image && text_ref_hi > text_ref_lo) {
    img.text = text_ref_image;
    img.text_lo = text_ref_lo;
    img.text_size = text_ref_hi - text_ref_lo;
  }
  const uint8_t* rom = memory_get_bios_ptr();
  if (rom) {
    // An all-zero ROM is no BIOS image (the machine's default).
    bool any = false;
    for (uint32_t i = 0; i < PSX_BIOS_SIZE && !any; i += 4096) any = rom[i] | rom[i + 1] | rom[i + 2] | rom[i + 3];
    if (any || memory_get_bios_checksum() != 0) {
      img.rom = rom;
      img.rom_size = PSX_BIOS_SIZE;
    }
  }
  return img;
}

HwResolveOptions hw_options_from_switches(const std::filesystem::path& refused_list) {
  HwResolveOptions opt;
  opt.enabled = psx_switches().handwritten;
  for (const std::string& n : split_names(psx_switches().handwritten_refuse)) opt.refuse.insert(n);
  if (!refused_list.empty()) opt.refused_before = hw_read_refused_list(refused_list);
  return opt;
}

const HwTables& hw_install(const std::vector<const HwFunction*>& functions, const HwImages& images,
                           const HwResolveOptions& options, const std::map<std::string, std::string>& image_refusals) {
  hw_uninstall();
  s_functions = functions;
  HwResolveOptions opt = options;
  for (const auto& [name, reason] : image_refusals) opt.refused_before.insert(name);
  s_tables = hw_resolve(functions, images, opt);
  // The refusals kept for an image say so, not that of the persisted list.
  for (HwVerdict& v : s_tables.verdicts) {
    const auto it = image_refusals.find(v.fn->name);
    if (it != image_refusals.end() && v.status == HW_REFUSED && !options.refused_before.count(v.fn->name) &&
        v.reason == "refused by the verifier in an earlier run")
      v.reason = it->second;
  }
  s_installed = true;
  psx_game_tables_install(s_tables.game_rows.empty() ? nullptr : s_tables.game_rows.data(),
                          static_cast<uint32_t>(s_tables.game_rows.size()),
                          s_tables.game_ranges.empty() ? nullptr : s_tables.game_ranges.data(),
                          static_cast<uint32_t>(s_tables.game_ranges.size()));
  psx_bios_tables_install(s_tables.bios_rows.empty() ? nullptr : s_tables.bios_rows.data(),
                          static_cast<uint32_t>(s_tables.bios_rows.size()));
  psx_bios_set_kernel_bodies(s_tables.kernel_bodies.empty() ? nullptr : s_tables.kernel_bodies.data(),
                             static_cast<uint32_t>(s_tables.kernel_bodies.size()));
  return s_tables;
}

const HwTables* hw_installed() { return s_installed ? &s_tables : nullptr; }
const std::vector<const HwFunction*>& hw_installed_functions() { return s_functions; }

void hw_uninstall() {
  if (!s_installed) return;
  psx_game_tables_install(nullptr, 0, nullptr, 0);
  psx_bios_tables_install(nullptr, 0);
  psx_bios_set_kernel_bodies(nullptr, 0);
  for (const HwFunction* f : s_functions) f->res->accepted = 0;
  s_tables = HwTables{};
  s_functions.clear();
  s_installed = false;
}

// The list names at most every declared function, one short line each.
constexpr uint64_t kRefusedListMaxBytes = 4u << 20;

namespace {

std::set<std::string> refused_names(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t end = line.find_first_of(" \t\r");
    const std::string name = line.substr(0, end);
    if (!name.empty()) out.insert(name);
  }
  return out;
}

}  // namespace

std::set<std::string> hw_read_refused_list(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, bytes, kRefusedListMaxBytes)) return {};
  return refused_names(std::string(bytes.begin(), bytes.end()));
}

bool hw_add_to_refused_list(const std::filesystem::path& path, const std::string& name, const std::string& reason) {
  std::vector<uint8_t> bytes;
  std::string text;
  if (platform_read_file(path, bytes, kRefusedListMaxBytes)) {
    text.assign(bytes.begin(), bytes.end());
  } else if (platform_path_exists(path)) {
    return false;  // a list that is there but cannot be read is never replaced
  }
  if (refused_names(text).count(name)) return true;
  if (text.empty())
    text = "# Hand-written functions the verifier found to differ from your files; they run interpreted.\n"
           "# Delete a line (or the file) to try one natively again.\n";
  else if (text.back() != '\n')
    text += '\n';
  std::string one_line = reason;
  for (char& c : one_line)
    if (c == '\n' || c == '\r') c = ' ';
  text += name + "\t" + one_line + "\n";
  return platform_atomic_replace(path, text, true, nullptr);
}
