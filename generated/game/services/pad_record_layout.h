#pragma once
// The game's pad record, 94 bytes per controller port (port 1 at the pad
// records' address, port 2 right after it): the controller library's
// receive area first, then the link state machine's bytes, the settings the
// requests store and the words the per-frame decode fills.
#include <cstdint>

namespace pad_record {

inline constexpr uint32_t kBytes = 94;
// Written by the controller library at each exchange.
inline constexpr uint32_t kStatus = 0, kId = 1, kButtons1 = 2, kButtons2 = 3;
inline constexpr uint32_t kRightX = 4, kRightY = 5, kLeftX = 6, kLeftY = 7;
// The link state machine's bytes.
inline constexpr uint32_t kActuator0 = 36, kActuator1 = 37;
inline constexpr uint32_t kInfoType = 44;  // type from the library's information query
inline constexpr uint32_t kType = 45;      // type the decode found, 0 without usable data
inline constexpr uint32_t kPort = 46;      // 0x00 port 1, 0x10 port 2
inline constexpr uint32_t kLibState = 47, kLinkState = 48, kLinkStep = 49, kDataStage = 50;
// Settings (halfwords).
inline constexpr uint32_t kWantedMode = 52, kWantedLock = 54, kVibration = 56, kMergeFlags = 58;
inline constexpr uint32_t kRepeatInterval = 60, kRepeatMask = 62, kRepeatPulse = 64, kRepeatCounter = 66;
// Decoded words (halfwords).
inline constexpr uint32_t kHeld = 68, kPressed = 70, kStickHeld = 72, kStickPressed = 74;
inline constexpr uint32_t kLeftStickX = 76, kLeftStickY = 78, kRightStickX = 80, kRightStickY = 82;
inline constexpr uint32_t kRawLeftX = 84, kRawLeftY = 86, kRawRightX = 88, kRawRightY = 90;
// Vibration requests (bytes).
inline constexpr uint32_t kMotor0 = 92, kMotor1 = 93;

inline constexpr uint32_t kDigitalType = 4, kAnalogType = 7;
// Library port states the link machine acts on.
inline constexpr uint32_t kNoController = 0, kReadyPlain = 2, kReadyFull = 6;

}  // namespace pad_record
