#pragma once
// The streaming library's state: the library-enabled word, the command block
// of the command in flight, the drive supervision's state words and status
// bits, the notification slots and the hook words, with the values the drive
// supervision gives them.
#include <cstdint>

#include "handwritten/authoring.h"

namespace cd_state {

// Notifications (slots 0 to 2) and the library's commands go out only while
// this word is not 0.
inline constexpr uint32_t kEnabled = 0x800A62ECu;

// Command block of the command in flight.
inline constexpr uint32_t kCommand = 0x800A62F0u;   // byte: its code, after the redundancy rules
inline constexpr uint32_t kParams = 0x800A62F1u;    // 4 bytes: a copy of its parameter bytes
inline constexpr uint32_t kParamPtr = 0x800A62F8u;  // word: kParams, or 0 without parameters
inline constexpr uint32_t kResponse = 0x800A62FCu;  // 8 bytes: the last event's response

// Drive status of the last event: the byte and four of its bits as 0 or 1
// (consecutive, so the word at kBit7 holds bits 7, 6, 5 and 1 in its bytes).
inline constexpr uint32_t kStatus = 0x800A6304u;
inline constexpr uint32_t kBit7 = 0x800A6320u, kBit6 = 0x800A6321u, kBit5 = 0x800A6322u, kMotor = 0x800A6323u;
inline constexpr uint32_t kLidOpen = 0x10, kMotorRunning = 0x02;  // status byte bits

inline constexpr uint32_t kPhase = 0x800A6308u;       // word: completion-handler phase
inline constexpr uint32_t kDriveState = 0x800A630Cu;  // word: drive state; sub-state and step follow
inline constexpr uint32_t kSubState = 0x800A6310u;
inline constexpr uint32_t kStep = 0x800A6314u;
inline constexpr uint32_t kAccepted = 0x800A6318u;      // byte: last command the core accepted
inline constexpr uint32_t kMode = 0x800A6319u;          // byte: drive mode last set
inline constexpr uint32_t kLastParams = 0x800A631Au;    // 4 bytes: a completed command's parameter bytes
inline constexpr uint32_t kRecorded1 = 0x800A631Eu;     // byte: a recorded command code
inline constexpr uint32_t kRecorded2 = 0x800A631Fu;     // byte: a recorded command code (playback and reads)
inline constexpr uint32_t kStartUpTicks = 0x800A6324u;  // word: ticks spent in start-up step 22
inline constexpr uint32_t kDiscCounter = 0x800A6328u;   // word: +1 whenever the start-up begins
inline constexpr uint32_t kCountdown = 0x800A632Cu;     // signed word: ticks, watched by sub-state 15
inline constexpr uint32_t kTimeout = 0x800A6330u;       // signed word: ticks; above 0 while a command is in flight
inline constexpr uint32_t kRetryCount = 0x800A6334u;    // word: re-sends of the command in flight
inline constexpr uint32_t kCountdown2 = 0x800A6338u;    // signed word: ticks of a wait for playback or reading
inline constexpr uint32_t kCompleted = 0x800A633Cu;     // byte: 1 once the last command other than 0x01 completed
inline constexpr uint32_t kLastCommand = 0x800A633Du;   // byte: the last accepted command other than 0x01
inline constexpr uint32_t kTimeouts = 0x800A6340u;      // 32 words (game data): time-out per command, x 60 ticks
inline constexpr uint32_t kStatusPositions = 0x800A63C0u;  // 32 words (game data): 1-based status byte position
inline constexpr uint32_t kAlternation = 0x800A6440u;      // word: sub-state 12's next action, 0 query, 1 mode reset

// Notification slots: routine addresses, 0 = empty.
inline constexpr uint32_t kSlot0 = 0x800E8A80u;  // per frame
inline constexpr uint32_t kSlot1 = 0x800E8A84u;  // the queue's completion handler
inline constexpr uint32_t kSlot2 = 0x800E8A88u;  // data events
inline constexpr uint32_t kSlot3 = 0x800E8A8Cu;  // start-up outcome
// Hook words: routine addresses, 0 = none.
inline constexpr uint32_t kEventHook = 0x800EAE90u;
inline constexpr uint32_t kDataHook = 0x800EAE94u;
inline constexpr uint32_t kCommandHook = 0x800EAE98u;

// Drive states, sub-states (in force in state 2), start-up steps (in
// sub-state 14) and completion-handler phases.
inline constexpr uint32_t kReady = 1, kBusy = 2, kPolling = 3;
inline constexpr uint32_t kNothing = 11, kRecovery = 12, kRecoveryFollowUp = 13, kStartUp = 14, kCountdownWait = 15,
                          kWaitPlayback = 16, kWaitReading = 17;
inline constexpr uint32_t kStepQuery = 21, kStepMotor = 22, kStepTracks = 23, kStepLast = 24;
inline constexpr uint32_t kPhaseStreaming = 31, kPhaseSupervision = 32, kPhaseIdle = 33;

// Event and completion codes.
inline constexpr uint32_t kDataReady = 1, kComplete = 2, kDataEnd = 4, kError = 5;

// Controller commands by number.
inline constexpr uint32_t kGetStatus = 0x01, kSetTarget = 0x02, kPlay = 0x03, kRead = 0x06, kMotorOn = 0x07,
                          kStop = 0x08, kPause = 0x09, kSetMode = 0x0E, kTrackCount = 0x13, kReadStream = 0x1B;

// The drive ready: state 1, then sub-state 11.
static inline void set_ready(CPUState* ctx) {
  hw_sw(ctx, kDriveState, kReady);
  hw_sw(ctx, kSubState, kNothing);
  hw_cycles(ctx, 5);  // est: two constants, the address half, two stores
}

}  // namespace cd_state
