#pragma once
// A real ISO 9660 disc for the tests of the BIOS's file system and CD-ROM
// device: the test disc genisoimage builds (tests/support/disc_fixtures), or a
// deep tree built the same way, served sector by sector through a stub of the
// sector read; the image's three texts (the identifier, the separator, the
// version suffix) placed in the ROM; and the disc's path table and directory
// records read back here, independently, for what the tests expect.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/hw_harness.h"

namespace iso_disc {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

inline std::vector<uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test disc's 2048-byte sectors.
inline const std::vector<uint8_t>& game_disc() {
  static const std::vector<uint8_t> bytes = read_file(test_support::disc_set().iso);
  return bytes;
}

// A disc whose tree nests eight directories A/B/C/D/E/F/G/H, each holding one
// file X.BIN (genisoimage -D keeps the deep tree as it is).
inline const std::vector<uint8_t>& deep_disc() {
  static const std::vector<uint8_t> bytes = [] {
    const std::filesystem::path dir = test_support::cached_fixture("bios_cdrom_deep", [](const std::filesystem::path& d) {
      std::filesystem::path tree = d / "tree";
      std::filesystem::create_directories(tree);
      std::filesystem::path at = tree;
      for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"}) {
        at /= name;
        std::filesystem::create_directories(at);
        std::ofstream(at / "X.BIN") << name;
      }
      return test_support::run_command({"genisoimage", "-quiet", "-D", "-o", (d / "deep.iso").string(),
                                        tree.string()}) == 0;
    });
    return read_file(dir / "deep.iso");
  }();
  return bytes;
}

inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The texts the image holds for these routines: word by word into the ROM.
inline void rom_text(test_support::HwHarnessOptions& o, uint32_t addr, const std::string& text, uint32_t room) {
  std::vector<uint8_t> b(room, 0);
  std::memcpy(b.data(), text.data(), std::min<size_t>(text.size(), room));
  for (uint32_t i = 0; i < room; i += 4) o.rom_words[addr + i] = le32(&b[i]);
}
inline test_support::HwHarnessOptions image_texts(const std::string& identifier = "CD001") {
  test_support::HwHarnessOptions o;
  rom_text(o, kIsoSeparator, "\\", 4);
  rom_text(o, kIsoIdentifier, identifier, 8);
  rom_text(o, kCdVersionSuffix, ";1", 4);
  return o;
}

// The sector read: count sectors from the logical sector into the destination,
// the count back (or -1 for the reads `failing` names, counting from 1). The
// library's block copy beside it copies byte by byte, as the library's does.
struct SectorReads {
  explicit SectorReads(HwHarness& h, const std::vector<uint8_t>* disc = &game_disc()) : h(h), disc(disc) {
    h.stub(kCdReadSectors, [this](CPUState& c) { read(c); });
    h.stub(kBlockCopy, [](CPUState& c) {
      for (uint32_t i = 0; i < c.gpr[a2]; i++) c.write_byte(c.gpr[a0] + i, c.read_byte(c.gpr[a1] + i));
      c.gpr[v0] = c.gpr[a0];
    });
  }
  void read(CPUState& c) {
    const uint32_t count = c.gpr[a0], first = c.gpr[a1], dest = c.gpr[a2];
    log.push_back({count, first, dest});
    if (failing.count(log.size()) || disc_gone) {
      c.gpr[v0] = 0xFFFFFFFFu;
      return;
    }
    for (uint32_t s = 0; s < count; s++) {
      const size_t at = size_t(first + s) * 2048;
      std::vector<uint8_t> sector(2048, 0);
      if (at + 2048 <= disc->size()) std::memcpy(sector.data(), disc->data() + at, 2048);
      for (const auto& [offset, byte] : patches)
        if (offset >= at && offset < at + 2048) sector[offset - at] = byte;
      h.write_bytes(dest + s * 2048, sector);
    }
    c.gpr[v0] = short_by ? count - short_by : count;
  }
  struct Read {
    uint32_t count, first, dest;
  };
  HwHarness& h;
  const std::vector<uint8_t>* disc;
  std::vector<Read> log;
  std::set<size_t> failing;                   // reads that fail, by number
  std::vector<std::pair<size_t, uint8_t>> patches;  // bytes of the disc changed, by offset
  bool disc_gone = false;
  uint32_t short_by = 0;
};

// The disc's structure as ISO 9660 lays it out.
struct PathRecord {
  std::string name;
  uint32_t extent, parent;
};
struct DirRecord {
  std::string name;
  uint32_t extent, size;
};
inline uint32_t volume_space(const std::vector<uint8_t>& d) { return le32(&d[16 * 2048 + 80]); }
inline uint32_t path_table_sector(const std::vector<uint8_t>& d) { return le32(&d[16 * 2048 + 140]); }
inline std::vector<PathRecord> path_table(const std::vector<uint8_t>& d) {
  std::vector<PathRecord> out;
  const size_t base = size_t(path_table_sector(d)) * 2048;
  for (size_t at = base; at < base + 2048 && d[at] != 0;) {
    const uint32_t len = d[at];
    out.push_back({std::string(reinterpret_cast<const char*>(&d[at + 8]), len), le32(&d[at + 2]),
                   uint32_t(d[at + 6]) + d[at + 7]});
    at += 8 + len + (len & 1);
  }
  return out;
}
inline std::vector<DirRecord> directory(const std::vector<uint8_t>& d, uint32_t extent) {
  std::vector<DirRecord> out;
  const size_t base = size_t(extent) * 2048;
  for (size_t at = base; at < base + 2048 && d[at] != 0; at += d[at])
    out.push_back({std::string(reinterpret_cast<const char*>(&d[at + 33]), d[at + 32]), le32(&d[at + 2]),
                   le32(&d[at + 10])});
  return out;
}
// The path table number (from 1) of a directory by its path from the root.
inline uint32_t directory_number(const std::vector<uint8_t>& d, const std::vector<std::string>& path) {
  const std::vector<PathRecord> table = path_table(d);
  uint32_t number = 1;
  for (const std::string& part : path) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < table.size() && !found; i++)
      if (table[i].parent == number && table[i].name == part && i > 0) found = i + 1;
    number = found;
  }
  return number;
}
inline uint32_t directory_extent(const std::vector<uint8_t>& d, const std::vector<std::string>& path) {
  return path_table(d)[directory_number(d, path) - 1].extent;
}
// A file's record in its directory, and its index there.
inline DirRecord file_record(const std::vector<uint8_t>& d, const std::vector<std::string>& dir, const std::string& name,
                             uint32_t* index = nullptr) {
  const std::vector<DirRecord> records = directory(d, directory_extent(d, dir));
  for (uint32_t i = 0; i < records.size(); i++)
    if (records[i].name == name) {
      if (index) *index = i;
      return records[i];
    }
  return {};
}

}  // namespace iso_disc
