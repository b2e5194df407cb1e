#include "frontend/image_decode.h"

#include <climits>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>

bool decode_image_rgba(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& rgba, int* width, int* height) {
  rgba.clear();
  if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  stbi_uc* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
  if (!px) return false;
  if (w > 0 && h > 0) rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  if (rgba.empty()) return false;
  *width = w;
  *height = h;
  return true;
}
