// The stream ring's writer, run once per sector the drive announces: it
// decides whether the sector belongs to the stream and fits into the ring,
// moves its 32-byte header into a header slot and its 2016 data bytes into
// the matching data slot (by DMA from the drive, or copied from a memory
// image of the stream), and follows the frame being assembled; and the frame
// completion, run when the data transfer of a frame's last sector has ended.
//
// The writer saves only ra: whatever lives across its calls is reloaded
// from the ring's state words. Its outcome word (0x800A4270) records what it
// did with the last sector; nothing reads it.
//
// Timing basis: the described steps (the writer is 583 words long),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_stream_sector_writer)

namespace {
using namespace stream_ring;
constexpr uint32_t kOutcome = 0x800A4270u;
// Outcome codes.
constexpr uint32_t kDeferred = 1, kDriveError = 3, kSlotBusy = 4, kNotStream = 5, kOutOfSequence = 6,
                   kEndReached = 7, kRingEnd = 8, kWrapBlocked = 9, kAccepted = 10;

constexpr uint32_t kAnswer = 48, kAnswerStatus = 34, kAnswerSecond = 36, kPositionBuffer = 40;
constexpr uint32_t kHeaderWords = 8;
constexpr uint32_t kSeekErrorBit = 0x04u;
constexpr uint32_t kDataEndEvent = 5;  // the ready query's kind that gives the sector up
constexpr uint32_t kDmaChannel = 3;
constexpr uint32_t kHeaderControl = 0x11000000u, kDataControlMode0 = 0x11400100u;
constexpr uint32_t kDelayRead = 0x00020943u, kDelayAfterHeader = 0x00020843u, kDelayDataMode0 = 0x21020843u;
constexpr uint32_t kCommonRead = 0x1323u, kCommonAfter = 0x1325u;
constexpr uint32_t kRequestData = 0x80u;

constexpr hw::Frame kWriterFrame{64, {{ra, 56}}};
constexpr hw::Frame kCompleteFrame{24, {{ra, 16}}};

// A register through its address word.
void reg_sb(CPUState* ctx, uint32_t word, uint32_t value) {
  hw_cycles(ctx, 1);  // est: the word's upper half
  const uint32_t reg = hw_lw(ctx, word, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the value, the store
  hw_sb(ctx, reg, value);
}
void reg_sw(CPUState* ctx, uint32_t word, uint32_t value) {
  hw_cycles(ctx, 2);  // est: the word's upper half, the value's upper half
  const uint32_t reg = hw_lw(ctx, word, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the value's lower half, the store
  hw_sw(ctx, reg, value);
}

// "count": the memory source's sector counter moves on.
void count(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, kEmuSource, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, kEmuSector, v0) + 1u;
    hw_sw(ctx, kEmuSector, r[v0]);
    hw_cycles(ctx, 2);  // est: the addition, the store
  }
}
// The current slot (stream_cur_header) freed.
void free_current(CPUState* ctx) {
  const uint32_t h = hw_lw(ctx, kCurHeader, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the address half, the store
  hw_sh(ctx, h, kFree);
}
// The partial frame dropped: its slots freed and the write index rewound
// (the current frame and the expected sector cleared by the caller first).
void rewind_args(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[a0] = hw_lw(ctx, kFrameStart, a0);
  r[a1] = hw_lw(ctx, kWriteIndex, a1) - r[a0];
  hw_cycles(ctx, 4);  // est: the address halves, the difference, the call
}
void rewind_index(CPUState* ctx) {
  const uint32_t start = hw_lw(ctx, kFrameStart, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the address half, the store
  hw_sw(ctx, kWriteIndex, start);
}
// The address of the memory source's current sector plus `offset`.
uint32_t emu_address(CPUState* ctx, uint32_t offset) {
  const uint32_t source = hw_lw(ctx, kEmuSource, hw::regs::a1);
  const uint32_t sector = hw_lw(ctx, kEmuSector, hw::regs::v0);
  hw_cycles(ctx, 4);  // est: the address half, the shift, the sum, the offset
  return source + (sector << 11) + offset;
}
// The data transfer's source: the memory image when there is one.
bool from_image(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, kEmuSource, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  return r[v0] != 0;
}
// The word copy's arguments for the data slot: the image sector's data.
void image_data_args(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[a1] = emu_address(ctx, kHeaderSize);
  r[a0] = hw_lw(ctx, kCurData, a0);
  r[a2] = kDataWords;
  hw_cycles(ctx, 3);  // est: the count, the call and its delay slot
}
void image_sector_done(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, kEmuSector, v0) + 1u;
  hw_sw(ctx, kEmuSector, r[v0]);
  hw_cycles(ctx, 3);  // est: the address half, the addition, the store
}
// The sector DMA's arguments for the data slot (the control value already at
// sp+16); `interrupt` 1 lets the transfer's end raise the DMA interrupt.
void drive_data_args(CPUState* ctx, uint32_t interrupt) {
  uint32_t* const r = ctx->gpr;
  r[a0] = kDmaChannel;
  r[a1] = hw_lw(ctx, kCurData, a1);
  r[a2] = 0;
  r[a3] = kDataWords;
  hw_sw(ctx, r[sp] + 20, interrupt);
  hw_sw(ctx, r[sp] + 24, 0);
  hw_cycles(ctx, 7);  // est: the channel, the address half, two counts, the flag, two stores
}
void finish(CPUState* ctx, uint32_t code) {
  hw_cycles(ctx, 3);  // est: the code, the address half, the store
  hw_sw(ctx, kOutcome, code);
}
}  // namespace

// One announced sector (the arguments are ignored: a0 becomes 1 at once).
HW_GAME(80082380, 0x80082C9Cu, HW_NO_RESULT,  // the entry + 2332 bytes
        hw_call(kCdWaitForward).with_args(2), hw_call(kWordCopy).with_args(3), hw_call(kCdDmaStart),
        hw_call(kStreamClearSlots).with_args(2), hw_call(kStreamClearSlots).with_args(2), hw_call_reg(),
        hw_call_reg(), hw_call(kWordCopy).with_args(3), hw_call(kCdDmaStart), hw_call(kWordCopy).with_args(3),
        hw_call(kCdDmaStart), hw_call(kStreamFrameComplete).with_args(0))
HW_BODY(func_80082380) {
  HW_BEGIN(func_80082380);
  hw_frame_open(ctx, kWriterFrame);
  r[a0] = 1;
  r[v1] = hw_lw(ctx, kLastDmaBusy, v1);
  hw_cycles(ctx, 4);  // est: the argument, the address half, the compare and its delay slot
  if (r[v1] == 1) goto leave;

  // Mode 1 leaves the sector unread while the guarded channel runs.
  r[v0] = hw_lw(ctx, kMode, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, kGuardedControl, v0);
    r[v0] = hw_lw(ctx, r[v0], v0);
    hw_cycles(ctx, 5);  // est: the address half, the bit's half, the and, the test, its delay slot
    if (r[v0] & kChannelBusy) {
      hw_cycles(ctx, 3);  // est: the flag, the address half, the store
      hw_sw(ctx, kSectorDeferred, 1);
      count(ctx);
      finish(ctx, kDeferred);
      goto leave;
    }
  }

