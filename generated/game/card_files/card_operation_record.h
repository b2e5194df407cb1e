#pragma once
// The memory-card file library's shared layout: the card operation record
// (92 bytes at kMemCardRecord) that every starter, step routine and the tick
// work on, the level records of the step-routine stack, the result codes and
// the messages the library prints. A channel is port x 16 + slot; per-port
// words are indexed by channel >> 4 (arithmetic), the directory-known mask by
// bit channel (the shift count modulo 32).
#include <cstdint>

#include "generated/game/symbols.h"

namespace card_record {

// Record fields (offsets from kMemCardRecord).
inline constexpr uint32_t kKind = 0, kResult = 4, kDone = 8, kKnownMask = 12, kChannel = 16, kDescriptor = 20,
                          kOffset = 24, kCount = 28, kBuffer = 32, kPath = 36, kCallback = 68, kNewCardFlag = 72,
                          kPortTicks = 80, kSavedCallback = 88;
inline constexpr uint32_t kPathSize = 32;

inline constexpr uint32_t field(uint32_t offset) { return game_symbols::kMemCardRecord + offset; }
// The per-port word of a channel (two words from `offset`).
inline constexpr uint32_t port_word(uint32_t offset, uint32_t channel) {
  return field(offset) + static_cast<uint32_t>(static_cast<int32_t>(channel) >> 4) * 4u;
}

// Operation kinds.
inline constexpr uint32_t kKindCheck = 1, kKindDirectoryCheck = 2, kKindReadFile = 3, kKindWriteFile = 4,
                          kKindRead = 5, kKindWrite = 6;

// Result codes (an event index other than 0, 1, 2 and 4 gives index | 0x8000).
inline constexpr uint32_t kCompleted = 0, kNoAnswer = 1, kError = 2, kNewCard = 3, kNewCardQueried = 4, kNotOpened = 5,
                          kCombined = 0x8000;

// Event indexes (the first or second event set's mask >> 1).
inline constexpr uint32_t kEventCompletion = 0, kEventError = 1, kEventTimeOut = 2, kEventNewCard = 4;

// Format strings of the game's read-only data.
inline constexpr uint32_t kMsgBusy = 0x80011E24u, kMsgBadState = 0x80011E4Cu, kMsgAlreadyOpen = 0x80011F20u,
                          kMsgNotOpen = 0x80011F48u, kMsgCountUnaligned = 0x80011F6Cu,
                          kMsgOffsetUnaligned = 0x80011F98u,
                          kMsgOperationBusy = 0x80011FC8u;

// The level records of the step-routine stack (16 bytes each; the state is the first word).
inline constexpr uint32_t kLevelRecords = 0x800E8590u, kLevelSize = 16;

}  // namespace card_record
