#pragma once
// The library print engine's shared layout: the image data it reads, the
// BiosPrintConversion record, the engine's frame, and the places inside its
// split code where one piece goes on in another (the main loop, the field
// emission's entries, the one-character path, the padding pieces). The
// engine (print_engine.cpp) and its conversion handlers
// (print_conversions.cpp) use all of it.
#include <cstdint>

namespace print_engine {

// Image data.
inline constexpr uint32_t kHandlerTable = 0xBFC1E244u;     // 13 words: the handler of each conversion kind
inline constexpr uint32_t kPaddingText = 0xBFC1E278u;      // every padding byte comes from here
inline constexpr uint32_t kConversionTable = 0xBFC1E2B0u;  // 22 BiosPrintConversion records
inline constexpr uint32_t kConversionBase = 0xBFC20000u;   // the table's address is formed from it
inline constexpr uint32_t kPercentText = 0xBFC09F00u;      // a lone percent sign, a character without a record
inline constexpr uint32_t kRecords = 22, kKinds = 13;
inline constexpr uint32_t kPadPiece = 52;  // padding bytes per output call at most

// BiosPrintConversion fields.
inline constexpr uint32_t kCharacter = 0, kBase = 4, kDigits = 8, kSigned = 12, kPrefix = 16, kKind = 20,
                          kRecordSize = 24;
inline constexpr uint32_t kCharacterKind = 7, kOrdinalKind = 12;

// The engine's frame (184 bytes) and the caller's home slot of a1.
inline constexpr uint32_t kFrameSize = 184;
inline constexpr uint32_t kBuffer = 16, kBufferEnd = 116, kSuffix = 114;  // the field buffer
inline constexpr uint32_t kPaddingSlot = 120, kBaseSlot = 124, kHandlerSlot = 128;
// The byte count kept across an output call (a character without a record,
// the padding still to write) and the character without a record.
inline constexpr uint32_t kCountSlot = 132, kCharSlot = 136;
inline constexpr uint32_t kContextSlot = 188;

// Where the pieces go on in each other.
inline constexpr uint32_t kMainLoop = 0xBFC08958u;        // the format's next byte
inline constexpr uint32_t kFieldEmission = 0xBFC08E3Cu;   // the field emission
inline constexpr uint32_t kFieldRight = 0xBFC08E44u;      // its step for a clear left-justify flag
inline constexpr uint32_t kPadBeforeRest = 0xBFC08E70u;   // the padding before the text, under 52 bytes left
inline constexpr uint32_t kFieldText = 0xBFC08E90u;       // the text, then the padding after it
inline constexpr uint32_t kPadAfterRest = 0xBFC08EC8u;    // the padding after the text, under 52 bytes left
inline constexpr uint32_t kFieldNext = 0xBFC08EE0u;       // past the conversion character, back to the main loop
inline constexpr uint32_t kOneCharacter = 0xBFC08F6Cu;    // a field of the one byte at the buffer's start
inline constexpr uint32_t kPadBeforePieces = 0xBFC090B0u;  // 52-byte pieces of the padding before the text
inline constexpr uint32_t kPadAfterPieces = 0xBFC090D0u;   // 52-byte pieces of the padding after it

}  // namespace print_engine
