#pragma once
// The read monitor's record: nine words that the monitor's start, data side,
// stop, command side, restart and detach share, and the steps of their bodies
// that several of them take.
#include <cstdint>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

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

}  // namespace cd_monitor

// ---- steps the monitor's routines share, written into their bodies ---------
//
// They make guest calls, so they are macros of body code: each names the
// calling function's points by index.

// The data and command hooks saved at the monitor's start put back: call
// points K and K + 1.
#define CD_MONITOR_HOOKS_BACK(K)                                              \
  r[a0] = hw_lw(ctx, cd_monitor::kSavedDataHook, a0);                         \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                   \
  HW_CALL((K), ::game_symbols::kCdStreamSetDataHook);                         \
  r[a0] = hw_lw(ctx, cd_monitor::kSavedCommandHook, a0);                      \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                   \
  HW_CALL((K) + 1, ::game_symbols::kStreamSetCommandHook);

// A pause queued without parameters or callback, retried without limit: call
// point K.
#define CD_MONITOR_QUEUE_PAUSE(K)                                             \
  r[a0] = cd_state::kPause;                                                   \
  r[a1] = 0;                                                                  \
  r[a2] = 0;                                                                  \
  r[a3] = 0xFFFFFFFFu;                                                        \
  hw_cycles(ctx, 5); /* est: the arguments, the call */                       \
  HW_CALL((K), ::game_symbols::kStreamQueueCommand);

// The monitor ended on an event: the saved hooks back (call points K and
// K + 1), the active flag cleared before the user callback (K + 2) gets the
// event's kind in s0, its result bytes in s1 and THIRD.
#define CD_MONITOR_END_AND_TELL(K, THIRD)                                     \
  CD_MONITOR_HOOKS_BACK(K)                                                    \
  hw_sw(ctx, cd_monitor::kActive, 0);                                         \
  hw_cycles(ctx, 2); /* est: the address half, the store */                   \
  r[v0] = hw_lw(ctx, cd_monitor::kCallback, v0);                              \
  hw_cycles(ctx, 2); /* est: the test and its delay slot */                   \
  if (r[v0] != 0) {                                                           \
    r[a0] = r[s0];                                                            \
    r[a1] = r[s1];                                                            \
    r[a2] = (THIRD);                                                          \
    hw_cycles(ctx, 4); /* est: the arguments, the call */                     \
    HW_CALL_REG((K) + 2, r[v0]);                                              \
  }
