#include "platform/png_writer.h"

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
}  // namespace

bool platform_png_encode_rgb(int width, int height, const uint8_t* rgb, size_t stride,
                             std::vector<uint8_t>& out, std::string* error) {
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
  if (!stbi_write_png_to_func(append, &out, width, height, 3, rgb, static_cast<int>(stride)) ||
      out.empty()) {
    out.clear();
    set_error(error, "PNG encoding failed");
    return false;
  }
  return true;
}

bool platform_png_write_rgb(const std::filesystem::path& path, int width, int height,
                            const uint8_t* rgb, size_t stride, std::string* error) {
  std::vector<uint8_t> png;
  if (!platform_png_encode_rgb(width, height, rgb, stride, png, error)) return false;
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
