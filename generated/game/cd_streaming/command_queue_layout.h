#pragma once
// The CD command queue's shared layout: the 24-byte queue entry (eight of
// them in a ring), the ring's head, current and count words, the request key
// counter and the table that marks the commands acting on a target position.
// Every routine of the queue forms an entry's address the same way.
#include <cstdint>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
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

// ---- steps the queuing routines share, written into their bodies ----------
//
// They make guest calls, so they are macros of body code (not helpers): each
// names the calling function's points by index.

// The entry just filled at the tail counted in, with every interrupt line
// masked around the increment: call points K and K + 1.
#define CD_QUEUE_COUNT_IN(K)                                                                        \
  r[a0] = 0;                                                                                        \
  hw_cycles(ctx, 2); /* est: the call, the argument in its delay slot */                            \
  HW_CALL((K), ::game_symbols::kIrqSetMask);                                                        \
  r[a0] = r[v0];                                                                                    \
  r[v1] = hw_lw(ctx, cd_queue::kCount, v1);                                                         \
  r[v1] += 1;                                                                                       \
  hw_sw(ctx, cd_queue::kCount, r[v1]);                                                              \
  hw_cycles(ctx, 5); /* est: the old mask, the address half, the increment, the store, the call */  \
  HW_CALL((K) + 1, ::game_symbols::kIrqSetMask);

// When the drive is ready and the current entry carries the new key in
// register KEY, the queue was idle: its command goes out now. Call points K
// (the drive state) and K + 1 (the send).
#define CD_QUEUE_SEND_IF_IDLE(K, KEY)                                                               \
  r[a0] = 0;                                                                                        \
  hw_cycles(ctx, 2); /* est: the call, the argument in its delay slot */                            \
  HW_CALL((K), ::game_symbols::kStreamDriveWord);                                                   \
  hw_cycles(ctx, 3); /* est: the constant, the compare and its delay slot */                        \
  if (r[v0] == cd_state::kReady) {                                                                  \
    r[v1] = hw_lw(ctx, cd_queue::kCurrent, v1);                                                     \
    hw_cycles(ctx, 5); /* est: times 24 in shifts and adds, the ring's address halves */            \
    r[v0] = hw_lw(ctx, cd_queue::entry(r[v1]) + cd_queue::kKey, v0);                                \
    hw_cycles(ctx, 2); /* est: the compare and its delay slot */                                    \
    if (r[v0] == r[KEY]) {                                                                          \
      hw_cycles(ctx, 2); /* est: the call and its delay slot */                                     \
      HW_CALL((K) + 1, ::game_symbols::kStreamQueueSend);                                           \
    }                                                                                               \
  }
