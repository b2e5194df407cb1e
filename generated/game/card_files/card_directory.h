#pragma once
// The card-file library's copy of a card's directory and its frame buffer:
// the directory table (entry i = bytes 0-31 of directory frame i + 1), the
// second table, the mark bytes and the 128-byte frame buffer that every
// synchronous frame read and write goes through; the frame's check byte; and
// the attempt loop of one frame request (at most eight, the new-card answer
// acknowledged before the next).
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace card_directory {

inline constexpr uint32_t kTable = 0x800E8620u, kEntrySize = 32, kEntries = 15;
inline constexpr uint32_t kSecondTable = 0x800E8800u, kSecondEntries = 20;
inline constexpr uint32_t kMarks = 0x800E8850u;
inline constexpr uint32_t kBuffer = 0x800E8860u, kFrameSize = 128;
inline constexpr uint32_t kAttempts = 8;

// Directory frame fields and block states.
inline constexpr uint32_t kState = 0, kSize = 4, kNext = 8, kName = 10, kNameSize = 20;
inline constexpr uint32_t kFirstBlock = 0x51, kMiddleBlock = 0x52, kLastBlock = 0x53, kFree = 0xA0, kNoNext = 0xFFFF;

// The exclusive OR of the buffer's bytes 0-126, stored as byte 127.
static inline void store_check_byte(CPUState* ctx) {
  uint32_t x = 0;
  for (uint32_t i = 0; i < kFrameSize - 1; i++) {
    x ^= hw_lbu(ctx, kBuffer + i, hw::regs::v1);
    hw_cycles(ctx, 4);  // est: the pointer step, the exclusive OR, the count and its branch
  }
  hw_sb(ctx, kBuffer + kFrameSize - 1, x);
}

}  // namespace card_directory

// One frame request tried until it completes, at most eight times: the card
// events cleared, the request (a0 = port, a1 = frame, a2 = the buffer), the
// hardware-layer wait's code into s0; a code equal to the register NEW_CARD
// (4) is acknowledged before the next attempt. Calls K to K + 5; the
// attempts count in COUNT, which the caller has set to 0.
#define CARD_FRAME_ATTEMPTS(K, REQUEST, PORT, FRAME, COUNT, NEW_CARD)                       \
  while (true) {                                                                            \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                              \
    HW_CALL(K, game_symbols::kMemCardEventsClear);                                          \
    r[a0] = r[PORT];                                                                        \
    r[a1] = (FRAME);                                                                        \
    r[a2] = card_directory::kBuffer;                                                        \
    hw_cycles(ctx, 5); /* est: the arguments, the call and its delay slot */               \
    HW_CALL((K) + 1, REQUEST);                                                              \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                              \
    HW_CALL((K) + 2, game_symbols::kMemCardWaitSecondEvents);                               \
    r[s0] = r[v0];                                                                          \
    hw_cycles(ctx, 3); /* est: the code kept, the test and its branch */                   \
    if (r[s0] == 0) break;                                                                  \
    hw_cycles(ctx, 2); /* est: the compare and its branch */                               \
    if (r[s0] == r[NEW_CARD]) {                                                             \
      hw_cycles(ctx, 2); /* est: the call and its delay slot */                            \
      HW_CALL((K) + 3, game_symbols::kMemCardEventsClear);                                  \
      r[a0] = r[PORT];                                                                      \
      hw_cycles(ctx, 2); /* est: the call and the port in its delay slot */                \
      HW_CALL((K) + 4, game_symbols::kMemCardAcknowledge);                                  \
      hw_cycles(ctx, 2); /* est: the call and its delay slot */                            \
      HW_CALL((K) + 5, game_symbols::kMemCardWaitSecondEvents);                             \
    }                                                                                       \
    r[COUNT] += 1;                                                                          \
    hw_cycles(ctx, 3); /* est: the count, the compare and its branch */                    \
    if (static_cast<int32_t>(r[COUNT]) >= static_cast<int32_t>(card_directory::kAttempts)) break; \
  }

#define CARD_FRAME_ATTEMPT_POINTS(REQUEST)                                                                 \
  hw_call(game_symbols::kMemCardEventsClear).with_args(0), hw_call(REQUEST).with_args(3),                 \
      hw_call(game_symbols::kMemCardWaitSecondEvents).with_args(0),                                       \
      hw_call(game_symbols::kMemCardEventsClear).with_args(0), hw_call(game_symbols::kMemCardAcknowledge).with_args(1), \
      hw_call(game_symbols::kMemCardWaitSecondEvents).with_args(0)
