#pragma once
// Turns the path the user chose into the path to mount and the file that holds
// the data track, explaining any substitution in one sentence.
#include <filesystem>
#include <string>

namespace TessarinV4 {

struct DiscPathResolution {
  std::filesystem::path requested;
  std::filesystem::path mount_path;
  std::filesystem::path data_path;
  bool used_cue = false;
  bool redirected_to_owning_cue = false;
  bool fell_back_to_image = false;
  std::string message;
  ~DiscPathResolution() = default;
};

DiscPathResolution resolve_disc_path(const std::filesystem::path& path);

}  // namespace TessarinV4
