#pragma once
// Decoding of the PNG files the front end shows (the window icon, the bezel
// artwork) into 8-bit RGBA rows, top row first, no padding.
#include <cstdint>
#include <vector>

// False when the bytes are not a decodable image or it has no pixels.
bool decode_image_rgba(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& rgba, int* width, int* height);
