#pragma once
// The CD command queue's shared layout: the 24-byte queue entry (eight of
// them in a ring), the ring's head, current and count words, the request key
// counter and the table that marks the commands acting on a target position.
// Every routine of the queue forms an entry's address the same way.
#include <cstdint>

#include "handwritten/authoring.h"

namespace cd_queue {

// The ring of entries, entry i at kEntries + 24 x i.
inline constexpr uint32_t kEntries = 0x800E8920u;
inline constexpr uint32_t kEntrySize = 24, kEntryCount = 8;

// Entry fields. +9 to +11 are written and cleared by no routine.
inline constexpr uint32_t kKey = 0;        // word: request key, 0 = the entry is empty
inline constexpr uint32_t kCommand = 4;    // byte: controller command number
inline constexpr uint32_t kParams = 5;     // 4 bytes: the command's parameter bytes
inline constexpr uint32_t kParamPtr = 12;  // word: the entry's own +5, or 0 for a command without parameters
inline constexpr uint32_t kCallback = 16;  // word: the request's callback, 0 = none
inline constexpr uint32_t kRetries = 20;   // signed word: retries on error, -1 unlimited

// Ring words (aligned signed words).
inline constexpr uint32_t kHead = 0x800E89E0u;     // oldest queued entry, first of the request in progress
inline constexpr uint32_t kCurrent = 0x800E89E4u;  // entry whose command has been or is sent next
inline constexpr uint32_t kCount = 0x800E89E8u;    // queued entries, 0 to 8

// The last request key handed out (library data); a key is never 0.
inline constexpr uint32_t kKeyCounter = 0x800A62D4u;
// One word per command number (library data): non-zero for a command that
// acts on a target position. Not bounded by the command number.
inline constexpr uint32_t kPositionalCommands = 0x800A6254u;

// Entry i's address.
constexpr uint32_t entry(uint32_t i) { return kEntries + kEntrySize * i; }

// Entry e cleared as the queue's routines clear it: the key, the command and
// parameter bytes, the parameter pointer, the callback and the retries; +9 to
// +11 keep their value.
static inline void clear_entry(CPUState* ctx, uint32_t e) {
  hw_sw(ctx, e + kKey, 0);
  for (uint32_t b = kCommand; b <= kParams + 3; b++) hw_sb(ctx, e + b, 0);
  hw_sw(ctx, e + kParamPtr, 0);
  hw_sw(ctx, e + kCallback, 0);
  hw_sw(ctx, e + kRetries, 0);
  hw_cycles(ctx, 9);  // est: the nine stores
}

}  // namespace cd_queue
