#pragma once
// The shell's module channel record (shell_snd_channel, 16 bytes): record c
// at kShellSndChannels + 16 c drives SPU voice c. The row step starts notes
// and sets the effects up; the per-tick pass carries them on.
#include <cstdint>

#include "generated/bios/symbols.h"

namespace shell_snd_channel {

inline constexpr uint32_t kSize = 16, kCount = 24;

// Fields (byte offsets).
inline constexpr uint32_t kNote = 0;          // uint16: index into the period table (finetune * 36 + position)
inline constexpr uint32_t kPeriod = 2;        // int16: current period
inline constexpr uint32_t kPortaTarget = 4;   // uint16: tone-portamento target period
inline constexpr uint32_t kPortaSpeed = 6;    // uint8: tone-portamento step per tick
inline constexpr uint32_t kVolume = 7;        // uint8: channel volume 0-63
inline constexpr uint32_t kSample = 8;        // uint8: current sample (sample number - 1)
inline constexpr uint32_t kVibratoPos = 9;    // int8: vibrato position -32..31
inline constexpr uint32_t kTremoloPos = 10;   // int8: tremolo position -32..31
inline constexpr uint32_t kVibratoCmd = 11;   // uint8: low nibble step, high nibble depth
inline constexpr uint32_t kTremoloCmd = 12;   // uint8: low nibble step, high nibble depth
inline constexpr uint32_t kWaveControl = 13;  // uint8: low nibble vibrato, high nibble tremolo waveform control
inline constexpr uint32_t kSampleOffset = 14; // uint16: sample start offset in bytes

constexpr uint32_t channel(uint32_t c) { return bios_symbols::kShellSndChannels + kSize * c; }

// SPU voice c's register block.
inline constexpr uint32_t kVoices = 0x1F801C00u, kVoiceSize = 16;
inline constexpr uint32_t kVoiceLeft = 0, kVoiceRight = 2, kVoicePitch = 4, kVoiceStart = 6;
constexpr uint32_t voice(uint32_t c) { return kVoices + kVoiceSize * c; }

// The format's clock: a period p plays at kPaulaClock / (2 p) Hz; SPU pitch
// 0x1000 is kSpuRate Hz.
inline constexpr uint32_t kPaulaClock = 0x006C3E1Du, kSpuRate = 0xAC44u;

// Periods per finetune row of the period table.
inline constexpr uint32_t kPeriodRow = 36;

}  // namespace shell_snd_channel
