#include "handwritten/image_verdicts.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/fs.h"
#include "runtime/devices/psx_sha256.h"

namespace {

// A verdict file names at most every declared function, one short line each.
constexpr uint64_t kVerdictFileMaxBytes = 4u << 20;

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

}  // namespace

std::string hw_sha256_hex(const uint8_t* data, uint64_t size) {
  uint8_t digest[32];
  psx_sha256_compute(data, size, digest);
  char text[65];
  for (int i = 0; i < 32; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return std::string(text, 64);
}

void HwImageVerdicts::open(const std::filesystem::path& state_dir, const uint8_t* image, uint64_t size,
                           const std::string& what) {
  verdicts_.clear();
  dirty_ = false;
  what_ = what;
  sha256_ = hw_sha256_hex(image, size);
  path_ = state_dir / "handwritten" / (sha256_ + ".txt");
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path_, bytes, kVerdictFileMaxBytes)) return;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    const std::string name = line.substr(0, tab);
    const size_t tab2 = line.find('\t', tab + 1);
    const std::string status = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
    HwImageVerdict v;
    if (status == "refused") {
      v.refused = true;
      v.reason = tab2 == std::string::npos ? std::string() : line.substr(tab2 + 1);
    } else if (status == "verified") {
      v.matching_runs = UINT32_MAX;
    } else {
      char* end = nullptr;
      const unsigned long n = std::strtoul(status.c_str(), &end, 10);
      if (status.empty() || *end != '\0' || n > 1000000) continue;
      v.matching_runs = uint32_t(n);
    }
    verdicts_[name] = v;
  }
}

const HwImageVerdict* HwImageVerdicts::find(const std::string& name) const {
  const auto it = verdicts_.find(name);
  return it == verdicts_.end() ? nullptr : &it->second;
}

void HwImageVerdicts::note_match(const std::string& name, uint32_t needed) {
  HwImageVerdict& v = verdicts_[name];
  if (v.refused || v.matching_runs == UINT32_MAX) return;
  ++v.matching_runs;
  dirty_ = true;
  if (v.matching_runs >= needed) {
    v.matching_runs = UINT32_MAX;
    save();
  }
}

void HwImageVerdicts::note_refused(const std::string& name, const std::string& reason) {
  HwImageVerdict& v = verdicts_[name];
  if (v.refused) return;
  v.refused = true;
  v.reason = one_line(reason);
  dirty_ = true;
  save();
}

bool HwImageVerdicts::save() {
  if (!dirty_ || path_.empty()) return true;
  std::string text = "# Hand-written functions checked against " + what_ + " with SHA-256 " + sha256_ + ".\n" +
                     "# verified: runs natively from its first call; refused: runs interpreted from the image;\n" +
                     "# a number: the runs seen to match so far. Delete a line (or the file) to check one again.\n";
  for (const auto& [name, v] : verdicts_) {
    if (v.refused) text += name + "\trefused\t" + v.reason + "\n";
    else if (v.matching_runs == UINT32_MAX) text += name + "\tverified\n";
    else if (v.matching_runs > 0) text += name + "\t" + std::to_string(v.matching_runs) + "\n";
  }
  // The state folder is made at start-up; one that is gone by now (a test's
  // folder at exit) is not made again.
  std::error_code ec;
  if (!std::filesystem::is_directory(path_.parent_path().parent_path(), ec)) return false;
  std::filesystem::create_directory(path_.parent_path(), ec);
  if (!platform_atomic_replace(path_, text, true, nullptr)) {
    std::fprintf(stderr, "tessarin: could not write %s\n", path_.string().c_str());
    return false;
  }
  dirty_ = false;
  return true;
}
