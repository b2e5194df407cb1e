#include "frontend/text_image_guard.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "runtime/core/code_guards.h"
#include "runtime/devices/iso_reader.h"

namespace {

constexpr uint32_t kExeHeaderBytes = 2048;

// The text after the last slash or backslash.
std::string leaf_name(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Hands the bytes over for good: the execution core keeps the buffer.
void register_image(uint32_t phys, std::vector<uint8_t>&& bytes) {
  auto* kept = new (std::nothrow) std::vector<uint8_t>(std::move(bytes));
  if (!kept) return;
  dirty_ram_register_text_image(phys, kept->data(), uint32_t(kept->size()));
}

bool arm_from_local(const std::string& exe_path, uint32_t load_address) {
  std::ifstream f(exe_path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  const std::streamoff size = f.tellg();
  if (size <= std::streamoff(kExeHeaderBytes) || size > std::streamoff(kTextImageMaxFileBytes)) return false;
  std::vector<uint8_t> text;
  try {
    text.resize(size_t(size) - kExeHeaderBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  f.seekg(kExeHeaderBytes);
  if (!f || !f.read(reinterpret_cast<char*>(text.data()), std::streamsize(text.size()))) return false;
  const uint32_t length = uint32_t(text.size());
  register_image(load_address & 0x1FFFFFFFu, std::move(text));
  std::printf("tessarin: text image guard armed (0x%08X..0x%08X, local EXE)\n", load_address, load_address + length);
  return true;
}

// The boot file named after "cdrom:" in SYSTEM.CNF (scheme in any case;
// leading slashes skipped; the name keeps its case and stops at a blank, a
// line end or ';'), without its folder.
std::string boot_name_from_system_cnf(PS1::ISOReader& iso) {
  char text[2048] = {};
  const uint64_t got = iso.ReadFile("SYSTEM.CNF", reinterpret_cast<uint8_t*>(text), sizeof text - 1);
  if (got == 0) return {};
  const size_t n = size_t(got);
  std::string lower(text, n);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("cdrom:");
  if (at == std::string::npos) return {};
  at += 6;
  while (at < n && (text[at] == '/' || text[at] == '\\')) ++at;
  std::string name;
  while (at < n && name.size() <= 64) {
    const char c = text[at++];
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
    name += c;
  }
  return leaf_name(name);
}

bool arm_from_disc(const std::string& exe_path, uint32_t load_address, const std::string& disc_path) {
  if (disc_path.empty()) return false;
  PS1::ISOReader iso;
  if (!iso.Open(disc_path)) return false;
  PS1::ISOFileEntry entry;
  std::string boot = exe_path.empty() ? std::string() : leaf_name(exe_path);
  if (boot.empty() || !iso.FindFile(boot, entry)) {
    const std::string named = boot_name_from_system_cnf(iso);
    if (!named.empty() && iso.FindFile(named, entry)) boot = named;
  }
  if (boot.empty() || !iso.FindFile(boot, entry) || entry.size <= kExeHeaderBytes) return false;
  // The directory entry's size is the disc's word: an executable larger than
  // RAM and its header is not one, and must not make us allocate gigabytes.
  if (entry.size > kTextImageMaxFileBytes) {
    std::printf("tessarin: boot file %s on the disc claims %u bytes; not read for the text image guard\n",
                boot.c_str(), entry.size);
    return false;
  }
  std::vector<uint8_t> file;
  try {
    file.resize(entry.size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const uint64_t got = iso.ReadFile(boot, file.data(), file.size());
  if (got <= kExeHeaderBytes) return false;
  std::vector<uint8_t> text(file.begin() + kExeHeaderBytes, file.begin() + ptrdiff_t(got));
  const uint32_t length = uint32_t(text.size());
  register_image(load_address & 0x1FFFFFFFu, std::move(text));
  std::printf("tessarin: text image guard armed (0x%08X..0x%08X, disc %s)\n", load_address, load_address + length,
              boot.c_str());
  return true;
}

}  // namespace

void arm_text_image_guard(const char* exe_path, uint32_t load_address, const char* disc_path) {
  const std::string exe = exe_path ? exe_path : "";
  if (!exe.empty() && arm_from_local(exe, load_address)) return;
  if (arm_from_disc(exe, load_address, disc_path ? disc_path : "")) return;
  std::printf("tessarin: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 native "
              "text dispatch will be conservative\n");
}