  // The drive's last event and its answer.
  r[a0] = 1;
  r[a1] = r[sp] + kAnswer;
  hw_cycles(ctx, 3);  // est: the buffer's address, the call, the argument in its delay slot
  HW_CALL(0, kCdWaitForward);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == kDataEndEvent) goto leave;
  r[v0] = hw_lbu(ctx, r[sp] + kAnswer, v0);
  hw_sh(ctx, r[sp] + kAnswerStatus, r[v0]);
  r[v0] = hw_lbu(ctx, r[sp] + kAnswer + 1, v0);
  hw_sh(ctx, r[sp] + kAnswerSecond, r[v0]);
  r[v0] = hw_lhu(ctx, r[sp] + kAnswerStatus, v0);
  hw_cycles(ctx, 5);  // est: the two stores, the and, the test and its delay slot
  if (r[v0] & kSeekErrorBit) {
    finish(ctx, kDriveError);
    goto leave;
  }

  // The slot at the write index must be free.
  r[v0] = hw_lw(ctx, kRingBase, v0);
  r[v1] = hw_lw(ctx, kWriteIndex, v1);
  r[v0] = header_address(r[v0], r[v1]);
  hw_sw(ctx, kCurHeader, r[v0]);
  r[v0] = hw_lhu(ctx, r[v0], v0);
  hw_cycles(ctx, 6);  // est: the address halves, the shift, the sum, the store, the test
  if (r[v0] != 0) {
    count(ctx);
    finish(ctx, kSlotBusy);
    goto leave;
  }

  // The drive: index 0, requests off then on, the bus timings for the read.
  reg_sb(ctx, kCdIndexPort, 0);
  reg_sb(ctx, kCdPort3, 0);
  reg_sb(ctx, kCdIndexPort, 0);
  reg_sb(ctx, kCdPort3, kRequestData);
  reg_sw(ctx, kCdDelaySize, kDelayRead);
  reg_sw(ctx, kCommonDelay, kCommonRead);
  r[v0] = hw_lw(ctx, kStreamDataOnly, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] == 0) {
    // Position (minute, second, sector, mode), then the sub-header dropped.
    r[v1] = hw_lw(ctx, kCdPort2, v1);
    for (uint32_t i = 0; i < 4; i++) {
      r[v0] = hw_lbu(ctx, r[v1], v0);
      hw_sb(ctx, r[sp] + kPositionBuffer + i, r[v0]);
      hw_cycles(ctx, 1);  // est: the store
    }
    for (uint32_t i = 0; i < 8; i++) {
      r[v0] = hw_lbu(ctx, r[v1], v0);
      hw_cycles(ctx, 2);  // est: the count and the branch back
    }
  }

  // The header: copied from the image, or moved by DMA.
  r[v0] = hw_lw(ctx, kEmuSource, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] != 0) {
    r[a1] = emu_address(ctx, 0);
    r[a0] = hw_lw(ctx, kCurHeader, a0);
    r[a2] = kHeaderWords;
    hw_cycles(ctx, 3);  // est: the count, the call and its delay slot
    HW_CALL(1, kWordCopy);
  } else {
    r[a0] = kDmaChannel;
    r[a1] = hw_lw(ctx, kCurHeader, a1);
    r[a2] = 0;
    r[a3] = kHeaderWords;
    hw_sw(ctx, r[sp] + 16, kHeaderControl);
    hw_sw(ctx, r[sp] + 20, 0);
    hw_sw(ctx, r[sp] + 24, 0);
    hw_cycles(ctx, 9);  // est: the channel, the address half, two counts, the control's half, three stores, the call
    HW_CALL(2, kCdDmaStart);
  }
  while (true) {
    r[v0] = hw_lw(ctx, kCdDmaControl, v0);
    r[v0] = hw_lw(ctx, r[v0], v0);
    hw_cycles(ctx, 5);  // est: the address half, the bit's half, the and, the branch, its delay slot
    if (!(r[v0] & kChannelBusy)) break;
    HW_LOOP_SAFE_POINT();
  }
  // The position bytes into +28..+31, byte by byte as they lie on the stack.
  r[v1] = hw_lw(ctx, kCurHeader, v1);
  for (uint32_t i = 0; i < 4; i++) {
    r[v0] = hw_lbu(ctx, r[sp] + kPositionBuffer + i, v0);
    hw_sb(ctx, r[v1] + kPosition + i, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
  reg_sw(ctx, kCdDelaySize, kDelayAfterHeader);
  reg_sw(ctx, kCommonDelay, kCommonAfter);

  // The search for the start frame (a start frame of 0 lets every frame pass).
  r[v0] = hw_lw(ctx, kSearching, v0);
  hw_cycles(ctx, 4);  // est: the address half, the constant, the compare and its delay slot
  if (r[v0] == 1) {
    r[v0] = hw_lw(ctx, kStartFrame, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v1] = hw_lw(ctx, kCurHeader, v1);
      r[v1] = hw_lhu(ctx, r[v1] + kFrameNumber, v1);
      hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
      if (r[v1] != r[v0]) {
        free_current(ctx);
        count(ctx);
        goto leave;
      }
      hw_cycles(ctx, 1);  // est: the address half
      hw_sw(ctx, kSearching, 0);
    }
  }

  // A stream sector of the accepted channel?
  r[v1] = hw_lw(ctx, kCurHeader, v1);
  r[v0] = hw_lhu(ctx, r[v1] + kSlotState, v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  {
    bool other = r[v0] != kStreamSector;
    if (!other) {
      r[v0] = (hw_lhu(ctx, r[v1] + kSectorType, v0) >> 10) & 0x1Fu;
      r[a0] = hw_lw(ctx, kChannel, a0);
      hw_cycles(ctx, 5);  // est: the shift, the mask, the address half, the compare and its delay slot
      other = r[v0] != r[a0];
    }
    if (other) {
      r[v0] = hw_lw(ctx, kEmuSource, v0);
      hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
      if (r[v0] != 0) {
        hw_cycles(ctx, 1);  // est: the address half
        hw_sw(ctx, kEmuSector, 0);  // the image is read again from its start
      }
      free_current(ctx);
      finish(ctx, kNotStream);
      goto leave;
    }
  }

  // The sequence: the expected sector of the current frame.
  r[t0] = hw_lhu(ctx, r[v1] + kSectorNumber, t0);  // s
  r[t1] = hw_lhu(ctx, r[v1] + kFrameNumber, t1);   // f
  r[v0] = hw_lh(ctx, kNextSector, v0);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
  if (r[t0] != r[v0]) goto out_of_sequence;
  r[v0] = hw_lw(ctx, kCurFrame, v0);
  hw_cycles(ctx, 4);  // est: the test, its delay slot, the compare and its delay slot
  if (r[v0] == 0 || r[t1] == r[v0]) goto in_sequence;
out_of_sequence:
  // The partial frame is thrown away, and this sector with it.
  hw_sw(ctx, kCurFrame, 0);
  hw_sh(ctx, kNextSector, 0);
  hw_cycles(ctx, 3);  // est: the address half, two stores
  rewind_args(ctx);
  HW_CALL(3, kStreamClearSlots);
  rewind_index(ctx);
  free_current(ctx);
  count(ctx);
  finish(ctx, kOutOfSequence);
  goto leave;

in_sequence:
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[t0] == 0) {
    // The first sector of a frame.
    hw_sh(ctx, kNextSector, 0);
    hw_sw(ctx, kCurFrame, r[t1] & 0xFFFFu);
    r[v0] = hw_lw(ctx, kEndFrame, v0);
    hw_cycles(ctx, 5);  // est: the address half, the mask, two stores, the test
    if (r[v0] != 0 && !(r[t1] < r[v0])) {
      hw_sw(ctx, kCurFrame, 0);
      hw_sh(ctx, kNextSector, 0);
      hw_cycles(ctx, 4);  // est: the compare, its delay slot, two stores
      rewind_args(ctx);
      HW_CALL(4, kStreamClearSlots);
      rewind_index(ctx);
      free_current(ctx);
      hw_cycles(ctx, 3);  // est: the flag, the address half, the store
      hw_sw(ctx, kSearching, 1);
      r[v0] = hw_lw(ctx, kEndCallback, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) {
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL_REG(5, r[v0]);
      }
      count(ctx);
      finish(ctx, kEndReached);
      goto leave;
    }
    // The frame must fit before the ring's last slot, which stays free for a
    // wrap marker.
    r[v1] = hw_lw(ctx, kCurHeader, v1);
    r[t2] = hw_lhu(ctx, r[v1] + kSectorCount, t2);
    r[v0] = hw_lw(ctx, kRingSectors, v0);
    r[a0] = hw_lw(ctx, kWriteIndex, a0);
    r[v0] = r[v0] - r[a0] - 1u;
    hw_cycles(ctx, 5);  // est: the address halves, two subtractions, the compare, the branch
    if (r[v0] < r[t2]) {
      r[v0] = hw_lw(ctx, kEndFrame, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] == 0) {
        hw_cycles(ctx, 2);  // est: the marker, the store
        hw_sh(ctx, r[v1], kWrapMarker);
        hw_cycles(ctx, 3);  // est: the flag, the address half, the store
        hw_sw(ctx, kSearching, 1);
        r[v0] = hw_lw(ctx, kEndCallback, v0);
        hw_cycles(ctx, 2);  // est: the test and its delay slot
        if (r[v0] != 0) {
          hw_cycles(ctx, 2);  // est: the call and its delay slot
          HW_CALL_REG(6, r[v0]);
        }
        count(ctx);
        finish(ctx, kRingEnd);
        goto leave;
      }
      r[v0] = hw_lw(ctx, kRingBase, v0);
      r[v0] = hw_lh(ctx, r[v0], v0);
      hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
      if (r[v0] != 0) {
        free_current(ctx);
        count(ctx);
        finish(ctx, kWrapBlocked);
        goto leave;
      }
      // Wrap: a marker here, the header copied to slot 0 (the marker with it).
      r[v1] = hw_lw(ctx, kCurHeader, v1);
      hw_cycles(ctx, 2);  // est: the marker, the store
      hw_sh(ctx, r[v1], kWrapMarker);
      hw_sw(ctx, kWriteIndex, 0);
      r[a0] = hw_lw(ctx, kRingBase, a0);
      hw_cycles(ctx, 3);  // est: the address half, the store, the counter
      for (uint32_t i = 0; i < kHeaderWords; i++) {
        r[v0] = hw_lw(ctx, r[v1] + 4 * i, v0);
        hw_sw(ctx, r[a0] + 4 * i, r[v0]);
        hw_cycles(ctx, 4);  // est: the store, the steps, the branch back
      }
      hw_sw(ctx, kCurHeader, r[a0]);
      hw_cycles(ctx, 1);  // est: the store
    }
    r[v0] = hw_lw(ctx, kWriteIndex, v0);
    hw_sw(ctx, kFrameStart, r[v0]);
    hw_cycles(ctx, 2);  // est: the address half, the store
  }

  // Accepted: its data transfer.
  finish(ctx, kAccepted);
  r[v0] = hw_lhu(ctx, kNextSector, v0) + 1u;
  hw_sh(ctx, kNextSector, r[v0]);
  r[v0] = hw_lw(ctx, kRingBase, v0);
  r[v1] = hw_lw(ctx, kRingSectors, v1);
  r[a0] = hw_lw(ctx, kWriteIndex, a0);
  r[v0] = data_address(r[v0], r[v1], r[a0]);
  hw_sw(ctx, kCurData, r[v0]);
  r[v0] = hw_lw(ctx, kMode, v0);
  hw_cycles(ctx, 11);  // est: the addition, the store, the shifts and sums of the data address, the store, the test
  if (r[v0] != 0) {
    reg_sw(ctx, kCdDelaySize, kDelayRead);
    reg_sw(ctx, kCommonDelay, kCommonRead);
    r[t3] = kHeaderControl;
    hw_cycles(ctx, 1);  // est: the control's half
  } else {
    reg_sw(ctx, kCdDelaySize, kDelayDataMode0);
    r[t3] = kDataControlMode0;
    hw_cycles(ctx, 2);  // est: the control's halves
  }
  hw_sw(ctx, r[sp] + 16, r[t3]);  // the control value, kept for the call
  r[v1] = hw_lw(ctx, kCurHeader, v1);
  r[v0] = hw_lhu(ctx, r[v1] + kSectorCount, v0) - 1u;
  hw_cycles(ctx, 4);  // est: the store, the address half, the decrement, the compare
  if (r[t0] == r[v0]) {
    // The frame's last sector: its transfer raises the completion interrupt.
    hw_cycles(ctx, 3);  // est: the flag, the address half, the store
    hw_sw(ctx, kLastDmaBusy, 1);
    if (from_image(ctx)) {
      image_data_args(ctx);
      HW_CALL(7, kWordCopy);
      image_sector_done(ctx);
    } else {
      drive_data_args(ctx, 1);
      HW_CALL(8, kCdDmaStart);
    }
    hw_sh(ctx, kNextSector, 0);
    hw_sw(ctx, kCurFrame, 0);
    r[v0] = hw_lw(ctx, kNextChannel, v0);
    hw_sw(ctx, kChannel, r[v0]);
    hw_cycles(ctx, 4);  // est: the address half, three stores
  } else if (from_image(ctx)) {
    image_data_args(ctx);
    HW_CALL(9, kWordCopy);
    image_sector_done(ctx);
  } else {
    drive_data_args(ctx, 0);
    HW_CALL(10, kCdDmaStart);
  }
  reg_sw(ctx, kCommonDelay, kCommonAfter);
  r[v0] = hw_lw(ctx, kCurHeader, v0);
  hw_sh(ctx, r[v0], kStored);
  r[v0] = hw_lw(ctx, kWriteIndex, v0) + 1u;
  hw_sw(ctx, kWriteIndex, r[v0]);
  hw_cycles(ctx, 6);  // est: the address halves, the state, the store, the addition, the store

  // From memory no DMA interrupt comes: the completion is called here.
  r[v0] = hw_lw(ctx, kEmuSource, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, kLastDmaBusy, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(11, kStreamFrameComplete);
    }
  }

