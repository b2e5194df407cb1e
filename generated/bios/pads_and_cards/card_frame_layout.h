#pragma once
// The memory card's frame (sector) format and the card's layout, as the
// BIOS's card services read and write them: 1024 frames of 128 bytes, each
// with its checksum in the last byte (the exclusive OR of the other 127);
// frame 0 the header ("MC"), frames 1 to 15 the directory (frame n describes
// data block n), frames 16 to 35 the bad-sector remap list (frame 16 + i is
// slot i), frames 36 to 55 the spare sectors (36 + i holds the data of the
// sector slot i replaces), frame 63 a copy of the header, frames 64 on the
// data blocks 1 to 15 (block b is frames 64 x b to 64 x b + 63).
//
// A channel names a card: port x 16 + slot. The routines take the port as the
// channel divided by 16, rounded toward zero.
#include <cstdint>

namespace card_frame {

inline constexpr uint32_t kFrameBytes = 128;
inline constexpr uint32_t kChecksumByte = 127;  // the XOR of bytes 0 to 126
inline constexpr uint32_t kFrames = 1024;

inline constexpr uint32_t kHeaderFrame = 0;
inline constexpr uint32_t kFirstDirectoryFrame = 1;   // directory entry i is frame i + 1
inline constexpr uint32_t kFirstRemapFrame = 16;      // remap slot i is frame 16 + i
inline constexpr uint32_t kRemapSlots = 20;
inline constexpr uint32_t kFirstSpareFrame = 36;      // the data of remap slot i
inline constexpr uint32_t kHeaderCopyFrame = 63;
inline constexpr uint32_t kBlockFrames = 64;          // data block b begins at frame 64 x b

// Bytes 0 and 1 of the header frame, "MC", as the little-endian halfword the
// format stores.
inline constexpr uint32_t kHeaderMagic = 0x434Du;
inline constexpr uint32_t kHeaderByte0 = 0x4Du, kHeaderByte1 = 0x43u;

// A remap list frame's bytes 0 to 3 (and the word of the remap table in RAM):
// the sector the slot replaces, or one of these.
inline constexpr uint32_t kRemapUnused = 0xFFFFFFFFu;    // -1
inline constexpr uint32_t kRemapReserved = 0xFFFFFFFEu;  // -2: RAM only, a remap in progress

// The port of a channel: a signed division by 16 rounded toward zero, as the
// code forms it (15 added to a negative channel before the shift).
constexpr uint32_t port_of_channel(uint32_t channel) {
  const int32_t c = static_cast<int32_t>(channel);
  return static_cast<uint32_t>((c < 0 ? c + 15 : c) >> 4);
}

}  // namespace card_frame
