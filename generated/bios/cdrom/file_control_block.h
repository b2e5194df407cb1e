#pragma once
// BiosFileControlBlock: the file layer's record of one open file, 44 bytes in
// 11 words; the table at 0x6238 holds 16 of them, record i serving descriptor
// i. A device's handlers receive it in a0; the CD-ROM device keeps the file's
// size and first sector in the two device words and the disc signature of
// the open in the unit word.
#include <cstdint>

namespace bios_fcb {

inline constexpr uint32_t kMode = 0;          // open mode bits; 0: the record is free
inline constexpr uint32_t kUnit = 4;          // unit number from the path
inline constexpr uint32_t kBuffer = 8;        // the caller's buffer of a transfer
inline constexpr uint32_t kCount = 12;        // the transfer's byte (or block) count
inline constexpr uint32_t kPosition = 16;     // file position in bytes
inline constexpr uint32_t kDeviceFlags = 20;  // the device's flags, taken at open
inline constexpr uint32_t kError = 24;        // error code a failing handler leaves
inline constexpr uint32_t kDevice = 28;       // the device's record in the device table
inline constexpr uint32_t kDeviceData0 = 32;  // the device's own (CD-ROM: the file size)
inline constexpr uint32_t kDeviceData1 = 36;  // the device's own (CD-ROM: the first sector)
inline constexpr uint32_t kDescriptor = 40;   // the record's descriptor number
inline constexpr uint32_t kSize = 44;

// Error codes the handlers leave.
inline constexpr uint32_t kNoSuchFile = 2, kDeviceFailed = 16, kInvalidArgument = 22;

}  // namespace bios_fcb
