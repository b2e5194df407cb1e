// BIOS image lookup: a missing image is replaced by another image of the same
// console model (the token after the last "-" of the file name) found beside it.
#include "config/config_loader.h"

namespace fs = std::filesystem;

namespace TessarinV4 {

std::string bios_model_token(const fs::path& path) {
  const std::string stem = path.filename().stem().string();
  const size_t dash = stem.rfind('-');
  std::string token = dash == std::string::npos ? stem : stem.substr(dash + 1);
  for (char& c : token)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return token;
}

fs::path find_bios_by_token(const fs::path& folder, const std::string& token) {
  std::error_code ec;
  if (folder.empty() || token.empty() || !fs::is_directory(folder, ec)) return {};
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;  // follows links
    std::string ext = it->path().extension().string();
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (ext != ".bin" && ext != ".rom") continue;
    if (bios_model_token(it->path()) == token) return it->path();
  }
  return {};
}

fs::path resolve_bios_rom(const fs::path& requested) {
  if (requested.empty()) return {};
  std::error_code ec;
  if (fs::exists(requested, ec) && !fs::is_directory(requested, ec)) return requested;
  const std::string token = bios_model_token(requested);
  const fs::path parent = requested.parent_path();
  fs::path hit = find_bios_by_token(parent, token);
  if (hit.empty()) hit = find_bios_by_token(parent / "bios", token);
  return hit.empty() ? requested : hit;
}

}  // namespace TessarinV4
