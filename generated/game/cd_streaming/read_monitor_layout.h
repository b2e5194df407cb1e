#pragma once
// The read monitor's record: nine words that the monitor's start, data side,
// stop, command side, restart and detach share, and the library's debug level
// that the monitor's neighbours (the file search and its loaders) compare.
#include <cstdint>

#include "generated/game/symbols.h"

namespace cd_monitor {

inline constexpr uint32_t kExpected = 0x800A6484u;     // s32: sector the next data-ready event carries, -1 unknown
inline constexpr uint32_t kReported = 0x800A6488u;     // s32: last sector passed to the user callback
inline constexpr uint32_t kCallback = 0x800A648Cu;     // word: user callback, 0 = none
inline constexpr uint32_t kRestartAsked = 0x800A6490u; // s32: 1 = restart the read at the end of this event
inline constexpr uint32_t kRestartsLeft = 0x800A6494u; // s32: -1 = unlimited
inline constexpr uint32_t kSavedDataHook = 0x800A6498u;
inline constexpr uint32_t kSavedCommandHook = 0x800A649Cu;
inline constexpr uint32_t kModeFlag = 0x800A64A0u;     // s32: 1 = the command side decides the end
inline constexpr uint32_t kActive = 0x800A64A4u;       // s32: 1 while a monitored read runs

// The CD-ROM core's debug level (signed): 1 or more prints failures, 2 or
// more progress.
inline constexpr uint32_t kDebugLevel = game_symbols::kGameCdState + 8;

}  // namespace cd_monitor
