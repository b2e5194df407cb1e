#pragma once
// A small ZIP writer for tests: well-formed archives, and hostile ones whose
// records lie (sizes, checksums, offsets, flags, names).
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zip_writer {

struct Entry {
  Entry(std::string entry_name, std::string entry_data, bool deflated = true)
      : name(std::move(entry_name)), data(std::move(entry_data)), deflate(deflated) {}
  std::string name;
  std::string data;
  bool deflate = true;
  // Overrides of what the central directory says.
  std::optional<uint32_t> crc, compressed_size, uncompressed_size, local_offset;
  uint16_t flags = 0;
  uint16_t method_override = 0xFFFF;
};

inline void put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string raw_deflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, uLong(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The archive, with `comment` after the end record and `tail` after that.
inline std::string build(const std::vector<Entry>& entries, const std::string& comment = "",
                         const std::string& tail = "") {
  std::string out, directory;
  for (const Entry& e : entries) {
    const std::string stored = e.deflate ? raw_deflate(e.data) : e.data;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    const uint16_t method = e.method_override != 0xFFFF ? e.method_override : (e.deflate ? 8 : 0);
    const uint32_t offset = uint32_t(out.size());
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, method);
    put32(out, 0);
    put32(out, crc);
    put32(out, uint32_t(stored.size()));
    put32(out, uint32_t(e.data.size()));
    put16(out, uint32_t(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += stored;
    put32(directory, 0x02014B50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, e.flags);
    put16(directory, method);
    put32(directory, 0);
    put32(directory, e.crc.value_or(crc));
    put32(directory, e.compressed_size.value_or(uint32_t(stored.size())));
    put32(directory, e.uncompressed_size.value_or(uint32_t(e.data.size())));
    put16(directory, uint32_t(e.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, e.local_offset.value_or(offset));
    directory += e.name;
  }
  const uint32_t directory_offset = uint32_t(out.size());
  out += directory;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint32_t(entries.size()));
  put16(out, uint32_t(entries.size()));
  put32(out, uint32_t(directory.size()));
  put32(out, directory_offset);
  put16(out, uint32_t(comment.size()));
  out += comment;
  out += tail;
  return out;
}

}  // namespace zip_writer
