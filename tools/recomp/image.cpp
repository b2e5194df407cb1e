#include "tools/recomp/image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace recomp {
namespace {

uint32_t rd32(const std::vector<uint8_t>& f, size_t off) {
  if (off + 4 > f.size()) throw std::runtime_error("truncated input");
  return (uint32_t)f[off] | ((uint32_t)f[off + 1] << 8) | ((uint32_t)f[off + 2] << 16) |
         ((uint32_t)f[off + 3] << 24);
}
uint16_t rd16(const std::vector<uint8_t>& f, size_t off) {
  if (off + 2 > f.size()) throw std::runtime_error("truncated input");
  return (uint16_t)(f[off] | (f[off + 1] << 8));
}

// Guest images never exceed RAM: refuse anything larger before allocating.
constexpr uint32_t kMaxImage = 8u << 20;

}  // namespace

GuestImage load_raw(const std::vector<uint8_t>& file, uint32_t load_addr) {
  if (file.size() > kMaxImage) throw std::runtime_error("raw image larger than 8 MiB");
  if (load_addr & 3) throw std::runtime_error("load address is not word-aligned");
  GuestImage img;
  img.base = load_addr;
  img.bytes = file;
  img.bytes.resize((file.size() + 3) & ~size_t(3));
  img.text_lo = load_addr;
  img.text_hi = load_addr + (uint32_t)img.bytes.size();
  img.entry = load_addr;
  return img;
}

GuestImage load_psx_exe(const std::vector<uint8_t>& file) {
  if (file.size() < 0x800 || std::memcmp(file.data(), "PS-X EXE", 8) != 0)
    throw std::runtime_error("not a PS-X EXE");
  uint32_t pc0 = rd32(file, 0x10), t_addr = rd32(file, 0x18), t_size = rd32(file, 0x1C);
  if (t_size > kMaxImage || (t_addr & 3)) throw std::runtime_error("PS-X EXE header out of range");
  if (0x800ull + t_size > file.size()) throw std::runtime_error("PS-X EXE text is truncated");
  GuestImage img;
  img.base = t_addr;
  img.bytes.assign(file.begin() + 0x800, file.begin() + 0x800 + t_size);
  img.bytes.resize((t_size + 3) & ~3u);
  img.text_lo = t_addr;
  img.text_hi = t_addr + (uint32_t)img.bytes.size();
  img.entry = pc0;
  return img;
}

GuestImage load_elf(const std::vector<uint8_t>& f) {
  if (f.size() < 52 || std::memcmp(f.data(), "\x7F" "ELF", 4) != 0) throw std::runtime_error("not an ELF file");
  if (f[4] != 1 || f[5] != 1) throw std::runtime_error("ELF is not 32-bit little-endian");
  if (rd16(f, 18) != 8) throw std::runtime_error("ELF machine is not MIPS");
  GuestImage img;
  img.entry = rd32(f, 24);
  uint32_t phoff = rd32(f, 28), shoff = rd32(f, 32);
  uint16_t phentsize = rd16(f, 42), phnum = rd16(f, 44), shentsize = rd16(f, 46), shnum = rd16(f, 48);
  struct Seg { uint32_t vaddr, off, filesz, memsz, flags; };
  std::vector<Seg> segs;
  uint32_t lo = 0xFFFFFFFFu, hi = 0;
  for (uint32_t i = 0; i < phnum; i++) {
    size_t p = (size_t)phoff + (size_t)i * phentsize;
    if (rd32(f, p) != 1) continue;  // PT_LOAD only
    Seg s{rd32(f, p + 8), rd32(f, p + 4), rd32(f, p + 16), rd32(f, p + 20), rd32(f, p + 24)};
    if (s.memsz == 0) continue;
    if ((uint64_t)s.off + s.filesz > f.size()) throw std::runtime_error("ELF segment is truncated");
    if (s.memsz > kMaxImage || s.filesz > s.memsz) throw std::runtime_error("ELF segment out of range");
    segs.push_back(s);
    lo = std::min(lo, s.vaddr);
    hi = std::max(hi, s.vaddr + s.filesz);
  }
  if (segs.empty()) throw std::runtime_error("ELF has no loadable segment");
  if (hi - lo > kMaxImage || (lo & 3)) throw std::runtime_error("ELF segments span more than 8 MiB");
  img.base = lo;
  img.bytes.assign(((hi - lo) + 3) & ~3u, 0);
  img.text_lo = 0xFFFFFFFFu;
  img.text_hi = 0;
  for (const Seg& s : segs) {
    std::memcpy(img.bytes.data() + (s.vaddr - lo), f.data() + s.off, s.filesz);
    if (s.flags & 1) {  // PF_X
      img.text_lo = std::min(img.text_lo, s.vaddr);
      img.text_hi = std::max(img.text_hi, s.vaddr + s.filesz);
    }
  }
  if (img.text_hi == 0) throw std::runtime_error("ELF has no executable segment");
  // Executable sections narrow the text to code proper (read-only data shares the segment).
  uint32_t xlo = 0xFFFFFFFFu, xhi = 0;
  uint32_t symtab = 0, symsize = 0, strtab = 0, strsize = 0;
  for (uint32_t i = 0; i < shnum; i++) {
    size_t s = (size_t)shoff + (size_t)i * shentsize;
    uint32_t type = rd32(f, s + 4), flags = rd32(f, s + 8), addr = rd32(f, s + 12), off = rd32(f, s + 16),
             size = rd32(f, s + 20), link = rd32(f, s + 24);
    if (type == 1 && (flags & 4) && size) {  // PROGBITS, SHF_EXECINSTR
      xlo = std::min(xlo, addr);
      xhi = std::max(xhi, addr + size);
    }
    if (type == 2) {  // SYMTAB
      symtab = off;
      symsize = size;
      size_t l = (size_t)shoff + (size_t)link * shentsize;
      strtab = rd32(f, l + 16);
      strsize = rd32(f, l + 20);
    }
  }
  if (xhi > xlo && xlo >= img.text_lo && xhi <= img.text_hi) {
    img.text_lo = xlo;
    img.text_hi = (xhi + 3) & ~3u;
  }
  if ((uint64_t)symtab + symsize > f.size() || (uint64_t)strtab + strsize > f.size())
    throw std::runtime_error("ELF symbol table is truncated");
  for (uint32_t p = symtab; p + 16 <= symtab + symsize; p += 16) {
    uint32_t name = rd32(f, p), value = rd32(f, p + 4);
    uint8_t info = f[p + 12];
    uint8_t type = info & 15, bind = info >> 4;
    // Functions, and global labels of hand-written assembly.
    if (!(type == 2 || (type == 0 && bind == 1))) continue;
    if ((value & 3) || !img.in_text(value)) continue;
    std::string n;
    if (name < strsize) n = reinterpret_cast<const char*>(f.data() + strtab + name);
    if (n.size() > strsize) n.clear();
    img.funcs.emplace(value, n);
  }
  return img;
}

GuestImage load_image(const std::vector<uint8_t>& file, bool have_load_addr, uint32_t load_addr) {
  if (file.size() >= 4 && std::memcmp(file.data(), "\x7F" "ELF", 4) == 0) return load_elf(file);
  if (file.size() >= 8 && std::memcmp(file.data(), "PS-X EXE", 8) == 0) return load_psx_exe(file);
  if (!have_load_addr) throw std::runtime_error("raw input needs --load ADDRESS");
  return load_raw(file, load_addr);
}

}  // namespace recomp
