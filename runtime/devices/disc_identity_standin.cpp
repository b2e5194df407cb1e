// Stand-in until disc identity exists: an image counts as opened when its
// file can be read; nothing else is known about it.
#include <fstream>

#include "runtime/devices/disc_identity.h"

namespace TessarinV4 {

DiscIdentity identify_disc(const std::filesystem::path& image, const std::string& expected_serial, uint32_t,
                           bool has_expected_crc, bool, const NetplayDiscExpect*) {
  DiscIdentity id;
  id.has_expected_serial = !expected_serial.empty();
  id.crc_expected = has_expected_crc;
  std::ifstream f(image, std::ios::binary);
  id.opened = bool(f) && f.peek() != std::ifstream::traits_type::eof();
  if (!id.opened) id.error = "The disc image could not be opened.";
  id.netplay_ok = false;
  return id;
}

void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect&) { id.netplay_ok = false; }
std::string disc_scan_boot_serial(const uint8_t*, size_t) { return {}; }
std::string disc_region_from_serial(const std::string&) { return {}; }
std::string disc_toc_text(const PS1::ISOReader&) { return {}; }

}  // namespace TessarinV4
