#pragma once
// GameCdResults: the CD-ROM core's three eight-byte result blocks (0x800E70F8),
// each the response bytes of one controller event, and the values the core
// and its callers read in them: the drive status byte (response byte 0), the
// event codes the state bytes and every callback carry, and the event mask
// of the interrupt decoder.
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace cd_result {

inline constexpr uint32_t kSize = 8;
inline constexpr uint32_t kCommand = game_symbols::kGameCdResults;  // the last command-side event
inline constexpr uint32_t kData = kCommand + 8;                     // the last data-side event
inline constexpr uint32_t kDataEnd = kCommand + 16;                 // the last data-end event

// Event codes: the controller's interrupt causes, as the state bytes and the
// callbacks' a0 carry them.
inline constexpr uint32_t kNothing = 0, kDataReady = 1, kComplete = 2, kAcknowledge = 3, kDataEndEvent = 4,
                          kError = 5;

// The decoder's result: what its caller does with the event.
inline constexpr uint32_t kEventPending = 1;  // acknowledged, a second response to come
inline constexpr uint32_t kEventCommand = 2;  // the completion callback
inline constexpr uint32_t kEventData = 4;     // the data callback

// Drive status byte (response byte 0).
inline constexpr uint32_t kStatusError = 0x01, kStatusMotorOn = 0x02, kStatusSeekError = 0x04,
                          kStatusIdError = 0x08, kStatusLidOpen = 0x10, kStatusReading = 0x20,
                          kStatusSeeking = 0x40, kStatusPlaying = 0x80;
// The bits that make an event an error: error, seek error, identification
// error, lid open.
inline constexpr uint32_t kStatusErrorBits = 0x1D;

// Copies a result block: eight bytes in ascending order, as every routine of
// the core does.
inline void copy(CPUState* ctx, uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < kSize; i++) {
    const uint32_t b = hw_lbu(ctx, from + i, hw::regs::v0);
    hw_cycles(ctx, 4);  // est: the store, both pointers' steps and the loop's branch
    hw_sb(ctx, to + i, b);
  }
}

}  // namespace cd_result
