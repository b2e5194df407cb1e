#include "tests/mods/manifest_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_paths.h"

namespace manifest_fixtures {

namespace fs = std::filesystem;

std::string head(int format_version, const std::string& extra_root) {
  return "format_version = " + std::to_string(format_version) +
         "\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Package\"\n" + extra_root +
         "\n[[target]]\ngame_id = \"QRTV-51806\"\ndisc_sha256 = \"" + kDiscSha + "\"\n";
}

std::string feature_style(int format_version, const std::string& body, const std::string& extra_root) {
  return head(format_version, extra_root) + R"(
[[feature]]
id = "f"
name = "F"

[[feature]]
id = "g"
name = "G"

[[option]]
feature = "f"
id = "n"
label = "N"
type = "integer"
min = 0
max = 10
default = 0

[[option]]
feature = "f"
id = "even"
label = "Even"
type = "integer"
min = 0
max = 10
step = 2
default = 0

[[option]]
feature = "f"
id = "wide"
label = "Wide"
type = "integer"
min = 0
max = 65535
default = 0

[[option]]
feature = "f"
id = "b"
label = "B"
type = "boolean"

[[option]]
feature = "g"
id = "gn"
label = "GN"
type = "integer"
min = 0
max = 10
default = 0
)" + body;
}

std::string legacy(int format_version, const std::string& body, const std::string& extra_root) {
  return head(format_version, extra_root) + R"(
[[option]]
id = "n"
label = "N"
type = "integer"
min = 0
max = 10
default = 0

[[option]]
id = "b"
label = "B"
type = "boolean"
)" + body;
}

namespace {
void write(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << p;
}
}  // namespace

fs::path package_dir(const fs::path& dir, const std::string& manifest) {
  fs::create_directories(dir / "data");
  write(dir / "payload.bin", kPayload);
  write(dir / "payload2.bin", kPayload2);
  write(dir / "empty.bin", "");
  write(dir / "game.vcdiff", "\xD6\xC3\xC4");
  if (!manifest.empty()) write(dir / "manifest.toml", manifest);
  return dir;
}

std::string lui_ori_hex(int index) {
  static const std::vector<uint8_t> bin = test_support::guest_binary("mods_lui_ori");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  if (bin.size() < size_t(8 * (index + 1))) return out;
  for (int i = 0; i < 8; ++i) {
    const uint8_t b = bin[size_t(8 * index + i)];
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace manifest_fixtures