leave:
  hw_frame_close(ctx, kWriterFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The frame whose last data transfer has ended: its first slot ready (2),
// its position bytes and number kept, the next frame starting at the write
// index, the frame callback called, the writer let on again.
HW_GAME(80082E70, kStreamLastPosition, HW_NO_RESULT, hw_call_reg())
HW_BODY(func_80082E70) {
  HW_BEGIN(func_80082E70);
  hw_frame_open(ctx, kCompleteFrame);
  r[v0] = hw_lw(ctx, kRingBase, v0);
  r[v1] = hw_lw(ctx, kFrameStart, v1);
  r[a0] = header_address(r[v0], r[v1]);
  hw_cycles(ctx, 4);  // est: the address half, the shift, the sum, the state
  hw_sh(ctx, r[a0], kReady);
  for (uint32_t i = 0; i < 4; i++) {
    r[v0] = hw_lbu(ctx, r[a0] + kPosition + i, v0);
    hw_sb(ctx, kLastPosition + i, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[v0] = hw_lw(ctx, r[a0] + kFrameNumber, v0);
  hw_sw(ctx, kLastFrame, r[v0]);
  r[v0] = hw_lw(ctx, kWriteIndex, v0);
  hw_sw(ctx, kFrameStart, r[v0]);
  r[v0] = hw_lw(ctx, kFrameCallback, v0);
  hw_cycles(ctx, 5);  // est: the address halves, two stores, the test
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  hw_sw(ctx, kLastDmaBusy, 0);
  hw_frame_close(ctx, kCompleteFrame);
  hw_cycles(ctx, 2);  // est: the address half, the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_stream_sector_writer)
