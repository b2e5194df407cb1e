#pragma once
// The shell's animation channel record (shell_anim_channel, 24 bytes): one
// guest variable moved from a start value towards a target as the channel's
// 8.24 progress runs from 0 to 1.0. Seven of them lie back to back in the
// image's data at kShellAnimChannels; the intro advances them once per
// field, the animation presets restart them.
#include <cstdint>

#include "generated/bios/symbols.h"

namespace shell_anim_channel {

inline constexpr uint32_t kSize = 24, kCount = 7;

// Fields, signed words. For a colour channel (kind 3) the start and the
// target hold red, green, blue in their bytes +0, +1, +2.
inline constexpr uint32_t kStart = 0, kTarget = 4, kVariable = 8, kProgress = 12, kStep = 16, kKind = 20;

// Kinds: 0 and 1 blend a word coarsely, 2 precisely, 3 blend a colour; others
// only advance.
inline constexpr uint32_t kCoarse = 1, kPrecise = 2, kColour = 3;

// Progress 1.0 (8.24).
inline constexpr uint32_t kOne = 0x01000000u;

// Channel k's record.
constexpr uint32_t channel(uint32_t k) { return bios_symbols::kShellAnimChannels + kSize * k; }
inline constexpr uint32_t kEnd = bios_symbols::kShellAnimChannels + kSize * kCount;

}  // namespace shell_anim_channel
