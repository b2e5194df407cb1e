#pragma once
// The card layer's per-port operation record in kernel RAM (port 1's words
// four bytes above port 0's), its states, the software card event, the
// completion word and the four result flags, and what the memory-card file
// device keeps in a file control block: the open mode bits, the error codes,
// and the kernel calls the card routines make.
#include <cstdint>

#include "generated/bios/symbols.h"

namespace card_operation {

// The per-port operation record.
constexpr uint32_t op_state(uint32_t port) { return bios_symbols::kCardOpState + 4 * port; }
constexpr uint32_t op_fcb(uint32_t port) { return bios_symbols::kCardOpFcb + 4 * port; }
constexpr uint32_t op_buffer(uint32_t port) { return bios_symbols::kCardOpBuffer + 4 * port; }
constexpr uint32_t op_card_sector(uint32_t port) { return bios_symbols::kCardOpCardSector + 4 * port; }
constexpr uint32_t op_left(uint32_t port) { return bios_symbols::kCardOpLeft + 4 * port; }
constexpr uint32_t op_file_sector(uint32_t port) { return bios_symbols::kCardOpFileSector + 4 * port; }
constexpr uint32_t load_frame(uint32_t port) { return bios_symbols::kCardLoadFrame + 4 * port; }
constexpr uint32_t load_phase(uint32_t port) { return bios_symbols::kCardLoadPhase + 4 * port; }
constexpr uint32_t last_status(uint32_t port) { return bios_symbols::kCardLastStatus + 4 * port; }
constexpr uint32_t result_flag(uint32_t i) { return bios_symbols::kCardResultFlags + 4 * i; }
inline constexpr uint32_t kResultFlags = 4;

// Operation states; 9 and above take the transfer-finished handler's failure exit.
inline constexpr uint32_t kIdle = 0, kRequest = 1, kAsyncRead = 2, kAsyncWrite = 3, kAsyncLoad = 4,
                          kClosingRequest = 7, kStates = 9;

// The software card event (one class for both ports) and its specs.
inline constexpr uint32_t kSoftwareClass = 0xF4000001u;
inline constexpr uint32_t kSpecDone = 0x0004u, kSpecFailed = 0x8000u, kSpecTimedOut = 0x0100u,
                          kSpecNewCard = 0x2000u;

// Kernel call numbers (B0 and C0).
inline constexpr uint32_t kDeliver = 0x07u, kUndeliver = 0x20u, kProbe = 0x4Du, kWriteSector = 0x4Eu,
                          kReadSector = 0x4Fu, kDoneChannel = 0x58u;
inline constexpr uint32_t kSearchMode = 0x1Au, kSearchDeleted = 0x1Du;  // C0

// Open mode bits of the card device.
inline constexpr uint32_t kModeCreate = 0x200u, kModeAsync = 0x8000u;
inline constexpr uint32_t kModeBlocksShift = 16;

// Error codes in the file control block's error word.
inline constexpr uint32_t kErrNone = 0, kErrNoFile = 2, kErrBusy = 16, kErrExists = 17, kErrPosition = 22,
                          kErrNoSpace = 28;

// The expansion-2 debug break register the stop routines write.
inline constexpr uint32_t kDebugBreak = 0x1F802081u;

}  // namespace card_operation
