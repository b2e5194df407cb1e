#pragma once
// The per-port caches of a memory card's bookkeeping frames in kernel RAM
// (port 1's follow port 0's): the directory cache (15 BiosCardDirEntry of 32
// bytes: bytes 0 to 31 of directory frames 1 to 15), the remap table (20
// words: bytes 0 to 3 of remap list frames 16 to 35) and a frame buffer of 128
// bytes; the allocation states of a directory entry, and the write-back marks.
#include <cstdint>

#include "generated/bios/symbols.h"

namespace card_directory {

// BiosCardDirEntry.
inline constexpr uint32_t kEntryBytes = 32, kEntries = 15;
inline constexpr uint32_t kState = 0;  // u32 allocation state
inline constexpr uint32_t kSize = 4;   // s32 file size in bytes (a file's first entry)
inline constexpr uint32_t kNext = 8;   // s16 entry index of the next block, -1 ends the chain
inline constexpr uint32_t kName = 10;  // the name area, to byte 31

inline constexpr uint32_t kChainEnd = 0xFFFFu;      // next = -1 as the halfword stores it
inline constexpr uint32_t kBlockBytes = 8192;       // a file's block count is size / 8192
inline constexpr uint32_t kBlockShift = 13;

// States; the class is state AND 0xF0.
inline constexpr uint32_t kFreeBlock = 0xA0u;
inline constexpr uint32_t kFirstInUse = 0x51u, kMiddleInUse = 0x52u, kLastInUse = 0x53u;
inline constexpr uint32_t kFirstDeleted = 0xA1u;
inline constexpr uint32_t kClassMask = 0xF0u, kClassInUse = 0x50u, kClassFree = 0xA0u;

// Write-back marks (15 words indexed like the cache): the file's first entry,
// its linked entries; the write-back writes the linked ones first.
inline constexpr uint32_t kMarkFirst = 0x51u, kMarkLinked = 0x52u;

// Strides of the per-port caches.
inline constexpr uint32_t kCacheBytes = kEntries * kEntryBytes;  // 480
inline constexpr uint32_t kFrameBufferBytes = 128;
inline constexpr uint32_t kRemapTableBytes = 80;

constexpr uint32_t dir_cache(uint32_t port) { return bios_symbols::kCardDirCaches + kCacheBytes * port; }
constexpr uint32_t dir_entry(uint32_t port, uint32_t i) { return dir_cache(port) + kEntryBytes * i; }
constexpr uint32_t frame_buffer(uint32_t port) { return bios_symbols::kCardFrameBuffers + kFrameBufferBytes * port; }
constexpr uint32_t remap_table(uint32_t port) { return bios_symbols::kCardRemapTables + kRemapTableBytes * port; }
constexpr uint32_t op_state(uint32_t port) { return bios_symbols::kCardOpState + 4 * port; }

// The card information load formats a card without a header while this word
// (the first word of the kernel's data) is nonzero.
inline constexpr uint32_t kCardAutoFormat = bios_symbols::kKernelData;

}  // namespace card_directory
