#pragma once
// The sound area: the game's sound record behind the word at gp+0 (the
// sound driver's work area first, then the sound request layer's set load
// state, levels and load buffers), and the driver's song handles in it.
#include <cstdint>

namespace sound_area {

inline constexpr uint32_t kDriverWorkBytes = 17920;
// Set load state: the pack being loaded (0 = idle), the sequence list and its
// count, a spare word, the bank list and its count, the next bank to examine.
inline constexpr uint32_t kSetPack = 17920, kSetSequences = 17924, kSetSequenceCount = 17928, kSetSpare = 17932;
inline constexpr uint32_t kSetBanks = 17936, kSetBankCount = 17940, kSetNextBank = 17944;
inline constexpr uint32_t kMusicVolume = 17948;  // s16, 127 after the start-up
inline constexpr uint32_t kSecondVolume = 17950;  // set to 127 by the start-up; read by nothing
// The driver's ten song handles, 16 bytes each: +2 sound index (-1 free), +6 sequence slot.
inline constexpr uint32_t kSongHandles = 17672, kSongHandleBytes = 16, kSongHandleCount = 10;
inline constexpr uint32_t kHandleIndex = 2, kHandleSlot = 6;

}  // namespace sound_area
