#include "platform/png_writer.h"

#include <array>
#include <cstring>
#include <new>

#include "platform/fs.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace {
void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// stb takes the stride as an int and the whole image must fit its int sizes.
constexpr int64_t kMaxSide = 1 << 15;
// A stored deflate block holds at most this many bytes.
constexpr size_t kStoredBlock = 65535;

// The PNG and zlib CRC-32 (reflected polynomial 0xEDB88320), table built once.
uint32_t png_crc(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Adler-32 with the sums reduced every 5,552 bytes (the most that cannot
// overflow 32 bits before the reduction).
uint32_t adler32(const uint8_t* data, size_t size) {
  uint32_t a = 1, b = 0;
  while (size > 0) {
    const size_t n = size < 5552 ? size : 5552;
    for (size_t i = 0; i < n; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521u;
    b %= 65521u;
    data += n;
    size -= n;
  }
  return (b << 16) | a;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

// One chunk: length, type, data, CRC-32 of type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  put_be32(out, uint32_t(size));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  put_be32(out, png_crc(out.data() + at, size + 4));
}

// RGB truecolour, 8 bits, no filter, the rows in stored deflate blocks.
bool encode_stored(int width, int height, const uint8_t* rgb, size_t stride, std::vector<uint8_t>& out,
                   std::string* error) {
  const size_t row = size_t(width) * 3;
  const size_t filtered_size = (row + 1) * size_t(height);
  if (filtered_size > size_t(1) << 30) {
    set_error(error, "image size not supported");
    return false;
  }
  std::vector<uint8_t> filtered;
  std::vector<uint8_t> zlib;
  try {
    filtered.resize(filtered_size);
    zlib.reserve(filtered_size + (filtered_size + kStoredBlock - 1) / kStoredBlock * 5 + 6);
    out.reserve(zlib.capacity() + 57);
  } catch (const std::bad_alloc&) {
    set_error(error, "out of memory");
    return false;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* o = filtered.data() + size_t(y) * (row + 1);
    o[0] = 0;  // filter type none
    std::memcpy(o + 1, rgb + size_t(y) * stride, row);
  }
  zlib.push_back(0x78);
  zlib.push_back(0x01);
  for (size_t at = 0; at < filtered_size; at += kStoredBlock) {
    const size_t n = filtered_size - at < kStoredBlock ? filtered_size - at : kStoredBlock;
    zlib.push_back(at + n == filtered_size ? 1 : 0);
    zlib.push_back(uint8_t(n));
    zlib.push_back(uint8_t(n >> 8));
    zlib.push_back(uint8_t(~n));
    zlib.push_back(uint8_t(~n >> 8));
    zlib.insert(zlib.end(), filtered.begin() + ptrdiff_t(at), filtered.begin() + ptrdiff_t(at + n));
  }
  put_be32(zlib, adler32(filtered.data(), filtered_size));

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  out.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  put_be32(header, uint32_t(width));
  put_be32(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  put_chunk(out, "IHDR", header.data(), header.size());
  put_chunk(out, "IDAT", zlib.data(), zlib.size());
  put_chunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool platform_png_encode_rgb(int width, int height, const uint8_t* rgb, size_t stride,
                             std::vector<uint8_t>& out, std::string* error, PngMode mode) {
  out.clear();
  if (width <= 0 || height <= 0 || !rgb) {
    set_error(error, "empty image");
    return false;
  }
  if (width > kMaxSide || height > kMaxSide || stride < size_t(width) * 3 ||
      stride > size_t(1) << 30) {
    set_error(error, "image size not supported");
    return false;
  }
  if (mode == PngMode::stored) return encode_stored(width, height, rgb, stride, out, error);
  if (!stbi_write_png_to_func(append, &out, width, height, 3, rgb, static_cast<int>(stride)) ||
      out.empty()) {
    out.clear();
    set_error(error, "PNG encoding failed");
    return false;
  }
  return true;
}

bool platform_png_write_rgb(const std::filesystem::path& path, int width, int height,
                            const uint8_t* rgb, size_t stride, std::string* error, PngMode mode) {
  std::vector<uint8_t> png;
  if (!platform_png_encode_rgb(width, height, rgb, stride, png, error, mode)) return false;
  return platform_atomic_replace(path, png.data(), png.size(), true, error);
}

bool platform_png_write_argb32(const std::filesystem::path& path, int width, int height,
                               const uint32_t* pixels, size_t pitch_bytes, std::string* error) {
  if (width <= 0 || height <= 0 || !pixels) {
    set_error(error, "empty image");
    return false;
  }
  if (width > kMaxSide || height > kMaxSide || pitch_bytes < size_t(width) * 4) {
    set_error(error, "image size not supported");
    return false;
  }
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                        size_t(y) * pitch_bytes);
    uint8_t* o = rgb.data() + size_t(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      uint32_t p = row[x];
      o[3 * x] = static_cast<uint8_t>(p >> 16);
      o[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      o[3 * x + 2] = static_cast<uint8_t>(p);
    }
  }
  return platform_png_write_rgb(path, width, height, rgb.data(), size_t(width) * 3, error);
}
