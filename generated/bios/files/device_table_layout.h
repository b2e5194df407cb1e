#pragma once
// The file layer's two records as guest memory holds them: BiosDeviceRecord,
// one slot of the device table (10 slots of 80 bytes at kDeviceTable), and
// BiosFileControlBlock, one per descriptor (16 blocks of 44 bytes at
// kFileControlBlocks, block i serving descriptor i); the device flag and mode
// bits the layer acts on, its control commands and the error codes it
// stores. The file layer's routines, the CD-ROM, memory-card and serial
// console devices' handlers all read and write these words.
#include <cstdint>

namespace device_record {

// Words of a BiosDeviceRecord.
inline constexpr uint32_t kName = 0;          // device name text; 0 marks a free slot
inline constexpr uint32_t kFlags = 4;         // the flag bits below
inline constexpr uint32_t kBlockSize = 8;     // block size, for block devices
inline constexpr uint32_t kDescription = 12;  // description text, for the device listing
// Handler slots.
inline constexpr uint32_t kInit = 16;        // () right after the record is installed
inline constexpr uint32_t kOpen = 20;        // (block, path remainder, mode): 0 success
inline constexpr uint32_t kTransfer = 24;    // (block, 1 read / 2 write): bytes, 0, or < 0
inline constexpr uint32_t kClose = 28;       // (block): 0 success
inline constexpr uint32_t kControl = 32;     // (block, command, argument): >= 0 success
inline constexpr uint32_t kRead = 36;        // (block, buffer, count) on byte-stream devices
inline constexpr uint32_t kWrite = 40;       // (block, buffer, count) on byte-stream devices
inline constexpr uint32_t kErase = 44;       // (block, path remainder): 0 success
inline constexpr uint32_t kFirstEntry = 52;  // (block, pattern, entry buffer)
inline constexpr uint32_t kNextEntry = 56;   // (block, entry buffer)
inline constexpr uint32_t kFormat = 60;      // (block): 0 success
inline constexpr uint32_t kRename = 68;      // (block, old remainder, second block, new remainder): 0 success
inline constexpr uint32_t kRemove = 72;      // () before the slot is freed
inline constexpr uint32_t kSize = 80;
inline constexpr uint32_t kSlots = 10;

// Flag bits.
inline constexpr uint32_t kByteStream = 0x10u;   // read and write go to the read and write slots
inline constexpr uint32_t kBlockDevice = 0x04u;  // positions and counts in blocks of kBlockSize
inline constexpr uint32_t kConsole = 0x02u;      // what the console query answers

}  // namespace device_record

namespace file_block {

// Words of a BiosFileControlBlock.
inline constexpr uint32_t kMode = 0;          // open mode bits; 0 marks a free block
inline constexpr uint32_t kUnit = 4;          // unit number from the path
inline constexpr uint32_t kBuffer = 8;        // caller's buffer of the current transfer
inline constexpr uint32_t kCount = 12;        // byte count (block devices: block count) of the transfer
inline constexpr uint32_t kPosition = 16;     // file position in bytes
inline constexpr uint32_t kDeviceFlags = 20;  // the device's flags, taken at open
inline constexpr uint32_t kError = 24;        // error code a failing handler leaves
inline constexpr uint32_t kDevice = 28;       // the device's slot in the device table
inline constexpr uint32_t kDeviceData0 = 32;  // the device's own (the CD-ROM: the file size)
inline constexpr uint32_t kDeviceData1 = 36;  // the device's own (the CD-ROM: the first sector)
inline constexpr uint32_t kDescriptor = 40;   // the block's own descriptor, fixed at set-up
inline constexpr uint32_t kSize = 44;
inline constexpr uint32_t kBlocks = 16;

// Mode bits the layer acts on.
inline constexpr uint32_t kNoWait = 0x4u;         // set and cleared by control command kSetNoWait
inline constexpr uint32_t kDrainFirst = 0x1000u;  // every read and write first sends kDrain to this block
// Control commands.
inline constexpr uint32_t kSetNoWait = 0x6601u;  // the layer's own: mode bit kNoWait from the argument
inline constexpr uint32_t kDrain = 0x6602u;      // sent before every read and write

// Error codes of the file error word and the block's error word.
inline constexpr uint32_t kBadDescriptor = 9;
inline constexpr uint32_t kUnitsDiffer = 18;
inline constexpr uint32_t kNoDevice = 19;
inline constexpr uint32_t kInvalid = 22;
inline constexpr uint32_t kNoFreeBlock = 24;

}  // namespace file_block
