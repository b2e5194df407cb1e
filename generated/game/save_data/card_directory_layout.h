#pragma once
// CardDirectory: the game's copy of a card's directory, one 484-byte record
// per port (port 1's right after port 0's): the total blocks and the file
// count, then 15 CardDirectoryEntry records of 32 bytes (the file's blocks,
// then its NUL-terminated name; an empty name ends the listed files).
#include <cstdint>

#include "generated/game/symbols.h"

namespace card_directory_copy {

inline constexpr uint32_t kRecordBytes = 484;
inline constexpr uint32_t kTotalBlocks = 0;  // u16
inline constexpr uint32_t kFileCount = 2;    // u16
inline constexpr uint32_t kEntryList = 4;
inline constexpr uint32_t kEntries = 15, kEntryBytes = 32;
inline constexpr uint32_t kBlocks = 0;  // u16, of an entry
inline constexpr uint32_t kName = 2;    // 30 bytes, of an entry
inline constexpr uint32_t kCardBlocks = 15;

// The record of a port (its low 16 bits).
constexpr uint32_t record(uint32_t port) { return game_symbols::kGameCardDirectories + kRecordBytes * (port & 0xFFFFu); }
constexpr uint32_t entry(uint32_t port, uint32_t i) { return record(port) + kEntryList + kEntryBytes * i; }

}  // namespace card_directory_copy
