#pragma once
// GameStreamRing: the stream ring's state words (0x800E7088 to 0x800E70EC),
// its layout and its header slots (StreamSectorHeader), and GameStreamPorts,
// the register words of the stream writer and the sector DMA.
//
// The ring is N x 2048 bytes at B: first N header slots of 32 bytes (slot i at
// B + 32 i), then N data slots of 2016 bytes (slot i at B + 32 N + 2016 i). A
// slot's first halfword is its state once the writer has looked at it.
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace stream_ring {

// GameStreamRing.
inline constexpr uint32_t kBase = game_symbols::kGameStreamRing;
inline constexpr uint32_t kCurFrame = kBase + 0x00;        // frame being assembled (low 16 bits); 0 none
inline constexpr uint32_t kNextSector = kBase + 0x04;      // u16: sector expected next within the frame
inline constexpr uint32_t kMode = kBase + 0x08;            // bit 0 of the prepared mode
inline constexpr uint32_t kSectorDeferred = kBase + 0x0C;  // 1: a sector was left unread (mode 1)
inline constexpr uint32_t kNextChannel = kBase + 0x10;     // channel taken over at every frame end
inline constexpr uint32_t kStartFrame = kBase + 0x14;      // frame to start at; 0 any
inline constexpr uint32_t kChannel = kBase + 0x18;         // stream channel accepted
inline constexpr uint32_t kLastDmaBusy = kBase + 0x1C;     // 1 from a frame's last data transfer to its completion
inline constexpr uint32_t kEmuSector = kBase + 0x20;       // sector counter of the memory source
inline constexpr uint32_t kWriteIndex = kBase + 0x24;      // slot of the next sector
inline constexpr uint32_t kFrameStart = kBase + 0x28;      // first slot of the frame being assembled
inline constexpr uint32_t kReadIndex = kBase + 0x2C;       // slot where the reader looks
inline constexpr uint32_t kEmuSource = kBase + 0x30;       // 0: the drive; else a stream image in memory
inline constexpr uint32_t kEndFrame = kBase + 0x34;        // frame at which the stream ends; 0 none
inline constexpr uint32_t kSearching = kBase + 0x38;       // 1 while waiting for the start frame
inline constexpr uint32_t kCurData = kBase + 0x3C;         // data slot of the sector being stored
inline constexpr uint32_t kRingBase = kBase + 0x40;        // B
inline constexpr uint32_t kRingSectors = kBase + 0x44;     // N
inline constexpr uint32_t kFrameCallback = kBase + 0x48;   // called when a frame is complete; 0 none
inline constexpr uint32_t kEndCallback = kBase + 0x4C;     // called when the stream ends; 0 none
inline constexpr uint32_t kCurHeader = kBase + 0x50;       // header slot of the sector being stored
inline constexpr uint32_t kLastPosition = kBase + 0x60;    // 4 bytes: +28..+31 of the last complete frame
inline constexpr uint32_t kLastFrame = kBase + 0x64;       // frame number of the last complete frame

// StreamSectorHeader.
inline constexpr uint32_t kHeaderSize = 32, kDataSize = 2016, kDataWords = 504, kSectorSize = 2048;
inline constexpr uint32_t kSlotState = 0, kSectorType = 2, kSectorNumber = 4, kSectorCount = 6, kFrameNumber = 8,
                          kPosition = 28;
inline constexpr uint32_t kStreamSector = 0x0160;  // the first halfword of a stream sector as it arrives

// Slot states.
inline constexpr uint32_t kFree = 0, kWrapMarker = 1, kReady = 2, kStored = 3, kTaken = 4;

// GameStreamPorts: words holding register addresses.
inline constexpr uint32_t kPorts = game_symbols::kGameStreamPorts;
inline constexpr uint32_t kCdIndexPort = kPorts + 0x00;      // CD-ROM index/status register
inline constexpr uint32_t kCdPort2 = kPorts + 0x08;          // CD-ROM register 2: the data FIFO at index 0
inline constexpr uint32_t kCdPort3 = kPorts + 0x0C;          // CD-ROM register 3: the request register at index 0
inline constexpr uint32_t kCdDelaySize = kPorts + 0x10;      // CD-ROM bus delay and size register
inline constexpr uint32_t kCommonDelay = kPorts + 0x14;      // common bus delay register
inline constexpr uint32_t kDmaEnable = kPorts + 0x18;        // DMA control register
inline constexpr uint32_t kDmaInterrupt = kPorts + 0x1C;     // DMA interrupt register
inline constexpr uint32_t kGuardedControl = kPorts + 0x20;   // the channel control register mode 1 guards
inline constexpr uint32_t kCdDmaControl = kPorts + 0x30;     // DMA channel 3 control register
inline constexpr uint32_t kChannelBusy = 0x01000000u;        // channel control bit 24
inline constexpr uint32_t kDataWaiting = 0x40u;              // CD-ROM status: the data buffer holds data

// Slot i's header and data addresses in the ring at `base` of `sectors`
// slots, as the routines form them (the data offset as ((i << 6) - i) << 5).
constexpr uint32_t header_address(uint32_t base, uint32_t i) { return base + (i << 5); }
constexpr uint32_t data_address(uint32_t base, uint32_t sectors, uint32_t i) {
  return base + (sectors << 5) + (((i << 6) - i) << 5);
}

}  // namespace stream_ring
