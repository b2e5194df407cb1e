#pragma once
// The packet and list format of the GPU library: word 0 of a packet is its
// header, the link (low 24 bits of the next packet's address, 0xFFFFFF at
// the end of a list) and, in its top byte, the number of GP0 words after it.
#include <cstdint>

namespace gpu_packet {

inline constexpr uint32_t kLinkMask = 0x00FFFFFFu;
inline constexpr uint32_t kCountMask = 0xFF000000u;
inline constexpr uint32_t kEndOfList = 0x00FFFFFFu;
inline constexpr uint32_t kCountByte = 3;  // byte offset of the count in the header
inline constexpr uint32_t kCode = 7;       // byte offset of the first command word's code

}  // namespace gpu_packet
