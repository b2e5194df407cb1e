#pragma once
// The boot shell's image as it lies in guest RAM once the kernel's launcher
// has copied it from ROM 0x1FC0A500: its code from 0x80030000, the image's
// initialised data after the code, the bss the start-up clears. Shell code
// addresses correspond to their ROM storage by RAM = ROM - 0x1FC0A500 +
// 0x80030000; the shell's documentation gives its resume points by the low
// half of their RAM address, which `ram` turns back into the address.
#include <cstdint>

namespace shell_image {

inline constexpr uint32_t kCode = 0x80030000u;  // first word of the shell's code (its start-up)
inline constexpr uint32_t kData = 0x80033B5Cu;  // first word after the code: the initialised data
inline constexpr uint32_t kBss = 0x80043D44u;   // the bss, zeroed by the start-up
inline constexpr uint32_t kBssEnd = 0x80045088u;  // first word past the bss

// A shell code address (0x8003xxxx) by its low 16 bits.
constexpr uint32_t ram(uint32_t low) { return kCode | (low & 0xFFFFu); }

}  // namespace shell_image
