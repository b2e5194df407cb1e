#pragma once
// Disc identity: is this a readable PlayStation data disc, which game (boot
// serial, volume identifier, region), the expected dump (serial, CRC-32), and
// what its table of contents looks like (TOC fingerprint, netplay expectation).
#include <cstdint>
#include <filesystem>
#include <string>

namespace TessarinV4 {

struct NetplayDiscExpect {
  bool require_cue = false;
  int32_t required_tracks = 0;
  bool has_leadout = false;
  uint32_t required_leadout_lba = 0;
  std::string required_fp;
};

struct DiscIdentity {
  bool opened = false;
  bool iso9660 = false;
  std::string volume_id;
  std::string boot_serial;
  std::string region;
  bool has_expected_serial = false;
  bool serial_matches = false;
  bool crc_computed = false;
  uint32_t crc = 0;
  bool crc_expected = false;
  bool crc_matches = false;
  bool used_cue = false;
  bool cue_fell_back = false;
  bool redirected_to_cue = false;
  bool toc_opened = false;
  int32_t tracks = 0;
  uint32_t leadout_lba = 0;
  std::string toc_fingerprint;
  bool netplay_ok = true;
  std::string netplay_message;
  std::string error;
  ~DiscIdentity() = default;
};

DiscIdentity identify_disc(const std::filesystem::path& image, const std::string& expected_serial,
                           uint32_t expected_crc, bool has_expected_crc, bool compute_crc,
                           const NetplayDiscExpect* expect);
void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& expect);

// Exposed for tests: the boot serial found in a byte buffer, and the region of a serial.
std::string disc_scan_boot_serial(const uint8_t* data, size_t n);
std::string disc_region_from_serial(const std::string& serial);

}  // namespace TessarinV4

namespace PS1 {
class ISOReader;
}
namespace TessarinV4 {
// The canonical TOC text of an open reader, as the fingerprint hashes it.
std::string disc_toc_text(const PS1::ISOReader& reader);
}  // namespace TessarinV4
