#pragma once
// The program's one PNG writer (screenshots, VRAM dumps, debug captures).
// Files are written whole to a temporary name and renamed over the target;
// on failure the old file is left as it was and the reason is reported.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// How the image data is packed: deflate-compressed, or in stored (uncompressed)
// deflate blocks only, which costs a copy and two checksums and gives the same
// bytes for the same pixels everywhere (screenshots taken inside a present).
enum class PngMode { deflate, stored };

// Encodes 8-bit RGB rows (3 bytes a pixel, rows `stride` bytes apart, top row
// first) as PNG into `out`. False for an empty or oversized image.
bool platform_png_encode_rgb(int width, int height, const uint8_t* rgb, size_t stride,
                             std::vector<uint8_t>& out, std::string* error = nullptr,
                             PngMode mode = PngMode::deflate);

// Writes 8-bit RGB rows as a PNG file.
bool platform_png_write_rgb(const std::filesystem::path& path, int width, int height,
                            const uint8_t* rgb, size_t stride, std::string* error = nullptr,
                            PngMode mode = PngMode::deflate);

// Writes 32-bit 0xAARRGGBB pixels (the renderers' read-out format; alpha is
// dropped) as an RGB PNG file. Rows are `pitch_bytes` apart.
bool platform_png_write_argb32(const std::filesystem::path& path, int width, int height,
                               const uint32_t* pixels, size_t pitch_bytes,
                               std::string* error = nullptr);
