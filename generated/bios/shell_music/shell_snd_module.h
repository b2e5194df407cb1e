#pragma once
// The shell's module format (shell_snd_module) as its player reads it, the
// note cell, and the player's sample record (shell_snd_sample, 4 bytes, 31
// of them at kShellSndSamples).
#include <cstdint>

namespace shell_snd_module {

// Module offsets.
inline constexpr uint32_t kSampleRecords = 20, kSampleRecordSize = 30, kSampleCount = 31;
inline constexpr uint32_t kRecordLength = 22, kRecordFinetune = 24, kRecordVolume = 25;  // length big-endian
inline constexpr uint32_t kSongLength = 950, kOrderTable = 952, kOrderCount = 128;
inline constexpr uint32_t kSignature = 1080;
// From the order table: the patterns (256 bytes per channel and pattern), then the samples.
inline constexpr uint32_t kPatternsFromOrder = 132;
inline constexpr uint32_t kRowCells = 64;

// Note cell bytes.
inline constexpr uint32_t kCellSize = 4;

// Sample record fields.
inline constexpr uint32_t kSampleSize = 4;
inline constexpr uint32_t kSampleStart = 0;     // uint16: sound-RAM byte address / 16
inline constexpr uint32_t kSampleFinetune = 2;  // uint8
inline constexpr uint32_t kSampleVolume = 3;    // uint8

// Sound-RAM byte address of the first sample.
inline constexpr uint32_t kSoundRamBase = 0x1010u;

}  // namespace shell_snd_module
