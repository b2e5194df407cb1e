#pragma once
// CUE sheet parser: FILE, TRACK, INDEX and PREGAP lines.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TessarinV4 {

struct CueFileRef {
  std::string name;             // as written, without quotes
  std::filesystem::path path;   // resolved next to the sheet
  bool is_binary = false;       // type word is BINARY (any case)
  bool exists = false;          // path named a regular file when parsed
};

struct CueTrack {
  int32_t number = 0;
  bool audio = false;
  uint64_t file_index = 0;   // FILE line in force at INDEX 01
  int32_t index01 = 0;       // frames from the start of that file
  int32_t index00 = 0;       // 0 without INDEX 00
  bool has_index00 = false;
  std::string type;          // TRACK type word as written, upper-cased (MODE2/2352, AUDIO, ...)
  int32_t pregap = 0;        // PREGAP frames (not stored in the file)
};

struct CueSheet {
  bool ok = false;
  std::vector<CueFileRef> files;
  std::vector<CueTrack> tracks;

  bool usable() const;
  bool has_non_binary_file() const;
  uint64_t data_file_index() const;
};

CueSheet parse_cue_sheet(const std::filesystem::path& sheet);
std::filesystem::path resolve_cue_relative_file(const std::filesystem::path& folder, const std::string& name);
bool path_has_extension_ci(const std::filesystem::path& p, const char* ext);

}  // namespace TessarinV4
